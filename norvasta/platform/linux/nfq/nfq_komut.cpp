#include "norvasta/platform/linux/nfq/nfq_komut.h"
#include "norvasta/platform/linux/surec_linux.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>


namespace norvasta::platform::nfq {

std::string arac_yolu(const std::string& ad) {
  if (ad.empty()) return {};
  if (ad.front() == '/') return ::access(ad.c_str(), X_OK) == 0 ? ad : std::string();
  if (ad.find('/') != std::string::npos) return {};
  for (const char* klasor : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    std::string yol = std::string(klasor) + ad;
    if (::access(yol.c_str(), X_OK) == 0) return yol;
  }
  return {};
}

namespace {

KomutSonucu baslat_ve_bekle(const std::vector<std::string>& argv, const std::string* girdi, int zaman_asimi_ms) {
  if (argv.empty()) return {126, "bos komut"};
  const std::string yol = arac_yolu(argv.front());
  if (yol.empty()) return {126, argv.front() + ": bulunamadi"};

  int giris[2] = {-1, -1};
  if (girdi != nullptr) {
    // Written whole before the tool starts reading: it must not block us.
    if (girdi->size() > 60000 || ::pipe2(giris, O_CLOEXEC) != 0) return {126, "pipe2 basarisiz"};
    const ssize_t yazilan = ::write(giris[1], girdi->data(), girdi->size());
    ::close(giris[1]);
    if (yazilan != static_cast<ssize_t>(girdi->size())) {
      ::close(giris[0]);
      return {126, "pipe2 basarisiz"};
    }
  }
  int boru[2];
  if (::pipe2(boru, O_CLOEXEC) != 0) {
    if (giris[0] >= 0) ::close(giris[0]);
    return {126, "pipe2 basarisiz"};
  }
  std::vector<std::string> kopya = argv;
  std::vector<char*> dizi;
  for (auto& a : kopya) dizi.push_back(a.data());
  dizi.push_back(nullptr);

  posix_spawn_file_actions_t eylemler;
  posix_spawn_file_actions_init(&eylemler);
  if (giris[0] >= 0) {
    posix_spawn_file_actions_adddup2(&eylemler, giris[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&eylemler, boru[1], 1);
  posix_spawn_file_actions_adddup2(&eylemler, boru[1], 2);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, yol.c_str(), &eylemler, nullptr, dizi.data(), surec::arac_ortami());
  posix_spawn_file_actions_destroy(&eylemler);
  ::close(boru[1]);
  if (giris[0] >= 0) ::close(giris[0]);
  if (rc != 0) {
    ::close(boru[0]);
    return {126, argv.front() + ": baslatilamadi"};
  }

  KomutSonucu sonuc{0, {}};
  bool zaman_doldu = false;
  const auto son = std::chrono::steady_clock::now() + std::chrono::milliseconds(zaman_asimi_ms);
  char tampon[4096];
  for (;;) {
    const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - std::chrono::steady_clock::now());
    if (kalan.count() <= 0) {
      zaman_doldu = true;
      break;
    }
    pollfd p{boru[0], POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(kalan.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    const ssize_t okunan = ::read(boru[0], tampon, sizeof tampon);
    if (okunan < 0 && errno == EINTR) continue;
    if (okunan <= 0) break;
    sonuc.cikti.append(tampon, static_cast<std::size_t>(okunan));
  }
  ::close(boru[0]);
  if (zaman_doldu) ::kill(pid, SIGKILL);
  int durum = 0;
  while (::waitpid(pid, &durum, 0) < 0 && errno == EINTR) {
  }
  if (zaman_doldu) return {124, std::move(sonuc.cikti)};
  sonuc.kod = WIFEXITED(durum) ? WEXITSTATUS(durum) : 128 + (WIFSIGNALED(durum) ? WTERMSIG(durum) : 0);
  return sonuc;
}

}  // namespace

KomutSonucu calistir(const std::vector<std::string>& argv, int zaman_asimi_ms) {
  return baslat_ve_bekle(argv, nullptr, zaman_asimi_ms);
}

KomutSonucu calistir_girdili(const std::vector<std::string>& argv, const std::string& girdi, int zaman_asimi_ms) {
  return baslat_ve_bekle(argv, &girdi, zaman_asimi_ms);
}

}  // namespace norvasta::platform::nfq
