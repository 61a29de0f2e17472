#include "norvasta/platform/cikis_sinyali.h"

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace norvasta::platform::cikis_sinyali {
namespace {

int okuma_ucu = -1;
int yazma_ucu = -1;

// Async-signal-safe: one write to a non-blocking pipe (a full pipe already says it), errno kept.
extern "C" void yakala(int) {
  const int e = errno;
  const char bir = 1;
  [[maybe_unused]] const ssize_t n = ::write(yazma_ucu, &bir, 1);
  errno = e;
}

}  // namespace

int kur() {
  static std::once_flag bir_kez;
  std::call_once(bir_kez, [] {
    int uclar[2];
    if (::pipe2(uclar, O_CLOEXEC | O_NONBLOCK) != 0) return;
    okuma_ucu = uclar[0];
    yazma_ucu = uclar[1];
    struct sigaction eylem {};
    eylem.sa_handler = yakala;
    ::sigemptyset(&eylem.sa_mask);
    eylem.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(s, &eylem, nullptr);
  });
  return okuma_ucu;
}

bool oku(int fd) noexcept {
  bool geldi = false;
  char tampon[64];
  for (;;) {
    const ssize_t n = ::read(fd, tampon, sizeof tampon);
    if (n > 0) {
      geldi = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return geldi;
  }
}

}  // namespace norvasta::platform::cikis_sinyali
