/*
 * Runs a caller-supplied setup in a forked child and keeps its result alive there until the
 * parent's object is destroyed. Two pipes join them: on one the child reports "+" or "-" with the
 * error text, on the other it blocks in a read. No data is sent on that second pipe, so its end of
 * file is the signal to let go. The destructor closes it and then reaps the child.
 */
#include "bench/ayri_surec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norvasta::olcum {
namespace {

void yaz(int fd, const std::string& s) {
  std::size_t yazilan = 0;
  while (yazilan < s.size()) {
    const ssize_t n = ::write(fd, s.data() + yazilan, s.size() - yazilan);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    yazilan += static_cast<std::size_t>(n);
  }
}

}  // namespace

AyriSurec::AyriSurec(const std::function<std::shared_ptr<void>()>& kur) {
  int hazir[2], birak[2];
  if (::pipe2(hazir, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  if (::pipe2(birak, O_CLOEXEC) != 0) {
    ::close(hazir[0]);
    ::close(hazir[1]);
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  // Empties the stdio buffers first, or text still pending in the parent would be printed again by
  // the child's own flush.
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    ::close(hazir[0]);
    ::close(birak[1]);
    int kod = 0;
    try {
      // Destroyed on leaving the try block, so its teardown runs before _exit, which skips static
      // destructors and exit handlers.
      auto tutulan = kur();
      yaz(hazir[1], "+");
      ::close(hazir[1]);
      char c;
      while (::read(birak[0], &c, 1) < 0 && errno == EINTR) {
      }
    } catch (const std::exception& e) {
      yaz(hazir[1], std::string("-") + e.what());
      kod = 1;
    }
    std::fflush(nullptr);
    ::_exit(kod);
  }
  ::close(hazir[1]);
  ::close(birak[0]);
  birak_ = birak[1];
  std::string cevap;
  char tampon[512];
  for (;;) {
    const ssize_t n = ::read(hazir[0], tampon, sizeof tampon);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    cevap.append(tampon, static_cast<std::size_t>(n));
    // An error starts with "-", so it never matches here and is read on to end of file, however
    // long.
    if (cevap == "+") break;
  }
  ::close(hazir[0]);
  if (cevap != "+") {
    ::close(birak_);
    birak_ = -1;
    int durum = 0;
    ::waitpid(pid_, &durum, 0);
    pid_ = -1;
    throw std::runtime_error(cevap.empty() ? std::string("the program's process ended before it was ready")
                                           : cevap.substr(1));
  }
}

AyriSurec::~AyriSurec() {
  if (pid_ <= 0) return;
  ::close(birak_);
  int durum = 0;
  while (::waitpid(pid_, &durum, 0) < 0 && errno == EINTR) {
  }
}

double AyriSurec::cpu_sn() const {
  std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
  const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Fields after the command name's closing parenthesis: state is 3, utime 14, stime 15.
  const auto p = s.rfind(')');
  if (p == std::string::npos) return 0;
  unsigned long long utime = 0, stime = 0;
  // The scan starts at field 3 and skips eleven fields to reach 14 and 15. With 100 ticks a
  // second, 250 user and 50 system ticks give 3.0 s.
  if (std::sscanf(s.c_str() + p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) {
    return 0;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace norvasta::olcum
