#include "norvasta/platform/cokme.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <cxxabi.h>
#include <tlhelp32.h>

#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::cokme {
namespace {

struct Hata {
  DWORD kod;
  const char* ad;
};
constexpr Hata OLUMCUL[] = {
    {EXCEPTION_ACCESS_VIOLATION, "Access violation"},
    {EXCEPTION_STACK_OVERFLOW, "Stack overflow"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "Illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "Privileged instruction"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "Integer divide by zero"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "Floating-point divide by zero"},
    {EXCEPTION_IN_PAGE_ERROR, "In-page error"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "Datatype misalignment"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "Array bounds exceeded"},
};
constexpr int CERCEVE = 128;

std::mutex kurulum_kilidi;
std::atomic<bool> kurulu{false};
HANDLE cokme_dosyasi = INVALID_HANDLE_VALUE;
LPTOP_LEVEL_EXCEPTION_FILTER onceki_filtre = nullptr;
std::atomic<DWORD> yazan{0};

// Everything below runs after a fatal fault: WriteFile and fixed buffers only, nothing allocated.
void yaz(const char* s, std::size_t n) {
  while (n > 0) {
    DWORD k = 0;
    if (!::WriteFile(cokme_dosyasi, s, static_cast<DWORD>(n), &k, nullptr) || k == 0) return;
    s += k;
    n -= k;
  }
}

void yaz(const char* s) { yaz(s, std::strlen(s)); }

void yaz_sayi(unsigned long long v, unsigned taban = 10) {
  char t[24];
  int i = sizeof t;
  do {
    const unsigned r = static_cast<unsigned>(v % taban);
    t[--i] = static_cast<char>(r < 10 ? '0' + r : 'a' + r - 10);
    v /= taban;
  } while (v != 0 && i > 0);
  yaz(t + i, sizeof t - static_cast<std::size_t>(i));
}

// The longest path Windows has, in UTF-16 units: a module's name is never cut, whatever its
// folder's length (the program is long-path aware).
constexpr DWORD EN_UZUN_YOL = 32768;

// "module+0xoffset", the module's file name only.
void cerceve_yaz(DWORD64 adres) {
  static wchar_t genis_ad[EN_UZUN_YOL];
  static char ad[EN_UZUN_YOL * 3];
  HMODULE modul = nullptr;
  yaz("  ");
  if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(adres), &modul) &&
      modul != nullptr) {
    const DWORD n = ::GetModuleFileNameW(modul, genis_ad, EN_UZUN_YOL);
    DWORD bas = 0;
    for (DWORD i = 0; i < n; ++i) {
      if (genis_ad[i] == L'\\' || genis_ad[i] == L'/') bas = i + 1;
    }
    const int m =
        ::WideCharToMultiByte(CP_UTF8, 0, genis_ad + bas, static_cast<int>(n - bas), ad, sizeof ad, nullptr, nullptr);
    yaz(ad, m > 0 ? static_cast<std::size_t>(m) : 0);
    yaz("+0x");
    yaz_sayi(adres - reinterpret_cast<DWORD64>(modul), 16);
  } else {
    yaz("?+0x");
    yaz_sayi(adres, 16);
  }
  yaz("\n");
}

// Walks a stack from a register context with the unwind tables (no allocation).
void baglamdan_yaz(CONTEXT baglam) {
  for (int i = 0; i < CERCEVE && baglam.Rip != 0; ++i) {
    cerceve_yaz(baglam.Rip);
    DWORD64 taban = 0;
    auto* islev = ::RtlLookupFunctionEntry(baglam.Rip, &taban, nullptr);
    if (islev == nullptr) {
      // A leaf function: the return address is on top of the stack.
      if (baglam.Rsp == 0) break;
      baglam.Rip = *reinterpret_cast<DWORD64*>(baglam.Rsp);
      baglam.Rsp += 8;
      continue;
    }
    void* veri = nullptr;
    DWORD64 cerceve = 0;
    ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, taban, baglam.Rip, islev, &baglam, &veri, &cerceve, nullptr);
  }
}

// Every thread but these two: the one whose report is being written and the writer itself.
void diger_yiginlar(DWORD hatali, DWORD yazici) {
  HANDLE goruntu = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (goruntu == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  const DWORD surec = ::GetCurrentProcessId();
  for (BOOL var = ::Thread32First(goruntu, &te); var; var = ::Thread32Next(goruntu, &te)) {
    if (te.th32OwnerProcessID != surec || te.th32ThreadID == hatali || te.th32ThreadID == yazici) continue;
    yaz("\nThread ");
    yaz_sayi(te.th32ThreadID);
    HANDLE h =
        ::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, te.th32ThreadID);
    if (h == nullptr) {
      yaz(": stack not available\n");
      continue;
    }
    CONTEXT baglam{};
    baglam.ContextFlags = CONTEXT_FULL;
    // Left suspended: the process ends after the report.
    if (::SuspendThread(h) == static_cast<DWORD>(-1) || !::GetThreadContext(h, &baglam)) {
      yaz(": stack not available\n");
    } else {
      yaz(" (most recent call first):\n");
      baglamdan_yaz(baglam);
    }
    ::CloseHandle(h);
  }
  ::CloseHandle(goruntu);
}

bool ilk_yazan_mi() {
  DWORD bos = 0;
  return yazan.compare_exchange_strong(bos, ::GetCurrentThreadId());
}

void rapor_yaz(const char* ad, DWORD kod, const CONTEXT& baglam, DWORD hatali) {
  yaz("Fatal fault: ");
  yaz(ad);
  yaz(" (0x");
  yaz_sayi(kod, 16);
  yaz(")\n\nCurrent thread ");
  yaz_sayi(hatali);
  yaz(" (most recent call first):\n");
  baglamdan_yaz(baglam);
  diger_yiginlar(hatali, ::GetCurrentThreadId());
  yaz("\n");
  ::FlushFileBuffers(cokme_dosyasi);
}

// A fault's report is written by a thread started when the writer is armed: the faulting
// thread may have no stack left (a stack overflow leaves a few kilobytes only), so it only
// hands over its context and waits.
struct Istek {
  const char* ad = nullptr;
  DWORD kod = 0;
  const CONTEXT* baglam = nullptr;
  DWORD thread = 0;
};
Istek istek;
HANDLE istek_olayi = nullptr;
HANDLE bitti_olayi = nullptr;

DWORD WINAPI yazici_thread(void*) {
  if (::WaitForSingleObject(istek_olayi, INFINITE) != WAIT_OBJECT_0) return 0;
  rapor_yaz(istek.ad, istek.kod, *istek.baglam, istek.thread);
  ::SetEvent(bitti_olayi);
  return 0;
}

LONG WINAPI filtre(EXCEPTION_POINTERS* bilgi) {
  const DWORD kod = bilgi->ExceptionRecord->ExceptionCode;
  const char* ad = nullptr;
  for (const auto& h : OLUMCUL) {
    if (h.kod == kod) ad = h.ad;
  }
  if (ad == nullptr) ad = "Unhandled exception";
  if (!ilk_yazan_mi()) {
    // Another thread is writing its report and will end the process.
    for (;;) ::Sleep(INFINITE);
  }
  istek = {ad, kod, bilgi->ContextRecord, ::GetCurrentThreadId()};
  ::SetEvent(istek_olayi);
  // Bounded: a writer stuck on a lock a suspended thread holds must not keep the process alive.
  ::WaitForSingleObject(bitti_olayi, 10000);
  if (onceki_filtre != nullptr) return onceki_filtre(bilgi);
  // Ends the process with the fault's code, without the system's error dialog.
  return EXCEPTION_EXECUTE_HANDLER;
}

void abort_isleyici(int) {
  if (!ilk_yazan_mi()) {
    for (;;) ::Sleep(INFINITE);
  }
  CONTEXT baglam{};
  ::RtlCaptureContext(&baglam);
  rapor_yaz("Aborted", 3, baglam, ::GetCurrentThreadId());
  ::TerminateProcess(::GetCurrentProcess(), 3);
}

std::string demangle(const char* ad) {
  int durum = 0;
  std::unique_ptr<char, decltype(&std::free)> cozulen(abi::__cxa_demangle(ad, nullptr, nullptr, &durum), &std::free);
  return durum == 0 && cozulen ? std::string(cozulen.get()) : std::string(ad);
}

}  // namespace

void yaziciyi_kur(const std::filesystem::path& dosya) {
  std::lock_guard kilit(kurulum_kilidi);
  if (kurulu.load()) return;
  HANDLE h = ::CreateFileW(dosya.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) win::hata_at("CreateFileW");
  cokme_dosyasi = h;
  // The first module lookups and unwinds may take loader locks and allocate: do them now.
  CONTEXT ilk{};
  ::RtlCaptureContext(&ilk);
  DWORD64 taban = 0;
  ::RtlLookupFunctionEntry(ilk.Rip, &taban, nullptr);
  istek_olayi = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  bitti_olayi = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE yazici = istek_olayi != nullptr && bitti_olayi != nullptr
                      ? ::CreateThread(nullptr, 256 * 1024, yazici_thread, nullptr, 0, nullptr)
                      : nullptr;
  if (yazici == nullptr) {
    const DWORD kod = ::GetLastError();
    for (HANDLE* o : {&istek_olayi, &bitti_olayi}) {
      if (*o != nullptr) ::CloseHandle(*o);
      *o = nullptr;
    }
    ::CloseHandle(h);
    cokme_dosyasi = INVALID_HANDLE_VALUE;
    win::hata_at("CreateThread", kod);
  }
  ::CloseHandle(yazici);
  if (std::signal(SIGABRT, abort_isleyici) == SIG_ERR) {
    const int hata = errno;
    // The writer thread stays parked on its event (it owns nothing); the filter is never set.
    ::CloseHandle(h);
    cokme_dosyasi = INVALID_HANDLE_VALUE;
    throw std::system_error(hata, std::generic_category(), "signal");
  }
  // Room for the system's own fault dispatch on the arming (main) thread.
  ULONG yedek = 64 * 1024;
  ::SetThreadStackGuarantee(&yedek);
  onceki_filtre = ::SetUnhandledExceptionFilter(filtre);
  kurulu.store(true);
}

bool yazici_kurulu() { return kurulu.load(); }

std::vector<std::string> yigin(int atla) {
  void* cerceveler[CERCEVE];
  const USHORT n = ::CaptureStackBackTrace(0, CERCEVE, cerceveler, nullptr);
  std::vector<std::string> sonuc;
  // Frame 0 is this function.
  for (int i = 1 + (atla > 0 ? atla : 0); i < n; ++i) {
    const auto adres = reinterpret_cast<std::uintptr_t>(cerceveler[i]);
    HMODULE modul = nullptr;
    char t[32];
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(cerceveler[i]), &modul) &&
        modul != nullptr) {
      std::vector<wchar_t> ad(EN_UZUN_YOL);
      const DWORD m = ::GetModuleFileNameW(modul, ad.data(), EN_UZUN_YOL);
      std::snprintf(t, sizeof t, "+0x%llx",
                    static_cast<unsigned long long>(adres - reinterpret_cast<std::uintptr_t>(modul)));
      sonuc.push_back(win::dar(std::filesystem::path(std::wstring(ad.data(), m)).filename().wstring()) + t);
    } else {
      std::snprintf(t, sizeof t, "?+0x%llx", static_cast<unsigned long long>(adres));
      sonuc.push_back(t);
    }
  }
  return sonuc;
}

// The C++ runtime here offers no throw hook we can reach: the report keeps the catch site.
std::vector<std::string> firlatma_yigini(const std::exception_ptr&) { return {}; }

std::string tur_adi(const std::exception_ptr& hata) {
  if (!hata) return "?";
  try {
    std::rethrow_exception(hata);
  } catch (...) {
    const std::type_info* tur = abi::__cxa_current_exception_type();
    return tur != nullptr ? demangle(tur->name()) : std::string("?");
  }
}

}  // namespace norvasta::platform::cokme
