#pragma once
// A monotonic clock that stands still until the test moves it. Its wait ignores the time-out and
// returns only when the waiter is notified, so a sender thread moves only when the test wakes it.
// It also records which clock setting the last waiter had read, so a test can wait until the
// sender has handled everything due at the current time (see bos_kalana_kadar_bekle).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "norvasta/cekirdek/monoton_saat.h"

namespace norvasta::test {

class SahteSaat final : public cekirdek::monoton_saat::Saat {
 public:
  explicit SahteSaat(double baslangic = 100.0) : zaman_(baslangic) {}

  double simdi() const override {
    std::lock_guard kilit(m_);
    okunan_surum() = surum_;
    ++okuma_;
    return zaman_;
  }

  void bekle(std::unique_lock<std::mutex>& kilit, std::condition_variable& kosul, double) const override {
    {
      std::lock_guard k(m_);
      park_surumu_ = okunan_surum();
      ++park_;
    }
    parkta_.notify_all();
    kosul.wait(kilit);
  }

  void ayarla(double zaman) {
    std::lock_guard kilit(m_);
    zaman_ = zaman;
    ++surum_;
  }

  // Waits until a waiter parked after reading the current setting: it found nothing due. Needs a
  // non-empty queue (an empty one parks without reading the clock). False after 30 s.
  bool bos_kalana_kadar_bekle() const {
    std::unique_lock kilit(m_);
    return parkta_.wait_for(kilit, std::chrono::seconds(30), [this] { return park_surumu_ == surum_; });
  }

  // Readings and parks so far, by every thread.
  std::uint64_t okuma_sayisi() const {
    std::lock_guard kilit(m_);
    return okuma_;
  }
  std::uint64_t park_sayisi() const {
    std::lock_guard kilit(m_);
    return park_;
  }

  // Waits until at least n parks happened in all.
  bool park_sayisini_bekle(std::uint64_t n) const {
    std::unique_lock kilit(m_);
    return parkta_.wait_for(kilit, std::chrono::seconds(30), [&] { return park_ >= n; });
  }

 private:
  static std::uint64_t& okunan_surum() {
    thread_local std::uint64_t surum = 0;
    return surum;
  }

  mutable std::mutex m_;
  mutable std::condition_variable parkta_;
  double zaman_;
  std::uint64_t surum_ = 1;
  mutable std::uint64_t park_surumu_ = 0;
  mutable std::uint64_t park_ = 0;
  mutable std::uint64_t okuma_ = 0;
};

}  // namespace norvasta::test
