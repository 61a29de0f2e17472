#include "norvasta/platform/arac.h"
#include "norvasta/platform/linux/surec_linux.h"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "norvasta/platform/harf.h"


namespace norvasta::platform::arac {

std::filesystem::path sistem_klasoru() { return "/usr/bin"; }

namespace {

using Saat = std::chrono::steady_clock;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { kapat(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int al() const { return fd_; }
  void ata(int fd) {
    kapat();
    fd_ = fd;
  }
  void kapat() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

Sonuc basarisiz(HataTuru tur, int hata_no) {
  Sonuc s;
  s.cikis_kodu = 1;
  s.hata = tur;
  s.errno_kodu = hata_no;
  s.hata_metni = std::generic_category().message(hata_no);
  return s;
}

// Reads what is there now; false once the writer side is closed (or on a read error).
bool oku(int fd, std::string& hedef) {
  char tampon[4096];
  for (;;) {
    const ssize_t n = ::read(fd, tampon, sizeof tampon);
    if (n > 0) {
      hedef.append(tampon, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

int cikis_kodu(int durum) {
  if (WIFEXITED(durum)) return WEXITSTATUS(durum);
  if (WIFSIGNALED(durum)) return 128 + WTERMSIG(durum);
  return 1;
}

// Waits for the child without blocking past what already happened; true when it has ended.
bool bitti_mi(pid_t pid, int& durum) {
  for (;;) {
    const pid_t r = ::waitpid(pid, &durum, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno == EINTR) continue;
    return r < 0;  // ECHILD: nothing left to wait for
  }
}

void bekle(pid_t pid, int& durum) {
  while (::waitpid(pid, &durum, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Sonuc calistir(std::string_view ad, const std::vector<std::string>& argumanlar, std::chrono::milliseconds zaman_asimi,
               Kodlama kodlama) {
  const std::string program = yol(ad).string();
  std::vector<std::string> metinler;
  metinler.reserve(argumanlar.size() + 1);
  metinler.push_back(program);
  metinler.insert(metinler.end(), argumanlar.begin(), argumanlar.end());
  std::vector<char*> argv;
  for (std::string& m : metinler) argv.push_back(m.data());
  argv.push_back(nullptr);

  // Close-on-exec pipes: a tool started at the same time by another thread inherits none of them.
  int cikti_boru[2];
  int hata_boru[2];
  if (::pipe2(cikti_boru, O_CLOEXEC) != 0) return basarisiz(HataTuru::sistem, errno);
  Fd cikti_oku(cikti_boru[0]), cikti_yaz(cikti_boru[1]);
  if (::pipe2(hata_boru, O_CLOEXEC) != 0) return basarisiz(HataTuru::sistem, errno);
  Fd hata_oku(hata_boru[0]), hata_yaz(hata_boru[1]);

  posix_spawn_file_actions_t eylemler;
  posix_spawn_file_actions_init(&eylemler);
  posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&eylemler, cikti_yaz.al(), 1);
  posix_spawn_file_actions_adddup2(&eylemler, hata_yaz.al(), 2);

  // Its own process group, so a time-out can end whatever the tool started too.
  posix_spawnattr_t nitelik;
  posix_spawnattr_init(&nitelik);
  sigset_t bos;
  sigemptyset(&bos);
  sigset_t varsayilan;
  sigemptyset(&varsayilan);
  sigaddset(&varsayilan, SIGPIPE);
  posix_spawnattr_setsigmask(&nitelik, &bos);
  posix_spawnattr_setsigdefault(&nitelik, &varsayilan);
  posix_spawnattr_setpgroup(&nitelik, 0);
  posix_spawnattr_setflags(&nitelik, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &eylemler, &nitelik, argv.data(),
                                kodlama == Kodlama::utf8 ? surec::arac_ortami_utf8() : surec::arac_ortami());
  posix_spawn_file_actions_destroy(&eylemler);
  posix_spawnattr_destroy(&nitelik);
  if (rc != 0) return basarisiz(HataTuru::baslatilamadi, rc);
  cikti_yaz.kapat();
  hata_yaz.kapat();

  ::fcntl(cikti_oku.al(), F_SETFL, O_NONBLOCK);
  ::fcntl(hata_oku.al(), F_SETFL, O_NONBLOCK);
  // A descriptor that becomes readable when the child ends; without one, poll in short slices.
  Fd surec_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  Sonuc sonuc;
  sonuc.kodlama = kodlama;
  const auto son = Saat::now() + zaman_asimi;
  bool cikti_acik = true;
  bool hata_acik = true;
  int durum = 0;
  bool bitti = false;
  while (!bitti) {
    if (bitti_mi(pid, durum)) {
      bitti = true;
      // Whatever the tool wrote before it ended is still in the pipes; a helper it left behind
      // holding them open must not keep us waiting.
      if (cikti_acik) oku(cikti_oku.al(), sonuc.cikti);
      if (hata_acik) oku(hata_oku.al(), sonuc.hata_ciktisi);
      break;
    }
    const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - Saat::now());
    if (kalan.count() <= 0) break;
    pollfd fds[3];
    nfds_t n = 0;
    int cikti_i = -1, hata_i = -1;
    if (cikti_acik) {
      cikti_i = static_cast<int>(n);
      fds[n++] = {cikti_oku.al(), POLLIN, 0};
    }
    if (hata_acik) {
      hata_i = static_cast<int>(n);
      fds[n++] = {hata_oku.al(), POLLIN, 0};
    }
    if (surec_fd.al() >= 0) fds[n++] = {surec_fd.al(), POLLIN, 0};
    const long dilim = surec_fd.al() >= 0 ? kalan.count() : std::min<long>(kalan.count(), 10);
    const int r = ::poll(fds, n, static_cast<int>(std::min<long>(dilim, 1000 * 60 * 60)));
    if (r < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::kill(-pid, SIGKILL);
      bekle(pid, durum);
      return basarisiz(HataTuru::sistem, e);
    }
    if (cikti_i >= 0 && fds[cikti_i].revents != 0) cikti_acik = oku(cikti_oku.al(), sonuc.cikti);
    if (hata_i >= 0 && fds[hata_i].revents != 0) hata_acik = oku(hata_oku.al(), sonuc.hata_ciktisi);
  }

  if (!bitti) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    bekle(pid, durum);
    Sonuc s;
    s.cikis_kodu = 1;
    s.hata = HataTuru::zaman_asimi;
    const auto ms = zaman_asimi.count();
    s.hata_metni = ms % 1000 == 0 ? "timed out after " + std::to_string(ms / 1000) + " seconds"
                                  : "timed out after " + std::to_string(ms) + " ms";
    return s;
  }
  sonuc.cikis_kodu = cikis_kodu(durum);
  return sonuc;
}

// The system code page here is UTF-8; a round trip replaces what does not decode.
std::string sistem_kod_sayfasindan(std::string_view bayt) { return harf::utf8(harf::utf16(bayt)); }

}  // namespace norvasta::platform::arac
