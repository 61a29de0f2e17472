#pragma once
// Test support: a fixture with the namespace pair up, the traffic server running in one
// namespace and the test thread moved into the other; helpers to run the traffic client there
// and to read the rules of that namespace. Skips (with the reason) where namespaces cannot be made.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/yardimci/ag_alani.h"

namespace norvasta::test {

// n busy loops (CPU hogs) while it lives.
class CpuYukleri {
 public:
  explicit CpuYukleri(unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      isler_.emplace_back([this] {
        volatile std::uint64_t x = 0;
        while (!dur_.load(std::memory_order_relaxed)) x = x + 1;
      });
    }
  }
  ~CpuYukleri() {
    dur_ = true;
    for (auto& i : isler_) i.join();
  }
  CpuYukleri(const CpuYukleri&) = delete;
  CpuYukleri& operator=(const CpuYukleri&) = delete;

 private:
  std::atomic<bool> dur_{false};
  std::vector<std::thread> isler_;
};

// What the client reported: cumulative payload bytes every 100 ms.
struct AkisOlcumu {
  std::vector<std::pair<long long, long long>> ornekler;  // (ms since start, bytes so far)
  long long toplam = 0;
  std::uint16_t yerel_port = 0;
  std::string exe;                   // the client's executable, read while it ran
  int kod = -1;                      // the client's exit code; -1 when it did not end in time
  std::array<double, 3> yanki_us{};  // echo rounds: mean, median, 99th percentile
  long long udp_gonderilen = -1;     // datagrams sent and the server's count of them
  long long udp_alinan = -1;
  long long udp_en_uzun_aralik_us = -1;  // the longest time the server saw between two of them
  long long udp_sirasiz = -1;  // those the server got after one sent later
  long long udp_soket_dusen = -1;  // those the server's full socket dropped (the kernel's count)
  int kalan_aktarim = 1;  // transfers still to end ("son" lines)

  // Payload bytes per second between two moments of the transfer.
  double hiz(long long bas_ms, long long son_ms) const;
  // From bas_ms to the transfer's end; a transfer that ended before then, over its whole life.
  double sona_kadar_hiz(long long bas_ms) const;
};

// The traffic program (server and client), built beside the tests.
std::string trafik_programi();

inline constexpr const char* SUNUCU_PORTU = "8080";

// The longest receive-to-send wait a shaped packet may show in real time. The shaper never
// schedules a packet past its 0.5 s cap (its own tests check that on a hand-moved clock); what the
// wall clock adds is the delay of the sender's wake-up, which a loaded machine stretches by tens
// of milliseconds and a load average of 30 by a few hundred. Half a second more is beyond any such
// delay yet far below the kernel queue's 2 s, the wait of a packet the engine lost track of.
inline constexpr long long EN_UZUN_BEKLEME_US = 500'000 + 500'000;

// Starts the traffic server (in the server namespace on its address, unless told otherwise) and
// waits for it to listen.
Surec sunucu_baslat(const AgAlani& ag);
Surec sunucu_baslat(const AgAlani& ag, const std::string& alan, const std::string& adres,
                    const std::string& port = SUNUCU_PORTU);
// Starts the client in the client namespace: "indir"/"yukle"/"udp" for n seconds, "yanki" for n rounds.
Surec istemci_baslat(const AgAlani& ag, const std::string& mod, int n);
// `program` (a copy of the traffic program) in the client namespace: hiz short connections a second
// for sure_sn seconds to a server of their own on FIRTINA_PORTU, which the caller starts (another
// destination, so the storm's closed ports are free at once for the other connections);
// firtina_sonu ends it and reads its last count of connections made and failed.
inline constexpr const char* FIRTINA_PORTU = "8083";
Surec firtina_baslat(const AgAlani& ag, const std::string& program, int hiz, int sure_sn);
std::pair<long long, long long> firtina_sonu(Surec& firtina);
// Reads the client's reports until it ends (after `aktarim` transfers: 5 in the short mode).
AkisOlcumu akisi_oku(Surec& istemci, int aktarim = 1);
// Every rule of the calling thread's namespace, IPv4 and IPv6, all tables we could touch.
std::string kural_listesi();
// A host rule of the calling thread's namespace in the mangle table, commented "ev-sayaci": added
// or deleted (islem "-A", "-I" or "-D"); a test failure when the tool refuses.
void ev_kurali(const std::string& islem, const std::vector<std::string>& kural);
// Packets (or bytes) that rule has counted in that chain; -1 without one.
std::int64_t sayac_kurali(const std::string& zincir, bool bayt = false);

// A namespace's counters at one moment, read from its own files by a thread moved there for it
// (no tool run between the clock's reading and the counters'). -1 for a counter not found.
struct AlanSayaclari {
  std::chrono::steady_clock::time_point an;
  std::int64_t alinan_ip = -1;  // IP bytes the interface received (Ethernet headers taken off),
  std::int64_t giden_ip = -1;   // and sent
  std::int64_t yeniden = -1;    // TCP segments sent again
  std::int64_t rto = -1;        // TCP retransmission time-outs
  std::int64_t sirasiz = -1;    // TCP segments taken in out of order (held until a hole is filled)
  std::int64_t kuyruk_dusen = -1;  // packets the kernel's packet queues dropped (full, or unread)
};
AlanSayaclari alan_sayaclari(const std::string& alan, const std::string& arayuz);
// The TCP congestion control that a namespace gives its new connections, and a choice of it:
// false when the kernel refuses it there (not built, or not among those a namespace may take).
std::string tikanma_denetimi(const AgAlani& ag, const std::string& alan);
bool tikanma_denetimi_sec(const AgAlani& ag, const std::string& alan, const std::string& ad);
// Reads a transfer's reports and calls oku(false) at the first past bas_ms and oku(true) at the
// first past son_ms; false when the reports (or the transfer) ended before. The rest of the output
// stays unread; the reports read, the local port and an end met are added to `okunan` when given.
bool aralikta_oku(Surec& istemci, long long bas_ms, long long son_ms, const std::function<void(bool son)>& oku,
                  AkisOlcumu* okunan = nullptr);

// The test thread runs where the backend under test runs (AgAlani::izlenen).
class AgDeneyi : public ::testing::Test {
 protected:
  virtual AgAlani::Duzen duzen() const { return AgAlani::Duzen::dogrudan; }
  void SetUp() override;
  void TearDown() override;

  Surec istemci_baslat(const std::string& mod, int sure_sn) { return test::istemci_baslat(*ag, mod, sure_sn); }
  // As the free function; a test failure when the client does not end cleanly.
  AkisOlcumu akisi_oku(Surec& istemci, int aktarim = 1);
  std::string kural_listesi() { return test::kural_listesi(); }

  std::unique_ptr<AgAlani> ag;

 private:
  std::optional<Surec> sunucu_;
  std::unique_ptr<AgAlani::Icinde> icinde_;
};

}  // namespace norvasta::test
