/*
 * Feeds a schedule evaluator chosen local times on a Monday and the following Tuesday and checks
 * which rules it reports as switched on or off. A test builds a rule map, passes it to degerlendir
 * with an instant, and compares the returned changes and etkin_mi with what the clock should give.
 * The evaluator remembers each rule's last state between calls, so the order of the calls matters.
 * A rule it has not seen counts as active, which is why a first call reports only rules that are
 * outside their hours.
 */
#include "norvasta/zamanlama.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/norvasta/cekirdek/test_saati.h"

namespace norvasta::zamanlama {
namespace {

using kurallar::Json;
using kurallar::Kural;
using kurallar::KuralHaritasi;
using test::yerel_an;

constexpr int PAZARTESI = 1;  // bit 0 of the day mask

// Times are minutes since midnight, so 9 * 60 = 540 is 09:00. The rule has no program path, and
// its display name is the key plus " adi".
Kural zamanli(const std::string& anahtar, int gunler, int baslangic, int bitis) {
  return Kural(anahtar, std::nullopt, anahtar + " adi", true, 0, 0, 0, "gunluk", "kes", 0, 0,
               Json::array({{{"gunler", gunler}, {"baslangic", baslangic}, {"bitis", bitis}}}));
}

KuralHaritasi harita(std::initializer_list<Kural> kurallar) {
  KuralHaritasi h;
  for (const auto& k : kurallar) h.emplace(k.anahtar, Kural(k));
  return h;
}

class ZamanlamaTest : public ::testing::Test {
 protected:
  void SetUp() override { test::saat_dilimi(test::ORTA_AVRUPA); }
  // 28 September 2026 is a Monday.
  static double pazartesi(int saat, int dakika = 0) { return yerel_an(2026, 9, 28, saat, dakika); }
  static double sali(int saat, int dakika = 0) { return yerel_an(2026, 9, 29, saat, dakika); }

  test::TestSaati saat;
  // Declared after saat because its initializer uses saat, and members are built in declaration
  // order.
  Denetleyici denetleyici{saat};
};

TEST_F(ZamanlamaTest, BosKurallar) { EXPECT_TRUE(denetleyici.degerlendir({}, pazartesi(8)).empty()); }

TEST_F(ZamanlamaTest, AraliksizKuralHicBildirilmez) {
  const auto kurallar = harita({Kural("a", "C:\\a.exe", "", true)});
  EXPECT_TRUE(denetleyici.degerlendir(kurallar, pazartesi(8)).empty());
  EXPECT_TRUE(denetleyici.degerlendir(kurallar, pazartesi(20)).empty());
  EXPECT_TRUE(denetleyici.etkin_mi("a"));
}

TEST_F(ZamanlamaTest, HerSinirGecisiBirKez) {
  const auto kurallar = harita({zamanli("a", PAZARTESI, 9 * 60, 17 * 60), Kural("b", "C:\\b.exe", "", true)});
  const auto ilk = denetleyici.degerlendir(kurallar, pazartesi(8));
  // Only "a" is reported: 08:00 lies before its range, while "b" has no range and stays active.
  ASSERT_EQ(ilk.size(), 1u);
  EXPECT_EQ(ilk[0], (Degisim{"a", std::nullopt, "a adi", false}));
  EXPECT_FALSE(denetleyici.etkin_mi("a"));
  EXPECT_TRUE(denetleyici.degerlendir(kurallar, pazartesi(8, 30)).empty());
  EXPECT_TRUE(denetleyici.degerlendir(kurallar, pazartesi(8, 30)).empty());  // the same instant again
  // The start minute belongs to the range, so 09:00 itself already switches the rule on.
  const auto giris = denetleyici.degerlendir(kurallar, pazartesi(9));
  ASSERT_EQ(giris.size(), 1u);
  EXPECT_TRUE(giris[0].etkin);
  EXPECT_TRUE(denetleyici.etkin_mi("a"));
  EXPECT_TRUE(denetleyici.degerlendir(kurallar, pazartesi(16, 59)).empty());
  // The end minute does not belong to the range: 16:59 was still active, 17:00 is not.
  const auto cikis = denetleyici.degerlendir(kurallar, pazartesi(17));
  ASSERT_EQ(cikis.size(), 1u);
  EXPECT_FALSE(cikis[0].etkin);
}

TEST_F(ZamanlamaTest, GeceYarisiniAsanAralik) {
  // 23:00 to 07:00 on Mondays: the morning part belongs to Tuesday.
  const auto kurallar = harita({zamanli("a", PAZARTESI, 23 * 60, 7 * 60)});
  // Monday 06:00 falls within 23:00 to 07:00 by the clock, but that stretch belongs to Sunday's
  // range, whose bit is not set.
  const struct {
    double an;
    bool etkin;
  } adimlar[] = {
      {pazartesi(6), false}, {pazartesi(23, 30), true}, {sali(6, 59), true}, {sali(7), false},
  };
  // Starts as true because an unseen rule counts as active, so the first step must report a
  // change.
  bool onceki = true;
  for (const auto& a : adimlar) {
    const auto degisimler = denetleyici.degerlendir(kurallar, a.an);
    EXPECT_EQ(denetleyici.etkin_mi("a"), a.etkin);
    EXPECT_EQ(degisimler.size(), a.etkin != onceki ? 1u : 0u);
    onceki = a.etkin;
  }
}

TEST_F(ZamanlamaTest, DuzenlemeGecisGibiBildirilir) {
  auto kurallar = harita({Kural("a", "C:\\a.exe", "", true)});
  EXPECT_TRUE(denetleyici.degerlendir(kurallar, pazartesi(8)).empty());
  kurallar.at("a").zamanlama = {cekirdek::zamanlama::Aralik(PAZARTESI, 9 * 60, 17 * 60)};
  const auto eklendi = denetleyici.degerlendir(kurallar, pazartesi(8, 1));
  ASSERT_EQ(eklendi.size(), 1u);
  // The rule's own name is empty, so the change carries the file name from its path.
  EXPECT_EQ(eklendi[0], (Degisim{"a", "C:\\a.exe", "a.exe", false}));
  kurallar.at("a").zamanlama.clear();
  const auto kaldirildi = denetleyici.degerlendir(kurallar, pazartesi(8, 2));
  ASSERT_EQ(kaldirildi.size(), 1u);
  EXPECT_TRUE(kaldirildi[0].etkin);
}

TEST_F(ZamanlamaTest, UnutVeGorulmeyenKurallar) {
  EXPECT_TRUE(denetleyici.etkin_mi("hic"));
  denetleyici.unut("hic");
  EXPECT_TRUE(denetleyici.etkin_mi("hic"));
  const auto kurallar = harita({zamanli("a", PAZARTESI, 9 * 60, 17 * 60)});
  denetleyici.degerlendir(kurallar, pazartesi(8));
  // A rule no longer passed keeps its state until unut.
  denetleyici.degerlendir({}, pazartesi(10));
  // The rule would be active at 10:00, but it was not passed then, so the state from 08:00 stands.
  EXPECT_FALSE(denetleyici.etkin_mi("a"));
  denetleyici.unut("a");
  EXPECT_TRUE(denetleyici.etkin_mi("a"));
}

TEST_F(ZamanlamaTest, SaatVerilmezseDenetleyicininSaati) {
  const auto kurallar = harita({zamanli("a", PAZARTESI, 9 * 60, 17 * 60)});
  // At 10:00 the rule is active, the same as the unseen default, so nothing is reported; 18:00
  // then gives the one change.
  saat.an = pazartesi(10);
  EXPECT_TRUE(denetleyici.degerlendir(kurallar).empty());
  saat.an = pazartesi(18);
  EXPECT_EQ(denetleyici.degerlendir(kurallar).size(), 1u);
}

}  // namespace
}  // namespace norvasta::zamanlama
