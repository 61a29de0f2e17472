#include "norvasta/platform/surec.h"

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace norvasta::platform::surec {

std::optional<std::string> calisan_dosya(int* hata_kodu) {
  std::vector<char> tampon(32768);
  const ssize_t n = ::readlink("/proc/self/exe", tampon.data(), tampon.size() - 1);
  if (n <= 0) {
    if (hata_kodu != nullptr) *hata_kodu = errno;
    return std::nullopt;
  }
  return std::string(tampon.data(), static_cast<std::size_t>(n));
}

bool yonetici_mi() { return ::geteuid() == 0; }

std::string isletim_sistemi_surumu() {
  struct utsname u {};
  if (::uname(&u) != 0) return "?";
  return std::string(u.sysname) + " " + u.release;
}

namespace {

std::mutex yonetici_kilidi;
std::filesystem::path yonetici_exe;  // empty: the system's

std::filesystem::path yonetici() {
  std::lock_guard kilit(yonetici_kilidi);
  return yonetici_exe.empty() ? std::filesystem::path("/usr/bin/xdg-open") : yonetici_exe;
}

bool ac(const std::filesystem::path& klasor) {
  // By absolute path, never through the search path: the program runs elevated.
  std::string program = yonetici().string();
  std::string arg = klasor.string();
  char* argv[] = {program.data(), arg.data(), nullptr};
  posix_spawn_file_actions_t eylemler;
  posix_spawn_file_actions_init(&eylemler);
  posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&eylemler, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&eylemler, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &eylemler, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&eylemler);
  if (rc != 0) return false;
  // Not waited for by the caller; reap it in the background so no zombie is left.
  std::thread([pid] {
    int durum = 0;
    ::waitpid(pid, &durum, 0);
  }).detach();
  return true;
}

}  // namespace

bool klasoru_ac(const std::filesystem::path& klasor) { return ac(klasor); }

// The file manager here has no common way to select a file: its folder is opened.
bool dosyayi_goster(const std::filesystem::path& dosya) { return ac(dosya.parent_path()); }

void dosya_yoneticisi_ayarla(const std::filesystem::path& exe) {
  std::lock_guard kilit(yonetici_kilidi);
  yonetici_exe = exe;
}

}  // namespace norvasta::platform::surec
