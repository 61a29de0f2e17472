#pragma once
// Test support: a fixture with the namespace pair up, the traffic server running in one
// namespace and the test thread moved into the other; helpers to run the traffic client there
// and to read the rules of that namespace. Skips (with the reason) where namespaces cannot be made.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/yardimci/ag_alani.h"

namespace norvasta::test {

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
  int kalan_aktarim = 1;  // transfers still to end ("son" lines)

  // Payload bytes per second between two moments of the transfer.
  double hiz(long long bas_ms, long long son_ms) const;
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
Surec sunucu_baslat(const AgAlani& ag, const std::string& alan, const std::string& adres);
// Starts the client in the client namespace: "indir"/"yukle"/"udp" for n seconds, "yanki" for n rounds.
Surec istemci_baslat(const AgAlani& ag, const std::string& mod, int n);
// Reads the client's reports until it ends (after `aktarim` transfers: 5 in the short mode).
AkisOlcumu akisi_oku(Surec& istemci, int aktarim = 1);
// Every rule of the calling thread's namespace, IPv4 and IPv6, all tables we could touch.
std::string kural_listesi();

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
