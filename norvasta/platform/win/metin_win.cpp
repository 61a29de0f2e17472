#include <system_error>
#include <vector>

#include "norvasta/platform/harf.h"
#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::win {

std::wstring genis(std::string_view utf8) {
  const auto u16 = harf::utf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

std::string dar(std::wstring_view metin) {
  return harf::utf8(std::u16string_view(reinterpret_cast<const char16_t*>(metin.data()), metin.size()));
}

std::string sistem_metni(DWORD kod) {
  wchar_t* tampon = nullptr;
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, kod, 0, reinterpret_cast<wchar_t*>(&tampon), 0, nullptr);
  if (n == 0 || tampon == nullptr) return "Windows error " + std::to_string(kod);
  std::wstring metin(tampon, n);
  ::LocalFree(tampon);
  while (!metin.empty() && (metin.back() == L'\r' || metin.back() == L'\n' || metin.back() == L' ')) metin.pop_back();
  return dar(metin);
}

void hata_at(const char* islem, DWORD kod) {
  throw std::system_error(static_cast<int>(kod), std::system_category(), islem);
}

namespace {

std::filesystem::path klasor(UINT (*sorgu)(LPWSTR, UINT)) {
  std::vector<wchar_t> tampon(MAX_PATH + 1);
  for (;;) {
    const UINT n = sorgu(tampon.data(), static_cast<UINT>(tampon.size()));
    if (n == 0) hata_at("klasor");
    if (n < tampon.size()) return std::filesystem::path(std::wstring(tampon.data(), n));
    tampon.resize(n + 1);
  }
}

}  // namespace

std::filesystem::path windows_klasoru() { return klasor(&::GetWindowsDirectoryW); }
std::filesystem::path sistem_klasoru() { return klasor(&::GetSystemDirectoryW); }

}  // namespace norvasta::platform::win
