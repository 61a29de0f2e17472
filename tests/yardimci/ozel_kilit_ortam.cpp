#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/yardimci/derleme_yollari.h"
#include "tests/yardimci/ozel_kilit.h"

namespace norvasta::test {

std::vector<std::string> ozel_kilitle(std::vector<std::string> argv) {
  argv.insert(argv.begin(), std::string(OZEL_KILIT));
  return argv;
}

namespace {

int kilit_dosyasi() {
  if (::mkdir(MAKINE_KILIT_KLASORU, 0700) != 0 && errno != EEXIST) return -1;
  return ::open(MAKINE_KILIT_DOSYASI, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

MakineKilidi::MakineKilidi() : fd_(kilit_dosyasi()) {
  if (fd_ < 0) return;
  kendisi_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  tutuluyor_ = kendisi_ || errno == EWOULDBLOCK;
}

MakineKilidi::~MakineKilidi() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the file
}

bool makine_kilidi_tutuluyor_mu() {
  const int fd = ::open(MAKINE_KILIT_DOSYASI, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool tutuluyor = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return tutuluyor;
}

}  // namespace norvasta::test
