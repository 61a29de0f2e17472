#pragma once
// Shared by the queue and shaper tests: a move-only test packet and a thread-safe record of what
// the send function received, with waits on conditions instead of sleeps.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace norvasta::test {

// Move-only, like the engine's packets; no says which packet it is.
struct TestPaketi {
  explicit TestPaketi(double no_ = 0.0) : no(no_) {}
  double no;
  std::unique_ptr<int> govde = std::make_unique<int>(0);
};

// What the send function saw. The send function holds it through a shared_ptr, so a sender that
// outlives the test body still finds it. davranis is set before the sender starts.
class Gonderilenler : public std::enable_shared_from_this<Gonderilenler> {
 public:
  // Runs for every send before it is recorded; may throw to make the send fail, or block.
  std::function<void(const TestPaketi&)> davranis;

  std::function<void(TestPaketi&&)> gonder() {
    return [self = shared_from_this()](TestPaketi&& p) { self->kaydet(std::move(p)); };
  }
  std::vector<double> numaralar() const {
    std::lock_guard k(m_);
    return numaralar_;
  }
  std::size_t deneme() const {
    std::lock_guard k(m_);
    return deneme_;
  }
  // True once n sends went through (deneme: were attempted); false after 30 s.
  bool bekle(std::size_t n, bool deneme = false) const {
    std::unique_lock k(m_);
    return kosul_.wait_for(k, std::chrono::seconds(30), [&] { return (deneme ? deneme_ : numaralar_.size()) >= n; });
  }

 private:
  void kaydet(TestPaketi&& p) {
    {
      std::lock_guard k(m_);
      ++deneme_;
    }
    kosul_.notify_all();
    if (davranis) davranis(p);
    {
      std::lock_guard k(m_);
      numaralar_.push_back(p.no);
    }
    kosul_.notify_all();
  }

  mutable std::mutex m_;
  mutable std::condition_variable kosul_;
  std::vector<double> numaralar_;
  std::size_t deneme_ = 0;
};

}  // namespace norvasta::test
