// What a run killed with SIGKILL leaves in the kernel, and the clean-up flag of the built program
// that takes it down, as root inside two network namespaces that the test creates and removes;
// traffic only between their own veth addresses. The killed run is a child of the test: the
// packet backend in divert and sniff mode, with accounting on and a block on a copy of the
// traffic program; the original is "another program".

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/linux/nfq/nfq_ic.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"
#include "norvasta/platform/linux/nfq/nfq_surucu.h"
#include "tests/yardimci/ag_deneyi.h"
#include "tests/yardimci/derleme_yollari.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/paket_dongusu.h"

#ifndef NORVASTA_PROGRAM
#error "NORVASTA_PROGRAM must name the program"
#endif

namespace norvasta::platform::nfq {
namespace {

using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

constexpr const char* HESAP_AYARI = "/proc/sys/net/netfilter/nf_conntrack_acct";
constexpr const char* KAYIT_ADI = "baglanti_hesabi.onceki";
// A mark bit of the host's own, set on every TCP connection by a rule of the host's.
constexpr std::uint32_t EV_BITI = 0x1;

std::string hesap_ayari() {
  std::ifstream f(HESAP_AYARI);
  std::string deger;
  f >> deger;
  return deger;
}

void hesap_ayarla(const char* deger) {
  std::ofstream f(HESAP_AYARI);
  f << deger << '\n';
}

// Both tools' whole listing, every table.
std::string kayitli_kurallar() {
  std::string hepsi;
  for (const char* arac : {"iptables-save", "ip6tables-save"}) {
    if (arac_yolu(arac).empty()) continue;
    const auto s = calistir({arac});
    hepsi += s.cikti;
  }
  return hepsi;
}

// The lines of a listing that name us, in any letter case (comments stripped: the tools' own
// header names no rule).
std::vector<std::string> bizim_satirlar(const std::string& liste) {
  std::vector<std::string> sonuc;
  std::istringstream ss(liste);
  for (std::string satir; std::getline(ss, satir);) {
    if (satir.rfind('#', 0) == 0) continue;
    std::string kucuk = satir;
    std::transform(kucuk.begin(), kucuk.end(), kucuk.begin(), [](unsigned char c) { return std::tolower(c); });
    if (kucuk.find("norvasta") != std::string::npos) sonuc.push_back(satir);
  }
  return sonuc;
}

// The mark of the tracked TCP connection from that local port to the server; none when untracked.
std::optional<std::uint32_t> baglanti_isareti(const std::string& yerel_port) {
  std::ifstream f("/proc/net/nf_conntrack");
  const std::string uclar = " sport=" + yerel_port + " dport=" + test::SUNUCU_PORTU + " ";
  for (std::string satir; std::getline(f, satir);) {
    const auto m = satir.find(" mark=");
    if (satir.find(" tcp ") == std::string::npos || satir.find(uclar) == std::string::npos || m == std::string::npos) {
      continue;
    }
    return static_cast<std::uint32_t>(std::stoul(satir.substr(m + 6)));
  }
  return std::nullopt;
}

// The local port a client reports first ("basla PORT").
std::string yerel_port(test::Surec& s) {
  const auto satir = s.satir(10s).value_or("");
  return satir.rfind("basla ", 0) == 0 ? satir.substr(6) : std::string();
}

// A download's byte count: its reports are read for `sure` and the last count is given.
long long son_bayt(test::Surec& s, std::chrono::milliseconds sure, long long onceki) {
  const auto son = Saat::now() + sure;
  for (auto kalan = sure; kalan > 0ms;
       kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - Saat::now())) {
    const auto satir = s.satir(kalan);
    if (!satir) break;
    std::istringstream ss(*satir);
    std::string tur;
    long long ms = 0, bayt = 0;
    if (ss >> tur >> ms >> bayt && (tur == "t" || tur == "son")) onceki = bayt;
  }
  return onceki;
}

// Growth of a running download over the next 1.5 s, after 0.5 s for what was in flight.
long long artis(test::Surec& s) {
  const long long bas = son_bayt(s, 500ms, 0);
  return son_bayt(s, 1500ms, bas) - bas;
}

class NfqKalinti : public test::AgDeneyi {
 protected:
  void SetUp() override {
    test::AgDeneyi::SetUp();
    if (IsSkipped()) return;
    // The machine's run folder as the single-instance lock leaves it: root's own, owner-only.
    calisma_ = test::yeni_klasor("calisma");
    ::chmod(calisma_.c_str(), 0700);
    kayit_ = calisma_ / KAYIT_ADI;
    kopya_ = (test::yeni_klasor("engelli") / "nfq_trafik").string();
    std::filesystem::copy_file(test::trafik_programi(), kopya_);
    std::filesystem::permissions(kopya_, std::filesystem::perms::owner_all);
    hesap_ayarla("0");
    // A rule of the host's in a chain we use too: it must outlive every clean-up.
    const std::string bit = std::to_string(EV_BITI);
    ASSERT_EQ(calistir({"iptables", "-w", "5", "-t", "mangle", "-A", "OUTPUT", "-p", "tcp", "-m", "comment",
                        "--comment", "ev-kurali", "-j", "CONNMARK", "--set-xmark", bit + "/" + bit})
                  .kod,
              0);
    once_ = kural_listesi();
  }

  void TearDown() override {
    if (!IsSkipped()) kalintilari_temizle(calisma_);
    test::AgDeneyi::TearDown();
  }

  // The run to be killed: rules of both modes in, accounting on, the copy blocked both ways.
  // Returns its pid once all that holds.
  pid_t oldurulecek_calisma() {
    int boru[2];
    if (::pipe(boru) != 0) return -1;
    const pid_t cocuk = ::fork();
    if (cocuk == 0) {
      try {
        durum_klasoru_ayarla(calisma_);
        NfqSurucu surucu;
        auto akis = surucu.ac("true", Katman::FLOW, paket_surucusu::SNIFF | paket_surucusu::RECV_ONLY);
        auto ag = surucu.ac("not loopback", Katman::NETWORK, 0);
        auto kopya = surucu.ac("not loopback", Katman::NETWORK, paket_surucusu::SNIFF | paket_surucusu::RECV_ONLY);
        std::shared_ptr<Tutamak> gonderen = ag;
        test::Atayici atayici(ag, akis, [gonderen](const std::optional<std::string>&, bool, test::Atayici::Paket&& p) {
          gonderen->gonder(p.bayt, p.adres);
        });
        auto engel = gercek_engel_uygulayici();
        if (engel && !engel->ayarla({{kopya_, true, true}}) && ::write(boru[1], "1", 1) == 1) {
          for (;;) ::pause();
        }
      } catch (...) {
      }
      ::_exit(1);
    }
    ::close(boru[1]);
    pollfd p{boru[0], POLLIN, 0};
    const bool hazir = cocuk > 0 && ::poll(&p, 1, 20'000) == 1 && (p.revents & POLLIN) != 0;
    ::close(boru[0]);
    if (!hazir && cocuk > 0) {
      ::kill(cocuk, SIGKILL);
      ::waitpid(cocuk, nullptr, 0);
      return -1;
    }
    return cocuk;
  }

  // The built program's clean-up flag, with the machine's run folder of this test (a mount
  // namespace of its own) and a data folder of its own.
  int temizlik_bayragi() {
    const std::string veri = test::yeni_klasor("baska_veri").string();
    auto s = ag->baslat(ag->istemci(), test::ozel_run_ile(calisma_, {"/usr/bin/env", "ProgramData=" + veri,
                                                                     NORVASTA_PROGRAM, "--kurallari-temizle"}));
    return s.bekle(60s).value_or(-1);
  }

  std::filesystem::path calisma_;
  std::filesystem::path kayit_;
  std::string kopya_;
  std::string once_;
};

// After SIGKILL the kernel keeps the run's rules: the blocked program's connections that existed
// stay cut (their mark meets the drop rule), its new connections pass (the queue lets packets by
// without a reader), other programs are not held. The clean-up flag then leaves nothing of ours in
// any table and no bit of ours on a connection, keeps the host's rule and mark bit, and puts the
// host's accounting value back from the run folder.
TEST_F(NfqKalinti, OldurulenCalismaninKalintilariniTemizlikBayragiKaldirir) {
  auto engelli = ag->baslat(ag->istemci(), {kopya_, "istemci", test::AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU,
                                            "indir", "40"});
  auto baska = istemci_baslat("indir", 40);
  const std::string engelli_port = yerel_port(engelli);
  const std::string baska_port = yerel_port(baska);
  ASSERT_FALSE(engelli_port.empty());
  ASSERT_FALSE(baska_port.empty());

  const pid_t calisma = oldurulecek_calisma();
  ASSERT_GT(calisma, 0) << "the run did not set up";
  EXPECT_EQ(artis(engelli), 0) << "the block did not cut the existing connection";
  EXPECT_GT(artis(baska), 0);
  ASSERT_EQ(::kill(calisma, SIGKILL), 0);
  ::waitpid(calisma, nullptr, 0);

  // What the kernel holds now.
  const auto kalan = bizim_satirlar(kayitli_kurallar());
  RecordProperty("oldurulunce_kural", std::to_string(kalan.size()));
  EXPECT_FALSE(kalan.empty());
  EXPECT_EQ(hesap_ayari(), "1");
  EXPECT_EQ(test::dosya_oku(kayit_), "0\n");
  const long long engelli_artis = artis(engelli);
  const long long baska_artis = artis(baska);
  auto yeni_tcp = ag->baslat(ag->istemci(), {kopya_, "istemci", test::AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU,
                                             "indir", "1"});
  auto yeni_udp = ag->baslat(ag->istemci(), {kopya_, "istemci", test::AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU,
                                             "udp", "1"});
  const auto tcp = akisi_oku(yeni_tcp);
  const auto udp = akisi_oku(yeni_udp);
  RecordProperty("oldurulunce_var_olan_engelli_bayt", std::to_string(engelli_artis));
  RecordProperty("oldurulunce_baska_bayt", std::to_string(baska_artis));
  RecordProperty("oldurulunce_yeni_engelli_tcp_bayt", std::to_string(tcp.toplam));
  RecordProperty("oldurulunce_yeni_engelli_udp", std::to_string(udp.udp_alinan) + "/" +
                                                      std::to_string(udp.udp_gonderilen));
  EXPECT_EQ(engelli_artis, 0) << "an existing connection of the blocked program came free";
  EXPECT_GT(baska_artis, 0) << "another program was held";
  EXPECT_GT(tcp.toplam, 1 << 20) << "a new connection of the blocked program was cut";
  EXPECT_EQ(udp.udp_alinan + udp.udp_soket_dusen, udp.udp_gonderilen);

  // Rules of another layout that a run may have left: labelled ones in other tables and chains,
  // a chain of ours that a host chain jumps to, and one nothing jumps to.
  const std::vector<std::vector<std::string>> baska_duzen = {
      {"-t", "raw", "-A", "PREROUTING", "-p", "udp", "-m", "comment", "--comment", "norvasta-baska-1", "-j", "ACCEPT"},
      {"-t", "filter", "-A", "FORWARD", "-m", "comment", "--comment", "Norvasta-Eski", "-j", "DROP"},
      {"-t", "filter", "-N", "NORVASTA-ZINCIR"},
      {"-t", "filter", "-A", "NORVASTA-ZINCIR", "-j", "RETURN"},
      {"-t", "filter", "-A", "OUTPUT", "-p", "tcp", "-j", "NORVASTA-ZINCIR"},
      {"-t", "mangle", "-N", "NORVASTA-DENEME"},
      {"-t", "mangle", "-A", "NORVASTA-DENEME", "-j", "NFQUEUE", "--queue-num", "27130", "--queue-bypass"},
  };
  for (const char* arac : {"iptables", "ip6tables"}) {
    if (std::string(arac) == "ip6tables" && !ic::ipv6_var_mi()) continue;
    for (const auto& kural : baska_duzen) {
      std::vector<std::string> argv{arac, "-w", "5"};
      argv.insert(argv.end(), kural.begin(), kural.end());
      ASSERT_EQ(calistir(argv).kod, 0) << arac << " " << kural[3];
    }
  }

  ASSERT_EQ(temizlik_bayragi(), 0);
  const std::string sonra = kayitli_kurallar();
  EXPECT_EQ(bizim_satirlar(sonra), std::vector<std::string>{}) << sonra;
  // The host's rule in place as before, and nothing else.
  EXPECT_EQ(kural_listesi(), once_);
  EXPECT_EQ(hesap_ayari(), "0");
  EXPECT_FALSE(std::filesystem::exists(kayit_));
  // Only our bits went from the marks: the host's bit stays on the connections that existed
  // before the run (those set up after it was killed bypassed the host's rule behind ours).
  for (const auto& port : {engelli_port, baska_port}) {
    const auto isaret = baglanti_isareti(port);
    ASSERT_TRUE(isaret.has_value()) << port;
    EXPECT_EQ(*isaret, EV_BITI) << std::hex << *isaret;
  }
}

}  // namespace
}  // namespace norvasta::platform::nfq
