#pragma once
// Shared by the Windows bodies: wide text for the W entry points and errors from GetLastError.

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace norvasta::platform::win {

std::wstring genis(std::string_view utf8);
std::string dar(std::wstring_view metin);

// The system's text for a Windows error code, as UTF-8 without the trailing line end.
std::string sistem_metni(DWORD kod);

// Throws std::system_error with the Windows code in the system category (no path in what()).
[[noreturn]] void hata_at(const char* islem, DWORD kod);
[[noreturn]] inline void hata_at(const char* islem) { hata_at(islem, ::GetLastError()); }

// Closes on destruction; INVALID_HANDLE_VALUE and null are both "no handle".
class Tutamak {
 public:
  Tutamak() = default;
  explicit Tutamak(HANDLE h) : h_(h) {}
  ~Tutamak() { sifirla(); }
  Tutamak(const Tutamak&) = delete;
  Tutamak& operator=(const Tutamak&) = delete;
  Tutamak(Tutamak&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Tutamak& operator=(Tutamak&& o) noexcept {
    if (this != &o) {
      sifirla();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  bool gecerli() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE birak() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void sifirla(HANDLE yeni = nullptr) {
    if (gecerli()) ::CloseHandle(h_);
    h_ = yeni;
  }

 private:
  HANDLE h_ = nullptr;
};

// The folder of Windows ("C:\Windows") and the system folder ("C:\Windows\System32").
std::filesystem::path windows_klasoru();
std::filesystem::path sistem_klasoru();

}  // namespace norvasta::platform::win
