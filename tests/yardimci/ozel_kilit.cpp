// Test support: runs a program with a single-instance lock folder of its own. In a private mount
// namespace a fresh root-owned, owner-only folder (a small memory file system) lies over the lock
// folder, so a copy of the program running on this machine, which holds its lock in the real
// folder, cannot send the started one into its "already running" box; nothing outside the
// namespace sees the change. Needs root, as every test that starts the program does.
// Usage: ozel_kilit PROGRAM [ARGUMENT...]; exit code 125 when the namespace cannot be made.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/yardimci/ozel_kilit.h"

namespace {

[[noreturn]] void dur(const char* adim) {
  std::fprintf(stderr, "ozel_kilit: %s: %s\n", adim, std::strerror(errno));
  std::_Exit(125);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ozel_kilit PROGRAM [ARGUMENT...]\n");
    return 125;
  }
  const char* klasor = norvasta::test::MAKINE_KILIT_KLASORU;
  if (::unshare(CLONE_NEWNS) != 0) dur("unshare");
  // Mounts made here must not travel back to the machine's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) dur("private mounts");
  struct stat st {};
  if (::lstat(klasor, &st) != 0) {
    // The mount needs a folder to lie over: made as the program itself makes it.
    if (errno != ENOENT || (::mkdir(klasor, 0700) != 0 && errno != EEXIST)) dur("lock folder");
  } else if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    dur("lock folder");
  }
  if (::mount("norvasta-kilit", klasor, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0700,uid=0,gid=0,size=64k") != 0) {
    dur("private lock folder");
  }
  ::execv(argv[1], argv + 1);
  dur("exec");
}
