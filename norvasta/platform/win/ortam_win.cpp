#include "norvasta/platform/ortam.h"

#include <vector>

#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::ortam {

std::optional<std::string> oku(std::string_view ad) {
  if (ad.empty()) return std::nullopt;
  const std::wstring gad = win::genis(ad);
  std::vector<wchar_t> tampon(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(gad.c_str(), tampon.data(), static_cast<DWORD>(tampon.size()));
    if (n == 0) {
      // Zero is both "absent" and "set but empty"; only the error code tells them apart.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < tampon.size()) return win::dar(std::wstring_view(tampon.data(), n));
    tampon.resize(n);
  }
}

std::string varsayilan_program_dosyalari() { return "C:\\Program Files"; }

std::string varsayilan_program_verisi() { return "C:\\ProgramData"; }

}  // namespace norvasta::platform::ortam
