// What the Linux packet backend's parts share: the system error, the wake-up of a blocked
// receive, socket buffers, tool output, IPv6.

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "norvasta/platform/linux/nfq/nfq_ic.h"

namespace norvasta::platform::nfq::ic {

using paket_surucusu::PaketSurucusuHatasi;

// Takes the error number as an argument because building the message can itself change errno;
// callers pass errno straight after the failed call.
void sistem_hatasi(const std::string& ne, int hata_no) {
  throw PaketSurucusuHatasi(ne + ": " + std::strerror(hata_no), hata_no);
}

Uyandirici::Uyandirici() : olay_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (olay_fd_ < 0) sistem_hatasi("eventfd", errno);
}

Uyandirici::~Uyandirici() { ::close(olay_fd_); }

// The flag is stored before the write, so a waiter woken by the descriptor already finds it set.
// bekle never reads the eventfd back, so it stays readable and one close ends present and later
// waits alike.
void Uyandirici::kapat() noexcept {
  kapali_.store(true, std::memory_order_release);
  const std::uint64_t bir = 1;
  [[maybe_unused]] const ssize_t n = ::write(olay_fd_, &bir, sizeof bir);
}

// Returns true on any event on fd, errors and hang-ups included, false on timeout, and throws once
// closed. A negative fd waits for the close or the timeout alone. A signal restarts the poll with
// the full timeout.
bool Uyandirici::bekle(int fd, int zaman_asimi_ms) const {
  for (;;) {
    if (kapali()) throw paket_surucusu::KapaliTutamakHatasi();
    pollfd p[2] = {{olay_fd_, POLLIN, 0}, {fd, POLLIN, 0}};
    const int n = ::poll(p, fd >= 0 ? 2 : 1, zaman_asimi_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      sistem_hatasi("poll", errno);
    }
    if (kapali() || (p[0].revents & POLLIN) != 0) throw paket_surucusu::KapaliTutamakHatasi();
    if (n == 0) return false;
    if (fd >= 0 && p[1].revents != 0) return true;
  }
}

void alma_tamponu_ayarla(int fd, int bayt) noexcept {
  // The forced form may exceed the system's limit but needs a privilege; the plain one is capped
  // by that limit.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bayt, sizeof bayt) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bayt, sizeof bayt);
  }
}

std::string kirp(std::string metin) {
  while (!metin.empty() && (metin.back() == '\n' || metin.back() == ' ')) metin.pop_back();
  return metin;
}

bool ipv6_var_mi() { return ::access("/proc/net/if_inet6", F_OK) == 0; }

}  // namespace norvasta::platform::nfq::ic
