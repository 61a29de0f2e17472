#pragma once
// Test support for the whole program on a real X display: a tray host (trayer) on the display
// the screenshot wrapper gave this process, and the X tools (xwininfo, xdotool) that find the
// program's windows and drive it with real key presses and clicks. Nothing here waits a fixed
// time: every wait polls its condition until a deadline.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QImage>

#include "norvasta/platform/linux/nfq/nfq_komut.h"

// libxcb's connection, declared so that users of this header need no X headers.
struct xcb_connection_t;

namespace norvasta::test {

using XPencere = unsigned long;

// Calls kosul until it gives a value or sure has passed; the last answer (empty after the
// deadline).
template <class F>
auto bekle(std::chrono::milliseconds sure, F kosul) -> decltype(kosul()) {
  const auto son = std::chrono::steady_clock::now() + sure;
  for (;;) {
    auto sonuc = kosul();
    if (sonuc || std::chrono::steady_clock::now() >= son) return sonuc;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// One top-level window or tray window as xwininfo lists it.
struct XPencereBilgisi {
  XPencere kimlik = 0;
  std::string ad;     // title; empty without one
  std::string sinif;  // the class half of WM_CLASS; empty without one
  int genislik = 0;
  int yukseklik = 0;
};

class Masaustu {
 public:
  // Why this cannot run here (no X display on xcb, a tool missing), or nullopt when it can.
  static std::optional<std::string> kurulamaz_mi();

  // Starts the tray host and waits until its panel is mapped and the tray is offered on the
  // display; throws std::runtime_error naming the step. Without one (tepsi_sunucusu false) the
  // display has no tray at all, as many desktops have none.
  explicit Masaustu(bool tepsi_sunucusu = true);
  ~Masaustu();
  Masaustu(const Masaustu&) = delete;
  Masaustu& operator=(const Masaustu&) = delete;

  // The display, e.g. ":3".
  const std::string& ekran() const { return ekran_; }
  // The tray host's panel window.
  XPencere panel() const { return panel_; }

  // Runs an X tool (bare name from the system folders) on the display.
  platform::nfq::KomutSonucu arac(std::vector<std::string> argv) const;

  // One look each, no waiting: the mapped top-level windows; the one titled exactly baslik; the
  // windows inside the tray host's panel.
  std::vector<XPencereBilgisi> gorunenler() const;
  std::optional<XPencereBilgisi> gorunen_pencere(const std::string& baslik) const;
  std::vector<XPencereBilgisi> tepsidekiler() const;
  // The class half of a window's WM_CLASS; empty when it has none or is gone.
  std::string sinif(XPencere pencere) const;

  // Gives the window the keyboard focus and presses the keys (xdotool names, e.g. "ctrl+q");
  // false when a tool failed.
  bool tuslar(XPencere pencere, const std::vector<std::string>& tuslar) const;
  // Presses the keys wherever the focus is (an open menu grabs the keyboard).
  bool tuslar(const std::vector<std::string>& tuslar) const;
  // Moves the pointer into the window and clicks the right button.
  bool sag_tikla(XPencere pencere) const;

  // The window's pixels as the display shows them; null when it cannot be read.
  QImage goruntu(XPencere pencere) const;

  // Whether the window is mapped and viewable now.
  bool gorunur_mu(XPencere pencere) const;

 private:
  void durdur() noexcept;

  std::string ekran_;
  pid_t tepsi_pid_ = -1;
  XPencere panel_ = 0;
};

// The part of a window manager a test needs, on a display that has none: a connection of its own
// that holds the root's redirect, sends a window the close request of a title bar's close button
// (WM_DELETE_WINDOW), pings it (_NET_WM_PING) and hears what windows ask of the window manager,
// such as to be iconified (WM_CHANGE_STATE, as a minimise asks it). It does nothing they ask:
// windows stay as they are. Build it once the windows it is for are mapped.
class PencereYoneticisiYerine {
 public:
  // Throws std::runtime_error when the display cannot be opened or has a window manager.
  explicit PencereYoneticisiYerine(const std::string& ekran);
  ~PencereYoneticisiYerine();
  PencereYoneticisiYerine(const PencereYoneticisiYerine&) = delete;
  PencereYoneticisiYerine& operator=(const PencereYoneticisiYerine&) = delete;

  // Sends the close request; false when it could not be sent.
  bool kapat(XPencere pencere);
  // Whether the program has handled what it got before this call (a close request, say), the
  // handler's own X requests included: two pings answered, each within sure.
  bool isledi_mi(XPencere pencere, std::chrono::milliseconds sure);
  // Whether the window has asked to be iconified since construction (no waiting).
  bool simge_istedi_mi(XPencere pencere);

 private:
  std::uint32_t atom(const char* ad);
  bool protokol_gonder(XPencere pencere, std::uint32_t protokol, std::uint32_t damga);
  bool ping_yaniti(XPencere pencere, std::chrono::milliseconds sure);
  void olaylari_oku();

  ::xcb_connection_t* baglanti_ = nullptr;
  XPencere kok_ = 0;
  std::uint32_t protokoller_ = 0;
  std::uint32_t kapat_ = 0;
  std::uint32_t ping_ = 0;
  std::uint32_t durum_degistir_ = 0;
  std::uint32_t damga_ = 0;
  std::vector<std::pair<XPencere, std::uint32_t>> ping_yanitlari_;  // (window, stamp)
  std::vector<XPencere> simge_isteyenler_;
};

}  // namespace norvasta::test
