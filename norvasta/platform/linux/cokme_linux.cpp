#include "norvasta/platform/cokme.h"

#include "norvasta/platform/arac.h"
#include "norvasta/platform/dosya.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>

#include <algorithm>
#include <chrono>
#include <map>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace norvasta::platform::cokme {
namespace {

struct Hata {
  int sinyal;
  const char* ad;
};
constexpr Hata OLUMCUL[] = {
    {SIGSEGV, "Segmentation fault (SIGSEGV)"},
    {SIGABRT, "Aborted (SIGABRT)"},
    {SIGBUS, "Bus error (SIGBUS)"},
    {SIGILL, "Illegal instruction (SIGILL)"},
    {SIGFPE, "Floating-point exception (SIGFPE)"},
};
constexpr int CERCEVE = 128;
// How long the faulting thread waits for another thread to write its own stack.
constexpr int BEKLEME_MS = 1000;

std::mutex kurulum_kilidi;
std::atomic<bool> kurulu{false};
int cokme_fd = -1;
int dokum_sinyali = 0;
struct sigaction onceki[std::size(OLUMCUL)];

// A fault on an overflowed stack still needs a stack for its handler.
alignas(16) char yedek_yigin[64 * 1024];

std::atomic<pid_t> yazan{0};    // the thread writing the report
std::atomic<pid_t> istenen{0};  // the thread asked for its stack
std::atomic<int> cevap{0};      // set by that thread when its stack is written

pid_t tid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Everything below runs inside signal handlers: write(2) and fixed buffers only.
void yaz(const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(cokme_fd, s, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s += k;
    n -= static_cast<std::size_t>(k);
  }
}

void yaz(const char* s) { yaz(s, std::strlen(s)); }

void yaz_sayi(long v) {
  char t[24];
  int i = sizeof t;
  const bool eksi = v < 0;
  unsigned long u = eksi ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    t[--i] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0 && i > 1);
  if (eksi) t[--i] = '-';
  yaz(t + i, sizeof t - static_cast<std::size_t>(i));
}

void yaz_onaltilik(std::uintptr_t u) {
  char t[2 + 2 * sizeof u];
  std::size_t i = sizeof t;
  do {
    t[--i] = "0123456789abcdef"[u & 0xF];
    u >>= 4;
  } while (u != 0 && i > 2);
  t[--i] = 'x';
  t[--i] = '0';
  yaz(t + i, sizeof t - i);
}

// As backtrace_symbols_fd writes them ("module(symbol+0xoff) [0xaddress]"), but with the module's
// file name alone: the report must not hold paths.
void yigin_yaz() {
  void* cerceveler[CERCEVE];
  const int n = ::backtrace(cerceveler, CERCEVE);
  for (int i = 0; i < n; ++i) {
    const auto adres = reinterpret_cast<std::uintptr_t>(cerceveler[i]);
    Dl_info bilgi{};
    if (::dladdr(cerceveler[i], &bilgi) != 0 && bilgi.dli_fname != nullptr) {
      const char* bolu = std::strrchr(bilgi.dli_fname, '/');
      yaz(bolu != nullptr ? bolu + 1 : bilgi.dli_fname);
      yaz("(");
      if (bilgi.dli_sname != nullptr && bilgi.dli_saddr != nullptr) {
        yaz(bilgi.dli_sname);
        yaz("+");
        yaz_onaltilik(adres - reinterpret_cast<std::uintptr_t>(bilgi.dli_saddr));
      } else if (bilgi.dli_fbase != nullptr) {
        yaz("+");
        yaz_onaltilik(adres - reinterpret_cast<std::uintptr_t>(bilgi.dli_fbase));
      }
      yaz(") ");
    }
    yaz("[");
    yaz_onaltilik(adres);
    yaz("]\n");
  }
}

void dokum_isleyici(int) {
  const int e = errno;
  const pid_t ben = tid();
  if (istenen.load() == ben) {
    yaz("\nThread ");
    yaz_sayi(ben);
    yaz(" (most recent call first):\n");
    yigin_yaz();
    cevap.store(1);
  }
  errno = e;
}

void bekle_ms() {
  timespec t{0, 1000000};
  ::nanosleep(&t, nullptr);
}

// Asks every other thread of the process, one at a time, to write its own stack.
void diger_yiginlar(pid_t ben) {
  const int dizin = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dizin < 0) return;
  alignas(8) char tampon[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dizin, tampon, sizeof tampon);
    if (n <= 0) break;
    for (long i = 0; i < n;) {
      // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
      unsigned short uzunluk = 0;
      std::memcpy(&uzunluk, tampon + i + 16, sizeof uzunluk);
      const char* ad = tampon + i + 19;
      i += uzunluk;
      long hedef = 0;
      bool sayi = *ad != '\0';
      for (const char* c = ad; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
          sayi = false;
          break;
        }
        hedef = hedef * 10 + (*c - '0');
      }
      if (!sayi || hedef == ben) continue;
      cevap.store(0);
      istenen.store(static_cast<pid_t>(hedef));
      if (::syscall(SYS_tgkill, ::getpid(), hedef, dokum_sinyali) == 0) {
        int ms = 0;
        while (cevap.load() == 0 && ms++ < BEKLEME_MS) bekle_ms();
        if (cevap.load() == 0) {
          yaz("\nThread ");
          yaz_sayi(hedef);
          yaz(": stack not available\n");
        }
      }
      istenen.store(0);
    }
  }
  ::close(dizin);
}

void olumcul_isleyici(int sinyal, siginfo_t*, void*) {
  const int e = errno;
  const pid_t ben = tid();
  pid_t bos = 0;
  if (!yazan.compare_exchange_strong(bos, ben)) {
    // Another thread is writing its report and will end the process.
    for (;;) ::pause();
  }
  std::size_t sira = 0;
  while (sira < std::size(OLUMCUL) && OLUMCUL[sira].sinyal != sinyal) ++sira;
  yaz("Fatal fault: ");
  yaz(sira < std::size(OLUMCUL) ? OLUMCUL[sira].ad : "signal");
  yaz("\n\nCurrent thread ");
  yaz_sayi(ben);
  yaz(" (most recent call first):\n");
  yigin_yaz();
  diger_yiginlar(ben);
  yaz("\n");
  // Hand the fault back to whoever handled it before us (normally the default: the process
  // dies with the same signal once this handler returns).
  if (sira < std::size(OLUMCUL)) ::sigaction(sinyal, &onceki[sira], nullptr);
  ::raise(sinyal);
  errno = e;
}

std::system_error sistem_hatasi() { return std::system_error(errno, std::generic_category()); }

std::string demangle(const char* ad) {
  int durum = 0;
  std::unique_ptr<char, decltype(&std::free)> cozulen(abi::__cxa_demangle(ad, nullptr, nullptr, &durum), &std::free);
  return durum == 0 && cozulen ? std::string(cozulen.get()) : std::string(ad);
}

std::string onaltilik(std::uintptr_t v) {
  char t[32];
  std::snprintf(t, sizeof t, "+0x%lx", static_cast<unsigned long>(v));
  return t;
}

}  // namespace

void yaziciyi_kur(const std::filesystem::path& dosya) {
  std::lock_guard kilit(kurulum_kilidi);
  if (kurulu.load()) return;
  // Never blocks on a FIFO in its place, never writes into a device.
  const int fd = platform::dosya::ekleme_ac(dosya);
  if (fd < 0) throw sistem_hatasi();
  cokme_fd = fd;
  // backtrace loads its unwinder on first use, which allocates: do that now, not in a handler.
  void* ilk[1];
  ::backtrace(ilk, 1);

  stack_t yedek{};
  yedek.ss_sp = yedek_yigin;
  yedek.ss_size = sizeof yedek_yigin;
  if (::sigaltstack(&yedek, nullptr) != 0) {
    const auto h = sistem_hatasi();
    ::close(fd);
    cokme_fd = -1;
    throw h;
  }

  dokum_sinyali = SIGRTMIN + 3;
  struct sigaction dokum {};
  dokum.sa_handler = dokum_isleyici;
  dokum.sa_flags = SA_RESTART | SA_ONSTACK;
  sigemptyset(&dokum.sa_mask);
  if (::sigaction(dokum_sinyali, &dokum, nullptr) != 0) {
    const auto h = sistem_hatasi();
    ::close(fd);
    cokme_fd = -1;
    throw h;
  }
  for (std::size_t i = 0; i < std::size(OLUMCUL); ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = olumcul_isleyici;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    if (::sigaction(OLUMCUL[i].sinyal, &sa, &onceki[i]) != 0) {
      const auto h = sistem_hatasi();
      for (std::size_t j = 0; j < i; ++j) ::sigaction(OLUMCUL[j].sinyal, &onceki[j], nullptr);
      ::close(fd);
      cokme_fd = -1;
      throw h;
    }
  }
  kurulu.store(true);
}

bool yazici_kurulu() { return kurulu.load(); }

namespace {

std::vector<std::string> cerceve_metinleri(void* const* cerceveler, int bas, int n) {
  std::vector<std::string> sonuc;
  for (int i = bas; i < n; ++i) {
    const auto adres = reinterpret_cast<std::uintptr_t>(cerceveler[i]);
    Dl_info bilgi{};
    if (::dladdr(cerceveler[i], &bilgi) != 0 && bilgi.dli_sname != nullptr && bilgi.dli_saddr != nullptr) {
      sonuc.push_back(demangle(bilgi.dli_sname) + onaltilik(adres - reinterpret_cast<std::uintptr_t>(bilgi.dli_saddr)));
    } else if (bilgi.dli_fname != nullptr && bilgi.dli_fbase != nullptr) {
      sonuc.push_back(std::filesystem::path(bilgi.dli_fname).filename().string() +
                      onaltilik(adres - reinterpret_cast<std::uintptr_t>(bilgi.dli_fbase)));
    } else {
      sonuc.push_back("?" + onaltilik(adres));
    }
  }
  return sonuc;
}

// Stacks of recent throws, keyed by the exception object: an escaped error is reported long
// after its stack has unwound.
constexpr int FIRLATMA_CERCEVE = 48;
constexpr std::size_t KAYIT = 32;
struct Firlatma {
  const void* nesne = nullptr;
  int n = 0;
  void* cerceveler[FIRLATMA_CERCEVE];
};
std::mutex firlatma_kilidi;
Firlatma firlatmalar[KAYIT];
std::size_t siradaki = 0;

[[gnu::noinline]] void firlatmayi_kaydet(const void* nesne) noexcept {
  Firlatma f;
  f.nesne = nesne;
  f.n = ::backtrace(f.cerceveler, FIRLATMA_CERCEVE);
  std::lock_guard kilit(firlatma_kilidi);
  firlatmalar[siradaki] = f;
  siradaki = (siradaki + 1) % KAYIT;
}

using Ayirici = void* (*)(std::size_t) noexcept;
Ayirici gercek_ayirici() {
  static const auto a = reinterpret_cast<Ayirici>(::dlsym(RTLD_NEXT, "__cxa_allocate_exception"));
  return a;
}

bool paylasimli_mi(const char* modul) {
  // ET_DYN (a position-independent executable or a library): addresses are relative to its base.
  unsigned char baslik[18] = {};
  const int fd = ::open(modul, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool okundu = ::read(fd, baslik, sizeof baslik) == static_cast<ssize_t>(sizeof baslik);
  ::close(fd);
  return !okundu || baslik[16] == 3;
}

// "file:line" of each frame from the debug information, through the system's own tool (an
// absolute path: the program runs elevated); empty where it knows none.
std::vector<std::string> kaynak_satirlari(void* const* cerceveler, int bas, int n) {
  std::vector<std::string> sonuc(static_cast<std::size_t>(n - bas));
  const std::filesystem::path arac = "/usr/bin/addr2line";
  if (::access(arac.c_str(), X_OK) != 0) return sonuc;
  std::map<std::string, std::vector<int>> modul_cerceveleri;
  std::vector<std::uintptr_t> adresler(sonuc.size());
  for (int i = bas; i < n; ++i) {
    Dl_info bilgi{};
    if (::dladdr(cerceveler[i], &bilgi) == 0 || bilgi.dli_fname == nullptr) continue;
    // A return address points after the call: the call's own line is one byte back.
    auto a = reinterpret_cast<std::uintptr_t>(cerceveler[i]) - (i > 0 ? 1 : 0);
    if (paylasimli_mi(bilgi.dli_fname)) a -= reinterpret_cast<std::uintptr_t>(bilgi.dli_fbase);
    adresler[static_cast<std::size_t>(i - bas)] = a;
    modul_cerceveleri[bilgi.dli_fname].push_back(i - bas);
  }
  for (const auto& [modul, sira] : modul_cerceveleri) {
    std::vector<std::string> argumanlar{"-e", modul};
    for (int k : sira) argumanlar.push_back(onaltilik(adresler[static_cast<std::size_t>(k)]).substr(1));
    // An absolute name is taken as it is, whatever the tools folder.
    const auto s = arac::calistir(arac.string(), argumanlar, std::chrono::seconds(10));
    if (!s.calisti() || s.cikis_kodu != 0) continue;
    std::size_t bas_i = 0;
    for (int k : sira) {
      const auto son = s.cikti.find('\n', bas_i);
      if (son == std::string::npos) break;
      const std::string satir = s.cikti.substr(bas_i, son - bas_i);
      bas_i = son + 1;
      const auto iki_nokta = satir.rfind(':');
      if (satir.rfind("??", 0) == 0 || iki_nokta == std::string::npos) continue;
      std::string numara = satir.substr(iki_nokta + 1);
      numara = numara.substr(0, numara.find_first_not_of("0123456789"));
      if (numara.empty() || numara == "0") continue;
      sonuc[static_cast<std::size_t>(k)] =
          std::filesystem::path(satir.substr(0, iki_nokta)).filename().string() + ":" + numara;
    }
  }
  return sonuc;
}

}  // namespace

std::vector<std::string> yigin(int atla) {
  void* cerceveler[CERCEVE];
  const int n = ::backtrace(cerceveler, CERCEVE);
  // Frame 0 is this function.
  return cerceve_metinleri(cerceveler, 1 + (atla > 0 ? atla : 0), n);
}

std::vector<std::string> firlatma_yigini(const std::exception_ptr& hata) {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  const void* nesne = nullptr;
  std::memcpy(&nesne, &hata, sizeof nesne);  // the C++ runtime's exception_ptr is the object's address
  if (nesne == nullptr) return {};
  Firlatma f;
  {
    std::lock_guard kilit(firlatma_kilidi);
    const auto bul = std::find_if(std::begin(firlatmalar), std::end(firlatmalar),
                                  [nesne](const Firlatma& k) { return k.nesne == nesne; });
    if (bul == std::end(firlatmalar)) return {};
    f = *bul;
  }
  // Frame 0 is the recorder, frame 1 the runtime's allocation hook.
  constexpr int BAS = 2;
  if (f.n <= BAS) return {};
  auto metinler = cerceve_metinleri(f.cerceveler, BAS, f.n);
  const auto satirlar = kaynak_satirlari(f.cerceveler, BAS, f.n);
  for (std::size_t i = 0; i < metinler.size(); ++i) {
    if (!satirlar[i].empty()) metinler[i] += " (" + satirlar[i] + ")";
  }
  return metinler;
}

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

// Every throw allocates its object here first: the stack at that moment is the thrower's.
extern "C" void* __cxa_allocate_exception(std::size_t boyut) noexcept {
  void* nesne = norvasta::platform::cokme::gercek_ayirici()(boyut);
  norvasta::platform::cokme::firlatmayi_kaydet(nesne);
  return nesne;
}
