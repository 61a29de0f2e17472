/*
 * Builds small test networks from Linux network namespaces by running the ip tool, and runs child
 * processes inside them. The set-up records each namespace once it exists, so the same clean-up
 * serves a failed constructor and the destructor. A started child is handed back as a Surec, which
 * owns its pid and the read end of its output pipe; reading lines, waiting and killing all work on
 * that shared state. Namespace names carry the pid of the test process, which lets a later run
 * recognise and delete those whose owner is gone.
 */
#include "tests/yardimci/ag_alani.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "norvasta/platform/linux/nfq/nfq_komut.h"

extern char** environ;

namespace norvasta::test {
namespace {

// eskileri_temizle cuts names at position 3, the length of this prefix, so change both together.
// The names also serve as interface names, which Linux limits to 15 characters: a seven-digit pid
// with two suffix letters gives 12.
constexpr const char* ONEK = "nvq";

int ip_calistir(const std::vector<std::string>& arg, std::string* cikti = nullptr) {
  std::vector<std::string> argv{"ip"};
  argv.insert(argv.end(), arg.begin(), arg.end());
  auto sonuc = platform::nfq::calistir(argv, 20000);
  if (cikti != nullptr) *cikti = sonuc.cikti;
  return sonuc.kod;
}

void adim(const std::vector<std::string>& arg) {
  std::string cikti;
  if (ip_calistir(arg, &cikti) != 0) {
    std::string komut = "ip";
    for (const auto& a : arg) komut += " " + a;
    throw std::runtime_error(komut + ": " + cikti);
  }
}

// Namespaces left behind by a test process that was killed before its destructor ran.
void eskileri_temizle() {
  // With the error code, a missing /run/netns gives an empty loop instead of an exception.
  std::error_code hata;
  for (const auto& giris : std::filesystem::directory_iterator("/run/netns", hata)) {
    const std::string ad = giris.path().filename().string();
    if (ad.rfind(ONEK, 0) != 0 || ad.size() < 5) continue;
    // Drops the prefix and the final role letter: "nvq1234s" has 8 characters, so 4 are taken from
    // position 3, giving "1234". The length check above guarantees at least one character here.
    const std::string rakamlar = ad.substr(3, ad.size() - 4);
    if (rakamlar.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t sahip = static_cast<pid_t>(std::stol(rakamlar));
    // Signal 0 sends nothing and only tests whether the process exists. Only ESRCH proves that the
    // owner is gone; a permission error means it is alive, so its namespace is left alone.
    if (::kill(sahip, 0) == 0 || errno != ESRCH) continue;
    ip_calistir({"netns", "del", ad});
  }
}

}  // namespace

Surec::Surec(pid_t pid, int cikti_fd) : pid_(pid), fd_(cikti_fd) {}

Surec::Surec(Surec&& diger) noexcept
    : pid_(diger.pid_), fd_(diger.fd_), tampon_(std::move(diger.tampon_)), kod_(diger.kod_) {
  // Without this the moved-from object's destructor would kill the child and close the pipe that
  // the new object now owns.
  diger.pid_ = -1;
  diger.fd_ = -1;
}

Surec::~Surec() {
  oldur();
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> Surec::satir(std::chrono::milliseconds sure) {
  const auto son = std::chrono::steady_clock::now() + sure;
  for (;;) {
    // Buffered lines are served before the clock or the pipe is looked at, since one read can
    // bring several lines; they stay available even after the pipe has closed.
    const auto yer = tampon_.find('\n');
    if (yer != std::string::npos) {
      std::string s = tampon_.substr(0, yer);
      tampon_.erase(0, yer + 1);
      return s;
    }
    if (fd_ < 0) return std::nullopt;
    // The remaining time is worked out anew on each pass, so partial data or a signal cannot
    // stretch the total wait.
    const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - std::chrono::steady_clock::now());
    if (kalan.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(kalan.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    char parca[4096];
    const ssize_t okunan = ::read(fd_, parca, sizeof parca);
    if (okunan < 0 && errno == EINTR) continue;
    // End of output, or a read error. Text left without a line end is returned as the last line,
    // and the next call gives nullopt.
    if (okunan <= 0) {
      ::close(fd_);
      fd_ = -1;
      if (tampon_.empty()) return std::nullopt;
      std::string s;
      s.swap(tampon_);
      return s;
    }
    tampon_.append(parca, static_cast<std::size_t>(okunan));
  }
}

std::optional<int> Surec::bekle(std::chrono::milliseconds sure) {
  // A child can be reaped only once, so its exit code is kept for later calls.
  if (kod_) return kod_;
  if (pid_ <= 0) return std::nullopt;
  const auto son = std::chrono::steady_clock::now() + sure;
  for (;;) {
    int durum = 0;
    const pid_t r = ::waitpid(pid_, &durum, WNOHANG);
    if (r == pid_) {
      // Death by a signal is reported the way shells do it: SIGKILL, number 9, gives 137.
      kod_ = WIFEXITED(durum) ? WEXITSTATUS(durum) : 128 + WTERMSIG(durum);
      // The pid may be reused once the child is reaped; clearing it keeps oldur from signalling an
      // unrelated process.
      pid_ = -1;
      return kod_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    // Checked after waitpid, so a wait of zero still looks at the child once.
    if (std::chrono::steady_clock::now() >= son) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Blocks until the child is reaped. The pipe stays open, so satir can still read what the child
// wrote before it died; firtina_sonu relies on that.
void Surec::oldur() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int durum = 0;
  while (::waitpid(pid_, &durum, 0) < 0 && errno == EINTR) {
  }
  kod_ = 128 + SIGKILL;
  pid_ = -1;
}

std::optional<std::string> AgAlani::kurulamaz_mi() {
  if (::geteuid() != 0) return "needs root to create network namespaces";
  if (platform::nfq::arac_yolu("ip").empty()) return "the ip tool (iproute2) is not installed";
  // The suffix "d" keeps the trial apart from the real names ending in s, i and y, while
  // eskileri_temizle still recognises it.
  const std::string deneme = std::string(ONEK) + std::to_string(::getpid()) + "d";
  std::string cikti;
  if (ip_calistir({"netns", "add", deneme}, &cikti) != 0) return "network namespaces cannot be made here: " + cikti;
  ip_calistir({"netns", "del", deneme});
  return std::nullopt;
}

AgAlani::AgAlani(Duzen duzen)
    : duzen_(duzen),
      sunucu_(std::string(ONEK) + std::to_string(::getpid()) + "s"),
      istemci_(std::string(ONEK) + std::to_string(::getpid()) + "i") {
  if (duzen_ == Duzen::yonlendirici) yonlendirici_ = std::string(ONEK) + std::to_string(::getpid()) + "y";
  eskileri_temizle();
  const auto alan_ekle = [this](const std::string& ad) {
    adim({"netns", "add", ad});
    // Recorded before the loopback step, so a failure there still gets the namespace deleted.
    kurulan_.push_back(ad);
    adim({"-n", ad, "link", "set", "lo", "up"});
  };
  // Each pair is created inside its first namespace, so no end ever appears outside.
  const auto bagla = [](const std::string& a, const std::string& a_ucu, const std::string& b,
                        const std::string& b_ucu) {
    adim({"-n", a, "link", "add", a_ucu, "type", "veth", "peer", "name", b_ucu, "netns", b});
    adim({"-n", a, "link", "set", a_ucu, "up"});
    adim({"-n", b, "link", "set", b_ucu, "up"});
  };
  const auto adres = [](const std::string& alan, const std::string& ad, const std::string& arayuz) {
    adim({"-n", alan, "addr", "add", ad, "dev", arayuz});
  };
  try {
    alan_ekle(sunucu_);
    alan_ekle(istemci_);
    if (duzen_ == Duzen::yonlendirici) {
      alan_ekle(yonlendirici_);
      const std::string ys = yonlendirici_ + "s", yi = yonlendirici_ + "i";
      bagla(sunucu_, sunucu_, yonlendirici_, ys);
      bagla(istemci_, istemci_, yonlendirici_, yi);
      // The /25 masks split the range: .1 and .126 share the lower half, .130 and .254 the upper.
      // The two ends are therefore not neighbours and must go through the router.
      adres(sunucu_, std::string(SUNUCU_ADRES) + "/25", sunucu_);
      adres(yonlendirici_, std::string(YONLENDIRICI_SUNUCU_TARAFI) + "/25", ys);
      adres(yonlendirici_, std::string(YONLENDIRICI_ISTEMCI_TARAFI) + "/25", yi);
      adres(istemci_, std::string(YONLENDIRILEN_ISTEMCI_ADRES) + "/25", istemci_);
      // Added after the addresses and with the links up, because the kernel refuses a gateway it
      // cannot reach.
      adim({"-n", sunucu_, "route", "add", "default", "via", YONLENDIRICI_SUNUCU_TARAFI});
      adim({"-n", istemci_, "route", "add", "default", "via", YONLENDIRICI_ISTEMCI_TARAFI});
      std::string cikti;
      // Forwarding is a setting of each network namespace, so it has to be switched on inside the
      // router.
      if (komut(yonlendirici_, {"sysctl", "-q", "-w", "net.ipv4.ip_forward=1"}, &cikti) != 0) {
        throw std::runtime_error("sysctl net.ipv4.ip_forward=1: " + cikti);
      }
    } else {
      bagla(sunucu_, sunucu_, istemci_, istemci_);
      adres(sunucu_, std::string(SUNUCU_ADRES) + "/24", sunucu_);
      if (duzen_ == Duzen::kopru) {
        const std::string kopru = kopru_arayuzu();
        adim({"-n", istemci_, "link", "add", kopru, "type", "bridge"});
        adim({"-n", istemci_, "link", "set", istemci_, "master", kopru});
        adim({"-n", istemci_, "link", "set", kopru, "up"});
        adres(istemci_, std::string(ISTEMCI_ADRES) + "/24", kopru);
      } else {
        adres(istemci_, std::string(ISTEMCI_ADRES) + "/24", istemci_);
      }
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the namespaces made
    // so far are removed here.
    kaldir();
    throw;
  }
}

AgAlani::~AgAlani() { kaldir(); }

void AgAlani::kaldir() noexcept {
  while (!kurulan_.empty()) {
    ip_calistir({"netns", "del", kurulan_.back()});
    kurulan_.pop_back();
  }
}

int AgAlani::komut(const std::string& alan, const std::vector<std::string>& argv, std::string* cikti) const {
  std::vector<std::string> arg{"netns", "exec", alan};
  arg.insert(arg.end(), argv.begin(), argv.end());
  return ip_calistir(arg, cikti);
}

Surec AgAlani::baslat(const std::string& alan, const std::vector<std::string>& argv, bool yalniz_ag) const {
  std::vector<std::string> tam;
  std::optional<Icinde> icinde;
  if (yalniz_ag) {
    // icinde lives until the function returns, so the thread is still in the namespace at
    // posix_spawn and goes back afterwards.
    icinde.emplace(alan);  // the child is born in the calling thread's namespace
  } else {
    // posix_spawn does not search PATH, so the first element must be a path; with yalniz_ag that
    // holds for argv's first element.
    tam = {platform::nfq::arac_yolu("ip"), "netns", "exec", alan};
  }
  tam.insert(tam.end(), argv.begin(), argv.end());
  std::vector<char*> dizi;
  // The pointers refer to the strings in tam, which must not change until the spawn is done.
  for (auto& a : tam) dizi.push_back(a.data());
  dizi.push_back(nullptr);
  int boru[2];
  // Both ends close on exec, so they do not leak into other children. The copy made on descriptor
  // 1 lacks that flag and survives as the child's output. The parent closes its own write end
  // after the spawn, otherwise satir would not see the end of output.
  if (::pipe2(boru, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  posix_spawn_file_actions_t eylemler;
  posix_spawn_file_actions_init(&eylemler);
  posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&eylemler, boru[1], 1);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, tam.front().c_str(), &eylemler, nullptr, dizi.data(), environ);
  posix_spawn_file_actions_destroy(&eylemler);
  ::close(boru[1]);
  if (rc != 0) {
    ::close(boru[0]);
    throw std::runtime_error("posix_spawn: " + std::to_string(rc));
  }
  return Surec(pid, boru[0]);
}

// Network namespaces belong to threads, so this opens the calling thread's entry; /proc/self would
// give the main thread's.
AgAlani::Icinde::Icinde(const std::string& alan) : eski_fd_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
  if (eski_fd_ < 0) throw std::runtime_error("cannot open the current network namespace");
  const std::string yol = "/run/netns/" + alan;
  const int fd = ::open(yol.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
    if (fd >= 0) ::close(fd);
    ::close(eski_fd_);
    throw std::runtime_error("setns into " + alan + " failed");
  }
  ::close(fd);
}

// Has to run on the thread that built the object, because setns acts on the calling thread only.
AgAlani::Icinde::~Icinde() {
  ::setns(eski_fd_, CLONE_NEWNET);
  ::close(eski_fd_);
}

}  // namespace norvasta::test
