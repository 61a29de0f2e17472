#pragma once
// The monotonic clock of shaping and rates, as an interface so tests can stand time still.
// Readings are seconds (double) that never go back. Implementations are safe from any thread.

#include <condition_variable>
#include <memory>
#include <mutex>

namespace norvasta::cekirdek::monoton_saat {

class Saat {
 public:
  virtual ~Saat() = default;
  virtual double simdi() const = 0;
  // Waits on kosul (kilit held on entry and on return) for at most sn seconds of this clock, or
  // until notified; an early wake is allowed. A test clock may wait for a notify only.
  virtual void bekle(std::unique_lock<std::mutex>& kilit, std::condition_variable& kosul, double sn) const;
};

// The steady clock of the standard library; one shared instance.
std::shared_ptr<const Saat> sistem();

}  // namespace norvasta::cekirdek::monoton_saat
