#include "norvasta/cekirdek/sekillendirici.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/norvasta/cekirdek/kuyruk_yardimci.h"
#include "tests/norvasta/cekirdek/sahte_saat.h"

namespace {

using norvasta::cekirdek::sekillendirici::BUYUK_PAKET_ALT_SINIRI;
using norvasta::cekirdek::sekillendirici::Kova;
using norvasta::cekirdek::sekillendirici::Karar;
using norvasta::cekirdek::sekillendirici::LimitCifti;
using norvasta::cekirdek::sekillendirici::PartiSaati;
using norvasta::cekirdek::sekillendirici::Sekillendirici;
using norvasta::test::Gonderilenler;
using norvasta::test::SahteSaat;
using norvasta::test::TestPaketi;
using Sayilar = std::vector<double>;

constexpr double SEKILLENDIRICI_NOBETCI = 1e9;

// ---- Kova ----

TEST(KovaTest, YeniKovaIlkPaketiHemenSonrakileriAralikli) {
  auto saat = std::make_shared<SahteSaat>(100.0);
  Kova kova(1000.0, saat);
  EXPECT_EQ(kova.hiz(), 1000.0);
  EXPECT_EQ(kova.burst_sn(), 0.25);
  EXPECT_EQ(kova.zamanla(500), 100.0);
  EXPECT_EQ(kova.zamanla(250), 100.5);
  EXPECT_EQ(kova.zamanla(1000), 100.75);
  EXPECT_EQ(kova.sonraki(), 101.75);
}

TEST(KovaTest, BosturanKovaEnFazlaBurstKadarKrediTutar) {
  auto saat = std::make_shared<SahteSaat>(0.0);
  Kova kova(1000.0, saat);
  saat->ayarla(100.0);
  EXPECT_EQ(kova.zamanla(1500), 99.75);
  EXPECT_EQ(kova.zamanla(1500), 101.25);
}

TEST(KovaTest, GeriAlSonZamanlamayiTamGeriGetirir) {
  // The last row's quotient is inexact: adding and subtracting it again misses by a rounding step.
  struct Durum {
    double hiz, saat;
    std::int64_t boyut;
  };
  for (const Durum& d : {Durum{1000.0, 100.0, 1500}, Durum{8000.0, 100.0, 1000}, Durum{3000.0, 100.1, 1000}}) {
    SCOPED_TRACE(d.hiz);
    auto saat = std::make_shared<SahteSaat>(d.saat);
    Kova kova(d.hiz, saat);
    kova.zamanla(777);
    const double once = kova.sonraki();
    kova.zamanla(d.boyut);
    kova.geri_al(d.boyut);
    EXPECT_EQ(kova.sonraki(), once);
  }
}

TEST(KovaTest, EskiBirPaketinIadesiSureyiCikarir) {
  auto saat = std::make_shared<SahteSaat>(100.0);
  Kova kova(1000.0, saat);
  kova.zamanla(500);
  kova.zamanla(250);  // 100.75 now
  kova.geri_al(500);  // not the last one timed: subtracts its share
  EXPECT_EQ(kova.sonraki(), 100.25);
  kova.geri_al(250);  // no clamp: may lie further back than now - burst
  EXPECT_EQ(kova.sonraki(), 100.0);
}

TEST(KovaTest, GecersizHizReddedilir) {
  auto saat = std::make_shared<SahteSaat>();
  for (double hiz : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_THROW(Kova(hiz, saat), std::invalid_argument) << hiz;
  }
}

// ---- Sekillendirici ----

class SekillendiriciTest : public ::testing::Test {
 protected:
  std::shared_ptr<SahteSaat> saat = std::make_shared<SahteSaat>(100.0);
  std::shared_ptr<Gonderilenler> giden = std::make_shared<Gonderilenler>();
  Sekillendirici<TestPaketi> s{giden->gonder(), saat};

  bool isle(std::string_view anahtar, bool indirme_mi, std::int64_t boyut, double no = 0.0) {
    TestPaketi p(no);
    return s.isle(anahtar, indirme_mi, boyut, p);
  }
  Karar karar(std::string_view anahtar, bool indirme_mi, std::int64_t boyut, double no = 0.0) {
    TestPaketi p(no);
    PartiSaati parti = s.parti_saati();
    return s.karar_ver(anahtar, indirme_mi, boyut, p, parti);
  }
  void baslat_nobetciyle() {
    ASSERT_TRUE(s.kuyruk.ekle(SEKILLENDIRICI_NOBETCI, TestPaketi(SEKILLENDIRICI_NOBETCI)));
    s.basla();
  }
  void zamani_ilerlet(double zaman) {
    saat->ayarla(zaman);
    s.kuyruk.uyandir();
    ASSERT_TRUE(saat->bos_kalana_kadar_bekle());
  }
};

TEST_F(SekillendiriciTest, SahipsizPaketHemenGider) {
  s.limit_ayarla("a", 1, 1);
  TestPaketi p(1.0);
  EXPECT_TRUE(s.isle(std::nullopt, true, 1'000'000, p));
  EXPECT_NE(p.govde, nullptr);
  EXPECT_EQ(s.kuyruk.bekleyen(), 0);
  EXPECT_EQ(s.kuyruk.dusurulen(), 0);
}

TEST_F(SekillendiriciTest, LimitsizYonVeBilinmeyenAnahtarHemenGider) {
  s.limit_ayarla("a", 0, 1000);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(isle("a", true, 100'000));
  EXPECT_TRUE(isle("baska", false, 100'000));
  // The download packets did not touch the upload bucket: its first packet still goes at once.
  EXPECT_TRUE(isle("a", false, 100));
  EXPECT_EQ(s.kuyruk.bekleyen(), 0);
}

// Only an application with no limit in either direction counts as unlimited: a flow of one with a
// single direction limited must keep coming through the shaper.
TEST_F(SekillendiriciTest, SinirsizYalnizcaIkiYonuDeLimitsizOlan) {
  EXPECT_TRUE(s.sinirsiz_mi("a"));
  s.limit_ayarla("a", 0, 1000);
  EXPECT_FALSE(s.sinirsiz_mi("a"));
  s.limit_ayarla("a", 1000, 0);
  EXPECT_FALSE(s.sinirsiz_mi("a"));
  EXPECT_TRUE(s.sinirsiz_mi("b"));
  s.limit_ayarla("a", 0, 0);
  EXPECT_TRUE(s.sinirsiz_mi("a"));
}

// Aggregated packets are allowed only while no limit is so low that one of them would wait near
// the longest delay: a single low limit in either direction forbids them.
TEST_F(SekillendiriciTest, BuyukPaketYalnizcaHerLimitYeterliyse) {
  const auto sinir = static_cast<std::int64_t>(BUYUK_PAKET_ALT_SINIRI);
  struct Durum {
    std::int64_t a_indirme, a_yukleme, b_indirme;
    bool izin;
  } durumlar[] = {
      {0, 0, 0, true},                   // no limit at all
      {sinir, sinir, 0, true},           // exactly at the bound
      {sinir - 1, 0, 0, false},          // one direction just below
      {0, 20 * 1024, 0, false},          // a low upload limit
      {100 << 20, 0, 20 * 1024, false},  // another program's low limit
  };
  for (const auto& d : durumlar) {
    Sekillendirici<TestPaketi> t{giden->gonder(), saat};
    t.limit_ayarla("a", d.a_indirme, d.a_yukleme);
    t.limit_ayarla("b", d.b_indirme, 0);
    EXPECT_EQ(t.buyuk_paket_sigar_mi(), d.izin) << d.a_indirme << " " << d.a_yukleme << " " << d.b_indirme;
  }
}

TEST_F(SekillendiriciTest, BosTablolarVeSifirLimitKaldirma) {
  EXPECT_FALSE(s.limit_var_mi());
  s.limit_ayarla("yok", 0, 0);
  EXPECT_FALSE(s.limit_var_mi());
  EXPECT_TRUE(s.limitler().empty());

  // limit_var_mi stays true while any key holds a limit in either direction.
  s.limit_ayarla("a", 1000, 0);
  s.limit_ayarla("b", 0, 500);
  EXPECT_TRUE(s.limit_var_mi());
  s.limit_ayarla("a", 0, 0);
  EXPECT_TRUE(s.limit_var_mi());
  EXPECT_EQ(s.limitler(), (std::map<std::string, LimitCifti>{{"b", {0, 500}}}));
  s.limit_ayarla("b", 0, 0);
  EXPECT_FALSE(s.limit_var_mi());
  EXPECT_TRUE(isle("b", false, 100'000));
}

TEST_F(SekillendiriciTest, NegatifLimitReddedilirVeHicbirSeyDegismez) {
  s.limit_ayarla("a", 1000, 500);
  EXPECT_THROW(s.limit_ayarla("a", -1, 500), std::invalid_argument);
  EXPECT_THROW(s.limit_ayarla("b", 10, -1), std::invalid_argument);
  EXPECT_EQ(s.limitler(), (std::map<std::string, LimitCifti>{{"a", {1000, 500}}}));
}

TEST_F(SekillendiriciTest, AyniHizdakiKovaSaatiniKorur) {
  s.limit_ayarla("a", 1000, 0);
  EXPECT_TRUE(isle("a", true, 500));  // the download bucket's clock moves to 100.5
  s.limit_ayarla("a", 1000, 500);
  EXPECT_EQ(s.limitler(), (std::map<std::string, LimitCifti>{{"a", {1000, 500}}}));
  // Kept bucket: the next download packet is timed at 100.5 (queued); a new one would send it now.
  EXPECT_FALSE(isle("a", true, 100));
  EXPECT_EQ(s.kuyruk.bekleyen(), 1);
  EXPECT_TRUE(isle("a", false, 100)) << "the new upload bucket";
}

TEST_F(SekillendiriciTest, FarkliHizYeniKovaKurar) {
  s.limit_ayarla("a", 1000, 0);
  EXPECT_TRUE(isle("a", true, 1000));  // clock 101.0
  saat->ayarla(105.0);
  s.limit_ayarla("a", 2000, 0);
  // The new bucket starts at 105 without credit: 105.0 goes, 105.25 waits. With the old bucket's
  // idle credit (from 104.75) the second would have gone as well.
  EXPECT_TRUE(isle("a", true, 500));
  EXPECT_FALSE(isle("a", true, 500));
  EXPECT_EQ(s.kuyruk.bekleyen(), 1);
}

TEST_F(SekillendiriciTest, DokuzPaketOrnegi) {
  saat->ayarla(0.0);
  s.limit_ayarla("a", 8000, 0);
  saat->ayarla(100.0);
  baslat_nobetciyle();
  std::vector<Karar> sonuc;
  for (int i = 1; i <= 9; ++i) sonuc.push_back(karar("a", true, 1000, i));
  using enum Karar;
  EXPECT_EQ(sonuc, (std::vector<Karar>{gonder, gonder, gonder, kuyrukta, kuyrukta, kuyrukta, kuyrukta, dusuruldu,
                                       dusuruldu}));
  EXPECT_EQ(s.kuyruk.bekleyen(), 5);  // 4 and the marker
  EXPECT_EQ(s.kuyruk.dusurulen(), 2);
  // 4 to 7 wait 0.125 to 0.5 s; 8 and 9 would have waited longer and leave no trace.
  EXPECT_DOUBLE_EQ(s.kuyruk.en_uzun_tutma_sn(), 0.5);

  zamani_ilerlet(100.124);
  EXPECT_TRUE(giden->numaralar().empty());
  zamani_ilerlet(100.125);
  EXPECT_EQ(giden->numaralar(), (Sayilar{4}));
  // Both drops were refunded: the bucket's clock is at 100.625, so a packet now waits exactly 0.5 s.
  EXPECT_FALSE(isle("a", true, 1000, 10));
  EXPECT_EQ(s.kuyruk.dusurulen(), 2);
  zamani_ilerlet(100.25);
  zamani_ilerlet(100.375);
  EXPECT_EQ(giden->numaralar(), (Sayilar{4, 5, 6}));
  zamani_ilerlet(100.625);
  EXPECT_EQ(giden->numaralar(), (Sayilar{4, 5, 6, 7, 10}));
}

// The packets of one receive share one reading of the clock, taken by the first limited one;
// packets that need no bucket take none. A renewed reading times the next packet from then.
TEST_F(SekillendiriciTest, BirAliminPaketleriSaatiBirKezOkur) {
  s.limit_ayarla("a", 1000, 0);
  PartiSaati parti = s.parti_saati();
  const auto paket = [&](std::string_view anahtar, bool indirme_mi, double no) {
    TestPaketi p(no);
    return s.isle(anahtar, indirme_mi, 500, p, parti);
  };
  const std::uint64_t once = saat->okuma_sayisi();
  EXPECT_TRUE(paket("baska", true, 1));
  EXPECT_TRUE(paket("a", false, 2));
  EXPECT_EQ(saat->okuma_sayisi(), once);
  EXPECT_TRUE(paket("a", true, 3));   // 100.0
  saat->ayarla(100.4);
  EXPECT_FALSE(paket("a", true, 4));  // timed for 100.5 from the reading at 100.0
  EXPECT_EQ(saat->okuma_sayisi(), once + 1);
  parti.yenile();
  EXPECT_FALSE(paket("a", true, 5));  // 101.0, 0.6 s after 100.4: dropped and refunded
  EXPECT_EQ(saat->okuma_sayisi(), once + 2);
  EXPECT_EQ(s.kuyruk.dusurulen(), 1);
  EXPECT_EQ(s.kuyruk.bekleyen(), 1);
}

TEST_F(SekillendiriciTest, DoluKuyrukIadeEderVeBirKezSayar) {
  s.limit_ayarla("a", 1000, 0);
  EXPECT_TRUE(isle("a", true, 400));  // clock 100.4
  while (s.kuyruk.bekleyen() < 2000) ASSERT_TRUE(s.kuyruk.ekle(SEKILLENDIRICI_NOBETCI, TestPaketi()));
  TestPaketi p(1.0);
  PartiSaati parti = s.parti_saati();
  EXPECT_EQ(s.karar_ver("a", true, 100, p, parti), Karar::dusuruldu);
  EXPECT_EQ(s.kuyruk.dusurulen(), 1);
  EXPECT_NE(p.govde, nullptr);
  EXPECT_EQ(s.kuyruk.bosalt(), 2000);
  // Refunded: 100.4 and 100.5 (exactly 0.5 s) wait, 100.6 is dropped. Without the refund the
  // second would already be dropped.
  EXPECT_FALSE(isle("a", true, 100));
  EXPECT_FALSE(isle("a", true, 100));
  EXPECT_EQ(s.kuyruk.bekleyen(), 2);
  EXPECT_EQ(s.kuyruk.dusurulen(), 1);
  EXPECT_FALSE(isle("a", true, 100));
  EXPECT_EQ(s.kuyruk.dusurulen(), 2);
}

// A limit that ends with packets held: they go now, in their order, and a later packet of the
// same application and direction queues behind them rather than pass; the other direction and,
// once they are out, this one go at once again.
TEST_F(SekillendiriciTest, LimitBitinceTutulanlarOnceVeSiraylaGider) {
  s.limit_ayarla("a", 1000, 0);
  EXPECT_TRUE(isle("a", true, 200, 1));   // 100.0
  EXPECT_FALSE(isle("a", true, 200, 2));  // 100.2
  EXPECT_FALSE(isle("a", true, 200, 3));  // 100.4
  s.limit_ayarla("a", 0, 0);
  EXPECT_FALSE(s.limit_var_mi());
  EXPECT_FALSE(s.sinirsiz_mi("a")) << "a flow let pass now would overtake what is held";
  EXPECT_FALSE(isle("a", true, 200, 4));
  EXPECT_TRUE(isle("a", false, 200, 5));
  EXPECT_EQ(s.kuyruk.bekleyen(), 3);
  EXPECT_EQ(s.kuyruk.dusurulen(), 0);
  // The clock has not moved: all three are due now.
  s.basla();
  ASSERT_TRUE(giden->bekle(3));
  s.durdur();
  EXPECT_EQ(giden->numaralar(), (Sayilar{2, 3, 4}));
  EXPECT_TRUE(isle("a", true, 200, 6));
  EXPECT_TRUE(s.sinirsiz_mi("a"));
}

// A limit changed while packets wait: those keep their times, and the new bucket starts behind
// the last of them, so the next packet leaves with it, not before (a new bucket's credit would
// otherwise send it at once).
TEST_F(SekillendiriciTest, DegisenLimitinKovasiTutulanlarinArkasindanBaslar) {
  for (const std::int64_t yeni : {500, 4000}) {
    SCOPED_TRACE(yeni);
    auto g = std::make_shared<Gonderilenler>();
    Sekillendirici<TestPaketi> t{g->gonder(), saat};
    saat->ayarla(100.0);
    const auto isle_t = [&](double no) {
      TestPaketi p(no);
      return t.isle("a", true, 200, p);
    };
    t.limit_ayarla("a", 1000, 0);
    EXPECT_TRUE(isle_t(1));   // 100.0
    EXPECT_FALSE(isle_t(2));  // 100.2
    EXPECT_FALSE(isle_t(3));  // 100.4
    t.limit_ayarla("a", yeni, 0);
    EXPECT_FALSE(isle_t(4));  // 100.4, behind 3
    ASSERT_TRUE(t.kuyruk.ekle(SEKILLENDIRICI_NOBETCI, TestPaketi(SEKILLENDIRICI_NOBETCI)));
    t.basla();
    for (const double an : {100.2, 100.39}) {
      saat->ayarla(an);
      t.kuyruk.uyandir();
      ASSERT_TRUE(saat->bos_kalana_kadar_bekle());
    }
    EXPECT_EQ(g->numaralar(), (Sayilar{2}));
    saat->ayarla(100.4);
    t.kuyruk.uyandir();
    ASSERT_TRUE(g->bekle(3));
    EXPECT_EQ(g->numaralar(), (Sayilar{2, 3, 4}));
    t.durdur();
  }
}

TEST_F(SekillendiriciTest, DurdurBekleyenleriGonderir) {
  s.limit_ayarla("a", 1000, 0);
  s.basla();
  EXPECT_TRUE(isle("a", true, 300, 1));
  EXPECT_FALSE(isle("a", true, 300, 2));
  s.durdur();
  EXPECT_EQ(giden->numaralar(), (Sayilar{2}));
}

// A flow offered at four times its limit for ten simulated seconds leaves at the limit, and no
// packet waits longer than the longest delay. Sizes, rate and steps are powers of two, so every
// send time falls exactly on a step and the check needs no rounding slack.
TEST(SekillendirmeDogrulugu, DortKatYukAltindaLimitteAkar) {
  constexpr std::int64_t LIMIT = 102'400;  // 100 KiB/s
  constexpr std::int64_t BOYUT = 400;
  constexpr int ADIM_SN = 1024;  // one packet per 1/1024 s: 4x the limit
  constexpr double SURE = 10.0;

  auto saat = std::make_shared<SahteSaat>(-10.0);
  struct Cikis {
    std::mutex m;
    std::int64_t sureye_kadar = 0;  // bytes the queue sent by the end of the run
    std::int64_t tum = 0;           // every byte the queue sent, the final flush included
    double en_uzun_gecikme = 0.0;
  };
  auto cikis = std::make_shared<Cikis>();
  Sekillendirici<TestPaketi> s(
      [saat, cikis](TestPaketi&& p) {
        if (p.no == NOBETCI) return;
        const double simdi = saat->simdi();
        std::lock_guard k(cikis->m);
        if (simdi <= SURE) cikis->sureye_kadar += BOYUT;
        cikis->tum += BOYUT;
        cikis->en_uzun_gecikme = std::max(cikis->en_uzun_gecikme, simdi - p.no);
      },
      saat);
  s.limit_ayarla("a", LIMIT, 0);  // idle since -10: a full burst of credit at 0
  ASSERT_TRUE(s.kuyruk.ekle(NOBETCI, TestPaketi(NOBETCI)));
  s.basla();

  std::int64_t hemen = 0, sunulan = 0;
  for (int k = 0; k <= static_cast<int>(SURE) * ADIM_SN; ++k) {
    const double t = static_cast<double>(k) / ADIM_SN;
    saat->ayarla(t);
    s.kuyruk.uyandir();
    ASSERT_TRUE(saat->bos_kalana_kadar_bekle());
    if (t == SURE) break;  // the sends due at the end are in; nothing more is offered
    TestPaketi p(t);
    sunulan += BOYUT;
    if (s.isle("a", true, BOYUT, p)) hemen += BOYUT;
  }
  std::int64_t sureye_kadar;
  double en_uzun_gecikme;
  {
    std::lock_guard k(cikis->m);
    sureye_kadar = cikis->sureye_kadar;
    en_uzun_gecikme = cikis->en_uzun_gecikme;
  }
  const double burst = LIMIT * 0.25;
  const double hiz = (static_cast<double>(hemen + sureye_kadar) - burst) / SURE;
  EXPECT_NEAR(hiz, LIMIT, LIMIT * 0.01);
  EXPECT_LE(en_uzun_gecikme, 0.5);
  EXPECT_GT(s.kuyruk.dusurulen(), 0);

  // Every offered byte went at once, left from the queue (the flush included) or was dropped.
  s.durdur();
  std::lock_guard k(cikis->m);
  EXPECT_EQ(hemen + cikis->tum + s.kuyruk.dusurulen() * BOYUT, sunulan);
}

// The packet thread, a limit-changing thread and the sender at once, on the real clock: every
// packet is accounted for exactly once.
TEST(SekillendiriciIsParcaciklari, HerPaketBirKezHesaplanir) {
  auto giden = std::make_shared<Gonderilenler>();
  Sekillendirici<TestPaketi> s(giden->gonder());
  s.limit_ayarla("a", 2'000'000, 1'000'000);
  s.basla();
  std::atomic<bool> bitti{false};
  std::thread ayarlayici([&] {
    for (std::int64_t i = 0; !bitti.load(); ++i) {
      s.limit_ayarla("a", 1'000'000 + (i % 3) * 500'000, i % 2 ? 0 : 700'000);
      (void)s.limit_var_mi();
      (void)s.kuyruk.bekleyen();
    }
  });
  constexpr int N = 20000;
  std::int64_t hemen = 0;
  for (int i = 0; i < N; ++i) {
    TestPaketi p(i);
    if (s.isle("a", i % 2 == 0, 1500, p)) ++hemen;
  }
  bitti.store(true);
  ayarlayici.join();
  s.durdur();
  // durdur waits for the sender only so long: on a loaded machine the packet it holds may still
  // be on its way when durdur returns. Every packet goes exactly one way.
  const auto gecikmeli = static_cast<std::size_t>(N - hemen - s.kuyruk.dusurulen() - s.kuyruk.gonderilemeyen());
  ASSERT_TRUE(giden->bekle(gecikmeli));
  EXPECT_EQ(giden->numaralar().size(), gecikmeli);
}

}  // namespace
