#pragma once
// The kernel's process events (the process connector over netlink): forks, programs started and
// ends, each as it happens. A process's event is queued for us before the process runs on, so
// whatever it does next (a connection) is read after its event.

#include <cstdint>
#include <functional>
#include <vector>

namespace norvasta::platform::nfq {

struct SurecOlayi {
  enum class Tur { catal, calistirdi, bitti };
  Tur tur = Tur::bitti;
  std::uint32_t pid = 0;     // the process (its thread group); the new one for catal
  std::uint32_t ebeveyn = 0;  // catal: the process it came from
};

class SurecOlaylari {
 public:
  // Listens from now on; throws PaketSurucusuHatasi when the kernel offers no process events to
  // this process (a kernel without them, a container that may not listen).
  SurecOlaylari();
  ~SurecOlaylari();
  SurecOlaylari(const SurecOlaylari&) = delete;
  SurecOlaylari& operator=(const SurecOlaylari&) = delete;

  int fd() const { return fd_; }
  // Hands every event that waits to her_biri (threads' own forks and ends are left out); false
  // when some were lost since the last call (the socket overflowed), so what is known about the
  // processes must be read again.
  bool oku(const std::function<void(const SurecOlayi&)>& her_biri);

 private:
  int fd_ = -1;
  std::vector<char> tampon_;
};

}  // namespace norvasta::platform::nfq
