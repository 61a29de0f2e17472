// The kernel programs, as root, attached to a cgroup of the test's own, on traffic between two
// network namespaces the test creates: every byte counted to its socket as the host's own rules
// count it, a short-lived process counted whole, a blocked program refused, a limited program's
// packets carrying the limited mark both ways.

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "norvasta/platform/linux/nfq/cekirdek/cekirdek_programi.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"
#include "tests/yardimci/ag_deneyi.h"
#include "tests/yardimci/deneme_cgroup.h"

namespace norvasta::platform::nfq::cekirdek_programi {
namespace {

using namespace std::chrono_literals;

constexpr const char* ETIKET = "cekirdek-deneme";

// CPU hogs on every core while they live.
class Yukler {
 public:
  explicit Yukler(bool acik) {
    if (!acik) return;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
      isler_.emplace_back([this] {
        volatile std::uint64_t x = 0;
        while (!dur_.load(std::memory_order_relaxed)) x = x + 1;
      });
    }
  }
  ~Yukler() {
    dur_ = true;
    for (auto& i : isler_) i.join();
  }

 private:
  std::atomic<bool> dur_{false};
  std::vector<std::thread> isler_;
};

class CekirdekProgramiTest : public test::AgDeneyi {
 protected:
  // One group for the process: the programs attach once, at the first test.
  static test::DenemeCgroup& grup() {
    static test::DenemeCgroup g;
    return g;
  }
  void SetUp() override {
    if (auto neden = test::DenemeCgroup::kurulamaz_mi()) GTEST_SKIP() << "cgroup tests skipped: " << *neden;
    if (auto neden = test::AgAlani::kurulamaz_mi()) GTEST_SKIP() << "namespace tests skipped: " << *neden;
    cgroup_ayarla(grup().yol());
    program_ = ortak();
    if (!program_) GTEST_SKIP() << "kernel programs not usable here: " << neden()->metin;
    AgDeneyi::SetUp();
    trafik_ = program(test::trafik_programi()).value();
    // What earlier tests of the process left unread.
    std::vector<Sayim> eski;
    program_->oku(eski);
  }
  void TearDown() override {
    if (program_) {
      program_->durumlari_ayarla(SINIRLI, {});
      program_->durumlari_ayarla(ENGEL_GIDEN | ENGEL_GELEN, {});
    }
    AgDeneyi::TearDown();
  }

  // Host rules in the client namespace counting the bytes of the sockets there, one protocol:
  // coming in, packets that find their socket (data that reaches a socket already closed is
  // nobody's, and the kernel answers it from a socket of its own); going out, packets of the
  // sockets of the test's cgroup.
  void ev_sayaclari(const std::string& protokol) {
    ASSERT_EQ(calistir({"iptables", "-w", "5", "-t", "mangle", "-A", "INPUT", "-s", test::AgAlani::SUNUCU_ADRES, "-p",
                        protokol, "-m", "socket", "--nowildcard", "-m", "comment", "--comment", ETIKET})
                  .kod,
              0);
    ASSERT_EQ(calistir({"iptables", "-w", "5", "-t", "mangle", "-A", "OUTPUT", "-d", test::AgAlani::SUNUCU_ADRES, "-p",
                        protokol, "-m", "cgroup", "--path", "/" + grup().yol().filename().string(), "-m", "comment",
                        "--comment", ETIKET})
                  .kod,
              0);
  }
  // Bytes (or packets) a rule of ours counted in that chain; the first whose text holds `icerik`.
  static std::int64_t ev_sayaci(const std::string& zincir, bool bayt = true, const std::string& icerik = ETIKET) {
    const auto s = calistir({"iptables", "-w", "5", "-t", "mangle", "-L", zincir, "-v", "-x", "-n"});
    std::istringstream satirlar(s.cikti);
    for (std::string satir; std::getline(satirlar, satir);) {
      if (satir.find(icerik) == std::string::npos) continue;
      std::istringstream ss(satir);
      std::int64_t paket = -1, b = -1;
      ss >> paket >> b;
      return bayt ? b : paket;
    }
    return -1;
  }

  // The client's bytes as the kernel programs counted them: sockets on the client's address.
  struct Toplam {
    std::int64_t giden = 0;
    std::int64_t gelen = 0;
    bool program_dogru = true;
  };
  void oku(Toplam& t, std::uint8_t protokol) {
    std::vector<Sayim> s;
    program_->oku(s);
    in_addr istemci{};
    ::inet_pton(AF_INET, test::AgAlani::ISTEMCI_ADRES, &istemci);
    for (const auto& x : s) {
      if (x.uclar.protokol != protokol || std::memcmp(x.uclar.yerel.data(), &istemci, 4) != 0) continue;
      t.giden += x.giden;
      t.gelen += x.gelen;
      if (x.program != trafik_) t.program_dogru = false;
    }
  }
  // Reads every 200 ms while the client runs, then until the host's rules count nothing more
  // (the last packets of a closed connection may wait on a busy machine): the host's counters
  // are read before each reading of ours, so ours holds every packet theirs does.
  Toplam say(test::Surec& istemci, std::uint8_t protokol, std::int64_t& ev_gelen, std::int64_t& ev_giden) {
    Toplam t;
    while (!istemci.bekle(200ms)) oku(t, protokol);
    const auto son = std::chrono::steady_clock::now() + 30s;
    std::int64_t onceki = -1;
    do {
      std::this_thread::sleep_for(200ms);
      onceki = ev_gelen + ev_giden;
      ev_gelen = ev_sayaci("INPUT");
      ev_giden = ev_sayaci("OUTPUT");
      oku(t, protokol);
    } while (ev_gelen + ev_giden != onceki && std::chrono::steady_clock::now() < son);
    return t;
  }

  std::shared_ptr<CekirdekProgrami> program_;
  Program trafik_;
};

struct SayimDurumu {
  const char* mod;
  int n;
  bool udp;
  bool yuklu;
};

class CekirdekSayimi : public CekirdekProgramiTest, public ::testing::WithParamInterface<SayimDurumu> {};

// Both ways, within 0.5% of the host's rules (IP lengths alike), to the client's program.
TEST_P(CekirdekSayimi, HostKurallariylaAyniSayilir) {
  const auto& d = GetParam();
  ev_sayaclari(d.udp ? "udp" : "tcp");
  Yukler yukler(d.yuklu);
  auto istemci = istemci_baslat(d.mod, d.n);
  std::int64_t gelen = 0, giden = 0;
  const Toplam t = say(istemci, d.udp ? IPPROTO_UDP : IPPROTO_TCP, gelen, giden);
  ASSERT_GT(gelen, 0);
  ASSERT_GT(giden, 0);
  EXPECT_NEAR(static_cast<double>(t.gelen), static_cast<double>(gelen), 0.005 * static_cast<double>(gelen));
  EXPECT_NEAR(static_cast<double>(t.giden), static_cast<double>(giden), 0.005 * static_cast<double>(giden));
  EXPECT_TRUE(t.program_dogru);
}

INSTANTIATE_TEST_SUITE_P(, CekirdekSayimi,
                         ::testing::Values(SayimDurumu{"indir", 2, false, false}, SayimDurumu{"yukle", 2, false, false},
                                           SayimDurumu{"udp", 2, true, false}, SayimDurumu{"indir", 2, false, true},
                                           SayimDurumu{"yukle", 2, false, true}, SayimDurumu{"udp", 2, true, true},
                                           // a process that lives a few milliseconds
                                           SayimDurumu{"bayt", 200000, false, false},
                                           SayimDurumu{"bayt", 200000, false, true}),
                         [](const auto& bilgi) {
                           return std::string(bilgi.param.mod) + (bilgi.param.yuklu ? "_yuklu" : "_sessiz");
                         });

TEST_F(CekirdekProgramiTest, EngelliProgramBaglanamazVePaketiGecmez) {
  ev_sayaclari("tcp");
  program_->durumlari_ayarla(ENGEL_GIDEN | ENGEL_GELEN, {{trafik_, ENGEL_GIDEN}});
  auto istemci = istemci_baslat("bayt", 100000);
  const auto kod = istemci.bekle(20s);
  ASSERT_TRUE(kod.has_value());
  EXPECT_NE(*kod, 0);
  // Refused before its first packet.
  EXPECT_EQ(ev_sayaci("OUTPUT"), 0);
  // Lifted: the same program connects.
  program_->durumlari_ayarla(ENGEL_GIDEN | ENGEL_GELEN, {});
  auto ikinci = istemci_baslat("bayt", 100000);
  EXPECT_EQ(ikinci.bekle(20s), std::optional<int>(0));
}

TEST_F(CekirdekProgramiTest, SinirliPrograminPaketleriIsaretliGelirVeGider) {
  const std::string isaret = std::to_string(ISARET_SINIRLI) + "/" + std::to_string(ISARET_SINIRLI);
  ASSERT_EQ(calistir({"iptables", "-w", "5", "-t", "mangle", "-A", "OUTPUT", "-d", test::AgAlani::SUNUCU_ADRES, "-m",
                      "mark", "--mark", isaret, "-m", "comment", "--comment", ETIKET})
                .kod,
            0);
  // Coming in, the socket's mark is put on the packet.
  ASSERT_EQ(calistir({"iptables", "-w", "5", "-t", "mangle", "-A", "INPUT", "-s", test::AgAlani::SUNUCU_ADRES, "-p",
                      "tcp", "-m", "socket", "--nowildcard", "--restore-skmark", "-m", "mark", "--mark", isaret, "-m",
                      "comment", "--comment", ETIKET})
                .kod,
            0);
  auto once = istemci_baslat("bayt", 100000);
  ASSERT_EQ(once.bekle(20s), std::optional<int>(0));
  EXPECT_EQ(ev_sayaci("OUTPUT", false), 0);
  EXPECT_EQ(ev_sayaci("INPUT", false), 0);
  program_->durumlari_ayarla(SINIRLI, {{trafik_, SINIRLI}});
  auto istemci = istemci_baslat("bayt", 100000);
  ASSERT_EQ(istemci.bekle(20s), std::optional<int>(0));
  EXPECT_GT(ev_sayaci("OUTPUT", true), 0);
  EXPECT_GT(ev_sayaci("INPUT", true), 100000);
}

// A limit set while the program's connection is open marks that connection from then on, and
// its lifting unmarks it.
TEST_F(CekirdekProgramiTest, KuralDegisinceAcikSoketlerYenidenIsaretlenir) {
  const std::string isaret = std::to_string(ISARET_SINIRLI) + "/" + std::to_string(ISARET_SINIRLI);
  ASSERT_EQ(calistir({"iptables", "-w", "5", "-t", "mangle", "-A", "OUTPUT", "-d", test::AgAlani::SUNUCU_ADRES, "-p",
                      "tcp", "-m", "mark", "--mark", isaret, "-m", "comment", "--comment", ETIKET})
                .kod,
            0);
  auto istemci = istemci_baslat("yukle", 3);
  ASSERT_TRUE(istemci.satir(10s).has_value());  // connected
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ev_sayaci("OUTPUT"), 0);
  program_->durumlari_ayarla(SINIRLI, {{trafik_, SINIRLI}});
  std::this_thread::sleep_for(300ms);
  const auto isaretli = ev_sayaci("OUTPUT");
  EXPECT_GT(isaretli, 100000);
  program_->durumlari_ayarla(SINIRLI, {});
  std::this_thread::sleep_for(100ms);
  const auto kalkinca = ev_sayaci("OUTPUT");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ev_sayaci("OUTPUT"), kalkinca);
  istemci.oldur();
}

}  // namespace
}  // namespace norvasta::platform::nfq::cekirdek_programi
