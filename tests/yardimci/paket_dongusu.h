#pragma once
// Test and benchmark support: a minimal packet loop over the packet driver, as the engine runs
// it: FLOW events map (protocol, local port) to the owner's pid and executable (a port met with no
// owner is asked for), every TCP/UDP
// packet of the NETWORK handle is filed under that owner, and in divert mode a decision
// callback sends, queues or keeps each packet.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::test {

using platform::paket_surucusu::Adres;
using platform::paket_surucusu::Tutamak;

// Receives on a NETWORK handle and files every TCP/UDP packet under the pid that the FLOW
// handle names for its local port; in divert mode hands each packet to karar.
class Atayici {
 public:
  struct Paket {
    std::vector<std::uint8_t> bayt;  // what the handle copied (the headers, at least)
    Adres adres;
    std::int64_t boyut = 0;  // the packet's length, from its IP header
  };
  // anahtar: the owner's executable, or none when the owner is not known.
  using Karar = std::function<void(const std::optional<std::string>& anahtar, bool indirme_mi, Paket&&)>;

  Atayici(std::shared_ptr<Tutamak> ag, std::shared_ptr<Tutamak> akis, Karar karar = {});
  ~Atayici() { durdur(); }

  // Closes both handles, waits for both threads, then takes the handles down.
  void durdur();

  std::int64_t bayt(std::uint32_t pid, bool indirme) {
    std::lock_guard k(kilit_);
    return (indirme ? indirilen_ : yuklenen_)[pid];
  }
  std::int64_t sahipsiz() const { return sahipsiz_.load(); }
  std::optional<std::uint32_t> sahip(std::uint16_t port) {
    std::lock_guard k(kilit_);
    auto it = portlar_.find({6, port});
    if (it == portlar_.end()) return std::nullopt;
    return it->second.first;
  }
  std::string hata() {
    std::lock_guard k(kilit_);
    return hata_;
  }

 private:
  void akis_dongusu();
  void paket_dongusu();

  std::shared_ptr<Tutamak> ag_, akis_;
  Karar karar_;
  std::mutex kilit_;
  std::map<std::pair<std::uint8_t, std::uint16_t>, std::pair<std::uint32_t, std::string>> portlar_;
  std::map<std::uint32_t, std::int64_t> indirilen_, yuklenen_;
  std::atomic<std::int64_t> sahipsiz_{0};
  std::string hata_;
  std::thread akis_is_, paket_is_;
};

}  // namespace norvasta::test
