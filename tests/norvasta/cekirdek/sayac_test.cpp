/*
 * Checks a traffic counter that adds up bytes per application and direction and derives speeds
 * from the time between readings. ekle only accumulates; anlik takes a measurement for the counted
 * keys and appends a speed pair to each history, which gecmis_al returns. Reading therefore
 * changes state, and the number and timing of readings matter in these tests. A clock set by hand
 * fixes the time between readings, while the last test counts on one thread and reads on another.
 */
#include "norvasta/cekirdek/sayac.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/norvasta/cekirdek/sahte_saat.h"

namespace {

using norvasta::cekirdek::sayac::HizCifti;
using norvasta::cekirdek::sayac::Satir;
using norvasta::cekirdek::sayac::Sayac;
using norvasta::cekirdek::uygulama::Uygulama;
using norvasta::test::SahteSaat;
using Gecmis = std::vector<HizCifti>;

class SayacTest : public ::testing::Test {
 protected:
  std::shared_ptr<SahteSaat> saat = std::make_shared<SahteSaat>(100.0);
  // Built from saat, so it has to be declared after it.
  Sayac sayac{saat};
  const Uygulama tarayici{"C:\\Program Files\\Tarayici\\tarayici.exe", "tarayici.exe"};
  // Has no path, so its key is made from the name, lowercased and in angle brackets: <oyun.exe>.
  const Uygulama oyun{std::nullopt, "Oyun.exe"};

  // The row of one key in a reading taken at zaman.
  Satir oku(double zaman, const std::string& anahtar) {
    // Sets the clock first, because anlik measures at the current time. Each call also adds one
    // history entry, even if only the row is wanted.
    saat->ayarla(zaman);
    for (auto& [a, satir] : sayac.anlik())
      if (a == anahtar) return satir;
    // A non-fatal failure, because the fatal assertions cannot be used in a function that returns
    // a value.
    ADD_FAILURE() << "no row for " << anahtar;
    return Satir{tarayici};
  }
};

TEST_F(SayacTest, BosSayac) {
  EXPECT_TRUE(sayac.anlik().empty());
  EXPECT_TRUE(sayac.gecmis_al("herhangi").empty());
}

TEST_F(SayacTest, IlkOkumaSifirHizVeToplamlar) {
  sayac.ekle(tarayici, true, 1000);
  sayac.ekle(tarayici, false, 40);
  sayac.ekle(tarayici, true, 500);
  Satir s = oku(100.0, tarayici.anahtar());
  EXPECT_EQ(s.uygulama, tarayici);
  // There is no earlier reading to measure from, so the 1500 bytes show up in the total but not as
  // a speed.
  EXPECT_EQ(s.indirme_hiz, 0.0);
  EXPECT_EQ(s.yukleme_hiz, 0.0);
  EXPECT_EQ(s.toplam_indirme, 1500);
  EXPECT_EQ(s.toplam_yukleme, 40);
  EXPECT_EQ(s.sessiz_sn, 0.0);
  EXPECT_EQ(sayac.gecmis_al(tarayici.anahtar()), (Gecmis{{0.0, 0.0}}));
}

TEST_F(SayacTest, HizIkiOkumaArasindanHesaplanir) {
  const std::string& a = tarayici.anahtar();
  // A single byte makes the key known, so that the reading at 100.0 can become its measuring
  // point.
  sayac.ekle(tarayici, true, 1);
  oku(100.0, a);
  sayac.ekle(tarayici, true, 1500);
  Satir s = oku(101.0, a);
  EXPECT_EQ(s.indirme_hiz, 1500.0);
  EXPECT_EQ(s.yukleme_hiz, 0.0);
  EXPECT_EQ(s.toplam_indirme, 1501);
  EXPECT_EQ(s.toplam_yukleme, 0);

  // A sent packet grows only the upload side.
  sayac.ekle(tarayici, false, 300);
  s = oku(102.0, a);
  EXPECT_EQ(s.indirme_hiz, 0.0);
  EXPECT_EQ(s.yukleme_hiz, 300.0);
  EXPECT_EQ(s.toplam_indirme, 1501);
  EXPECT_EQ(s.toplam_yukleme, 300);
}

TEST_F(SayacTest, KisaPencereEskiHiziTekrarlarVeOlcumNoktasiniKorur) {
  const std::string& a = tarayici.anahtar();
  sayac.ekle(tarayici, true, 1);
  oku(100.0, a);
  sayac.ekle(tarayici, true, 1000);
  EXPECT_EQ(oku(101.0, a).indirme_hiz, 1000.0);
  sayac.ekle(tarayici, true, 500);
  // Only 0.1 s after the last measurement, which is too short a window: the old speed is repeated
  // while the total is already current.
  Satir kisa = oku(101.1, a);
  EXPECT_EQ(kisa.indirme_hiz, 1000.0);
  EXPECT_EQ(kisa.toplam_indirme, 1501);
  EXPECT_EQ(kisa.sessiz_sn, 0.0) << "a repeated positive speed counts as activity";
  // Measured from the old point at 101.0: 500 bytes over 1.0 s, not over 0.9 s.
  EXPECT_EQ(oku(102.0, a).indirme_hiz, 500.0);
  // Same instant twice: the second is a short window, no division by zero.
  Satir ayni = oku(102.0, a);
  EXPECT_EQ(ayni.indirme_hiz, 500.0);
  // Short readings leave an entry too, with the repeated speed: five readings, five pairs.
  EXPECT_EQ(sayac.gecmis_al(a), (Gecmis{{0, 0}, {1000, 0}, {1000, 0}, {500, 0}, {500, 0}}));
}

TEST_F(SayacTest, TamIkiOnSaniyedeYeniHizHesaplanir) {
  const std::string& a = tarayici.anahtar();
  sayac.ekle(tarayici, false, 1);
  // Starting at 0 keeps the subtraction exact, so the test hits the window's edge without
  // rounding. 100 bytes over 0.2 s make 500.
  oku(0.0, a);
  sayac.ekle(tarayici, false, 100);
  // 0.2 - 0.0 is exactly the window, so this reading measures.
  EXPECT_DOUBLE_EQ(oku(norvasta::cekirdek::sayac::MIN_PENCERE_SN, a).yukleme_hiz, 500.0);
}

TEST_F(SayacTest, SessizAnahtarSifirHizVeArtanSessizlik) {
  const std::string& a = tarayici.anahtar();
  sayac.ekle(tarayici, true, 1);
  oku(100.0, a);
  sayac.ekle(tarayici, true, 800);
  EXPECT_EQ(oku(101.0, a).indirme_hiz, 800.0);
  Satir s{tarayici};
  for (int i = 1; i <= 5; ++i) s = oku(101.0 + i, a);
  // Counted from the last reading with a positive speed: 106.0 - 101.0.
  EXPECT_EQ(s.sessiz_sn, 5.0);
  EXPECT_EQ(s.indirme_hiz, 0.0);
  EXPECT_EQ(s.yukleme_hiz, 0.0);
  EXPECT_EQ(s.toplam_indirme, 801);
  Gecmis g = sayac.gecmis_al(a);
  ASSERT_EQ(g.size(), 7u);
  EXPECT_EQ(Gecmis(g.end() - 5, g.end()), Gecmis(5, {0.0, 0.0}));
}

TEST_F(SayacTest, GecmisAltmisCiftTutarVeKopyaDegismez) {
  const std::string& a = tarayici.anahtar();
  sayac.ekle(tarayici, true, 1);
  oku(100.0, a);  // (0, 0), dropped later
  // Adding i bytes per second gives pair i the speed i, so each entry shows which reading it came
  // from.
  for (int i = 1; i <= 60; ++i) {
    sayac.ekle(tarayici, true, i);
    oku(100.0 + i, a);
  }
  Gecmis g = sayac.gecmis_al(a);
  // 61 readings were taken; the oldest pair made way for the newest.
  ASSERT_EQ(g.size(), 60u);
  EXPECT_EQ(g.front(), (HizCifti{1.0, 0.0}));
  EXPECT_EQ(g.back(), (HizCifti{60.0, 0.0}));
  oku(200.0, a);
  EXPECT_EQ(sayac.gecmis_al(a).front(), (HizCifti{2.0, 0.0}));
  EXPECT_EQ(g.front(), (HizCifti{1.0, 0.0})) << "a returned history is the caller's own";
}

TEST_F(SayacTest, AyniAnahtarIlkKaydiTutar) {
  const Uygulama ikinci{"C:/Program Files/Tarayici/./tarayici.exe", "TARAYICI.EXE"};
  // Slashes, a "." segment and letter case do not matter to the key. Fatal, because the rest makes
  // sense only if both share one.
  ASSERT_EQ(ikinci.anahtar(), tarayici.anahtar());
  sayac.ekle(tarayici, true, 10);
  sayac.ekle(ikinci, true, 10);
  Satir s = oku(100.0, tarayici.anahtar());
  EXPECT_EQ(s.uygulama.ad(), "tarayici.exe");
  EXPECT_EQ(s.toplam_indirme, 20);
}

TEST_F(SayacTest, SatirlarIlkSayilmaSirasinda) {
  sayac.ekle(oyun, true, 1);
  sayac.ekle(tarayici, true, 1);
  // Counting a known key again must not move its row.
  sayac.ekle(oyun, true, 1);
  auto satirlar = sayac.anlik();
  ASSERT_EQ(satirlar.size(), 2u);
  EXPECT_EQ(satirlar[0].first, "<oyun.exe>");
  EXPECT_EQ(satirlar[1].first, tarayici.anahtar());
  EXPECT_EQ(satirlar[0].second.uygulama, oyun);
}

TEST_F(SayacTest, BuyukToplamlarTasmaz) {
  // One such packet already exceeds 32 bits, so a narrower total or size would lose it.
  constexpr std::int64_t GB4 = std::int64_t{1} << 32;
  for (int i = 0; i < 3; ++i) sayac.ekle(oyun, false, GB4);
  EXPECT_EQ(oku(100.0, oyun.anahtar()).toplam_yukleme, 3 * GB4);
}

// The packet thread counts while the UI thread reads: nothing is lost.
TEST(SayacIsParcaciklari, SayarkenOkumak) {
  auto saat = std::make_shared<SahteSaat>(0.0);
  Sayac sayac(saat);
  const Uygulama a{std::nullopt, "a"}, b{std::nullopt, "b"};
  std::atomic<bool> bitti{false};
  std::thread okuyucu([&] {
    while (!bitti.load()) {
      (void)sayac.anlik();
      (void)sayac.gecmis_al("<a>");
    }
  });
  constexpr int N = 50000;
  // The two remainders combine so that both keys receive bytes in both directions.
  for (int i = 0; i < N; ++i) sayac.ekle(i % 2 ? a : b, i % 3 == 0, 2);
  bitti.store(true);
  // Joined before the final reading, so the sum is taken with no other thread at work.
  okuyucu.join();
  std::int64_t toplam = 0;
  for (auto& [anahtar, satir] : sayac.anlik()) toplam += satir.toplam_indirme + satir.toplam_yukleme;
  // Each of the N calls added 2 bytes, so a single lost update would lower the sum.
  EXPECT_EQ(toplam, 2 * N);
}

}  // namespace
