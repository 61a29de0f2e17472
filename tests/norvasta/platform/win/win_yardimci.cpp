// Helper program of the Windows tests: a tool to run (output, exit code, a hang with a child), a
// second instance for the single-instance lock, and a process that really crashes.
//   yaz <args...>        each argument on its own line to stdout, "hata" to stderr, exit 3
//   oku                  reads standard input to its end, prints the byte count
//   bekle                sleeps forever
//   cocuklu <pid file>   starts "bekle" as a child, writes the child's pid to the file, sleeps
//   kilit <name>         exit 0 when it got the lock, 1 when another instance has it, 2 otherwise
//   cok <file>           arms the crash writer on the file and writes through a null pointer
//   durdur <file>        arms the crash writer on the file and aborts
//   tasma <file>         arms the crash writer on the file and overflows the stack

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "norvasta/platform/cokme.h"
#include "norvasta/platform/tek_ornek.h"

namespace {

int cocuklu(const char* dosya) {
  wchar_t kendi[MAX_PATH];
  ::GetModuleFileNameW(nullptr, kendi, MAX_PATH);
  std::wstring satir = L"\"" + std::wstring(kendi) + L"\" bekle";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(kendi, satir.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 4;
  {
    std::ofstream f(dosya);
    f << pi.dwProcessId;
  }
  ::Sleep(INFINITE);
  return 0;
}

// Each call keeps a frame of its own (the buffer is used), so the recursion cannot be folded;
// the end condition never holds (the depth only grows) but keeps the compiler from calling it
// endless.
volatile int tasma_siniri = -1;
__attribute__((noinline)) int tas(int n) {
  volatile char tampon[512];
  tampon[n % sizeof tampon] = static_cast<char>(n);
  if (n == tasma_siniri) return 0;
  return tas(n + 1) + tampon[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 9;
  const std::string kip = argv[1];
  if (kip == "yaz") {
    for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
    std::fprintf(stderr, "hata\n");
    return 3;
  }
  if (kip == "oku") {
    long n = 0;
    while (std::getchar() != EOF) ++n;
    std::printf("%ld\n", n);
    return 0;
  }
  if (kip == "bekle") {
    ::Sleep(INFINITE);
    return 0;
  }
  if (kip == "cocuklu" && argc > 2) return cocuklu(argv[2]);
  if (kip == "kilit" && argc > 2) {
    switch (norvasta::platform::tek_ornek::kilitle(argv[2], {})) {
      case norvasta::platform::tek_ornek::Sonuc::alindi:
        return 0;
      case norvasta::platform::tek_ornek::Sonuc::baskasinda:
        return 1;
      default:
        return 2;
    }
  }
  if ((kip == "cok" || kip == "durdur" || kip == "tasma") && argc > 2) {
    norvasta::platform::cokme::yaziciyi_kur(argv[2]);
    if (kip == "durdur") std::abort();
    if (kip == "tasma") return tas(0);
    volatile int* volatile bos = nullptr;
    *bos = 1;
    return 0;
  }
  return 9;
}
