#include "tests/yardimci/masaustu.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>

extern char** environ;

namespace norvasta::test {
namespace {

using namespace std::chrono_literals;

std::string onaltilik(XPencere p) {
  std::ostringstream ss;
  ss << "0x" << std::hex << p;
  return ss.str();
}

// The window lines of "xwininfo -tree"/"-children", e.g.
//   0x400006 "Norvasta": ("norvasta" "Norvasta")  400x300+0+0  +0+0
std::vector<XPencereBilgisi> pencereleri_ayristir(const std::string& cikti) {
  static const std::regex satir(
      R"re(^\s*(0x[0-9a-fA-F]+) (?:"(.*)"|\(has no name\)): \((?:"([^"]*)" "([^"]*)")?\)\s+(\d+)x(\d+))re");
  std::vector<XPencereBilgisi> hepsi;
  std::istringstream ss(cikti);
  std::string s;
  std::smatch m;
  while (std::getline(ss, s)) {
    if (!std::regex_search(s, m, satir)) continue;
    XPencereBilgisi b;
    b.kimlik = std::stoul(m[1].str(), nullptr, 16);
    b.ad = m[2].str();
    b.sinif = m[4].str();
    b.genislik = std::stoi(m[5].str());
    b.yukseklik = std::stoi(m[6].str());
    hepsi.push_back(std::move(b));
  }
  return hepsi;
}

}  // namespace

std::optional<std::string> Masaustu::kurulamaz_mi() {
  if (QGuiApplication::platformName() != QStringLiteral("xcb") || std::getenv("DISPLAY") == nullptr)
    return "needs an X display (run under the screenshot wrapper)";
  for (const char* arac : {"trayer", "xdotool", "xwininfo"}) {
    if (platform::nfq::arac_yolu(arac).empty())
      return std::string(arac) + " is not installed (scripts/kur.sh installs it)";
  }
  return std::nullopt;
}

Masaustu::Masaustu(bool tepsi_sunucusu) : ekran_(std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "") {
  if (!tepsi_sunucusu) {
    if (QSystemTrayIcon::isSystemTrayAvailable())
      throw std::runtime_error("a tray is offered on " + ekran_ + " although no tray host was started");
    return;
  }
  // A panel at the bottom right, large enough for a few icons; its own window is not the tray
  // itself but holds the embedded icons.
  std::vector<std::string> argv{platform::nfq::arac_yolu("trayer"),
                                "--edge",
                                "bottom",
                                "--align",
                                "right",
                                "--widthtype",
                                "pixel",
                                "--width",
                                "200",
                                "--heighttype",
                                "pixel",
                                "--height",
                                "32"};
  std::vector<char*> dizi;
  for (auto& a : argv) dizi.push_back(a.data());
  dizi.push_back(nullptr);
  posix_spawn_file_actions_t eylemler;
  posix_spawn_file_actions_init(&eylemler);
  posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&eylemler, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&eylemler, 2, "/dev/null", O_WRONLY, 0);
  const int rc = ::posix_spawn(&tepsi_pid_, argv.front().c_str(), &eylemler, nullptr, dizi.data(), environ);
  posix_spawn_file_actions_destroy(&eylemler);
  if (rc != 0) {
    tepsi_pid_ = -1;
    throw std::runtime_error("the tray host did not start: posix_spawn " + std::to_string(rc));
  }
  const auto panel = bekle(10s, [&]() -> std::optional<XPencere> {
    for (const auto& p : pencereleri_ayristir(arac({"xwininfo", "-root", "-children"}).cikti))
      if (p.ad == "panel" && p.sinif == "trayer") return p.kimlik;
    return std::nullopt;
  });
  if (!panel) {
    durdur();
    throw std::runtime_error("the tray host's panel did not appear within 10 s on " + ekran_);
  }
  panel_ = *panel;
  // The program asks for the tray once, at start: the host must hold the tray by then.
  if (!bekle(10s, [] { return QSystemTrayIcon::isSystemTrayAvailable(); })) {
    durdur();
    throw std::runtime_error("the tray host did not offer a tray within 10 s on " + ekran_);
  }
}

Masaustu::~Masaustu() { durdur(); }

void Masaustu::durdur() noexcept {
  if (tepsi_pid_ <= 0) return;
  ::kill(tepsi_pid_, SIGTERM);
  int durum = 0;
  while (::waitpid(tepsi_pid_, &durum, 0) < 0 && errno == EINTR) {
  }
  tepsi_pid_ = -1;
}

platform::nfq::KomutSonucu Masaustu::arac(std::vector<std::string> argv) const {
  // Tools start with a fixed environment: the display is handed over explicitly.
  argv.insert(argv.begin(), {"env", "DISPLAY=" + ekran_});
  return platform::nfq::calistir(argv, 10000);
}

std::vector<XPencereBilgisi> Masaustu::gorunenler() const {
  auto hepsi = pencereleri_ayristir(arac({"xwininfo", "-root", "-children"}).cikti);
  std::erase_if(hepsi, [&](const XPencereBilgisi& p) { return !gorunur_mu(p.kimlik); });
  return hepsi;
}

std::optional<XPencereBilgisi> Masaustu::gorunen_pencere(const std::string& baslik) const {
  for (auto& p : gorunenler())
    if (p.ad == baslik) return p;
  return std::nullopt;
}

std::vector<XPencereBilgisi> Masaustu::tepsidekiler() const {
  auto hepsi = pencereleri_ayristir(arac({"xwininfo", "-tree", "-id", onaltilik(panel_)}).cikti);
  // The first line is the panel itself.
  std::erase_if(hepsi, [&](const XPencereBilgisi& p) { return p.kimlik == panel_; });
  return hepsi;
}

std::string Masaustu::sinif(XPencere pencere) const {
  for (const auto& p : pencereleri_ayristir(arac({"xwininfo", "-root", "-children"}).cikti))
    if (p.kimlik == pencere) return p.sinif;
  return {};
}

bool Masaustu::tuslar(XPencere pencere, const std::vector<std::string>& t) const {
  if (arac({"xdotool", "windowfocus", "--sync", onaltilik(pencere)}).kod != 0) return false;
  return tuslar(t);
}

bool Masaustu::tuslar(const std::vector<std::string>& t) const {
  std::vector<std::string> argv{"xdotool", "key", "--clearmodifiers"};
  argv.insert(argv.end(), t.begin(), t.end());
  return arac(argv).kod == 0;
}

bool Masaustu::sag_tikla(XPencere pencere) const {
  return arac({"xdotool", "mousemove", "--sync", "--window", onaltilik(pencere), "8", "8", "click", "3"}).kod == 0;
}

bool Masaustu::gorunur_mu(XPencere pencere) const {
  return arac({"xwininfo", "-id", onaltilik(pencere)}).cikti.find("Map State: IsViewable") != std::string::npos;
}

QImage Masaustu::goruntu(XPencere pencere) const {
  QScreen* ekran = QGuiApplication::primaryScreen();
  if (ekran == nullptr) return {};
  return ekran->grabWindow(static_cast<WId>(pencere)).toImage();
}

PencereYoneticisiYerine::PencereYoneticisiYerine(const std::string& ekran) {
  int ekran_no = 0;
  baglanti_ = xcb_connect(ekran.c_str(), &ekran_no);
  if (xcb_connection_has_error(baglanti_) != 0) {
    xcb_disconnect(baglanti_);
    baglanti_ = nullptr;
    throw std::runtime_error("cannot open the display " + ekran);
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(baglanti_));
  for (int i = 0; i < ekran_no && it.rem > 0; ++i) xcb_screen_next(&it);
  kok_ = it.data->root;
  // What clients send the root for the window manager (ping answers, iconify requests) reaches
  // only the client that holds the redirect of the root's children: on a display with no window
  // manager, this one.
  const std::uint32_t maske = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  auto* hata = xcb_request_check(baglanti_, xcb_change_window_attributes_checked(
                                                baglanti_, static_cast<xcb_window_t>(kok_), XCB_CW_EVENT_MASK, &maske));
  if (hata != nullptr) {
    std::free(hata);
    xcb_disconnect(baglanti_);
    baglanti_ = nullptr;
    throw std::runtime_error("a window manager already runs on " + ekran);
  }
  protokoller_ = atom("WM_PROTOCOLS");
  kapat_ = atom("WM_DELETE_WINDOW");
  ping_ = atom("_NET_WM_PING");
  durum_degistir_ = atom("WM_CHANGE_STATE");
}

PencereYoneticisiYerine::~PencereYoneticisiYerine() {
  if (baglanti_ != nullptr) xcb_disconnect(baglanti_);
}

std::uint32_t PencereYoneticisiYerine::atom(const char* ad) {
  auto* yanit = xcb_intern_atom_reply(
      baglanti_, xcb_intern_atom(baglanti_, 0, static_cast<std::uint16_t>(std::strlen(ad)), ad), nullptr);
  if (yanit == nullptr) throw std::runtime_error(std::string("no atom ") + ad);
  const std::uint32_t sonuc = yanit->atom;
  std::free(yanit);
  return sonuc;
}

bool PencereYoneticisiYerine::protokol_gonder(XPencere pencere, std::uint32_t protokol, std::uint32_t damga) {
  xcb_client_message_event_t olay{};
  olay.response_type = XCB_CLIENT_MESSAGE;
  olay.format = 32;
  olay.window = static_cast<xcb_window_t>(pencere);
  olay.type = protokoller_;
  olay.data.data32[0] = protokol;
  olay.data.data32[1] = damga;
  olay.data.data32[2] = static_cast<std::uint32_t>(pencere);
  // No event mask: the message goes to the window's own client, as a window manager sends it.
  auto* hata = xcb_request_check(baglanti_, xcb_send_event_checked(baglanti_, 0, olay.window, XCB_EVENT_MASK_NO_EVENT,
                                                                   reinterpret_cast<const char*>(&olay)));
  const bool gitti = hata == nullptr;
  std::free(hata);
  return gitti;
}

bool PencereYoneticisiYerine::kapat(XPencere pencere) { return protokol_gonder(pencere, kapat_, XCB_CURRENT_TIME); }

void PencereYoneticisiYerine::olaylari_oku() {
  constexpr std::uint32_t SIMGE_DURUMU = 3;  // IconicState
  while (xcb_generic_event_t* olay = xcb_poll_for_event(baglanti_)) {
    if ((olay->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
      const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(olay);
      if (m->format == 32 && m->type == protokoller_ && m->data.data32[0] == ping_)
        ping_yanitlari_.emplace_back(m->data.data32[2], m->data.data32[1]);
      else if (m->format == 32 && m->type == durum_degistir_ && m->data.data32[0] == SIMGE_DURUMU)
        simge_isteyenler_.push_back(m->window);
    }
    std::free(olay);
  }
}

bool PencereYoneticisiYerine::ping_yaniti(XPencere pencere, std::chrono::milliseconds sure) {
  const std::uint32_t damga = ++damga_;
  if (!protokol_gonder(pencere, ping_, damga)) return false;
  return bekle(sure, [&] {
    olaylari_oku();
    return std::find(ping_yanitlari_.begin(), ping_yanitlari_.end(), std::pair{pencere, damga}) !=
           ping_yanitlari_.end();
  });
}

bool PencereYoneticisiYerine::simge_istedi_mi(XPencere pencere) {
  olaylari_oku();
  return std::find(simge_isteyenler_.begin(), simge_isteyenler_.end(), pencere) != simge_isteyenler_.end();
}

bool PencereYoneticisiYerine::isledi_mi(XPencere pencere, std::chrono::milliseconds sure) {
  // The program answers a ping while it reads its X events and runs what they caused (a close
  // handler) only after that pass; the answer to a second ping comes from a later pass, behind
  // any request the handler made.
  return ping_yaniti(pencere, sure) && ping_yaniti(pencere, sure);
}

}  // namespace norvasta::test
