// The engine on the Linux packet backend, end to end, as root, inside two network namespaces
// that the test creates and removes; traffic only between their own veth addresses.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "norvasta/ayarlar.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/linux/nfq/cekirdek/cekirdek_programi.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"
#include "norvasta/platform/linux/nfq/nfq_surucu.h"
#include "norvasta/sistem/motor.h"
#include "tests/yardimci/ag_deneyi.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::sistem::motor {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t LIMIT = 200 * 1024;

bool mod_bekle(const Motor& m, bool divert) {
  const auto son = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < son) {
    if (m.aktif_divert() == divert) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::int64_t indirilen(Motor& m, const std::string& anahtar) {
  for (const auto& [k, satir] : m.sayac().anlik())
    if (k == anahtar) return satir.toplam_indirme;
  return 0;
}

// The download counted for the key once it reaches hedef, or what is counted after 5 s.
std::int64_t indirilen_bekle(Motor& m, const std::string& anahtar, std::int64_t hedef) {
  const auto son = std::chrono::steady_clock::now() + 5s;
  while (indirilen(m, anahtar) < hedef && std::chrono::steady_clock::now() < son) std::this_thread::sleep_for(20ms);
  return indirilen(m, anahtar);
}

// The engine started in sniff mode has its log group bound and its rules in (the mode flag alone
// reads "sniff" before anything is open).
bool dinleme_bekle(const Motor& m, const platform::nfq::NfqSurucu& surucu) {
  const auto son = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < son) {
    if (!m.aktif_divert() && surucu.olcum().grup.load() >= 0) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class MotorUctanUca : public test::AgDeneyi {
 protected:
  // The server's link at a rate every build's packet thread keeps up with.
  void sunucuyu_yavaslat() {
    ASSERT_EQ(ag->komut(ag->sunucu(), {"tc", "qdisc", "add", "dev", ag->sunucu_arayuzu(), "root", "tbf", "rate",
                                       "100mbit", "burst", "256kb", "latency", "200ms"}),
              0);
  }
};

TEST_F(MotorUctanUca, SayarSinirlarVeDururkenKurallariKaldirir) {
  const std::string once = kural_listesi();
  const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo(test::yeni_klasor("motor") / "kurallar.json");
  Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  Motor m(depo, secenekler);
  m.basla();
  ASSERT_TRUE(dinleme_bekle(m, *surucu));

  // No limit: the client's bytes are counted under its executable's key, in sniff mode. The link
  // runs at a rate any build's packet thread keeps up with (sniffed copies it misses are lost).
  ASSERT_NO_FATAL_FAILURE(sunucuyu_yavaslat());
  auto serbest = istemci_baslat("indir", 3);
  const auto ilk = akisi_oku(serbest);
  EXPECT_GE(indirilen(m, anahtar), ilk.toplam * 9 / 10);
  EXPECT_FALSE(m.aktif_divert());
  EXPECT_EQ(surucu->olcum().alinan.load(), 0u);

  // A download limit: divert mode, the transfer held at the limit, no packet kept too long.
  m.limit_ayarla(anahtar, LIMIT, 0);
  ASSERT_TRUE(mod_bekle(m, true));
  auto sinirli = istemci_baslat("indir", 11);
  const auto olcum = akisi_oku(sinirli);
  const double hiz = olcum.hiz(1000, 11000);
  RecordProperty("hiz_bayt_sn", std::to_string(static_cast<long long>(hiz)));
  EXPECT_NEAR(hiz, LIMIT, LIMIT * 0.10) << "payload rate over 10 s";
  EXPECT_GT(surucu->olcum().alinan.load(), 0u);
  EXPECT_LE(surucu->olcum().en_uzun_bekleme_us.load(), test::EN_UZUN_BEKLEME_US);
  // The engine's own hold, from the delay queue's times (the figure above adds the machine's
  // wake-ups): never above the longest delay.
  const double tutma = m.sekillendirici().kuyruk.en_uzun_tutma_sn();
  RecordProperty("en_uzun_tutma_us", std::to_string(static_cast<long long>(tutma * 1e6)));
  RecordProperty("en_uzun_bekleme_us", std::to_string(surucu->olcum().en_uzun_bekleme_us.load()));
  EXPECT_GT(tutma, 0.0) << "the transfer was held at the limit";
  EXPECT_LE(tutma, ayarlar::MAKS_GECIKME_SN);

  // Limit removed: back to sniff mode and full speed.
  m.limit_ayarla(anahtar, 0, 0);
  ASSERT_TRUE(mod_bekle(m, false));
  auto yine = istemci_baslat("indir", 2);
  EXPECT_GT(akisi_oku(yine).hiz(500, 1900), 10.0 * LIMIT);

  m.durdur();
  EXPECT_EQ(m.hata(), std::nullopt);
  EXPECT_EQ(kural_listesi(), once);
}

// An upload limit holds by what the server receives, which is what passed the queue at the
// sender, whichever congestion control the sending TCP runs: one that slows down on delay and loss
// (reno, in every kernel) and one that paces at its own estimate of the path (bbr, where the kernel
// lets a namespace take it). The cause of the rate the engine once lost is asserted too: no packet
// it refused waited in the kernel for the sweep (held there, it kept its socket from sending
// anything, the lost segment included, until a retransmission time-out).
// The sender's retransmission time-outs are recorded, not asserted. On this path of some tens of
// microseconds the sending TCP builds 64 KB aggregates (it sizes them by its least round trip)
// and keeps two of them in the host (its small-queue bound), more than half a second of 200 KiB/s,
// so the queue's bound drops some. The loss shows only when what was queued behind it leaves,
// and the small retransmission then waits under that same bound (which lets the large aggregates
// of new data by) until the queue has nearly drained: past the time-out. With that sizing off
// (net.ipv4.tcp_tso_rtt_log=0 in the sender's namespace) reno has nothing dropped and neither has
// a time-out; the kernel's token bucket filter at the same rate meets them too (the packet
// benchmark's upload table shows both).
TEST_F(MotorUctanUca, YuklemeLimitiSunucununAldigindaTutar) {
  const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  for (const std::string ad : {"reno", "bbr"}) {
    SCOPED_TRACE(ad);
    if (!test::tikanma_denetimi_sec(*ag, ag->istemci(), ad)) {
      ASSERT_NE(ad, "reno") << "every kernel has reno";
      RecordProperty(ad + "_yok", "1");
      continue;
    }
    auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
    kurallar::KuralDeposu depo(test::yeni_klasor("motor_yukleme_" + ad) / "kurallar.json");
    Motor::Secenekler secenekler;
    secenekler.surucu = surucu;
    Motor m(depo, secenekler);
    m.limit_ayarla(anahtar, 0, LIMIT);
    m.basla();
    ASSERT_TRUE(mod_bekle(m, true));
    auto yukle = istemci_baslat("yukle", 13);
    test::AlanSayaclari sunucu[2], istemci[2];
    ASSERT_TRUE(test::aralikta_oku(yukle, 2000, 12000, [&](bool son) {
      sunucu[son] = test::alan_sayaclari(ag->sunucu(), ag->sunucu_arayuzu());
      istemci[son] = test::alan_sayaclari(ag->istemci(), ag->istemci_arayuzu());
    }));
    akisi_oku(yukle);
    m.durdur();
    ASSERT_GE(sunucu[0].alinan_ip, 0);
    ASSERT_GE(istemci[0].rto, 0);
    const double sn = std::chrono::duration<double>(sunucu[1].an - sunucu[0].an).count();
    const double hiz = static_cast<double>(sunucu[1].alinan_ip - sunucu[0].alinan_ip) / sn;
    RecordProperty(ad + "_hiz_bayt_sn", std::to_string(static_cast<long long>(hiz)));
    RecordProperty(ad + "_yeniden", std::to_string(istemci[1].yeniden - istemci[0].yeniden));
    RecordProperty(ad + "_dusen", std::to_string(surucu->olcum().dusen.load()));
    RecordProperty(ad + "_zaman_asimi", std::to_string(istemci[1].rto - istemci[0].rto));
    EXPECT_NEAR(hiz, LIMIT, LIMIT * 0.10) << "IP bytes per second the server received over 10 s";
    EXPECT_EQ(surucu->olcum().sure_dolan.load(), 0u) << "refused packets waited in the kernel";
    EXPECT_EQ(m.hata(), std::nullopt);
  }
}

// Make before break: a steady datagram stream loses nothing through twenty mode switches and a
// stop, and a limit change that switches modes does no firewall work on the caller's thread. The
// cause is asserted: no rule tool ran while a queue of ours was fed and unread, so no packet waited
// for one. Every datagram reaches the receiving socket: the ones that socket itself dropped, full
// while the scheduler kept its reader from it (its buffer is the system's default), are the
// kernel's count for that socket and are netted out.
TEST_F(MotorUctanUca, AkisGecislerdeVeDururkenPaketKaybetmez) {
  const std::string once = kural_listesi();
  auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo(test::yeni_klasor("motor_gecis") / "kurallar.json");
  Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  Motor m(depo, secenekler);
  m.basla();
  ASSERT_TRUE(dinleme_bekle(m, *surucu));
  auto akis = istemci_baslat("udp", 8);
  std::vector<std::chrono::nanoseconds> sureler;
  for (int i = 0; i < 20; ++i) {
    const bool divert = i % 2 == 0;
    const auto t = std::chrono::steady_clock::now();
    m.limit_ayarla("baska-bir-program", divert ? LIMIT : 0, 0);
    sureler.push_back(std::chrono::steady_clock::now() - t);
    ASSERT_TRUE(mod_bekle(m, divert)) << "switch " << i;
    // Let some of the stream pass through each mode before the next switch.
    std::this_thread::sleep_for(150ms);
  }
  m.durdur();
  EXPECT_EQ(m.hata(), std::nullopt);
  EXPECT_EQ(kural_listesi(), once);
  const auto olcum = akisi_oku(akis);
  std::sort(sureler.begin(), sureler.end());
  const auto ortanca = sureler[sureler.size() / 2];
  RecordProperty("limit_ayarla_en_uzun_us",
                 std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(sureler.back()).count()));
  RecordProperty("kayip", std::to_string(olcum.udp_gonderilen - olcum.udp_alinan));
  RecordProperty("soketin_dusurdugu", std::to_string(olcum.udp_soket_dusen));
  RecordProperty("en_uzun_aralik_us", std::to_string(olcum.udp_en_uzun_aralik_us));
  ASSERT_GT(olcum.udp_gonderilen, 7000);
  EXPECT_EQ(olcum.udp_alinan + olcum.udp_soket_dusen, olcum.udp_gonderilen)
      << olcum.udp_soket_dusen << " dropped by the full socket";
  EXPECT_GT(surucu->olcum().alinan.load(), 0u) << "the stream went through the queue";
  EXPECT_EQ(surucu->olcum().okunmazken_arac.load(), 0u) << "a tool ran while a queue was unread";
  EXPECT_EQ(surucu->olcum().okunmayan_kuyruk.load(), 0);
  // The caller's thread only raises the request and wakes the packet thread: a bound far above
  // the microseconds this takes, and far below one firewall tool run (tens of milliseconds). The
  // median, since firewall work would slow every call, and a loaded machine can stall any one.
  EXPECT_LT(ortanca, 20ms);
}

// A limit that ends while its stream is held at it, with another limit keeping the engine diverting
// and as the only limit (the engine goes back to sniffing). The server counts each datagram that
// came after one sent later: recorded, not asserted. The engine sends the held ones first and in
// their order (its own tests assert that); what this still shows comes after them, when the flow is
// let pass the queue or the engine hands over to its sniffing handle while the system still has
// packets of the flow on their way to the queue.
TEST_F(MotorUctanUca, LimitBitinceTutulanlarSiraylaGider) {
  const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  for (const bool baska_limit : {true, false}) {
    SCOPED_TRACE(baska_limit ? "another limit stays" : "the only limit");
    auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
    kurallar::KuralDeposu depo(test::yeni_klasor("motor_limit_sonu") / "kurallar.json");
    Motor::Secenekler secenekler;
    secenekler.surucu = surucu;
    Motor m(depo, secenekler);
    if (baska_limit) m.limit_ayarla("baska-bir-program", LIMIT, 0);
    // Half of what the stream sends: the shaper holds it at its longest delay.
    m.limit_ayarla(anahtar, 0, 100 * 1024);
    m.basla();
    ASSERT_TRUE(mod_bekle(m, true));
    auto akis = istemci_baslat("udp", 4);
    ASSERT_TRUE(akis.satir(10s).has_value());  // "basla": the stream runs
    std::this_thread::sleep_for(2s);
    const auto bekleyen = m.sekillendirici().kuyruk.bekleyen();
    m.limit_ayarla(anahtar, 0, 0);
    if (!baska_limit) {
      EXPECT_TRUE(mod_bekle(m, false));
    }
    const auto olcum = akisi_oku(akis);
    m.durdur();
    RecordProperty(std::string(baska_limit ? "baska_limitle" : "tek_limit") + "_bekleyen", std::to_string(bekleyen));
    RecordProperty(std::string(baska_limit ? "baska_limitle" : "tek_limit") + "_sirasiz",
                   std::to_string(olcum.udp_sirasiz));
    EXPECT_GT(bekleyen, 50) << "the stream was held at its limit when the limit ended";
    ASSERT_GT(olcum.udp_alinan, 2000);
    ASSERT_GE(olcum.udp_sirasiz, 0);
    EXPECT_EQ(m.hata(), std::nullopt);
  }
}

// Every byte of a stream is counted to its program from its first packets on (a port nobody knows
// yet is asked for at once, while its socket lives), and connections that live 50 ms are counted
// whole too. A host
// rule at the same hook counts the same packets: it is the truth the counter is held to.
TEST_F(MotorUctanUca, AkisIlkPaketlerindenSayilirKisaBaglantiDa) {
  const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo(test::yeni_klasor("motor_say") / "kurallar.json");
  Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  Motor m(depo, secenekler);
  m.basla();
  ASSERT_TRUE(dinleme_bekle(m, *surucu));
  ASSERT_NO_FATAL_FAILURE(sunucuyu_yavaslat());
  const std::vector<std::string> ev{"INPUT", "-p", "tcp", "--sport", test::SUNUCU_PORTU};
  test::ev_kurali("-A", ev);
  // Five connections of 50 ms each.
  auto kisa = istemci_baslat("kisa", 50);
  ASSERT_GT(akisi_oku(kisa, 5).toplam, 0);
  // The host rule's count and ours at one moment with nothing in between: the tail of a transfer
  // (still in the server's shaper when the client has ended) arrives after the client reports, and
  // read on the move it would fall on one side of the cut for one count and on the other for the
  // other. Waits for ours to catch up (copies come in batches); what it never catches up is missed.
  const auto kesit = [&] {
    const auto son = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      const std::int64_t gercek_once = test::sayac_kurali("INPUT", true);
      const std::int64_t sayilan = indirilen(m, anahtar);
      const std::int64_t gercek_sonra = test::sayac_kurali("INPUT", true);
      if ((gercek_once == gercek_sonra && sayilan >= gercek_once) || std::chrono::steady_clock::now() >= son) {
        return std::pair{gercek_sonra, sayilan};
      }
      std::this_thread::sleep_for(20ms);
    }
  };
  const auto [kisa_gercek, onceki] = kesit();
  EXPECT_GE(onceki, kisa_gercek * 999 / 1000) << "short connections counted to their program";
  auto uzun = istemci_baslat("indir", 10);
  ASSERT_GT(akisi_oku(uzun).toplam, 10 << 20);
  const auto [toplam_gercek, toplam_sayilan] = kesit();
  const std::int64_t gercek = toplam_gercek - kisa_gercek;
  const std::int64_t sayilan_bayt = toplam_sayilan - onceki;
  RecordProperty("sayilan_binde", std::to_string(sayilan_bayt * 1000 / std::max<std::int64_t>(gercek, 1)));
  RecordProperty("kisa_sayilan_binde", std::to_string(onceki * 1000 / std::max<std::int64_t>(kisa_gercek, 1)));
  EXPECT_GE(sayilan_bayt, gercek * 999 / 1000);
  EXPECT_LE(sayilan_bayt, gercek);
  test::ev_kurali("-D", ev);
  m.durdur();
}

// A connection handed to another program counts to that program from then on: the process that
// opened it starts the other (exec after connect), or a child of it does (fork and exec) while the
// parent lets its copy go. The kernel programs' path only: the netfilter path credits a connection
// to the program that opened it.
// A program that was running before the engine started (no process event names it): the
// connections it opens afterwards are counted to it, whole.
TEST_F(MotorUctanUca, OncedenCalisanProgramSayilir) {
  const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  ASSERT_NO_FATAL_FAILURE(sunucuyu_yavaslat());
  // Five downloads of a second each, in turn, each on a new connection.
  auto kisa = istemci_baslat("kisa", 1000);
  ASSERT_TRUE(kisa.satir(10s).has_value());
  auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo(test::yeni_klasor("motor_once") / "kurallar.json");
  Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  Motor m(depo, secenekler);
  m.basla();
  ASSERT_TRUE(dinleme_bekle(m, *surucu));
  // The host rule and our count from one moment (what the engine read before it is left out).
  const std::int64_t once = indirilen(m, anahtar);
  const std::vector<std::string> kural{"INPUT", "-p", "tcp", "--sport", test::SUNUCU_PORTU};
  test::ev_kurali("-A", kural);
  ASSERT_GT(akisi_oku(kisa, 5).toplam, 0);
  // Ours catches up within a reading or two.
  const auto son = std::chrono::steady_clock::now() + 5s;
  std::int64_t gercek = test::sayac_kurali("INPUT", true);
  std::int64_t sayilan = indirilen(m, anahtar) - once;
  while (sayilan < gercek * 999 / 1000 && std::chrono::steady_clock::now() < son) {
    std::this_thread::sleep_for(50ms);
    gercek = test::sayac_kurali("INPUT", true);
    sayilan = indirilen(m, anahtar) - once;
  }
  RecordProperty("sayilan_binde", std::to_string(sayilan * 1000 / std::max<std::int64_t>(gercek, 1)));
  EXPECT_GT(gercek, 1 << 20);
  EXPECT_GE(sayilan, gercek * 999 / 1000) << "the connections of a program running before the start went uncounted";
  test::ev_kurali("-D", kural);
  m.durdur();
}

TEST_F(MotorUctanUca, DevredilenBaglantiYeniProgramaSayilir) {
  if (!platform::nfq::cekirdek_programi::ortak()) GTEST_SKIP() << "the kernel programs are off";
  const std::string b_yolu = (test::yeni_klasor("devralan") / "nfq_trafik").string();
  std::filesystem::copy_file(test::trafik_programi(), b_yolu);
  std::filesystem::permissions(b_yolu, std::filesystem::perms::owner_all);
  const std::string a = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  const std::string b = cekirdek::uygulama::Uygulama(b_yolu, "nfq_trafik").anahtar();
  auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo(test::yeni_klasor("motor_devir") / "kurallar.json");
  Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  Motor m(depo, secenekler);
  m.basla();
  ASSERT_TRUE(dinleme_bekle(m, *surucu));
  ASSERT_NO_FATAL_FAILURE(sunucuyu_yavaslat());
  const std::vector<std::string> ev{"INPUT", "-p", "tcp", "--sport", test::SUNUCU_PORTU};
  test::ev_kurali("-A", ev);
  for (const char* kip : {"devret", "catal"}) {
    SCOPED_TRACE(kip);
    const std::int64_t gercek_once = test::sayac_kurali("INPUT", true);
    const std::int64_t a_once = indirilen(m, a), b_once = indirilen(m, b);
    auto istemci = ag->baslat(ag->istemci(), {test::trafik_programi(), "istemci", test::AgAlani::SUNUCU_ADRES,
                                              test::SUNUCU_PORTU, kip, b_yolu, "2"});
    ASSERT_GT(akisi_oku(istemci).toplam, 1 << 20);
    // Until the host's count stands still and ours has caught up with it.
    std::int64_t gercek = 0;
    for (const auto son = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < son;) {
      gercek = test::sayac_kurali("INPUT", true) - gercek_once;
      if (indirilen(m, a) - a_once + indirilen(m, b) - b_once >= gercek &&
          test::sayac_kurali("INPUT", true) - gercek_once == gercek) {
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    const std::int64_t a_bayt = indirilen(m, a) - a_once, b_bayt = indirilen(m, b) - b_once;
    RecordProperty(std::string(kip) + "_yeni_programa_binde", std::to_string(b_bayt * 1000 / std::max<std::int64_t>(gercek, 1)));
    EXPECT_GE(b_bayt, gercek * 99 / 100) << "to the program that was handed it; the one that opened it: " << a_bayt;
    EXPECT_LE(a_bayt, gercek / 100);
    EXPECT_LE(a_bayt + b_bayt, gercek) << "each byte once";
  }
  test::ev_kurali("-D", ev);
  m.durdur();
}

// A limited program's flows are shaped from their first packet: the engine starts with the limit
// in force and the first download begins the moment it reports divert mode, then short
// connections follow. The cause is asserted: no packet was handled without an owner that its
// flow turned out to have (the engine credits those afterwards), not a rate.
TEST_F(MotorUctanUca, SinirliAkisIlkPaketindenSahibiyleIslenir) {
  const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo(test::yeni_klasor("motor_ilk_paket") / "kurallar.json");
  Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  Motor m(depo, secenekler);
  m.limit_ayarla(anahtar, LIMIT, 0);
  m.basla();
  ASSERT_TRUE(mod_bekle(m, true));
  auto ilk = istemci_baslat("indir", 2);
  ASSERT_GT(akisi_oku(ilk).toplam, 0);
  auto kisa = istemci_baslat("kisa", 50);
  ASSERT_GT(akisi_oku(kisa, 5).toplam, 0);
  const auto gec = m.izleyici().gec_atanan();
  RecordProperty("gec_atanan_paket", std::to_string(gec.paket));
  RecordProperty("gec_atanan_bayt", std::to_string(gec.bayt));
  EXPECT_EQ(gec.paket, 0) << gec.bayt << " bytes went by before their owner was known";
  EXPECT_GT(indirilen(m, anahtar), 0);
  m.durdur();
}

// The host's own rules below ours still see every packet while we divert, with its mark as it was:
// packets of a limited program that pass through the queue, and those of an unlimited one that
// pass it by.
TEST_F(MotorUctanUca, YonlendirirkenEklenenEvKuraliHerPaketiGorur) {
  const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  for (const bool sinirli : {true, false}) {
    SCOPED_TRACE(sinirli ? "limited" : "unlimited");
    auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
    kurallar::KuralDeposu depo(test::yeni_klasor("motor_ev") / "kurallar.json");
    Motor::Secenekler secenekler;
    secenekler.surucu = surucu;
    // The stream's owner is known from the next process scan on: a short period, so that the
    // unlimited stream leaves the queue early in its two seconds, also on a slow build.
    secenekler.tarama_sn = 0.1;
    Motor m(depo, secenekler);
    m.limit_ayarla("baska-bir-program", LIMIT, 0);
    // Far above what the stream uses: every datagram goes through the queue, none waits.
    if (sinirli) m.limit_ayarla(anahtar, 100 << 20, 100 << 20);
    m.basla();
    ASSERT_TRUE(mod_bekle(m, true));
    const std::string once = kural_listesi();
    const std::vector<std::vector<std::string>> ev = {
        {"OUTPUT", "-p", "udp", "--dport", test::SUNUCU_PORTU},
        {"INPUT", "-p", "udp", "--sport", test::SUNUCU_PORTU},
    };
    for (auto k : ev) {
      k.insert(k.end(), {"-m", "mark", "--mark", "0"});
      test::ev_kurali("-A", k);
    }
    auto akis = istemci_baslat("udp", 2);
    const auto olcum = akisi_oku(akis);
    ASSERT_GT(olcum.udp_gonderilen, 1500);
    EXPECT_EQ(olcum.udp_alinan + olcum.udp_soket_dusen, olcum.udp_gonderilen);
    if (sinirli) {
      EXPECT_GT(surucu->olcum().alinan.load(), static_cast<std::uint64_t>(olcum.udp_gonderilen));
    } else {
      // Most of it passed the queue by: only what came before its owner was known went through.
      EXPECT_LT(surucu->olcum().alinan.load(), static_cast<std::uint64_t>(olcum.udp_gonderilen / 4));
    }
    // Every datagram sent, and the one question, reached the host's rule with an unchanged mark.
    EXPECT_EQ(test::sayac_kurali("OUTPUT"), olcum.udp_gonderilen + 1);
    EXPECT_GE(test::sayac_kurali("INPUT"), 1);
    for (auto k : ev) {
      k.insert(k.end(), {"-m", "mark", "--mark", "0"});
      test::ev_kurali("-D", k);
    }
    m.durdur();
    EXPECT_EQ(m.hata(), std::nullopt);
  }
}

// While another program is limited, an unlimited program's flows pass the queue once attributed,
// and every byte is still counted once: through the queue or from the kernel's counters. A limit
// set on it brings its flow back to the shaper; removed, the flow passes the queue again.
TEST_F(MotorUctanUca, SinirsizAkislarKuyruguAtlarVeTamSayilir) {
  const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo(test::yeni_klasor("motor_serbest") / "kurallar.json");
  Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  Motor m(depo, secenekler);
  m.limit_ayarla("baska-bir-program", LIMIT, 0);
  m.basla();
  ASSERT_TRUE(mod_bekle(m, true));
  const std::vector<std::string> ev{"INPUT", "-p", "tcp", "--sport", test::SUNUCU_PORTU};
  test::ev_kurali("-A", ev);
  const auto sayilmayi_bekle = [&](std::int64_t hedef) { return indirilen_bekle(m, anahtar, hedef); };

  auto uzun = istemci_baslat("indir", 10);
  ASSERT_GT(akisi_oku(uzun).toplam, 10 << 20);
  const std::int64_t gercek = test::sayac_kurali("INPUT", true);
  const std::int64_t sayilan = sayilmayi_bekle(gercek);
  RecordProperty("sayilan_milyonda",
                 std::to_string((sayilan - gercek) * 1'000'000 / std::max<std::int64_t>(gercek, 1)));
  RecordProperty("kuyruktan_gecen", std::to_string(surucu->olcum().alinan.load()));
  EXPECT_NEAR(static_cast<double>(sayilan), static_cast<double>(gercek), gercek * 0.001);
  // Most bytes passed the queue: the kernel counted them.
  EXPECT_GT(surucu->olcum().serbest_bayt.load(), static_cast<std::uint64_t>(gercek * 9 / 10));

  // A limit set while the flow passes the queue catches it within a tick.
  auto akis = istemci_baslat("indir", 9);
  long long limit_ms = 0;
  for (std::optional<std::string> satir; (satir = akis.satir(5s));) {
    if (std::sscanf(satir->c_str(), "t %lld", &limit_ms) == 1 && limit_ms >= 1500) break;
  }
  ASSERT_GT(surucu->olcum().serbest.load(), 0u);
  const auto sunucu_once = test::alan_sayaclari(ag->sunucu(), ag->sunucu_arayuzu());
  const auto dusen_once = surucu->olcum().dusen.load();
  m.limit_ayarla(anahtar, LIMIT, 0);
  // At both ends of the window: the IP bytes that passed the queue (the host rule after ours counts
  // them) and what the receiving TCP made of them. It ends at 8.9 s, the last report every
  // transfer of 9 s makes.
  std::int64_t gecen[2] = {-1, -1};
  test::AlanSayaclari alan[2];
  test::AkisOlcumu pencerede;
  const bool aralik = test::aralikta_oku(
      akis, limit_ms + 1000, 8900,
      [&](bool son) {
        gecen[son] = test::sayac_kurali("INPUT", true);
        alan[son] = test::alan_sayaclari(ag->istemci(), ag->istemci_arayuzu());
      },
      &pencerede);
  auto olcum = akisi_oku(akis);
  olcum.ornekler.insert(olcum.ornekler.begin(), pencerede.ornekler.begin(), pencerede.ornekler.end());
  ASSERT_TRUE(aralik) << "the transfer ended early";
  // From a tick after the limit on: held at it (TCP, shaped from full speed at once, backs off a
  // little below it at first). The sender's time-outs and the drops tell a slow recovery apart.
  const double hiz = olcum.hiz(limit_ms + 1000, 9000);
  const double sn = std::chrono::duration<double>(alan[1].an - alan[0].an).count();
  const double gecen_hiz = static_cast<double>(gecen[1] - gecen[0]) / sn;
  const auto sunucu_sonra = test::alan_sayaclari(ag->sunucu(), ag->sunucu_arayuzu());
  const std::string neden = "sender's retransmission time-outs " + std::to_string(sunucu_sonra.rto - sunucu_once.rto) +
                            ", segments sent again " + std::to_string(sunucu_sonra.yeniden - sunucu_once.yeniden) +
                            ", packets dropped " + std::to_string(surucu->olcum().dusen.load() - dusen_once) +
                            "; in the window: IP bytes per second passed the queue " +
                            std::to_string(static_cast<long long>(gecen_hiz)) + ", segments the receiver held out of order " +
                            std::to_string(alan[1].sirasiz - alan[0].sirasiz) + ", packets the kernel's queue dropped " +
                            std::to_string(alan[1].kuyruk_dusen - alan[0].kuyruk_dusen);
  RecordProperty("hiz_bayt_sn", std::to_string(static_cast<long long>(hiz)));
  RecordProperty("limitten_sonra", neden);
  // What the engine let through is the limit, whatever the sending TCP's recovery: a sender thread
  // held back, or packets the kernel's queue lost, would show here.
  EXPECT_NEAR(gecen_hiz, LIMIT, LIMIT * 0.10) << neden;
  EXPECT_EQ(alan[1].kuyruk_dusen, alan[0].kuyruk_dusen) << neden;
  // What the receiving application reads can stay below the limit for seconds after a large cut
  // (one SACK recovery whose holes are dropped again at the queue): that is TCP's, so the shortfall
  // is judged by the bytes that passed the queue above; the application may never read more.
  EXPECT_LE(hiz, LIMIT * 1.10) << neden;

  // Limit removed: full speed, past the queue again.
  m.limit_ayarla(anahtar, 0, 0);
  const auto once = surucu->olcum().alinan.load();
  auto yine = istemci_baslat("indir", 2);
  EXPECT_GT(akisi_oku(yine).hiz(500, 1900), 10.0 * LIMIT);
  EXPECT_LT(surucu->olcum().alinan.load() - once, 2000u);
  test::ev_kurali("-D", ev);
  m.durdur();
  EXPECT_EQ(m.hata(), std::nullopt);
}

// A run that marks every flow it sees as unlimited, says so on the pipe once one is marked, and
// goes on until it is killed: it never takes its marks (or rules) down.
[[noreturn]] void isaretleyip_oldurulmeyi_bekle(int bildirim_fd, const std::string& sahip) {
  try {
    platform::nfq::NfqSurucu surucu;
    auto ag = surucu.ac("not loopback", platform::paket_surucusu::Katman::NETWORK, 0);
    std::vector<std::uint8_t> tampon(1 << 16);
    platform::paket_surucusu::Adres adres;
    for (bool bildirildi = false;;) {
      const std::size_t n = ag->al(tampon, adres);
      ag->serbest_gonder({tampon.data(), n}, adres, sahip);
      if (!bildirildi && surucu.olcum().serbest.load() > 0) bildirildi = ::write(bildirim_fd, "1", 1) == 1;
    }
  } catch (...) {
  }
  ::_exit(1);
}

// A killed run's connection marks are cleared at the next start (only our bit: the host's own bit
// on the same connection stays), so a flow that was marked then is counted again, each byte once.
TEST_F(MotorUctanUca, OldurulenCalismaninIsaretleriAcilistaTemizlenir) {
  const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  ASSERT_NO_FATAL_FAILURE(sunucuyu_yavaslat());
  // The host's own bit on the download's connection.
  const std::vector<std::string> ev_biti{"INPUT", "-p",       "tcp",         "--sport", test::SUNUCU_PORTU,
                                         "-j",    "CONNMARK", "--set-xmark", "0x1/0x1"};
  test::ev_kurali("-A", ev_biti);
  // As if the killed run had been up before the download began: the tracker counts its bytes.
  {
    std::ofstream hesap("/proc/sys/net/netfilter/nf_conntrack_acct");
    hesap << "1\n";
  }
  auto akis = istemci_baslat("indir", 8);
  // The flows' owner, as the kernel names its file.
  const std::string sahip = std::filesystem::canonical(test::trafik_programi()).string();

  int boru[2];
  ASSERT_EQ(::pipe(boru), 0);
  const pid_t cocuk = ::fork();
  ASSERT_GE(cocuk, 0);
  if (cocuk == 0) isaretleyip_oldurulmeyi_bekle(boru[1], sahip);
  ::close(boru[1]);
  pollfd p{boru[0], POLLIN, 0};
  const bool isaretlendi = ::poll(&p, 1, 10'000) == 1;
  ::kill(cocuk, SIGKILL);
  ::waitpid(cocuk, nullptr, 0);
  ::close(boru[0]);
  ASSERT_TRUE(isaretlendi) << "the first run marked no flow";
  test::ev_kurali("-D", ev_biti);

  // Counts the download's packets while the host's bit is still on their connection.
  const std::vector<std::string> ev{"INPUT", "-p",       "tcp",    "--sport", test::SUNUCU_PORTU,
                                    "-m",    "connmark", "--mark", "0x1/0x1"};
  test::ev_kurali("-A", ev);
  auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo(test::yeni_klasor("motor_artik_isaret") / "kurallar.json");
  Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  Motor m(depo, secenekler);
  m.limit_ayarla("baska-bir-program", LIMIT, 0);
  m.basla();
  ASSERT_TRUE(mod_bekle(m, true));
  // What flows from the engine's start on is the measure.
  const std::int64_t baslarken = test::sayac_kurali("INPUT", true);
  ASSERT_GT(akisi_oku(akis).toplam, 10 << 20);
  const std::int64_t gercek = test::sayac_kurali("INPUT", true);
  ASSERT_GT(gercek, 10 << 20) << "the host's bit went with ours";
  const std::int64_t sayilan = indirilen_bekle(m, anahtar, gercek);
  RecordProperty("sayilan_milyonda",
                 std::to_string((sayilan - gercek) * 1'000'000 / std::max<std::int64_t>(gercek, 1)));
  RecordProperty("baslangictan_sonra_binde",
                 std::to_string(sayilan * 1000 / std::max<std::int64_t>(gercek - baslarken, 1)));
  // Uncleared, the download would be counted not at all.
  EXPECT_GE(sayilan, (gercek - baslarken) * 999 / 1000);
  EXPECT_LE(sayilan, gercek + gercek / 1000);
  test::ev_kurali("-D", ev);
  m.durdur();
  EXPECT_EQ(m.hata(), std::nullopt);
}

}  // namespace
}  // namespace norvasta::sistem::motor
