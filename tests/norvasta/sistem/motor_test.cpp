#include "norvasta/sistem/motor.h"

#include <gtest/gtest.h>
#include <condition_variable>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "norvasta/gunluk.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/sistem/sahte_surec_bilgisi.h"
#include "tests/yardimci/gecici_veri.h"

namespace {

using namespace norvasta::sistem::motor;
namespace ps = norvasta::platform::paket_surucusu;
namespace sv = norvasta::platform::sanal_surucu;
using norvasta::kurallar::Kural;
using norvasta::kurallar::KuralDeposu;
using norvasta::test::ElSaati;
using norvasta::test::SahteBilgi;
using std::chrono::milliseconds;

constexpr std::uint32_t KOKLAMA_BAYRAKLARI = ps::SNIFF | ps::RECV_ONLY;
const std::string MOTOR_TARAYICI = "C:\\Programlar\\Tarayici\\tarayici.exe";

// The lines the log received since this object was made.
class GunlukIzi {
 public:
  GunlukIzi() : bas_(boy()) {}
  std::string yeni() const {
    const std::string hepsi = oku();
    return hepsi.size() > bas_ ? hepsi.substr(bas_) : std::string();
  }
  int say(const std::string& parca) const {
    const std::string s = yeni();
    int n = 0;
    for (auto i = s.find(parca); i != std::string::npos; i = s.find(parca, i + 1)) ++n;
    return n;
  }

 private:
  static std::string oku() {
    const auto& yol = norvasta::yollar::gunluk_dosyasi();
    return std::filesystem::exists(yol) ? norvasta::test::dosya_oku(yol) : std::string();
  }
  static std::size_t boy() { return oku().size(); }
  std::size_t bas_;
};

struct MotorTest : ::testing::Test {
  std::filesystem::path klasor = norvasta::test::yeni_klasor(
      std::string("motor_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  KuralDeposu depo{klasor / "kurallar.json"};
  std::shared_ptr<sv::SanalSurucu> surucu = std::make_shared<sv::SanalSurucu>();
  std::shared_ptr<SahteBilgi> bilgi = std::make_shared<SahteBilgi>();
  std::shared_ptr<ElSaati> saat = std::make_shared<ElSaati>();
  std::unique_ptr<Motor> motor;
  GunlukIzi gunluk;

  MotorTest() {
    norvasta::gunluk::g();  // the log exists before the first mark
    gunluk = GunlukIzi();
    bilgi->surec_ekle(88, "tarayici.exe", MOTOR_TARAYICI);
  }
  ~MotorTest() override {
    if (motor) motor->durdur();
  }

  Motor& kur(milliseconds hata_beklemesi = milliseconds(10), std::function<void()> mod_kancasi = {}) {
    Motor::Secenekler s;
    s.surucu = surucu;
    s.bilgi = bilgi;
    s.saat = saat;
    s.hata_beklemesi = hata_beklemesi;
    s.tarama_sn = 3600;
    s.mod_kancasi = std::move(mod_kancasi);
    motor = std::make_unique<Motor>(depo, std::move(s));
    return *motor;
  }
  std::string anahtar() const { return norvasta::yollar::yol_anahtari(MOTOR_TARAYICI); }
  // The opens of the engine's NETWORK handle (the tracker opens its FLOW handle too).
  std::vector<sv::Acilis> ag() const {
    auto a = surucu->acilislar();
    a.erase(std::remove_if(a.begin(), a.end(), [](const sv::Acilis& x) { return x.katman != ps::Katman::NETWORK; }),
            a.end());
    return a;
  }
  // The packet thread waits in a receive on its n-th handle.
  bool bekliyor(std::size_t acilis = 1) const {
    return surucu->bekle([&] {
      return ag().size() >= acilis && surucu->bekleyen_alici(ps::Katman::NETWORK) == 1 &&
             surucu->kuyrukta(ps::Katman::NETWORK) == 0;
    });
  }
  void sahip_ol(int protokol, int port) {
    surucu->akis_olayi_ekle(1, static_cast<std::uint8_t>(protokol), static_cast<std::uint16_t>(port), 88);
    ASSERT_TRUE(surucu->bekle([&] { return motor->izleyici().uygulama_bul(protokol, port) != nullptr; }));
  }
  bool islendi(std::int64_t adet) const {
    return surucu->bekle([&] { return motor->islenen_paket() >= adet; }) && bekliyor();
  }
  std::vector<sv::Gonderim> basarili_gonderimler() const {
    auto g = surucu->gonderimler();
    g.erase(std::remove_if(g.begin(), g.end(), [](const sv::Gonderim& x) { return !x.basarili; }), g.end());
    return g;
  }
};

TEST_F(MotorTest, StoredLimitsAreLoadedAndTheHandleOpensInDivertModeFirst) {
  depo.yaz(Kural("engelli_ve_limitli", "C:\\a.exe", "a", true, 1000, 0));
  depo.yaz(Kural("yalniz_yukleme", "C:\\b.exe", "b", false, 0, 500));
  depo.yaz(Kural("eksi", "C:\\c.exe", "c", false, -5, 700));  // hand-edited: no download limit
  kur().basla();
  ASSERT_TRUE(bekliyor());
  const auto limitler = motor->sekillendirici().limitler();
  EXPECT_EQ(limitler.at("engelli_ve_limitli"), (std::pair<std::int64_t, std::int64_t>{1000, 0}));
  EXPECT_EQ(limitler.at("yalniz_yukleme"), (std::pair<std::int64_t, std::int64_t>{0, 500}));
  EXPECT_EQ(limitler.at("eksi"), (std::pair<std::int64_t, std::int64_t>{0, 700}));
  const auto acilislar = ag();
  ASSERT_EQ(acilislar.size(), 1u);
  EXPECT_EQ(acilislar[0].filtre, "not loopback");
  EXPECT_EQ(acilislar[0].katman, ps::Katman::NETWORK);
  EXPECT_EQ(acilislar[0].bayraklar, 0u);
  EXPECT_TRUE(motor->aktif_divert());
  const auto p = surucu->parametreler();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].parametre, ps::Parametre::QUEUE_LEN);
  EXPECT_EQ(p[0].deger, 8192u);
  EXPECT_EQ(p[1].parametre, ps::Parametre::QUEUE_TIME);
  EXPECT_EQ(p[1].deger, 2048u);
  EXPECT_EQ(p[0].numara, acilislar[0].numara);
}

TEST_F(MotorTest, TheModeFollowsTheLimitsSwitch) {
  struct Ornek {
    bool limit;
    bool anahtar_acik;
    bool divert;
  };
  for (const Ornek o : {Ornek{false, true, false}, Ornek{true, false, false}, Ornek{true, true, true}}) {
    SCOPED_TRACE(::testing::Message() << o.limit << o.anahtar_acik);
    surucu = std::make_shared<sv::SanalSurucu>();
    Motor& m = kur();
    if (o.limit) m.sekillendirici().limit_ayarla("x", 100, 0);
    m.limitler_acik_ayarla(o.anahtar_acik);
    EXPECT_EQ(m.limit_gerekli_mi(), o.divert);
    m.basla();
    ASSERT_TRUE(bekliyor());
    EXPECT_EQ(ag()[0].bayraklar, o.divert ? 0u : KOKLAMA_BAYRAKLARI);
    EXPECT_EQ(m.aktif_divert(), o.divert);
    m.durdur();
  }
}

TEST_F(MotorTest, StoppingWhileTheReceiveBlocksIsSilentAndBounded) {
  kur().basla();
  ASSERT_TRUE(bekliyor());
  motor->durdur();
  EXPECT_TRUE(motor->bekle(milliseconds(0)));  // durdur saw the thread end
  EXPECT_FALSE(motor->hata().has_value());
  EXPECT_EQ(gunluk.say("motor "), 0) << gunluk.yeni();
  const auto acilis = ag()[0].numara;
  const auto k = surucu->kapanislar();
  EXPECT_EQ(std::count_if(k.begin(), k.end(), [&](const sv::Kapanis& x) { return x.numara == acilis; }), 1);
}

TEST_F(MotorTest, StopWithoutStartAndAfterAFailedStart) {
  kur().durdur();
  motor->durdur();
  motor.reset();
  EXPECT_TRUE(ag().empty());
}

TEST_F(MotorTest, ThePerPacketPathInDivertMode) {
  Motor& m = kur();
  m.sekillendirici().limit_ayarla("c:\\baska.exe", 1000, 1000);  // divert, but not for this owner
  m.basla();
  ASSERT_TRUE(bekliyor());
  sahip_ol(6, 50000);
  const sv::Bayt gelen = sv::ipv4_paket(6, 443, 50000, 100);
  const sv::Bayt giden = sv::ipv6_paket(6, 50000, 443, 60);
  const sv::Bayt sahipsiz = sv::ipv4_paket(17, 40000, 53);
  const sv::Bayt icmp = sv::ipv4_paket(1, 0, 0, 32);
  surucu->paket_ekle(gelen, false);
  surucu->paket_ekle(giden, true);
  surucu->paket_ekle(sahipsiz, true);
  surucu->paket_ekle(icmp, true);
  ASSERT_TRUE(surucu->gonderim_bekle(4));
  ASSERT_TRUE(islendi(3));
  EXPECT_EQ(m.islenen_paket(), 3);  // ICMP is not counted

  // Every packet went back unchanged, in order, on the divert handle.
  const auto g = basarili_gonderimler();
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0].bayt, gelen);
  EXPECT_EQ(g[1].bayt, giden);
  EXPECT_TRUE(g[1].adres.giden);
  EXPECT_EQ(g[2].bayt, sahipsiz);
  EXPECT_EQ(g[3].bayt, icmp);
  for (const auto& x : g) EXPECT_EQ(x.numara, ag()[0].numara);

  // Inbound is download by the destination port, outbound upload by the source port; the packet
  // without a known owner is counted nowhere.
  const auto satirlar = m.sayac().anlik();
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_EQ(satirlar[0].first, anahtar());
  EXPECT_EQ(satirlar[0].second.toplam_indirme, static_cast<std::int64_t>(gelen.size()));
  EXPECT_EQ(satirlar[0].second.toplam_yukleme, static_cast<std::int64_t>(giden.size()));
}

// Of a limited owner's packets, those the shaper sends now go back at once, those it delays wait,
// and those that would wait past the longest delay are let go on the handle at once, never sent:
// a backend holding them would keep them from their sender. The clock stands still.
TEST_F(MotorTest, APacketTheShaperDropsIsLetGoAtOnce) {
  Motor& m = kur();
  // 1000 B/s from now, no credit yet: one 140-byte packet each 0.14 s.
  m.limit_ayarla(anahtar(), 0, 1000);
  m.basla();
  ASSERT_TRUE(bekliyor());
  sahip_ol(6, 50000);
  const sv::Bayt giden = sv::ipv4_paket(6, 50000, 443, 100);
  ASSERT_EQ(giden.size(), 140u);
  // The first goes now; 0.14 to 0.42 s wait; 0.56 and 0.70 would wait too long.
  for (int i = 0; i < 6; ++i) surucu->paket_ekle(giden, true);
  ASSERT_TRUE(islendi(6));
  EXPECT_EQ(basarili_gonderimler().size(), 1u);
  EXPECT_EQ(m.sekillendirici().kuyruk.bekleyen(), 3);
  EXPECT_EQ(surucu->dusurme_sayisi(), 2u);
  EXPECT_EQ(m.saglik().dusurulen, 2);
  // A download of the same owner has no limit: it goes now, and nothing more is let go.
  surucu->paket_ekle(sv::ipv4_paket(6, 443, 50000, 100), false);
  ASSERT_TRUE(surucu->gonderim_bekle(2));
  EXPECT_EQ(surucu->dusurme_sayisi(), 2u);
  // The stop sends the ones waiting.
  m.durdur();
  EXPECT_EQ(basarili_gonderimler().size(), 5u);
  EXPECT_EQ(surucu->dusurme_sayisi(), 2u);
}

// A limit that ends while packets of its flow are held, with another limit still in force (no
// mode switch): the held ones go out first and in their order, the flow's next packets after them;
// the flow is let pass the queue only once nothing of it is held. The clock stands still, so
// without the release the held ones would wait until the stop.
TEST_F(MotorTest, ALimitThatEndsSendsTheHeldPacketsFirstAndInOrder) {
  Motor& m = kur();
  m.limit_ayarla("c:\\baska.exe", 1000, 1000);
  m.limit_ayarla(anahtar(), 0, 1000);
  m.basla();
  ASSERT_TRUE(bekliyor());
  sahip_ol(6, 50000);
  // 140 to 142 bytes at 1000 B/s: the first goes now, the next two wait.
  for (std::size_t i = 0; i < 3; ++i) surucu->paket_ekle(sv::ipv4_paket(6, 50000, 443, 100 + i), true);
  ASSERT_TRUE(islendi(3));
  ASSERT_EQ(m.sekillendirici().kuyruk.bekleyen(), 2);
  m.limit_ayarla(anahtar(), 0, 0);
  for (std::size_t i = 3; i < 6; ++i) surucu->paket_ekle(sv::ipv4_paket(6, 50000, 443, 100 + i), true);
  ASSERT_TRUE(surucu->gonderim_bekle(6));
  const auto g = basarili_gonderimler();
  ASSERT_EQ(g.size(), 6u);
  for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i].bayt.size(), 140 + i) << "send " << i;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(g[i].serbest) << "send " << i;
  EXPECT_EQ(surucu->dusurme_sayisi(), 0u);
  EXPECT_TRUE(m.aktif_divert());
}

// The stop's sends of what waits race the packet thread's last packet: a packet that comes while
// the stop sends must not let the packet thread close the handle under those sends.
TEST_F(MotorTest, APacketDuringTheStopsSendsLeavesTheHandleToThem) {
  Motor& m = kur();
  m.limit_ayarla(anahtar(), 0, 1000);
  m.basla();
  ASSERT_TRUE(bekliyor());
  sahip_ol(6, 50000);
  for (int i = 0; i < 3; ++i) surucu->paket_ekle(sv::ipv4_paket(6, 50000, 443, 100), true);
  ASSERT_TRUE(islendi(3));
  ASSERT_EQ(m.sekillendirici().kuyruk.bekleyen(), 2);
  const auto test_is_parcacigi = std::this_thread::get_id();
  const auto numara = ag()[0].numara;
  auto kapandi = [&] {
    const auto k = surucu->kapanislar();
    return std::any_of(k.begin(), k.end(), [&](const sv::Kapanis& x) { return x.numara == numara; });
  };
  bool ilk = true;
  surucu->kanca_ayarla([&](sv::Nokta n, std::uint64_t) {
    if (n != sv::Nokta::gonderiliyor || std::this_thread::get_id() != test_is_parcacigi || !ilk) return;
    ilk = false;
    // The packet thread handles one more packet and then either waits again or has closed.
    surucu->paket_ekle(sv::ipv4_paket(6, 443, 50000, 100), false);
    EXPECT_TRUE(surucu->bekle([&] {
      return kapandi() ||
             (m.islenen_paket() >= 4 && surucu->bekleyen_alici(ps::Katman::NETWORK) == 1 &&
              surucu->kuyrukta(ps::Katman::NETWORK) == 0);
    }));
  });
  m.durdur();
  surucu->kanca_ayarla({});
  EXPECT_FALSE(ilk);
  // The one sent at once, the two that waited, and the download.
  EXPECT_EQ(basarili_gonderimler().size(), 4u);
  EXPECT_EQ(surucu->gonderimler().size(), 4u);
}

// An unlimited owner's flow is let pass the handle; a limited or unknown owner's is not. A count the
// backend reports for a flow let pass is counted with its bytes and never sent. A limit set in
// divert mode takes the flows let pass back.
TEST_F(MotorTest, UnlimitedFlowsAreLetPassAndTheirCountsCounted) {
  Motor& m = kur();
  m.limit_ayarla("c:\\baska.exe", 1000, 1000);
  m.basla();
  ASSERT_TRUE(bekliyor());
  sahip_ol(6, 50000);
  surucu->paket_ekle(sv::ipv4_paket(6, 443, 50000, 100), false);
  surucu->paket_ekle(sv::ipv4_paket(17, 40000, 53), true);
  ps::Adres sayim;
  sayim.giden = false;
  sayim.sayim = 1'000'000;
  surucu->paket_ekle(sv::ipv4_paket(6, 443, 50000), sayim);
  ASSERT_TRUE(surucu->gonderim_bekle(2));
  ASSERT_TRUE(islendi(2));
  ASSERT_TRUE(surucu->bekle([&] { return surucu->kuyrukta(ps::Katman::NETWORK) == 0; }));
  ASSERT_TRUE(bekliyor());
  auto g = basarili_gonderimler();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_TRUE(g[0].serbest);
  EXPECT_FALSE(g[1].serbest);       // no owner known
  EXPECT_EQ(m.islenen_paket(), 2);  // the count is no packet
  const auto satirlar = m.sayac().anlik();
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_EQ(satirlar[0].second.toplam_indirme, 140 + 1'000'000);

  // A limit for the owner: the flows come back, and its packets are no longer let pass.
  const auto geri_alma = surucu->geri_alma_sayisi();
  m.limit_ayarla(anahtar(), 1'000'000, 0);
  EXPECT_EQ(surucu->geri_alma_sayisi(), geri_alma + 1);
  surucu->paket_ekle(sv::ipv4_paket(6, 443, 50000, 100), false);
  ASSERT_TRUE(surucu->gonderim_bekle(3));
  g = basarili_gonderimler();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_FALSE(g[2].serbest);
  // Removing a limit takes nothing back: the flows leave at their next packet.
  m.limit_ayarla(anahtar(), 0, 0);
  EXPECT_EQ(surucu->geri_alma_sayisi(), geri_alma + 1);
}

// A send the driver refuses for that one packet is the packet's loss, counted in the health
// record: the pass goes on on the same handle (no reopen, no error shown). A send failure of the
// handle itself still ends the pass.
TEST_F(MotorTest, AFailedSendOfOnePacketIsItsLossAndTheHandleStays) {
  Motor& m = kur();
  m.limit_ayarla(anahtar(), 0, 1000);
  m.basla();
  ASSERT_TRUE(bekliyor());
  sahip_ol(6, 50000);
  surucu->gonderme_hatasi("No route to host.", 2, true);
  surucu->paket_ekle(sv::ipv4_paket(1, 0, 0, 8), false);           // ICMP: put back at once
  surucu->paket_ekle(sv::ipv4_paket(6, 443, 50000, 100), false);  // an unlimited download
  surucu->paket_ekle(sv::ipv4_paket(6, 443, 50000, 100), false);
  ASSERT_TRUE(islendi(2));
  ASSERT_TRUE(surucu->gonderim_bekle(3));
  EXPECT_EQ(basarili_gonderimler().size(), 1u);
  EXPECT_EQ(m.saglik().gonderilemeyen, 2);
  EXPECT_EQ(ag().size(), 1u);
  EXPECT_FALSE(m.hata().has_value());

  surucu->gonderme_hatasi("The handle is invalid.", 1, false);
  surucu->paket_ekle(sv::ipv4_paket(6, 443, 50000, 100), false);
  ASSERT_TRUE(surucu->bekle([&] { return m.hata() == "The handle is invalid."; }));
  EXPECT_EQ(m.saglik().gonderilemeyen, 2);
}

// A switch loses nothing the engine holds: a packet taken as the switch comes leaves on the old
// handle after its close and before its take-down, whether it goes at once (an unlimited
// download, in hand) or waits in the delay queue (a limited upload the switch's own emptying of
// the queue came too early for). The clock stands still.
TEST_F(MotorTest, AModeSwitchLosesNoPacketTheEngineHolds) {
  Motor& m = kur();
  m.limit_ayarla(anahtar(), 0, 1000);
  m.basla();
  ASSERT_TRUE(bekliyor());
  sahip_ol(6, 50000);
  // The first upload takes the credit: the next one waits 0.14 s.
  surucu->paket_ekle(sv::ipv4_paket(6, 50000, 443, 100), true);
  ASSERT_TRUE(surucu->gonderim_bekle(1));
  std::size_t acilis = 1;
  for (const bool giden : {false, true}) {
    SCOPED_TRACE(giden ? "queued" : "in hand");
    const auto eski = surucu->son_tutamak(ps::Katman::NETWORK)->numara();
    const auto once = basarili_gonderimler().size();
    std::atomic<bool> bir_kez{false};
    surucu->kanca_ayarla([&](sv::Nokta n, std::uint64_t numara) {
      if (n != sv::Nokta::alindi || numara != eski || bir_kez.exchange(true)) return;
      std::thread([&] { m.limitleri_duraklat(false); }).join();
    });
    surucu->paket_ekle(giden ? sv::ipv4_paket(6, 50000, 443, 100) : sv::ipv4_paket(6, 443, 50000, 100), giden);
    ASSERT_TRUE(bekliyor(++acilis));
    surucu->kanca_ayarla({});
    const auto g = basarili_gonderimler();
    ASSERT_EQ(g.size(), once + 1);
    EXPECT_EQ(g.back().numara, eski);
    EXPECT_TRUE(g.back().kapanirken);
    EXPECT_EQ(m.sekillendirici().kuyruk.bekleyen(), 0);
    m.limitleri_duraklat(true);
    ASSERT_TRUE(bekliyor(++acilis));
  }
  EXPECT_EQ(m.saglik().gonderilemeyen, 0);
  EXPECT_EQ(surucu->dusurme_sayisi(), 0u);
  EXPECT_FALSE(m.hata().has_value());
}

TEST_F(MotorTest, SniffModeCountsButNeverSends) {
  Motor& m = kur();
  m.basla();
  ASSERT_TRUE(bekliyor());
  sahip_ol(17, 5353);
  surucu->paket_ekle(sv::ipv4_paket(17, 5353, 5353, 10), true);
  surucu->paket_ekle(sv::ipv4_paket(1, 0, 0, 8), false);
  ASSERT_TRUE(islendi(1));
  EXPECT_TRUE(surucu->gonderimler().empty());
  // The delay queue's send has no divert handle: nothing is sent, and the queue is told it failed.
  const sv::Bayt b = sv::ipv4_paket(6, 1, 2);
  EXPECT_THROW(m._gonder(Paket(b, ps::Adres{})), ps::KapaliTutamakHatasi);
  EXPECT_TRUE(surucu->gonderimler().empty());
  const auto satirlar = m.sayac().anlik();
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_EQ(satirlar[0].second.toplam_yukleme, 38);
}

TEST_F(MotorTest, ARepeatedOpenFailureIsLoggedOnceAndTheIndicatorGoesOutOnRecovery) {
  const std::string metin = "The system cannot find the file specified.";
  surucu->ac_hatasi(ps::Katman::NETWORK, {metin}, 5);
  kur().basla();
  ASSERT_TRUE(bekliyor(6));
  EXPECT_EQ(gunluk.say("E motor istisna=PaketSurucusuHatasi divert=0"), 1) << gunluk.yeni();
  EXPECT_EQ(gunluk.say(metin), 0);
  // The sixth open succeeded: the driver-error indicator is off again.
  EXPECT_FALSE(motor->hata().has_value());
}

TEST_F(MotorTest, AlternatingFailureTextsAreLoggedAtEachChange) {
  surucu->ac_hatasi(ps::Katman::NETWORK, {"A", "B"}, -1);
  kur().basla();
  ASSERT_TRUE(surucu->acilis_bekle(4));
  surucu->ac_hatasi(ps::Katman::NETWORK, {}, 0);
  ASSERT_TRUE(bekliyor());
  const auto acilislar = ag();
  const auto basarisiz = std::count_if(acilislar.begin(), acilislar.end(), [](const auto& a) { return !a.basarili; });
  EXPECT_EQ(gunluk.say("E motor istisna="), basarisiz) << gunluk.yeni();
}

TEST_F(MotorTest, AFailingParameterOrReceiveEndsThePassAndTheHandleIsReopened) {
  surucu->parametre_hatasi("queue", 1);
  kur().basla();
  ASSERT_TRUE(bekliyor(2));
  EXPECT_EQ(surucu->kapanislar().size(), 1u);  // the handle whose parameter failed was closed
  EXPECT_FALSE(motor->hata().has_value());

  surucu->alma_hatasi_ekle(ps::Katman::NETWORK, "driver gone");
  ASSERT_TRUE(bekliyor(3));
  EXPECT_EQ(gunluk.say("E motor istisna=PaketSurucusuHatasi divert=0"), 2) << gunluk.yeni();
  EXPECT_FALSE(motor->hata().has_value());
}

TEST_F(MotorTest, TheErrorTextStaysWhileTheDriverKeepsFailing) {
  surucu->ac_hatasi(ps::Katman::NETWORK, {"no driver"}, -1);
  kur().basla();
  ASSERT_TRUE(surucu->acilis_bekle(2));
  ASSERT_TRUE(surucu->bekle([&] { return motor->hata().has_value(); }));
  EXPECT_EQ(motor->hata(), "no driver");
  motor->durdur();  // also during the pause: bounded
  EXPECT_TRUE(motor->bekle(milliseconds(0)));
  EXPECT_EQ(motor->hata(), "no driver");
}

TEST_F(MotorTest, AModeSwitchSendsDelayedPacketsOnTheOldHandleBeforeClosingIt) {
  std::mutex m;
  std::vector<std::pair<sv::Nokta, std::uint64_t>> olaylar;
  Motor& motor_ = kur(milliseconds(60000));  // a pause would show as a missing reopen
  motor_.sekillendirici().limit_ayarla(anahtar(), 0, 1000);
  motor_.basla();
  ASSERT_TRUE(bekliyor());
  sahip_ol(6, 50000);
  // 240-byte packets at 1000 B/s on a clock that stands still: the first goes at once, the next
  // two wait in the delay queue, the rest would wait too long.
  for (int i = 0; i < 3; ++i) surucu->paket_ekle(sv::ipv4_paket(6, 50000, 443, 200), true);
  ASSERT_TRUE(islendi(3));
  ASSERT_EQ(motor_.sekillendirici().kuyruk.bekleyen(), 2);
  const auto eski = ag()[0].numara;
  surucu->kanca_ayarla([&](sv::Nokta n, std::uint64_t numara) {
    std::lock_guard<std::mutex> l(m);
    olaylar.emplace_back(n, numara);
  });
  motor_._modu_tazele();
  ASSERT_TRUE(bekliyor(2));
  surucu->kanca_ayarla({});
  EXPECT_EQ(motor_.sekillendirici().kuyruk.bekleyen(), 0);
  std::vector<std::pair<sv::Nokta, std::uint64_t>> sira;
  {
    std::lock_guard<std::mutex> l(m);
    for (const auto& o : olaylar) {
      if (o.second == eski && (o.first == sv::Nokta::gonderiliyor || o.first == sv::Nokta::kapatiliyor))
        sira.push_back(o);
    }
  }
  ASSERT_EQ(sira.size(), 3u);
  EXPECT_EQ(sira[0].first, sv::Nokta::gonderiliyor);
  EXPECT_EQ(sira[1].first, sv::Nokta::gonderiliyor);
  EXPECT_EQ(sira[2].first, sv::Nokta::kapatiliyor);
  EXPECT_EQ(basarili_gonderimler().size(), 3u);  // the one sent at once and the two delayed
  EXPECT_EQ(gunluk.say("motor "), 0) << gunluk.yeni();
  EXPECT_FALSE(motor_.hata().has_value());
  EXPECT_TRUE(motor_.aktif_divert());
}

// The requester of a switch must not close the handle the packet thread has just opened in the
// new mode: here the packet thread reopens between the request and the close.
TEST_F(MotorTest, AModeSwitchNeverClosesTheHandleOpenedSinceItsRequest) {
  std::uint64_t yeni = 0;
  Motor& m = kur(milliseconds(60000), [&] {
    // Traffic wakes the packet thread, which sees the request and reopens.
    surucu->paket_ekle(sv::ipv4_paket(17, 1, 2), true);
    ASSERT_TRUE(bekliyor(2));
    yeni = ag()[1].numara;
  });
  m.basla();
  ASSERT_TRUE(bekliyor());
  m.sekillendirici().limit_ayarla(anahtar(), 1000, 0);
  m._modu_tazele();
  ASSERT_NE(yeni, 0u);
  // The new handle is open and still receiving: no spurious error, no pause, no third open.
  surucu->paket_ekle(sv::ipv4_paket(17, 3, 4), true);
  ASSERT_TRUE(islendi(2));
  const auto k = surucu->kapanislar();
  EXPECT_EQ(std::count_if(k.begin(), k.end(), [&](const sv::Kapanis& x) { return x.numara == yeni; }), 0);
  EXPECT_EQ(ag().size(), 2u);
  EXPECT_EQ(ag()[1].bayraklar, 0u);  // divert now
  EXPECT_TRUE(m.aktif_divert());
  EXPECT_EQ(gunluk.say("motor "), 0) << gunluk.yeni();
  EXPECT_FALSE(m.hata().has_value());
}

TEST_F(MotorTest, SwitchesFromTwoThreadsUnderTrafficEndInTheModeOfTheFinalLimits) {
  Motor& m = kur(milliseconds(60000));
  m.basla();
  ASSERT_TRUE(bekliyor());
  std::atomic<bool> dur{false};
  std::thread trafik([&] {
    while (!dur) {
      surucu->paket_ekle(sv::ipv4_paket(6, 1, 2), true);
      std::this_thread::yield();
      if (surucu->kuyrukta(ps::Katman::NETWORK) > 64) std::this_thread::sleep_for(milliseconds(1));
    }
  });
  auto degistir = [&](const std::string& k) {
    for (int i = 0; i < 30; ++i) {
      auto kilit = m.mod_kilidi_al();
      const bool onceki = m.limit_gerekli_mi();
      m.sekillendirici().limit_ayarla(k, i % 2 == 0 ? 1000 : 0, 0);
      if (m.limit_gerekli_mi() != onceki) m._modu_tazele(kilit);
    }
  };
  std::thread a(degistir, "a");
  std::thread b(degistir, "b");
  a.join();
  b.join();
  dur = true;
  trafik.join();
  // Both keys end without a limit: the handle settles in sniff mode.
  ASSERT_TRUE(surucu->bekle([&] { return !m.aktif_divert() && surucu->bekleyen_alici(ps::Katman::NETWORK) == 1; }));
  EXPECT_EQ(surucu->son_tutamak(ps::Katman::NETWORK)->bayraklar(), KOKLAMA_BAYRAKLARI);
  EXPECT_EQ(gunluk.say("E motor"), 0) << gunluk.yeni();
  EXPECT_FALSE(m.hata().has_value());
}

TEST_F(MotorTest, AFailingCloseIsLoggedByKindOnly) {
  kur().basla();
  ASSERT_TRUE(bekliyor());
  ASSERT_TRUE(surucu->alici_bekle(ps::Katman::FLOW));  // the tracker's handle is open too
  surucu->kapatma_hatasi("C:\\secret", 2);             // the tracker's close, then the engine's
  motor->durdur();
  EXPECT_EQ(gunluk.say("I akis handle kapatma istisna=PaketSurucusuHatasi"), 1) << gunluk.yeni();
  EXPECT_EQ(gunluk.say("I motor handle kapatma istisna=PaketSurucusuHatasi"), 1) << gunluk.yeni();
  EXPECT_EQ(gunluk.say("secret"), 0);
}

// At a stop the packet thread may leave its loop on the stop flag (a packet woke it) and close its
// own handle before durdur closes the published one: that close is the engine's own, not a failure.
TEST_F(MotorTest, APassEndingOnTheStopFlagClosesItsHandleOnceAndSilently) {
  std::mutex m;
  std::condition_variable cv;
  bool ag_kapandi = false;
  std::uint64_t akis = 0;
  std::uint64_t ag_numara = 0;
  kur().basla();
  ASSERT_TRUE(bekliyor());
  for (const auto& a : surucu->acilislar()) (a.katman == ps::Katman::FLOW ? akis : ag_numara) = a.numara;
  surucu->kanca_ayarla([&](sv::Nokta n, std::uint64_t numara) {
    if (n != sv::Nokta::kapatiliyor) return;
    if (numara == ag_numara) {
      std::lock_guard<std::mutex> l(m);
      ag_kapandi = true;
      cv.notify_all();
    } else if (numara == akis) {
      // durdur has raised the stop flag and stops the tracker: a packet now ends the pass.
      surucu->paket_ekle(sv::ipv4_paket(17, 1, 2), true);
      std::unique_lock<std::mutex> l(m);
      cv.wait_for(l, std::chrono::seconds(5), [&] { return ag_kapandi; });
    }
  });
  motor->durdur();
  surucu->kanca_ayarla({});
  EXPECT_TRUE(ag_kapandi);
  EXPECT_EQ(gunluk.say("motor "), 0) << gunluk.yeni();
  const auto k = surucu->kapanislar();
  EXPECT_EQ(std::count_if(k.begin(), k.end(), [&](const sv::Kapanis& x) { return x.numara == ag_numara; }), 1);
}

TEST(MotorPaket, AMovedViewOwnsItsBytesAndAMovedOwnerKeepsThem) {
  std::vector<std::uint8_t> tampon = {1, 2, 3};
  ps::Adres a;
  a.giden = true;
  Paket gorunum(tampon, a);
  Paket sahip(std::move(gorunum));
  tampon.assign({9, 9, 9});  // the receive buffer is reused
  EXPECT_EQ(std::vector<std::uint8_t>(sahip.bayt().begin(), sahip.bayt().end()), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(sahip.adres().giden);
  Paket ikinci(std::move(sahip));
  EXPECT_EQ(ikinci.bayt().size(), 3u);
  EXPECT_EQ(ikinci.bayt()[0], 1);
}

}  // namespace
