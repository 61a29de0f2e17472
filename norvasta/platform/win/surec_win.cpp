#include "norvasta/platform/surec.h"

#include <objbase.h>
#include <sddl.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::surec {
namespace {

std::mutex yonetici_kilidi;
std::filesystem::path yonetici_exe;  // empty: explorer.exe of the Windows folder

// An explorer window is not waited for; only its start is checked.
bool gezgin(const std::wstring& arguman) {
  std::filesystem::path exe;
  try {
    std::lock_guard kilit(yonetici_kilidi);
    exe = yonetici_exe.empty() ? win::windows_klasoru() / L"explorer.exe" : yonetici_exe;
  } catch (const std::exception&) {
    return false;
  }
  std::wstring satir = L"\"" + exe.wstring() + L"\" " + arguman;
  // No standard handles of ours: the window outlives us and must not hold our output open.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(exe.c_str(), satir.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si,
                        &pi)) {
    return false;
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return true;
}

}  // namespace

std::optional<std::string> calisan_dosya(int* hata_kodu) {
  std::vector<wchar_t> tampon(32768);
  const DWORD n = ::GetModuleFileNameW(nullptr, tampon.data(), static_cast<DWORD>(tampon.size()));
  // n == size means the path was cut short.
  if (n == 0 || n >= tampon.size()) {
    if (hata_kodu != nullptr) *hata_kodu = n == 0 ? static_cast<int>(::GetLastError()) : ERROR_INSUFFICIENT_BUFFER;
    return std::nullopt;
  }
  return win::dar(std::wstring_view(tampon.data(), n));
}

std::optional<std::string> kullanici_kimligi() {
  HANDLE ham = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &ham)) return std::nullopt;
  const win::Tutamak jeton(ham);
  alignas(TOKEN_USER) unsigned char tampon[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD boy = 0;
  if (!::GetTokenInformation(jeton.get(), TokenUser, tampon, sizeof(tampon), &boy)) return std::nullopt;
  wchar_t* metin = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(tampon)->User.Sid, &metin)) return std::nullopt;
  std::string sonuc = win::dar(metin);
  ::LocalFree(metin);
  return sonuc;
}

bool yonetici_mi() {
  // shell32 from the system folder only, and the entry point looked up: it may be missing.
  HMODULE kutuphane = ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (kutuphane == nullptr) return false;
  using Islev = BOOL(WINAPI*)();
  const auto islev = reinterpret_cast<Islev>(reinterpret_cast<void*>(::GetProcAddress(kutuphane, "IsUserAnAdmin")));
  const bool sonuc = islev != nullptr && islev() != FALSE;
  ::FreeLibrary(kutuphane);
  return sonuc;
}

std::string isletim_sistemi_surumu() {
  // RtlGetVersion reports the real build, whatever the manifest says.
  struct Surum {
    ULONG boyut;
    ULONG ana;
    ULONG ikincil;
    ULONG yapi;
    ULONG platform;
    WCHAR ek[128];
  };
  using Islev = LONG(WINAPI*)(Surum*);
  HMODULE nt = ::GetModuleHandleW(L"ntdll.dll");
  const auto islev =
      nt == nullptr ? nullptr : reinterpret_cast<Islev>(reinterpret_cast<void*>(::GetProcAddress(nt, "RtlGetVersion")));
  Surum s{};
  s.boyut = sizeof s;
  if (islev == nullptr || islev(&s) != 0) return "Windows ?";
  return "Windows " + std::to_string(s.ana) + "." + std::to_string(s.ikincil) + "." + std::to_string(s.yapi);
}

bool klasoru_ac(const std::filesystem::path& klasor) { return gezgin(L"\"" + klasor.wstring() + L"\""); }

bool dosyayi_goster(const std::filesystem::path& dosya) { return gezgin(L"/select,\"" + dosya.wstring() + L"\""); }

void dosya_yoneticisi_ayarla(const std::filesystem::path& exe) {
  std::lock_guard kilit(yonetici_kilidi);
  yonetici_exe = exe;
}

namespace {

// Shell32 from the system folder only; the functions are looked up, for older systems lack them.
FARPROC kabuk_islevi(const char* ad) {
  static HMODULE kabuk = ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return kabuk != nullptr ? ::GetProcAddress(kabuk, ad) : nullptr;
}

}  // namespace

void ust_konsola_baglan() noexcept {
  const HANDLE cikti = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (cikti != nullptr && cikti != INVALID_HANDLE_VALUE) return;
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // The C runtime's stream was set up without a handle: it is opened on the console anew.
  if (std::freopen("CONOUT$", "w", stdout) == nullptr) return;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void uygulama_kimligini_ayarla(std::string_view kimlik) noexcept {
  try {
    using Ayarla = HRESULT(WINAPI*)(PCWSTR);
    auto* ayarla = reinterpret_cast<Ayarla>(
        reinterpret_cast<void*>(kabuk_islevi("SetCurrentProcessExplicitAppUserModelID")));
    if (ayarla != nullptr) ayarla(win::genis(kimlik).c_str());
  } catch (...) {
    // Only the text's conversion can throw (out of memory): the identity is a nicety.
  }
}

std::optional<std::string> uygulama_kimligi() {
  using Al = HRESULT(WINAPI*)(PWSTR*);
  auto* al = reinterpret_cast<Al>(reinterpret_cast<void*>(kabuk_islevi("GetCurrentProcessExplicitAppUserModelID")));
  PWSTR metin = nullptr;
  if (al == nullptr || FAILED(al(&metin)) || metin == nullptr) return std::nullopt;
  std::string sonuc = win::dar(metin);
  ::CoTaskMemFree(metin);
  return sonuc;
}

}  // namespace norvasta::platform::surec
