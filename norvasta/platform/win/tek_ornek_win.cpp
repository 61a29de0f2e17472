#include "norvasta/platform/tek_ornek.h"

#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::tek_ornek {

// A named mutex: the system drops it when the last handle goes, however the process ends. The
// handle is never closed and, with no inherit flag, no child gets it.
Sonuc kilitle(std::string_view ad, const std::filesystem::path&, std::error_code* hata) {
  const std::wstring g = win::genis(ad);
  HANDLE h = ::CreateMutexW(nullptr, FALSE, g.c_str());
  const DWORD kod = ::GetLastError();
  if (h == nullptr) {
    // Made by an instance of another user, so this one may not even open it.
    if (kod == ERROR_ACCESS_DENIED) return Sonuc::baskasinda;
    if (hata != nullptr) *hata = {static_cast<int>(kod), std::system_category()};
    return Sonuc::olusturulamadi;
  }
  if (kod == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(h);
    return Sonuc::baskasinda;
  }
  return Sonuc::alindi;
}

}  // namespace norvasta::platform::tek_ornek
