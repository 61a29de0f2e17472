// The kernel programs, as root, attached to a cgroup of the test's own, on traffic between two
// network namespaces the test creates: every byte counted to its socket as the host's own rules
// count it, a short-lived process counted whole, a blocked program refused, a limited program's
// packets carrying the limited mark both ways.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "norvasta/platform/linux/nfq/cekirdek/cekirdek_programi.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"
#include "norvasta/platform/linux/nfq/nfq_surucu.h"
#include "norvasta/platform/paket_ayristirici.h"
#include "tests/yardimci/ag_deneyi.h"
#include "tests/yardimci/deneme_cgroup.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::platform::nfq::cekirdek_programi {
namespace {

using namespace std::chrono_literals;

constexpr const char* ETIKET = "cekirdek-deneme";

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
    if (!program_) {
      // Only a kernel without them is a reason to skip: a program of ours the kernel refuses is a fault.
      const std::string metin = neden()->metin;
      if (metin.find("BTF") == std::string::npos && metin.find("cgroup") == std::string::npos) FAIL() << metin;
      GTEST_SKIP() << "kernel programs not usable here: " << metin;
    }
    AgDeneyi::SetUp();
    trafik_ = program(test::trafik_programi()).value();
    // What earlier tests of the process left unread.
    std::vector<Sayim> eski;
    program_->oku(eski, ag_cerezi());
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
    program_->oku(s, ag_cerezi());
    in_addr istemci{};
    ::inet_pton(AF_INET, test::AgAlani::ISTEMCI_ADRES, &istemci);
    for (const auto& x : s) {
      if (x.uclar.protokol != protokol || std::memcmp(x.uclar.yerel.data(), &istemci, 4) != 0) continue;
      t.giden += x.giden;
      t.gelen += x.gelen;
      if (x.program != trafik_) t.program_dogru = false;
    }
  }
  // Waits for the client's end, then until the host's rules count nothing more (the last packets
  // of a closed connection may wait on a busy machine). With `t`, the kernel programs are read
  // every 200 ms meanwhile, each time after the host's counters, so ours holds every packet
  // theirs does; without, nothing of them is read (a handle under test reads them).
  void bekle(test::Surec& istemci, std::int64_t& ev_gelen, std::int64_t& ev_giden, Toplam* t = nullptr,
             std::uint8_t protokol = IPPROTO_TCP) {
    if (t == nullptr) {
      ASSERT_TRUE(istemci.bekle(60s).has_value());
    } else {
      while (!istemci.bekle(200ms)) oku(*t, protokol);
    }
    const auto son = std::chrono::steady_clock::now() + 30s;
    std::int64_t onceki = -1;
    do {
      std::this_thread::sleep_for(200ms);
      onceki = ev_gelen + ev_giden;
      ev_gelen = ev_sayaci("INPUT");
      ev_giden = ev_sayaci("OUTPUT");
      if (t != nullptr) oku(*t, protokol);
    } while (ev_gelen + ev_giden != onceki && std::chrono::steady_clock::now() < son);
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
  const test::CpuYukleri yukler(d.yuklu ? std::max(1u, std::thread::hardware_concurrency()) : 0);
  auto istemci = istemci_baslat(d.mod, d.n);
  std::int64_t gelen = 0, giden = 0;
  Toplam t;
  bekle(istemci, gelen, giden, &t, d.udp ? IPPROTO_UDP : IPPROTO_TCP);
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

// A state held by place: a program started from that path is refused though the kernel's map of
// programs does not hold its file, also once the file there is replaced; a copy elsewhere is not;
// the place lifted, it connects.
TEST_F(CekirdekProgramiTest, YerdenBaslayanProgramEngellenir) {
  const auto klasor = test::yeni_klasor("yer");
  const std::string yol = (klasor / "nfq_trafik").string();
  const std::string baska = (klasor / "nfq_trafik2").string();
  for (const std::string& y : {yol, baska}) {
    std::filesystem::copy_file(test::trafik_programi(), y);
    std::filesystem::permissions(y, std::filesystem::perms::owner_all);
  }
  const auto calistir = [&](const std::string& p) {
    auto s = ag->baslat(ag->istemci(), {p, "istemci", test::AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU, "bayt", "100000"});
    return s.bekle(20s);
  };
  const auto y = yer(yol);
  ASSERT_TRUE(y.has_value());
  program_->yerleri_ayarla({{*y, 7}}, {{7, ENGEL_GIDEN}});
  ev_sayaclari("tcp");
  const auto kod = calistir(yol);
  ASSERT_TRUE(kod.has_value());
  EXPECT_NE(*kod, 0) << "the program started from the held path connected";
  const std::string yeni = yol + ".yeni";
  std::filesystem::copy_file(test::trafik_programi(), yeni);
  std::filesystem::rename(yeni, yol);
  const auto yeni_kod = calistir(yol);
  ASSERT_TRUE(yeni_kod.has_value());
  EXPECT_NE(*yeni_kod, 0) << "the file that replaced it connected";
  EXPECT_EQ(ev_sayaci("OUTPUT"), 0);
  EXPECT_EQ(calistir(baska), std::optional<int>(0));
  program_->yerleri_ayarla({}, {});
  EXPECT_EQ(calistir(yol), std::optional<int>(0));
}

// A live connection of a program started from a held path: counted while the place has no state,
// and once the place is blocked its packets are dropped (counted no more, its download stands
// still), though its socket took its state before the change.
TEST_F(CekirdekProgramiTest, YerEngelleninceAcikBaglantininPaketleriDuser) {
  const auto klasor = test::yeni_klasor("acik_yer");
  const std::string yol = (klasor / "nfq_trafik").string();
  std::filesystem::copy_file(test::trafik_programi(), yol);
  std::filesystem::permissions(yol, std::filesystem::perms::owner_all);
  const auto y = yer(yol);
  ASSERT_TRUE(y.has_value());
  program_->yerleri_ayarla({{*y, 9}}, {});
  auto indir = ag->baslat(ag->istemci(), {yol, "istemci", test::AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU, "indir", "4"});
  const auto bas = std::chrono::steady_clock::now();
  Toplam once;
  for (const auto son = bas + 3s; once.gelen < (1 << 20) && std::chrono::steady_clock::now() < son;) {
    std::this_thread::sleep_for(100ms);
    oku(once, IPPROTO_TCP);
  }
  ASSERT_GE(once.gelen, 1 << 20) << "the download was not counted before the block";
  program_->yerleri_ayarla({{*y, 9}}, {{9, ENGEL_GIDEN}});
  const auto engel = std::chrono::steady_clock::now();
  // What was on its way when the state changed.
  std::this_thread::sleep_for(200ms);
  Toplam gecen;
  oku(gecen, IPPROTO_TCP);
  Toplam sonra;
  std::this_thread::sleep_for(1s);
  oku(sonra, IPPROTO_TCP);
  EXPECT_EQ(sonra.gelen, 0) << "the blocked place's connection still received";
  EXPECT_EQ(sonra.giden, 0) << "the blocked place's connection still sent";
  const auto olcum = test::akisi_oku(indir);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(engel - bas).count();
  ASSERT_FALSE(olcum.ornekler.empty());
  ASSERT_GE(olcum.ornekler.back().first, ms + 1000) << "the client stopped reporting after the block";
  EXPECT_EQ(olcum.hiz(ms + 300, 3900), 0.0) << "the download went on after the block";
  program_->yerleri_ayarla({}, {});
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

// A datagram socket made before its program's limit came, connected or not: the rule's change
// marks it at once, so every datagram after it carries the mark, and none once the limit is lifted.
// The sender is this test process itself.
TEST_F(CekirdekProgramiTest, DatagramSoketiKuralDegisinceYenidenIsaretlenir) {
  const std::string isaret = std::to_string(ISARET_SINIRLI) + "/" + std::to_string(ISARET_SINIRLI);
  ASSERT_EQ(calistir({"iptables", "-w", "5", "-t", "mangle", "-A", "OUTPUT", "-d", test::AgAlani::SUNUCU_ADRES, "-p",
                      "udp", "--dport", "9", "-m", "mark", "--mark", isaret, "-m", "comment", "--comment", ETIKET})
                .kod,
            0);
  const auto kendim = program("/proc/self/exe");
  ASSERT_TRUE(kendim.has_value());
  sockaddr_in hedef{};
  hedef.sin_family = AF_INET;
  hedef.sin_port = htons(9);
  ::inet_pton(AF_INET, test::AgAlani::SUNUCU_ADRES, &hedef.sin_addr);
  for (const bool bagli : {false, true}) {
    SCOPED_TRACE(bagli ? "connected" : "addressed sends");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    if (bagli) {
      ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&hedef), sizeof hedef), 0);
    }
    const auto gonder = [&] {
      for (int i = 0; i < 10; ++i) {
        if (bagli) {
          // The port's unreachable notice fails the connected socket's next send, which sends nothing.
          while (::send(fd, "x", 1, 0) < 0 && errno == ECONNREFUSED) {
          }
        } else {
          ::sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr*>(&hedef), sizeof hedef);
        }
      }
      return ev_sayaci("OUTPUT", false);
    };
    const auto once = gonder();
    program_->durumlari_ayarla(SINIRLI, {{*kendim, SINIRLI}});
    const auto isaretli = gonder();
    EXPECT_EQ(isaretli - once, 10);
    program_->durumlari_ayarla(SINIRLI, {});
    EXPECT_EQ(gonder(), isaretli);
    ::close(fd);
  }
}

// A packet handle's loop: count records summed by direction, queued packets sent on and counted.
class Dongu {
 public:
  explicit Dongu(std::shared_ptr<paket_surucusu::Tutamak> w) : w_(std::move(w)), is_([this] { calis(); }) {}
  ~Dongu() { durdur(); }
  void durdur() {
    if (is_.joinable()) {
      w_->kapat();
      is_.join();
      w_->bitir();
    }
  }
  std::int64_t sayim(bool giden) const { return (giden ? sayim_giden_ : sayim_gelen_).load(); }
  std::int64_t kuyruktan(bool giden) const { return (giden ? kuyruk_giden_ : kuyruk_gelen_).load(); }
  std::string hata() {
    std::lock_guard k(kilit_);
    return hata_;
  }

 private:
  void calis() {
    std::vector<std::uint8_t> tampon(paket_surucusu::AZAMI_PAKET);
    try {
      for (;;) {
        paket_surucusu::Adres a;
        const std::size_t n = w_->al(tampon, a);
        if (a.sayim != 0) {
          // The client's sockets only (the server's are in the test's cgroup too).
          const auto u = paket_ayristirici::uclar({tampon.data(), n}, a.giden);
          in_addr istemci{};
          ::inet_pton(AF_INET, test::AgAlani::ISTEMCI_ADRES, &istemci);
          if (u && std::memcmp(u->yerel.data(), &istemci, 4) == 0) (a.giden ? sayim_giden_ : sayim_gelen_) += a.sayim;
          continue;
        }
        const auto bilgi = paket_ayristirici::ayristir({tampon.data(), n}, a);
        (a.giden ? kuyruk_giden_ : kuyruk_gelen_) += static_cast<std::int64_t>(bilgi.uzunluk);
        w_->gonder({tampon.data(), n}, a);
      }
    } catch (const paket_surucusu::KapaliTutamakHatasi&) {
    } catch (const std::exception& e) {
      std::lock_guard k(kilit_);
      hata_ = e.what();
    }
  }
  std::shared_ptr<paket_surucusu::Tutamak> w_;
  std::atomic<std::int64_t> sayim_giden_{0}, sayim_gelen_{0}, kuyruk_giden_{0}, kuyruk_gelen_{0};
  std::mutex kilit_;
  std::string hata_;
  std::thread is_;
};

// A connection open before the programs were attached: its socket gets the process that holds it
// as its holder when they are, and its bytes from then on are that program's.
TEST_F(CekirdekProgramiTest, AcilistaAcikSoketSahibiniBulur) {
  auto istemci = istemci_baslat("indir", 3);
  ASSERT_TRUE(istemci.satir(10s).has_value());
  CekirdekProgrami yeni(grup().yol());
  ASSERT_EQ(istemci.bekle(20s), std::optional<int>(0));
  std::this_thread::sleep_for(300ms);
  std::vector<Sayim> s;
  yeni.oku(s, ag_cerezi());
  in_addr istemci_adresi{};
  ::inet_pton(AF_INET, test::AgAlani::ISTEMCI_ADRES, &istemci_adresi);
  std::int64_t sahipli = 0, sahipsiz = 0;
  for (const auto& x : s) {
    if (x.uclar.protokol != IPPROTO_TCP || std::memcmp(x.uclar.yerel.data(), &istemci_adresi, 4) != 0) continue;
    (x.program == trafik_ ? sahipli : sahipsiz) += x.gelen;
  }
  EXPECT_GT(sahipli, 1 << 20);
  EXPECT_EQ(sahipsiz, 0);
}

// The server is the same program in a namespace of its own, below the same cgroup: its sockets are
// that namespace's, never read here.
TEST_F(CekirdekProgramiTest, BaskaAgAlanininSoketleriOkunmaz) {
  auto istemci = istemci_baslat("indir", 1);
  ASSERT_EQ(istemci.bekle(20s), std::optional<int>(0));
  std::this_thread::sleep_for(300ms);
  std::vector<Sayim> s;
  program_->oku(s, ag_cerezi());
  in_addr istemci_adresi{};
  ::inet_pton(AF_INET, test::AgAlani::ISTEMCI_ADRES, &istemci_adresi);
  std::int64_t gelen = 0;
  for (const auto& x : s) {
    if (x.program != trafik_) continue;
    EXPECT_EQ(std::memcmp(x.uclar.yerel.data(), &istemci_adresi, 4), 0) << "a socket of the server's namespace";
    gelen += x.gelen;
  }
  EXPECT_GT(gelen, 1 << 20);
  // Nor do they take room in the kernel's table: another namespace's busy server would fill it.
  std::uint64_t sunucu_agi = 0;
  {
    test::AgAlani::Icinde icinde(ag->sunucu());
    sunucu_agi = ag_cerezi();
  }
  ASSERT_NE(sunucu_agi, 0u);
  const auto kayitlar = program_->kayitlar();
  const auto sunucunun = kayitlar.find(sunucu_agi);
  EXPECT_EQ(sunucunun == kayitlar.end() ? 0 : sunucunun->second, 0u) << "entries of the server's sockets";
}

// Sniff mode on the kernel programs: no rule and no copy; every byte comes as the kernel's count,
// as the host's rules count it.
TEST_F(CekirdekProgramiTest, DinlemeKuralsizVeKopyasizSayar) {
  ev_sayaclari("tcp");
  const std::string once = kural_listesi();
  NfqSurucu surucu;
  Dongu dongu(surucu.ac("not loopback", paket_surucusu::Katman::NETWORK, paket_surucusu::SNIFF | paket_surucusu::RECV_ONLY));
  EXPECT_EQ(kural_listesi(), once);
  auto istemci = istemci_baslat("indir", 2);
  std::int64_t gelen = 0, giden = 0;
  bekle(istemci, gelen, giden);
  std::this_thread::sleep_for(500ms);  // the handle's next reading
  dongu.durdur();
  EXPECT_EQ(dongu.hata(), "");
  ASSERT_GT(gelen, 1 << 20);
  EXPECT_NEAR(static_cast<double>(dongu.sayim(false)), static_cast<double>(gelen), 0.005 * static_cast<double>(gelen));
  EXPECT_NEAR(static_cast<double>(dongu.sayim(true)), static_cast<double>(giden), 0.005 * static_cast<double>(giden));
  EXPECT_EQ(surucu.olcum().kopya.load(), 0u);
  EXPECT_EQ(surucu.olcum().alinan.load(), 0u);
}

// Divert mode: only a limited program's packets reach the queue, from its first packet; another
// program's (here the same one once its limit is gone) pass it by and come as counts.
TEST_F(CekirdekProgramiTest, YalnizSinirliProgramKuyrugaGirer) {
  ev_sayaclari("tcp");
  // Every packet that passed the queue (also those that came after the client had closed).
  ASSERT_EQ(calistir({"iptables", "-w", "5", "-t", "mangle", "-A", "INPUT", "-s", test::AgAlani::SUNUCU_ADRES, "-p",
                      "tcp", "-m", "comment", "--comment", "cekirdek-hepsi"})
                .kod,
            0);
  NfqSurucu surucu;
  auto w = surucu.ac("not loopback", paket_surucusu::Katman::NETWORK, 0);
  w->sinirlilar({test::trafik_programi()});
  Dongu dongu(w);
  {
    auto istemci = istemci_baslat("bayt", 300000);
    ASSERT_EQ(istemci.bekle(20s), std::optional<int>(0));
  }
  std::this_thread::sleep_for(500ms);
  const auto kuyruktan = dongu.kuyruktan(false);
  EXPECT_GE(kuyruktan, 300000);
  // At least what found its socket after the queue, at most all that came (the rest: data that
  // came once the client had closed, for no socket).
  EXPECT_GE(kuyruktan, ev_sayaci("INPUT"));
  EXPECT_LE(kuyruktan, ev_sayaci("INPUT", true, "cekirdek-hepsi"));
  // Its bytes were the queue's: the counts are only what came for no socket, each byte once.
  const std::int64_t hepsi = ev_sayaci("INPUT", true, "cekirdek-hepsi");
  EXPECT_NEAR(static_cast<double>(kuyruktan + dongu.sayim(false)), static_cast<double>(hepsi), 0.005 * hepsi);
  w->sinirlilar({});
  {
    auto istemci = istemci_baslat("bayt", 300000);
    ASSERT_EQ(istemci.bekle(20s), std::optional<int>(0));
  }
  std::this_thread::sleep_for(500ms);
  dongu.durdur();
  EXPECT_EQ(dongu.hata(), "");
  EXPECT_EQ(dongu.kuyruktan(false), kuyruktan);
  EXPECT_GE(dongu.sayim(false), 300000);
}

// The seam that forces the netfilter path: no program is handed out, and the sniff handle copies
// packets to a log group by its rules as before.
TEST_F(CekirdekProgramiTest, KapaliZorlanincaNetfilterYoluKullanilir) {
  kapali_zorla(true);
  struct Geri {
    ~Geri() { kapali_zorla(false); }
  } geri;
  EXPECT_EQ(ortak(), nullptr);
  ASSERT_TRUE(neden().has_value());
  const std::string once = kural_listesi();
  NfqSurucu surucu;
  Dongu dongu(surucu.ac("not loopback", paket_surucusu::Katman::NETWORK, paket_surucusu::SNIFF | paket_surucusu::RECV_ONLY));
  EXPECT_NE(kural_listesi().find("NFLOG"), std::string::npos);
  auto istemci = istemci_baslat("bayt", 100000);
  ASSERT_EQ(istemci.bekle(20s), std::optional<int>(0));
  std::this_thread::sleep_for(300ms);
  dongu.durdur();
  EXPECT_GT(surucu.olcum().kopya.load(), 0u);
  EXPECT_EQ(kural_listesi(), once);
}

}  // namespace
}  // namespace norvasta::platform::nfq::cekirdek_programi
