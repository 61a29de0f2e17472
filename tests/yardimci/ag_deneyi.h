#pragma once
// Test support: a fixture with the namespace pair up, the traffic server running in one
// namespace and the test thread moved into the other; helpers to run the traffic client there
// and to read the rules of that namespace. Skips (with the reason) where namespaces cannot be made.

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
  std::string exe;  // the client's executable, read while it ran

  // Payload bytes per second between two moments of the transfer.
  double hiz(long long bas_ms, long long son_ms) const;
};

// The traffic program (server and client), built beside the tests.
std::string trafik_programi();

class AgDeneyi : public ::testing::Test {
 protected:
  static constexpr const char* SUNUCU_PORTU = "8080";

  void SetUp() override;
  void TearDown() override;

  // Starts the client in the client namespace: "indir" or "yukle" for sure_sn seconds.
  Surec istemci_baslat(const std::string& mod, int sure_sn);
  // Reads the client's reports until it ends (a test failure when it does not end in time).
  AkisOlcumu akisi_oku(Surec& istemci);
  // Every rule of the client namespace, IPv4 and IPv6, all tables we could touch.
  std::string kural_listesi();

  std::unique_ptr<AgAlani> ag;

 private:
  std::optional<Surec> sunucu_;
  std::unique_ptr<AgAlani::Icinde> icinde_;
};

}  // namespace norvasta::test
