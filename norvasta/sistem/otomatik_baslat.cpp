#include "norvasta/sistem/otomatik_baslat.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "norvasta/konum.h"
#include "norvasta/sistem/otomatik_baslat_ic.h"

namespace norvasta::sistem::otomatik_baslat {

namespace {

std::mutex kaynak_kilidi;
std::function<std::string()> exe_kaynagi;

// Linux has no Task Scheduler: its desktops start what the user's autostart folder names.
#ifdef _WIN32
constexpr Govde VARSAYILAN_GOVDE = Govde::schtasks;
#else
constexpr Govde VARSAYILAN_GOVDE = Govde::xdg;
#endif

std::atomic<Govde> govde_{VARSAYILAN_GOVDE};

#ifndef _WIN32
bool xdg_mi() { return govde_.load() == Govde::xdg; }
#endif

}  // namespace

namespace ic {

std::string exe() {
  std::function<std::string()> kaynak;
  {
    std::lock_guard kilit(kaynak_kilidi);
    kaynak = exe_kaynagi;
  }
  return kaynak ? kaynak() : konum::exe_yolu();
}

}  // namespace ic

void exe_kaynagi_ayarla(std::function<std::string()> kaynak) {
  std::lock_guard kilit(kaynak_kilidi);
  exe_kaynagi = std::move(kaynak);
}

void govde_ayarla(std::optional<Govde> govde) { govde_.store(govde.value_or(VARSAYILAN_GOVDE)); }

std::string baslatma_komutu() { return "\"" + ic::exe() + "\""; }

#ifdef _WIN32
bool acik_mi() { return ic::schtasks::acik_mi(); }
Sonuc ac() { return ic::schtasks::ac(); }
Sonuc kapat() { return ic::schtasks::kapat(); }
#else
bool acik_mi() { return xdg_mi() ? ic::xdg::acik_mi() : ic::schtasks::acik_mi(); }
Sonuc ac() { return xdg_mi() ? ic::xdg::ac() : ic::schtasks::ac(); }
Sonuc kapat() { return xdg_mi() ? ic::xdg::kapat() : ic::schtasks::kapat(); }
#endif

}  // namespace norvasta::sistem::otomatik_baslat
