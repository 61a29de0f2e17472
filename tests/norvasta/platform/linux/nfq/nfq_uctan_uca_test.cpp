// End to end, as root, entirely inside two network namespaces that each test creates and
// removes: a bounded server in one, the backend and a client in the other, traffic only
// between their own veth addresses.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "norvasta/ayarlar.h"
#include "norvasta/cekirdek/sekillendirici.h"
#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/linux/nfq/nfq_ic.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"
#include "norvasta/platform/linux/nfq/nfq_surucu.h"
#include "norvasta/platform/paket_ayristirici.h"
#include "tests/yardimci/ag_alani.h"
#include "tests/yardimci/ag_deneyi.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/paket_dongusu.h"

namespace norvasta::platform::nfq {
namespace {

using namespace std::chrono_literals;
using paket_surucusu::Adres;
using paket_surucusu::KapaliTutamakHatasi;
using paket_surucusu::RECV_ONLY;
using paket_surucusu::SNIFF;
using test::AgDeneyi;
using test::Atayici;

constexpr std::int64_t LIMIT = 200 * 1024;

class NfqUctanUca : public AgDeneyi {
 protected:
  // The kernel's own count of what waits in the driver's queue.
  static long long kuyrukta_bekleyen(const NfqSurucu& surucu) {
    std::ifstream f("/proc/thread-self/net/netfilter/nfnetlink_queue");
    long long numara = 0, sahip = 0, toplam = 0;
    for (; f >> numara >> sahip >> toplam; f.ignore(1 << 10, '\n')) {
      if (numara == surucu.olcum().kuyruk.load()) return toplam;
    }
    return -1LL;
  }
  // Waits until at least n packets wait in the queue (at most 10 s).
  static void kuyrugun_dolmasini_bekle(const NfqSurucu& surucu, long long n) {
    const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (kuyrukta_bekleyen(surucu) < n && std::chrono::steady_clock::now() < son) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(kuyrukta_bekleyen(surucu), n);
  }
};

TEST_F(NfqUctanUca, DenemeAcilisiTrafigeVeKurallaraDokunmaz) {
  const std::string once = kural_listesi();
  NfqSurucu surucu;
  EXPECT_TRUE(surucu.akis_katmani_var_mi());
  ASSERT_TRUE(surucu.surum().has_value());
  EXPECT_EQ(surucu.surum()->rfind("NFQUEUE ", 0), 0u);
  auto h = surucu.ac("false", Katman::NETWORK, SNIFF | RECV_ONLY);
  EXPECT_NO_THROW(h->kapat());
  EXPECT_EQ(kural_listesi(), once);
  // Unsupported filters and flag sets are refused with a clear error.
  EXPECT_THROW(surucu.ac("tcp", Katman::NETWORK, SNIFF), paket_surucusu::PaketSurucusuHatasi);
  EXPECT_THROW(surucu.ac("not loopback", Katman::NETWORK, RECV_ONLY), paket_surucusu::PaketSurucusuHatasi);
  EXPECT_THROW(surucu.ac("true", Katman::FLOW, 0), paket_surucusu::PaketSurucusuHatasi);
  EXPECT_THROW(surucu.ac("false", Katman::NETWORK, 0), paket_surucusu::PaketSurucusuHatasi);
}

// Echo requests to the server over a raw socket; the replies that came back within 5 s.
int yanki_gonder(int adet) {
  const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return -1;
  sockaddr_in hedef{};
  hedef.sin_family = AF_INET;
  ::inet_pton(AF_INET, test::AgAlani::SUNUCU_ADRES, &hedef.sin_addr);
  const std::uint16_t kimlik = static_cast<std::uint16_t>(::getpid());
  int gelen = 0;
  for (int i = 0; i < adet; ++i) {
    icmphdr istek{};
    istek.type = ICMP_ECHO;
    istek.un.echo.id = htons(kimlik);
    istek.un.echo.sequence = htons(static_cast<std::uint16_t>(i));
    std::uint32_t toplam = 0;
    const auto* k = reinterpret_cast<const std::uint16_t*>(&istek);
    for (std::size_t j = 0; j < sizeof istek / 2; ++j) toplam += k[j];
    while (toplam >> 16) toplam = (toplam & 0xFFFF) + (toplam >> 16);
    istek.checksum = static_cast<std::uint16_t>(~toplam);
    ::sendto(fd, &istek, sizeof istek, 0, reinterpret_cast<sockaddr*>(&hedef), sizeof hedef);
    const auto son = std::chrono::steady_clock::now() + 5s;
    for (bool geldi = false; !geldi && std::chrono::steady_clock::now() < son;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      std::uint8_t b[256];
      const ssize_t n = ::recv(fd, b, sizeof b, 0);
      if (n < static_cast<ssize_t>(sizeof(iphdr) + sizeof(icmphdr))) continue;
      icmphdr yanit;
      std::memcpy(&yanit, b + (b[0] & 0x0F) * 4, sizeof yanit);
      geldi = yanit.type == ICMP_ECHOREPLY && ntohs(yanit.un.echo.id) == kimlik &&
              ntohs(yanit.un.echo.sequence) == static_cast<std::uint16_t>(i);
      if (geldi) ++gelen;
    }
  }
  ::close(fd);
  return gelen;
}

// Only TCP and UDP come to the backend: an echo passes the kernel untouched in both modes.
TEST_F(NfqUctanUca, YankiKuyrugaVeGunlugeGirmez) {
  for (const bool divert : {true, false}) {
    SCOPED_TRACE(divert ? "divert" : "sniff");
    NfqSurucu surucu;
    auto akis = surucu.ac("true", Katman::FLOW, SNIFF | RECV_ONLY);
    auto ag = surucu.ac("not loopback", Katman::NETWORK, divert ? 0 : SNIFF | RECV_ONLY);
    std::shared_ptr<Tutamak> gonderen = ag;
    Atayici atayici(ag, akis, [gonderen, divert](const std::optional<std::string>&, bool, Atayici::Paket&& p) {
      if (divert) gonderen->gonder(p.bayt, p.adres);
    });
    // The rules are in from the open on.
    EXPECT_EQ(yanki_gonder(20), 20);
    const auto gelen = [&] { return divert ? surucu.olcum().alinan.load() : surucu.olcum().kopya.load(); };
    EXPECT_EQ(gelen(), 0u);
    // A UDP stream through the same rules does come to the backend.
    auto akis_udp = istemci_baslat("udp", 1);
    const auto olcum = akisi_oku(akis_udp);
    atayici.durdur();
    EXPECT_EQ(atayici.hata(), "");
    ASSERT_GT(olcum.udp_gonderilen, 500);
    EXPECT_EQ(olcum.udp_alinan + olcum.udp_soket_dusen, olcum.udp_gonderilen);
    EXPECT_GE(gelen(), static_cast<std::uint64_t>(olcum.udp_gonderilen));
  }
}

TEST_F(NfqUctanUca, DinlemeModundaBaytlarIstemciyeAtanir) {
  NfqSurucu surucu;
  auto akis = surucu.ac("true", Katman::FLOW, SNIFF | RECV_ONLY);
  auto kopya = surucu.ac("not loopback", Katman::NETWORK, SNIFF | RECV_ONLY);
  Atayici atayici(kopya, akis);
  // Copies that the receiver cannot keep up with are lost by design (sniff mode only costs
  // statistics); a rate that any build keeps up with makes the count exact.
  ASSERT_EQ(ag->komut(ag->sunucu(), {"tc", "qdisc", "add", "dev", ag->sunucu_arayuzu(), "root", "tbf", "rate",
                                     "100mbit", "burst", "256kb", "latency", "200ms"}),
            0);
  auto istemci = istemci_baslat("indir", 3);
  const std::uint32_t pid = static_cast<std::uint32_t>(istemci.pid());
  const auto olcum = akisi_oku(istemci);
  ASSERT_GT(olcum.toplam, 1 << 20);
  // The flow event names the client; its executable is the traffic program.
  EXPECT_EQ(atayici.sahip(olcum.yerel_port), pid);
  EXPECT_EQ(olcum.exe, test::trafik_programi());
  atayici.durdur();
  EXPECT_EQ(atayici.hata(), "");
  // Headers make the wire bytes a little more than the payload; only the first packets, before
  // the first reading of the socket table, may go unattributed.
  EXPECT_GE(atayici.bayt(pid, true), olcum.toplam * 9 / 10);
  EXPECT_LE(atayici.bayt(pid, true), olcum.toplam * 12 / 10);
  EXPECT_GT(atayici.bayt(pid, false), 0);
  EXPECT_LT(atayici.bayt(pid, false), atayici.bayt(pid, true) / 10);
  EXPECT_EQ(surucu.olcum().alinan.load(), 0u);  // copies, not the divert queue
}

TEST_F(NfqUctanUca, YonlendirmeKabulIleAkarKapatmaKurallariKaldirir) {
  const std::string once = kural_listesi();
  NfqSurucu surucu;
  auto akis = surucu.ac("true", Katman::FLOW, SNIFF | RECV_ONLY);
  auto ag = surucu.ac("not loopback", Katman::NETWORK, 0);
  ag->parametre_ayarla(paket_surucusu::Parametre::QUEUE_LEN, 8192);
  ag->parametre_ayarla(paket_surucusu::Parametre::QUEUE_TIME, 2048);
  EXPECT_NE(kural_listesi(), once);
  std::shared_ptr<Tutamak> gonderen = ag;
  Atayici atayici(ag, akis, [gonderen](const std::optional<std::string>&, bool, Atayici::Paket&& p) {
    gonderen->gonder(p.bayt, p.adres);
  });
  auto istemci = istemci_baslat("indir", 3);
  const auto pid = static_cast<std::uint32_t>(istemci.pid());
  const auto olcum = akisi_oku(istemci);
  // The packet thread is blocked in a receive; closing from here wakes it and removes the rules.
  atayici.durdur();
  EXPECT_EQ(atayici.hata(), "");
  EXPECT_EQ(kural_listesi(), once);
  EXPECT_GT(olcum.hiz(500, 2900), 2.0 * 1024 * 1024);
  EXPECT_GE(atayici.bayt(pid, true), olcum.toplam * 9 / 10);
  EXPECT_GT(surucu.olcum().alinan.load(), 1000u);
  // Every packet was sent on, but one the loop had just received when the close came: the
  // take-down's batch accept lets that one through.
  EXPECT_LE(surucu.olcum().alinan.load() - surucu.olcum().kabul.load(), 1u);
  EXPECT_EQ(surucu.olcum().sure_dolan.load(), 0u);  // every packet was sent: nothing to drop
  EXPECT_THROW(ag->gonder({}, Adres{}), KapaliTutamakHatasi);
  // With the queue gone, traffic flows as before.
  auto sonra = istemci_baslat("indir", 1);
  EXPECT_GT(akisi_oku(sonra).toplam, 1 << 20);
}

TEST_F(NfqUctanUca, CokmedenKalanKurallarAcilistaTemizlenir) {
  const std::string once = kural_listesi();
  // A rule with our label that a killed run left behind; traffic flows past it (bypass).
  const auto artik = platform::nfq::calistir({"iptables", "-w", "5", "-t", "mangle", "-A", "OUTPUT", "!", "-o", "lo",
                                              "-m", "comment", "--comment", "norvasta-nfq-27199", "-j", "NFQUEUE",
                                              "--queue-num", "27199", "--queue-bypass"});
  ASSERT_EQ(artik.kod, 0) << artik.cikti;
  ASSERT_NE(kural_listesi(), once);
  NfqSurucu surucu;
  auto ag = surucu.ac("not loopback", Katman::NETWORK, 0);
  EXPECT_EQ(kural_listesi().find("27199"), std::string::npos);
  ag->kapat();
  ag->bitir();
  EXPECT_EQ(kural_listesi(), once);
}

TEST_F(NfqUctanUca, BirakilanPaketKuyrukSuresiSonundaDusurulur) {
  NfqSurucu surucu;
  auto ag = surucu.ac("not loopback", Katman::NETWORK, 0);
  ag->parametre_ayarla(paket_surucusu::Parametre::QUEUE_TIME, 200);
  std::atomic<int> gorulen{0};
  std::shared_ptr<Tutamak> gonderen = ag;
  // Every packet of the first connection attempt is kept back (as a shaper dropping it would).
  auto akis = surucu.ac("true", Katman::FLOW, SNIFF | RECV_ONLY);
  Atayici atayici(ag, akis, [&, gonderen](const std::optional<std::string>&, bool, Atayici::Paket&& p) {
    if (gorulen.fetch_add(1) >= 1) gonderen->gonder(p.bayt, p.adres);
  });
  auto istemci = istemci_baslat("indir", 2);
  const auto olcum = akisi_oku(istemci);
  atayici.durdur();
  // The held SYN got a drop verdict; the retransmitted one went through.
  EXPECT_GE(surucu.olcum().sure_dolan.load(), 1u);
  EXPECT_GT(olcum.toplam, 0);
}

// Packets waiting in the queue that nobody received yet are let through at the take-down, also
// when our rules were the namespace's only users of the connection tracker (its last user going
// makes the kernel drop every queued packet).
TEST_F(NfqUctanUca, AlinmamisPaketlerKapatirkenGecer) {
  NfqSurucu surucu;
  auto ag = surucu.ac("not loopback", Katman::NETWORK, 0);
  auto istemci = istemci_baslat("udp", 2);
  // The sender's socket buffer holds only so many of its datagrams that wait here.
  ASSERT_NO_FATAL_FAILURE(kuyrugun_dolmasini_bekle(surucu, 100));
  ag->kapat();
  ag->bitir();
  const auto olcum = akisi_oku(istemci);
  EXPECT_GE(surucu.olcum().teslim.load(), 100u);
  ASSERT_GT(olcum.udp_gonderilen, 1500);
  EXPECT_EQ(olcum.udp_alinan + olcum.udp_soket_dusen, olcum.udp_gonderilen);
}

// With many packets waiting, one receive call brings several: all but its first say they came
// from the same receive, so the engine reads its clock once for them.
TEST_F(NfqUctanUca, BirAliminPaketleriAyniAlimdanGelir) {
  NfqSurucu surucu;
  auto ag = surucu.ac("not loopback", Katman::NETWORK, 0);
  auto istemci = istemci_baslat("udp", 2);
  ASSERT_NO_FATAL_FAILURE(kuyrugun_dolmasini_bekle(surucu, 100));
  std::vector<std::uint8_t> tampon(paket_surucusu::AZAMI_PAKET);
  Adres adres;
  std::vector<bool> ayni;
  for (int i = 0; i < 96; ++i) {
    const std::size_t n = ag->al(tampon, adres);
    ayni.push_back(ag->ayni_alimdan());
    ag->gonder(std::span<const std::uint8_t>(tampon.data(), n), adres);
  }
  ag->kapat();
  ag->bitir();
  akisi_oku(istemci);
  EXPECT_FALSE(ayni.front());
  // 32 datagrams per receive call: three calls, give or take one cut short.
  const auto yeni = std::count(ayni.begin(), ayni.end(), false);
  EXPECT_GE(yeni, 3);
  EXPECT_LE(yeni, 6);
}

// A datagram flow whose first packet waited in the queue while more followed: each of those made a
// tracker entry of its own, merged into the connection when it was let on, after the flow was
// marked. They were counted in the queue, so the tracker's growth must leave them out; also when
// the flow's first packets went on unmarked (their owner not found yet, as on a busy machine).
TEST_F(NfqUctanUca, IsaretlenenAkisinKuyruktaBekleyenleriBirKezSayilir) {
  for (const int sahipsiz : {0, 3}) {
    SCOPED_TRACE("packets let on before the owner was known: " + std::to_string(sahipsiz));
    NfqSurucu surucu;
    auto ag = surucu.ac("not loopback", Katman::NETWORK, 0);
    const std::vector<std::string> ev{"OUTPUT", "-p", "udp", "--dport", test::SUNUCU_PORTU};
    test::ev_kurali("-A", ev);
    auto istemci = istemci_baslat("udp", 2);
    ASSERT_NO_FATAL_FAILURE(kuyrugun_dolmasini_bekle(surucu, 150));
    const std::string sahip = std::filesystem::canonical(test::trafik_programi()).string();
    std::atomic<std::int64_t> kuyruktan{0}, sayimdan{0};
    std::thread dongu([&] {
      std::vector<std::uint8_t> tampon(paket_surucusu::AZAMI_PAKET);
      Adres adres;
      int alinan = 0;
      try {
        for (;;) {
          const std::size_t n = ag->al(tampon, adres);
          if (adres.sayim != 0) {
            if (adres.giden) sayimdan += adres.sayim;
            continue;
          }
          if (adres.giden && n >= 4) kuyruktan += (tampon[2] << 8) | tampon[3];
          ag->serbest_gonder(std::span<const std::uint8_t>(tampon.data(), n), adres,
                             alinan++ < sahipsiz ? "/nerede/baska" : sahip);
        }
      } catch (const KapaliTutamakHatasi&) {
      }
    });
    const auto olcum = akisi_oku(istemci);
    const std::int64_t gercek = test::sayac_kurali("OUTPUT", true);
    // The tracker's counts come every 200 ms.
    for (const auto son = std::chrono::steady_clock::now() + 3s;
         kuyruktan + sayimdan != gercek && std::chrono::steady_clock::now() < son;) {
      std::this_thread::sleep_for(50ms);
    }
    ag->kapat();
    dongu.join();
    ag->bitir();
    test::ev_kurali("-D", ev);
    EXPECT_GT(olcum.udp_alinan, 1500);
    EXPECT_GT(surucu.olcum().serbest.load(), 0u);
    EXPECT_GT(sayimdan.load(), 0);
    EXPECT_EQ(kuyruktan + sayimdan, gercek) << "queue " << kuyruktan << ", tracker " << sayimdan;
  }
}

TEST_F(NfqUctanUca, SekillendiriciIndirmeyiLimitteTutar) {
  NfqSurucu surucu;
  auto akis = surucu.ac("true", Katman::FLOW, SNIFF | RECV_ONLY);
  auto ag = surucu.ac("not loopback", Katman::NETWORK, 0);
  ag->parametre_ayarla(paket_surucusu::Parametre::QUEUE_LEN, ayarlar::KUYRUK_UZUNLUK);
  ag->parametre_ayarla(paket_surucusu::Parametre::QUEUE_TIME, ayarlar::KUYRUK_SURE_MS);
  using Paket = Atayici::Paket;
  std::shared_ptr<Tutamak> gonderen = ag;
  cekirdek::sekillendirici::Sekillendirici<Paket> sekil([gonderen](Paket&& p) { gonderen->gonder(p.bayt, p.adres); });
  sekil.basla();
  Atayici atayici(ag, akis, [&, gonderen](const std::optional<std::string>& anahtar, bool indirme_mi, Paket&& p) {
    std::optional<std::string_view> a;
    if (anahtar) a = *anahtar;
    if (sekil.isle(a, indirme_mi, p.boyut, p)) gonderen->gonder(p.bayt, p.adres);
  });

  // The client's executable carries the limit from before it starts.
  sekil.limit_ayarla(test::trafik_programi(), LIMIT, 0);
  auto istemci = istemci_baslat("indir", 12);
  const auto olcum = akisi_oku(istemci);
  const double hiz = olcum.hiz(1000, 11000);
  RecordProperty("hiz_bayt_sn", std::to_string(static_cast<long long>(hiz)));
  RecordProperty("en_uzun_bekleme_us", std::to_string(surucu.olcum().en_uzun_bekleme_us.load()));
  EXPECT_NEAR(hiz, LIMIT, LIMIT * 0.10) << "payload rate over 10 s";
  EXPECT_LE(surucu.olcum().en_uzun_bekleme_us.load(), test::EN_UZUN_BEKLEME_US);

  // Without the limit the same client runs at full speed again.
  sekil.limit_ayarla(test::trafik_programi(), 0, 0);
  auto serbest = istemci_baslat("indir", 2);
  EXPECT_GT(akisi_oku(serbest).hiz(500, 1900), 10.0 * LIMIT);

  sekil.durdur();
  atayici.durdur();
  EXPECT_EQ(atayici.hata(), "");
}

// A queue number another program's socket holds answers EPERM: the next spare is bound, and the
// traffic really reaches our queue; with every number held the open fails instead.
TEST_F(NfqUctanUca, TutulanKuyrukNumarasiYedegeGecerYaDaAcilisBasarisiz) {
  Secenekler secenekler;
  std::vector<std::unique_ptr<ic::Netlink>> tutulan;
  const auto tut = [&](std::uint16_t numara) {
    tutulan.push_back(std::make_unique<ic::Netlink>());
    ASSERT_EQ(ic::kuyruk_bagla(*tutulan.back(), numara), 0);
  };
  tut(secenekler.kuyruk_tabani);
  {
    NfqSurucu surucu(secenekler);
    auto ag = surucu.ac("not loopback", Katman::NETWORK, 0);
    EXPECT_EQ(surucu.olcum().kuyruk.load(), secenekler.kuyruk_tabani + 1);
    auto akis = surucu.ac("true", Katman::FLOW, SNIFF | RECV_ONLY);
    std::shared_ptr<Tutamak> gonderen = ag;
    Atayici atayici(ag, akis, [gonderen](const std::optional<std::string>&, bool, Atayici::Paket&& p) {
      gonderen->gonder(p.bayt, p.adres);
    });
    auto udp = istemci_baslat("udp", 1);
    const auto olcum = akisi_oku(udp);
    atayici.durdur();
    EXPECT_EQ(olcum.udp_alinan + olcum.udp_soket_dusen, olcum.udp_gonderilen);
    EXPECT_GE(surucu.olcum().alinan.load(), static_cast<std::uint64_t>(olcum.udp_gonderilen));
  }
  for (int i = 1; i < ic::YEDEK_NUMARA; ++i) tut(static_cast<std::uint16_t>(secenekler.kuyruk_tabani + i));
  const std::string once = kural_listesi();
  NfqSurucu surucu(secenekler);
  try {
    surucu.ac("not loopback", Katman::NETWORK, 0);
    ADD_FAILURE() << "the open did not fail";
  } catch (const paket_surucusu::PaketSurucusuHatasi& e) {
    EXPECT_EQ(e.kod(), EPERM);
    EXPECT_NE(std::string(e.what()).find("taken"), std::string::npos) << e.what();
  }
  EXPECT_EQ(kural_listesi(), once);
}

// A rule pair a killed run left behind feeds a queue number the readiness trial binds: the
// leftovers go before the trial binds anything, so a stream loses nothing across trials.
TEST_F(NfqUctanUca, ArtikKurallarVeDenemelerPaketKaybettirmez) {
  const std::string once = kural_listesi();
  for (const char* zincir : {"INPUT", "OUTPUT"}) {
    const auto artik = calistir({"iptables", "-w", "5", "-t", "mangle", "-A", zincir, "!",
                                 zincir == std::string("INPUT") ? "-i" : "-o", "lo", "-m", "comment", "--comment",
                                 "norvasta-nfq-27130", "-j", "NFQUEUE", "--queue-num", "27130", "--queue-bypass"});
    ASSERT_EQ(artik.kod, 0) << artik.cikti;
  }
  auto udp = istemci_baslat("udp", 3);
  ASSERT_TRUE(udp.satir(5s).has_value());  // "basla": the stream runs
  for (int i = 0; i < 10; ++i) {
    NfqSurucu surucu;
    auto h = surucu.ac("false", Katman::NETWORK, SNIFF | RECV_ONLY);
    h->kapat();
    h->bitir();
    if (i == 0) {
      EXPECT_EQ(kural_listesi(), once);
    }
  }
  const auto olcum = akisi_oku(udp);
  ASSERT_GT(olcum.udp_gonderilen, 2500);
  EXPECT_EQ(olcum.udp_alinan + olcum.udp_soket_dusen, olcum.udp_gonderilen);
  EXPECT_EQ(kural_listesi(), once);
}

// A NETWORK handle in either mode, with the tracker's loop over it; in divert mode every packet is
// sent on at once.
struct IzlenenAg {
  explicit IzlenenAg(bool divert)
      : akis(surucu.ac("true", Katman::FLOW, SNIFF | RECV_ONLY)),
        ag(surucu.ac("not loopback", Katman::NETWORK, divert ? 0 : SNIFF | RECV_ONLY)),
        atayici(ag, akis, divert ? Atayici::Karar(gecir(ag)) : Atayici::Karar{}) {}

  static Atayici::Karar gecir(std::shared_ptr<Tutamak> gonderen) {
    return
        [gonderen](const std::optional<std::string>&, bool, Atayici::Paket&& p) { gonderen->gonder(p.bayt, p.adres); };
  }

  NfqSurucu surucu;
  std::shared_ptr<Tutamak> akis;
  std::shared_ptr<Tutamak> ag;
  Atayici atayici;
};

// The client's address sits on a bridge with its veth enslaved: the packets cross two devices of
// this namespace, yet both modes see each of them once.
class NfqKopruluAg : public AgDeneyi {
 protected:
  test::AgAlani::Duzen duzen() const override { return test::AgAlani::Duzen::kopru; }
};

TEST_F(NfqKopruluAg, HerYerelPaketBirKezSayilir) {
  // The rate any build's sniffing keeps up with (sniffed copies it misses are lost by design).
  ASSERT_EQ(ag->komut(ag->sunucu(), {"tc", "qdisc", "add", "dev", ag->sunucu_arayuzu(), "root", "tbf", "rate",
                                     "100mbit", "burst", "256kb", "latency", "200ms"}),
            0);
  // The host's rule counts the same packets once each: what the client read is no measure (a
  // client the scheduler starved leaves megabytes unread in its socket when it ends).
  const std::vector<std::string> ev{"INPUT", "-p", "tcp", "--sport", test::SUNUCU_PORTU};
  for (const bool divert : {false, true}) {
    SCOPED_TRACE(divert ? "divert" : "sniff");
    test::ev_kurali("-A", ev);
    IzlenenAg izlenen(divert);
    auto istemci = istemci_baslat("indir", 2);
    const auto pid = static_cast<std::uint32_t>(istemci.pid());
    const auto olcum = akisi_oku(istemci);
    izlenen.atayici.durdur();
    const std::int64_t gercek = test::sayac_kurali("INPUT", true);
    test::ev_kurali("-D", ev);
    EXPECT_EQ(izlenen.atayici.hata(), "");
    ASSERT_GT(olcum.toplam, 1 << 20);
    ASSERT_GE(gercek, olcum.toplam);
    const std::int64_t sayilan = izlenen.atayici.bayt(pid, true);
    RecordProperty(std::string(divert ? "divert" : "sniff") + "_sayilan_binde",
                   std::to_string(sayilan * 1000 / std::max<std::int64_t>(gercek, 1)));
    // A second sighting would double it. The first packets, before the socket table names the
    // owner, go unattributed in this loop.
    EXPECT_LE(sayilan, gercek);
    EXPECT_GE(sayilan, gercek * 90 / 100);
  }
}

// A router between client and server: traffic it forwards is nobody's here, so neither mode sees
// it, not even under the port of an idle local server; its own local traffic is seen.
class NfqYonlendirenAg : public AgDeneyi {
 protected:
  test::AgAlani::Duzen duzen() const override { return test::AgAlani::Duzen::yonlendirici; }
};

TEST_F(NfqYonlendirenAg, GecenTrafikGorulmezYerelTrafikGorulur) {
  auto bosta = test::sunucu_baslat(*ag, ag->yonlendirici(), test::AgAlani::YONLENDIRICI_ISTEMCI_TARAFI);
  const auto bosta_pid = static_cast<std::uint32_t>(bosta.pid());
  for (const bool divert : {false, true}) {
    SCOPED_TRACE(divert ? "divert" : "sniff");
    IzlenenAg izlenen(divert);
    auto udp = istemci_baslat("udp", 2);
    auto tcp = istemci_baslat("indir", 1);
    const auto udp_olcum = akisi_oku(udp);
    const auto tcp_olcum = akisi_oku(tcp);
    // Forwarded thousands of packets, queued none: at most the router's own neighbour discovery.
    const auto kuyruga_giren = izlenen.surucu.olcum().alinan.load();
    const auto sahipsiz = izlenen.atayici.sahipsiz();
    // The router's own download from the server.
    auto yerel = ag->baslat(ag->yonlendirici(), {test::trafik_programi(), "istemci", test::AgAlani::SUNUCU_ADRES,
                                                 test::SUNUCU_PORTU, "indir", "1"});
    const auto yerel_pid = static_cast<std::uint32_t>(yerel.pid());
    const auto yerel_olcum = akisi_oku(yerel);
    izlenen.atayici.durdur();
    EXPECT_EQ(izlenen.atayici.hata(), "");
    ASSERT_GT(udp_olcum.udp_gonderilen, 1500);
    EXPECT_EQ(udp_olcum.udp_alinan + udp_olcum.udp_soket_dusen, udp_olcum.udp_gonderilen);
    EXPECT_GT(tcp_olcum.toplam, 1 << 20);
    EXPECT_EQ(izlenen.atayici.bayt(bosta_pid, true) + izlenen.atayici.bayt(bosta_pid, false), 0);
    EXPECT_EQ(sahipsiz, 0);
    EXPECT_GT(izlenen.atayici.bayt(yerel_pid, true), yerel_olcum.toplam / 10);
    EXPECT_LT(kuyruga_giren, 20u);
  }
}

std::string hesap_ayari() {
  std::ifstream f("/proc/sys/net/netfilter/nf_conntrack_acct");
  std::string deger;
  f >> deger;
  return deger;
}

void hesap_ayarla(const char* deger) {
  std::ofstream f("/proc/sys/net/netfilter/nf_conntrack_acct");
  f << deger << '\n';
}

// The host's accounting value is kept in the run folder while ours is on: a clean end puts it
// back and leaves no record; after a kill -9 the next start puts it back from the record.
TEST_F(NfqUctanUca, OldurulenCalismaninHesapAyariSonrakiAcilistaGeriGelir) {
  const auto klasor = test::yeni_klasor("nfq_hesap");
  const auto kayit = klasor / "baglanti_hesabi.onceki";
  hesap_ayarla("0");
  platform::durum_klasoru_ayarla(klasor);
  {
    NfqSurucu surucu;
    auto ag = surucu.ac("not loopback", Katman::NETWORK, 0);
    EXPECT_EQ(hesap_ayari(), "1");
    EXPECT_EQ(test::dosya_oku(kayit), "0\n");
    ag->kapat();
    ag->bitir();
  }
  EXPECT_EQ(hesap_ayari(), "0");
  EXPECT_FALSE(std::filesystem::exists(kayit));

  int boru[2];
  ASSERT_EQ(::pipe(boru), 0);
  const pid_t cocuk = ::fork();
  ASSERT_GE(cocuk, 0);
  if (cocuk == 0) {
    try {
      NfqSurucu surucu;
      auto ag = surucu.ac("not loopback", Katman::NETWORK, 0);
      if (::write(boru[1], "1", 1) == 1) ::pause();
    } catch (...) {
    }
    ::_exit(1);
  }
  ::close(boru[1]);
  pollfd p{boru[0], POLLIN, 0};
  const bool acildi = ::poll(&p, 1, 10'000) == 1;
  ::kill(cocuk, SIGKILL);
  ::waitpid(cocuk, nullptr, 0);
  ::close(boru[0]);
  ASSERT_TRUE(acildi) << "the killed run did not open its queue";
  EXPECT_EQ(hesap_ayari(), "1") << "nobody put it back yet";
  ASSERT_EQ(test::dosya_oku(kayit), "0\n");

  platform::durum_klasoru_ayarla(klasor);  // the next start
  EXPECT_EQ(hesap_ayari(), "0");
  EXPECT_FALSE(std::filesystem::exists(kayit));
  // A record that is not a value of the setting is dropped, the setting left alone.
  test::dosya_yaz(kayit, "yanlis\n");
  platform::durum_klasoru_ayarla(klasor);
  EXPECT_EQ(hesap_ayari(), "0");
  EXPECT_FALSE(std::filesystem::exists(kayit));
}

}  // namespace
}  // namespace norvasta::platform::nfq
