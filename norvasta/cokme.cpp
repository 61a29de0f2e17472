/*
 * Turns an exception_ptr into a log record holding a call stack and the error's type. The
 * terminate handler, the main-thread hook and the thread hook all go through yakalanmamis, which
 * takes its text from rapor. Installing is split into two steps, each run through its own
 * once_flag, so the hooks can be live before any file is touched.
 */
#include "norvasta/cokme.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "norvasta/gunluk.h"
#include "norvasta/platform/cokme.h"
#include "norvasta/yollar.h"

namespace norvasta::cokme {
namespace {

std::once_flag kuruldu;
std::once_flag dosya_kuruldu;
std::thread::id ana_thread;
std::terminate_handler onceki_sonlandirma = nullptr;

// An error that escaped a thread body or a noexcept boundary: nothing has unwound yet, so the
// report shows where it was thrown.
[[noreturn]] void sonlandirma_kancasi() {
  // Null when terminate was called with no exception in flight; nothing is logged here then.
  if (auto hata = std::current_exception()) {
    yakalanmamis(std::this_thread::get_id() == ana_thread ? ANA : THREAD, hata);
  }
  if (onceki_sonlandirma != nullptr) onceki_sonlandirma();
  // Reached when there was no earlier handler or it returned; a terminate handler must not return.
  std::abort();
}

bool bizim_cercevemiz(const std::string& c) {
  return c.rfind("norvasta::cokme::", 0) == 0 || c.rfind("norvasta::platform::cokme::", 0) == 0;
}

std::string sag_bosluksuz(std::string s) {
  const auto son = s.find_last_not_of(" \t\r\n");
  // For "a \n" son is 0 and the erase starts at 1, leaving "a"; a string of blanks only gives npos
  // and is emptied.
  s.erase(son == std::string::npos ? 0 : son + 1);
  return s;
}

// The type, and the code of a system error: what() may hold a path, so it stays out.
std::string tur_ve_kod(const std::exception_ptr& hata) {
  std::string s = platform::cokme::tur_adi(hata);
  try {
    // Rethrowing a null pointer is undefined, hence the test.
    if (hata) std::rethrow_exception(hata);
  } catch (const std::system_error& e) {
    s += " kod=" + std::to_string(e.code().value());
  } catch (...) {
  }
  return s;
}

}  // namespace

std::string rapor(const std::exception_ptr& hata) {
  // Where it was thrown, when that was seen; else where it is reported.
  auto cerceveler = platform::cokme::firlatma_yigini(hata);
  if (cerceveler.empty()) cerceveler = platform::cokme::yigin();
  std::string s;
  // Skips only the leading frames of the hooks themselves; numbering starts at #0 with the first
  // frame kept.
  std::size_t i = 0;
  while (i < cerceveler.size() && bizim_cercevemiz(cerceveler[i])) ++i;
  for (int n = 0; i < cerceveler.size(); ++i, ++n) {
    s += "  #" + std::to_string(n) + " " + cerceveler[i] + "\n";
  }
  s += tur_ve_kod(hata);
  return sag_bosluksuz(std::move(s));
}

void yakalanmamis(const char* yer, const std::exception_ptr& hata) noexcept {
  // An exception leaving this noexcept function would call std::terminate and so enter
  // sonlandirma_kancasi.
  try {
    const std::string tur = platform::cokme::tur_adi(hata);
    gunluk::g().hata("yakalanmamis istisna nereden=%s tur=%s\n%s", yer, tur, rapor(hata));
  } catch (...) {
  }
}

void ana_kanca(const std::exception_ptr& hata) noexcept {
  yakalanmamis(ANA, hata);
  try {
    std::string s = "yakalanmamis istisna:\n" + rapor(hata);
    try {
      if (hata) std::rethrow_exception(hata);
    } catch (const std::exception& e) {
      // rapor ends without a line break, so the message continues the type line, as in "kod=5:
      // message".
      s += ": ";
      s += e.what();
    } catch (...) {
    }
    s += "\n";
    std::fputs(s.c_str(), stderr);
    std::fflush(stderr);
  } catch (...) {
  }
}

void thread_kancasi(const std::exception_ptr& hata) noexcept { yakalanmamis(THREAD, hata); }

void izini_kur() {
  kancalari_kur();
  dosyayi_kur();
}

void kancalari_kur() {
  std::call_once(kuruldu, [] {
    // Set before the handler is installed, because the handler compares against it.
    ana_thread = std::this_thread::get_id();
    onceki_sonlandirma = std::set_terminate(sonlandirma_kancasi);
  });
}

void dosyayi_kur() {
  std::call_once(dosya_kuruldu, [] {
    try {
      yollar::veri_dizinini_hazirla();
      platform::cokme::yaziciyi_kur(yollar::cokme_dosyasi());
    } catch (const std::system_error& e) {
      gunluk::g().uyari("cokme dosyasi acilamadi kod=%s",
                        e.code().value() != 0 ? std::to_string(e.code().value()) : std::string("?"));
    }
  });
}

}  // namespace norvasta::cokme
