#include "norvasta/cekirdek/gecikme_kuyrugu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "norvasta/yollar.h"
#include "tests/norvasta/cekirdek/kuyruk_yardimci.h"
#include "tests/norvasta/cekirdek/sahte_saat.h"
#include "tests/yardimci/gecici_veri.h"

namespace {

using norvasta::cekirdek::sekillendirici::GecikmeKuyrugu;
using norvasta::test::Gonderilenler;
using norvasta::test::SahteSaat;
using norvasta::test::TestPaketi;
using Kuyruk = GecikmeKuyrugu<TestPaketi>;
using Sayilar = std::vector<double>;

// Far in the future: keeps the heap non-empty so the sender reads the clock before every wait.
constexpr double NOBETCI = 1e9;

class GecikmeKuyruguTest : public ::testing::Test {
 protected:
  std::shared_ptr<SahteSaat> saat = std::make_shared<SahteSaat>(100.0);
  std::shared_ptr<Gonderilenler> giden = std::make_shared<Gonderilenler>();
  std::unique_ptr<Kuyruk> kuyruk = std::make_unique<Kuyruk>(giden->gonder(), saat);

  bool ekle(double zaman) { return kuyruk->ekle(zaman, TestPaketi(zaman)); }
  // Moves the clock and waits until the sender has sent everything due by then.
  void zamani_ilerlet(double zaman) {
    saat->ayarla(zaman);
    kuyruk->uyandir();
    ASSERT_TRUE(saat->bos_kalana_kadar_bekle());
  }
  void doldur(double zaman) {
    while (kuyruk->bekleyen() < static_cast<std::int64_t>(Kuyruk::KAPASITE)) ASSERT_TRUE(ekle(zaman));
  }
};

TEST_F(GecikmeKuyruguTest, BosaltVeDurdurZamanSirasiylaGonderir) {
  const std::vector<std::pair<const char*, std::function<void(Kuyruk&)>>> yollar = {
      {"bosalt", [](Kuyruk& k) { EXPECT_EQ(k.bosalt(), 6); }},
      {"durdur", [](Kuyruk& k) { k.durdur(); }},
      {"durdur, calisirken",
       [](Kuyruk& k) {
         k.basla();
         k.durdur();
       }},
  };
  for (const auto& [ad, yap] : yollar) {
    SCOPED_TRACE(ad);
    giden = std::make_shared<Gonderilenler>();
    kuyruk = std::make_unique<Kuyruk>(giden->gonder(), saat);
    // Equal send times leave in arrival order: 2.0 then 2.5 share the send time 2 via their number.
    for (double z : {105.0, 101.0, 106.0, 102.0}) ASSERT_TRUE(ekle(z));
    ASSERT_TRUE(kuyruk->ekle(102.0, TestPaketi(102.5)));
    ASSERT_TRUE(kuyruk->ekle(101.0, TestPaketi(101.5)));
    yap(*kuyruk);
    EXPECT_EQ(giden->numaralar(), (Sayilar{101.0, 101.5, 102.0, 102.5, 105.0, 106.0}));
    EXPECT_EQ(kuyruk->bekleyen(), 0);
  }
}

TEST_F(GecikmeKuyruguTest, BosKuyrukBosaltilincaSifirDoner) {
  EXPECT_EQ(kuyruk->bosalt(), 0);
  EXPECT_TRUE(giden->numaralar().empty());
}

TEST_F(GecikmeKuyruguTest, GonderiZamaniGelinceVeSirayla) {
  ASSERT_TRUE(ekle(NOBETCI));
  kuyruk->basla();
  for (double z : {102.0, 101.0, 101.0, 103.0}) ASSERT_TRUE(kuyruk->ekle(z, TestPaketi(z)));
  zamani_ilerlet(100.5);
  EXPECT_TRUE(giden->numaralar().empty());
  zamani_ilerlet(101.0);
  EXPECT_EQ(giden->numaralar(), (Sayilar{101.0, 101.0}));
  zamani_ilerlet(102.9);
  EXPECT_EQ(giden->numaralar(), (Sayilar{101.0, 101.0, 102.0}));
  EXPECT_EQ(kuyruk->bekleyen(), 2);
}

// The sender sleeps until the earliest send time: a packet behind it leaves it asleep, one that
// becomes the earliest wakes it (here one already due, which no test wake-up sends).
TEST_F(GecikmeKuyruguTest, YalnizcaEnErkenOlanPaketGondericiyiUyandirir) {
  ASSERT_TRUE(ekle(NOBETCI));
  kuyruk->basla();
  ASSERT_TRUE(saat->park_sayisini_bekle(1));
  // Time between them to park again, had they woken it.
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(ekle(NOBETCI + i));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(ekle(50.0));
  ASSERT_TRUE(giden->bekle(1));
  ASSERT_TRUE(saat->park_sayisini_bekle(2));
  EXPECT_EQ(saat->park_sayisi(), 2u);
  EXPECT_EQ(giden->numaralar(), (Sayilar{50.0}));
  EXPECT_EQ(kuyruk->bekleyen(), 11);
}

TEST_F(GecikmeKuyruguTest, GecmisZamanliPaketHemenGider) {
  kuyruk->basla();
  ASSERT_TRUE(ekle(50.0));
  ASSERT_TRUE(giden->bekle(1));
  EXPECT_EQ(giden->numaralar(), (Sayilar{50.0}));
}

// The longest hold is the queue's own figure: send time less entry, of packets it took.
TEST_F(GecikmeKuyruguTest, EnUzunTutmaYalnizcaAlinanPaketlerden) {
  EXPECT_EQ(kuyruk->en_uzun_tutma_sn(), 0.0);
  struct Durum {
    double zaman, giris, beklenen;
  };
  for (const Durum& d : {Durum{100.3, 100.0, 0.3}, Durum{100.1, 100.0, 0.3}, Durum{99.0, 100.0, 0.3},
                         Durum{101.0, 100.6, 0.4}}) {
    SCOPED_TRACE(d.zaman);
    ASSERT_TRUE(kuyruk->ekle(d.zaman, TestPaketi(d.zaman), d.giris));
    EXPECT_NEAR(kuyruk->en_uzun_tutma_sn(), d.beklenen, 1e-9);
  }
  doldur(200.0);
  EXPECT_FALSE(kuyruk->ekle(300.0, TestPaketi(300.0), 100.0));
  EXPECT_NEAR(kuyruk->en_uzun_tutma_sn(), 0.4, 1e-9) << "a refused packet is held by nobody";
}

TEST_F(GecikmeKuyruguTest, DoluKuyrukReddederPaketiBirakir) {
  doldur(200.0);
  TestPaketi paket(1.0);
  EXPECT_FALSE(kuyruk->ekle(1.0, std::move(paket)));
  EXPECT_EQ(kuyruk->dusurulen(), 1);
  EXPECT_EQ(kuyruk->bekleyen(), static_cast<std::int64_t>(Kuyruk::KAPASITE));
  EXPECT_NE(paket.govde, nullptr) << "a refused packet stays with the caller";
  EXPECT_FALSE(ekle(1.0));
  EXPECT_EQ(kuyruk->dusurulen(), 2);
}

TEST_F(GecikmeKuyruguTest, DoluKuyrukBirPaketGidinceYineAlir) {
  ASSERT_TRUE(ekle(100.0));  // due now
  doldur(200.0);
  EXPECT_FALSE(ekle(150.0));
  kuyruk->basla();
  ASSERT_TRUE(giden->bekle(1));
  EXPECT_TRUE(ekle(150.0));
  EXPECT_EQ(kuyruk->dusurulen(), 1);
  zamani_ilerlet(150.0);
  EXPECT_EQ(giden->numaralar(), (Sayilar{100.0, 150.0}));
}

TEST_F(GecikmeKuyruguTest, HepBasarisizGonderimHerPaketiBirKezSayar) {
  giden->davranis = [](const TestPaketi& p) {
    if (p.no < 0) throw 7;  // not even a std::exception
    throw std::runtime_error("gonderilemedi");
  };
  kuyruk->basla();
  for (double z : {10.0, 11.0, -1.0}) ASSERT_TRUE(ekle(z));
  ASSERT_TRUE(giden->bekle(3, true));
  ASSERT_TRUE(ekle(NOBETCI));
  zamani_ilerlet(100.0);
  EXPECT_EQ(kuyruk->gonderilemeyen(), 3);
  // The sender keeps working, and bosalt and durdur count their failures the same way.
  ASSERT_TRUE(ekle(12.0));
  zamani_ilerlet(100.0);
  EXPECT_EQ(kuyruk->gonderilemeyen(), 4);
  ASSERT_TRUE(ekle(500.0));
  EXPECT_EQ(kuyruk->bosalt(), 2);  // with the marker
  EXPECT_EQ(kuyruk->gonderilemeyen(), 6);
  ASSERT_TRUE(ekle(500.0));
  kuyruk->durdur();
  EXPECT_EQ(kuyruk->gonderilemeyen(), 7);
  EXPECT_EQ(giden->deneme(), 7u);
  EXPECT_EQ(kuyruk->dusurulen(), 0);
}

TEST_F(GecikmeKuyruguTest, DurdurTakilanGondericiyiSinirliBekler) {
  std::latch birak(1);
  auto birakildi = std::make_shared<std::atomic<bool>>(false);
  giden->davranis = [&birak, birakildi](const TestPaketi& p) {
    if (p.no == 1.0) {
      birak.wait();
      birakildi->store(true);
    }
  };
  kuyruk->basla();
  ASSERT_TRUE(ekle(1.0));
  ASSERT_TRUE(giden->bekle(1, true));  // the sender is inside the send now
  ASSERT_TRUE(ekle(2.0));
  kuyruk->durdur();  // returns after its bounded wait although the sender is still stuck
  EXPECT_FALSE(birakildi->load());
  EXPECT_EQ(giden->numaralar(), (Sayilar{2.0})) << "durdur sent the waiting packet itself";
  birak.count_down();
  ASSERT_TRUE(giden->bekle(2));
  kuyruk.reset();  // the detached sender holds its own state; nothing waits on it any more
}

// Sends take turns: a flush that comes while the sender is inside a send waits for it to return,
// so what it takes out never overtakes the packet the sender took first.
TEST_F(GecikmeKuyruguTest, BosaltGondericininSurenGonderiminiBekler) {
  std::latch birak(1);
  giden->davranis = [&birak](const TestPaketi& p) {
    if (p.no == 1.0) birak.wait();
  };
  kuyruk->basla();
  ASSERT_TRUE(ekle(1.0));
  ASSERT_TRUE(giden->bekle(1, true));  // the sender is inside the send now
  ASSERT_TRUE(ekle(200.0));
  std::thread bosaltici([&] { kuyruk->bosalt(); });
  // Not proof on its own, but a flush that did not wait would have tried its send by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(giden->deneme(), 1u);
  birak.count_down();
  bosaltici.join();
  EXPECT_EQ(giden->numaralar(), (Sayilar{1.0, 200.0}));
}

// A unit's packets brought forward leave at the new time in their order, the others keep theirs.
TEST_F(GecikmeKuyruguTest, OneAlinanBirimSirasiniKorur) {
  using norvasta::cekirdek::sekillendirici::SiraBirimi;
  auto birim = std::make_shared<SiraBirimi>();
  for (const double z : {100.5, 100.2, 100.7}) ASSERT_TRUE(kuyruk->ekle(z, TestPaketi(z), 100.0, birim));
  ASSERT_TRUE(ekle(100.3));
  ASSERT_TRUE(ekle(NOBETCI));
  EXPECT_EQ(birim->tutulan.load(), 3);
  kuyruk->one_al(*birim, 100.25);
  kuyruk->basla();
  zamani_ilerlet(100.25);
  EXPECT_EQ(giden->numaralar(), (Sayilar{100.2, 100.5, 100.7}));
  EXPECT_EQ(birim->tutulan.load(), 0);
  zamani_ilerlet(100.3);
  EXPECT_EQ(giden->numaralar(), (Sayilar{100.2, 100.5, 100.7, 100.3}));
}

TEST_F(GecikmeKuyruguTest, DurdurdanSonraEkleKabulEderAmaGondermez) {
  kuyruk->basla();
  kuyruk->durdur();
  EXPECT_TRUE(ekle(50.0));
  EXPECT_EQ(kuyruk->bekleyen(), 1);
  kuyruk->uyandir();
  EXPECT_EQ(kuyruk->bekleyen(), 1);
  EXPECT_TRUE(giden->numaralar().empty());
}

TEST_F(GecikmeKuyruguTest, BaslamadanDurdurGonderirVeDoner) {
  ASSERT_TRUE(ekle(300.0));
  kuyruk->durdur();
  EXPECT_EQ(giden->numaralar(), (Sayilar{300.0}));
  kuyruk->durdur();  // a second stop finds nothing to send and no thread
  EXPECT_EQ(giden->numaralar().size(), 1u);
}

TEST_F(GecikmeKuyruguTest, IkinciBaslaHataVerir) {
  kuyruk->basla();
  EXPECT_THROW(kuyruk->basla(), std::logic_error);
}

TEST_F(GecikmeKuyruguTest, BosGonderimIsleviReddedilir) {
  EXPECT_THROW(Kuyruk(Kuyruk::Gonder{}, saat), std::invalid_argument);
  EXPECT_THROW(Kuyruk(giden->gonder(), nullptr), std::invalid_argument);
}

// A clock whose wait fails ends the sender; it leaves the same log line as every other thread.
TEST(GecikmeKuyruguThread, HataylaBitenGondericiGunlugeYazar) {
  struct BozukSaat final : norvasta::cekirdek::monoton_saat::Saat {
    double simdi() const override { return 0.0; }
    void bekle(std::unique_lock<std::mutex>&, std::condition_variable&, double) const override {
      cagrildi.count_down();
      throw std::runtime_error("bekleme");
    }
    mutable std::latch cagrildi{1};
  };
  auto giden = std::make_shared<Gonderilenler>();
  auto saat = std::make_shared<BozukSaat>();
  Kuyruk kuyruk(giden->gonder(), saat);
  kuyruk.basla();
  saat->cagrildi.wait();
  kuyruk.durdur();
  // durdur waits for the sender only so long; the line may come later on a loaded machine.
  const std::string satir = " E yakalanmamis istisna nereden=thread tur=std::runtime_error\r\n";
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string gunluk;
  while ((gunluk = norvasta::test::dosya_oku(norvasta::yollar::gunluk_dosyasi())).find(satir) == std::string::npos &&
         std::chrono::steady_clock::now() < son) {
    std::this_thread::yield();
  }
  EXPECT_NE(gunluk.find(satir), std::string::npos) << gunluk;
}

// Packet thread, sender thread and a flushing thread at once: every packet is sent exactly once.
TEST_F(GecikmeKuyruguTest, UcIsParcacigiHerPaketiBirKezGonderir) {
  constexpr int N = 20000;
  kuyruk->basla();
  std::atomic<bool> bitti{false};
  std::int64_t bosaltilan = 0;
  std::thread bosaltici([&] {
    while (!bitti.load()) bosaltilan += kuyruk->bosalt();
  });
  int reddedilen = 0;
  for (int i = 0; i < N; ++i) {
    TestPaketi p(i);
    while (!kuyruk->ekle(i % 2 ? 50.0 : 100.0, std::move(p))) ++reddedilen;
  }
  bitti.store(true);
  bosaltici.join();
  kuyruk->durdur();
  // durdur waits for the sender only so long: on a loaded machine the packet it holds may still
  // be on its way when durdur returns.
  ASSERT_TRUE(giden->bekle(N));
  auto numaralar = giden->numaralar();
  std::sort(numaralar.begin(), numaralar.end());
  ASSERT_EQ(numaralar.size(), static_cast<std::size_t>(N));
  for (int i = 0; i < N; ++i) ASSERT_EQ(numaralar[i], i);
  EXPECT_EQ(kuyruk->dusurulen(), reddedilen);
  EXPECT_GE(bosaltilan, 0);
}

}  // namespace
