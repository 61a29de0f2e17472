/*
 * Finds the running executable and its folder: the OS is asked first, and the start path recorded
 * by main stands in when it gives no answer.
 */
#include "norvasta/konum.h"

#include <mutex>

#include "norvasta/gunluk.h"
#include "norvasta/platform/surec.h"
#include "norvasta/platform/yol.h"

namespace norvasta::konum {
namespace {

std::mutex kilit;
// Empty until baslangic_yolu_ayarla has run, so a fallback taken before that yields an empty path.
std::string baslangic_yolu;

std::string yedek() {
  std::lock_guard k(kilit);
  return baslangic_yolu;
}

}  // namespace

// A C++ program only ever runs built; there is no run from the source tree.
bool derlenmis_mi() { return true; }

// A code still 0 beside a missing path leaves no number to log.
std::string exe_yolu() {
  int kod = 0;
  auto yol = platform::surec::calisan_dosya(&kod);
  if (yol) return *yol;
  if (kod != 0) {
    gunluk::g().uyari("calisan dosya yolu alinamadi kod=%d yedek deneniyor", kod);
  } else {
    gunluk::g().uyari("calisan dosya yolu sorgulanamadi yedek deneniyor");
  }
  return yedek();
}

std::filesystem::path klasoru(std::string_view exe_utf8) { return platform::yol::utf8_yol(exe_utf8).parent_path(); }

std::filesystem::path exe_klasoru() { return klasoru(exe_yolu()); }

void baslangic_yolu_ayarla(std::string_view yol) {
  std::lock_guard k(kilit);
  baslangic_yolu = std::string(yol);
}

}  // namespace norvasta::konum
