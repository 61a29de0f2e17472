#include "norvasta/arayuz/yakalama.h"

#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "norvasta/cokme.h"
#include "norvasta/platform/cokme.h"

namespace norvasta::arayuz::yakalama {
namespace {

struct Durum {
  std::mutex kilit;
  std::shared_ptr<const cekirdek::monoton_saat::Saat> saat = cekirdek::monoton_saat::sistem();
  // (handler, error kind) -> when it was last logged. Bounded by the handlers times the kinds.
  std::map<std::pair<std::string, std::string>, double> son;
};

Durum& durum() {
  static Durum d;
  return d;
}

// What makes two errors "the same" for the limit: their type and a system error's code. The
// message stays out, as it does in the log.
std::string tur(const std::exception_ptr& hata) {
  std::string s = platform::cokme::tur_adi(hata);
  try {
    if (hata) std::rethrow_exception(hata);
  } catch (const std::system_error& e) {
    s += ' ';
    s += e.code().category().name();
    s += ':';
    s += std::to_string(e.code().value());
  } catch (...) {
  }
  return s;
}

}  // namespace

void bildir(const char* yer, const std::exception_ptr& hata) noexcept {
  try {
    auto& d = durum();
    auto anahtar = std::make_pair(std::string(yer != nullptr ? yer : "?"), tur(hata));
    {
      std::lock_guard kilit(d.kilit);
      const double simdi = d.saat->simdi();
      auto [it, yeni] = d.son.try_emplace(std::move(anahtar), simdi);
      if (!yeni) {
        if (simdi - it->second < TEKRAR_SN) return;
        it->second = simdi;
      }
    }
    cokme::yakalanmamis(cokme::ANA, hata);
  } catch (...) {
    // Keeping the record failed (no memory): log rather than lose the error.
    cokme::yakalanmamis(cokme::ANA, hata);
  }
}

void saat_ayarla(std::shared_ptr<const cekirdek::monoton_saat::Saat> saat) {
  auto& d = durum();
  std::lock_guard kilit(d.kilit);
  d.saat = saat ? std::move(saat) : cekirdek::monoton_saat::sistem();
  d.son.clear();
}

}  // namespace norvasta::arayuz::yakalama
