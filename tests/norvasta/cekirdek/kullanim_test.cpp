/*
 * Checks the quota decision, the naming of local day and month periods, and the book that turns
 * cumulative byte counters into totals per period. kota_karari and donem_anahtari are tested as
 * plain functions. The book tests pass guncelle a key, a cumulative reading and a moment, then
 * compare its returned total with toplam and the stored form from sozluk. A key's first reading
 * after a book is created or loaded only sets the base, so tests that expect growth call guncelle
 * at least twice. Moments are seconds built by yerel_an, which depend on the time zone the fixture
 * sets.
 */
#include "norvasta/cekirdek/kullanim.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/norvasta/cekirdek/test_saati.h"

namespace norvasta::cekirdek::kullanim {
namespace {

using Json = json_dosyasi::Json;
using test::yerel_an;

constexpr std::int64_t EN_BUYUK = std::numeric_limits<std::int64_t>::max();

class KullanimTest : public ::testing::Test {
 protected:
  // Must run before a moment is built: the midnight and daylight saving expectations hold for this
  // zone's local dates.
  void SetUp() override { test::saat_dilimi(test::ORTA_AVRUPA); }
  // Books see changes made to this clock after they were constructed, which
  // SaatVerilmezseSaattenOkunur relies on.
  test::TestSaati saat;
};

// The first three fields are the arguments of kota_karari, the rest what the decision must hold.
struct KararDurumu {
  std::int64_t sinir, uyari_yuzde, kullanilan;
  // Differs from sinir only for the negative quota, which is normalised to 0.
  std::int64_t beklenen_sinir;
  bool asildi, uyari;
  std::int64_t kalan;
  int yuzde;
};

TEST(KotaKarari, SinirlarVeYuzdeler) {
  const KararDurumu durumlar[] = {
      // no quota: sinir becomes 0, nothing else is derived
      {0, 80, 5000, 0, false, false, 0, 0},
      {-1, 80, 5000, 0, false, false, 0, 0},
      // exactly at the quota counts as used up, and then no warning
      {1000, 80, 1000, 1000, true, false, 0, 100},
      {1000, 80, 1500, 1000, true, false, 0, 100},
      // the warning threshold, compared exactly
      {1000, 80, 800, 1000, false, true, 200, 80},
      {1000, 80, 799, 1000, false, false, 201, 79},
      // 0 and 100 switch the warning off; 99 warns
      {1000, 0, 999, 1000, false, false, 1, 99},
      {1000, 100, 999, 1000, false, false, 1, 99},
      {1000, 99, 990, 1000, false, true, 10, 99},
      {1000, 99, 989, 1000, false, false, 11, 98},
      // truncated, not rounded
      {3, 0, 1, 3, false, false, 2, 33},
      {3, 0, 2, 3, false, false, 1, 66},
      {1000, 80, 0, 1000, false, false, 1000, 0},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::Message() << d.sinir << "/" << d.uyari_yuzde << "/" << d.kullanilan);
    const Karar k = kota_karari(d.sinir, d.uyari_yuzde, d.kullanilan);
    EXPECT_EQ(k.kullanilan, d.kullanilan);
    EXPECT_EQ(k.sinir, d.beklenen_sinir);
    EXPECT_EQ(k.asildi, d.asildi);
    // The threshold itself warns: 800 x 100 equals 80 x 1000, while 799 x 100 = 79900 falls short.
    EXPECT_EQ(k.uyari, d.uyari);
    // Does not go negative past the quota: 1500 used of 1000 leaves 0.
    EXPECT_EQ(k.kalan(), d.kalan);
    // Stops at 100, so 1500 of 1000 is not 150. Truncation gives 66 for 2 of 3, where rounding
    // would give 67.
    EXPECT_EQ(k.yuzde(), d.yuzde);
  }
}

TEST(KotaKarari, AltmisDortBitSinirindaTasmaYok) {
  // kullanilan x 100 no longer fits 64 bits here; the comparisons must stay exact.
  constexpr std::int64_t yari = std::int64_t{1} << 62;  // 100 * yari = 50 * EN_BUYUK + 50
  // On the scale multiplied by 100, yari lies 50 above the threshold and yari - 1 lies 50 below
  // it. Arithmetic in double would turn both values into 2^62 and could not tell them apart.
  EXPECT_TRUE(kota_karari(EN_BUYUK, 50, yari).uyari);
  EXPECT_FALSE(kota_karari(EN_BUYUK, 50, yari - 1).uyari);
  EXPECT_EQ(kota_karari(EN_BUYUK, 0, yari).yuzde(), 50);
  EXPECT_EQ(kota_karari(EN_BUYUK, 0, yari - 1).yuzde(), 49);

  // One unit short of the quota. The percentage has to truncate to 99, since rounding would show
  // 100 while asildi is still false.
  const Karar neredeyse = kota_karari(EN_BUYUK, 99, EN_BUYUK - 1);
  EXPECT_FALSE(neredeyse.asildi);
  EXPECT_TRUE(neredeyse.uyari);
  EXPECT_EQ(neredeyse.yuzde(), 99);
  EXPECT_EQ(neredeyse.kalan(), 1);
  const Karar dolu = kota_karari(EN_BUYUK, 99, EN_BUYUK);
  EXPECT_TRUE(dolu.asildi);
  EXPECT_EQ(dolu.yuzde(), 100);
  EXPECT_EQ(dolu.kalan(), 0);
}

TEST(KotaKarari, DegerGibiKarsilastirilir) {
  // The braces fill kullanilan, sinir, asildi and uyari in that order. The outer parentheses keep
  // the macro from splitting its arguments at those commas.
  EXPECT_EQ(kota_karari(1000, 80, 800), (Karar{800, 1000, false, true}));
  // Both decisions warn and neither is used up, so only kullanilan tells them apart.
  EXPECT_NE(kota_karari(1000, 80, 800), kota_karari(1000, 80, 801));
}

TEST_F(KullanimTest, DonemAnahtariGeceYarisiVeAy) {
  const double gece_oncesi = yerel_an(2026, 9, 28, 23, 59, 59);
  EXPECT_EQ(donem_anahtari(GUNLUK, gece_oncesi, saat), "2026-09-28");
  // One second later is exactly midnight, which already belongs to the new day.
  EXPECT_EQ(donem_anahtari(GUNLUK, gece_oncesi + 1, saat), "2026-09-29");
  EXPECT_EQ(donem_anahtari(AYLIK, gece_oncesi, saat), "2026-09");
  EXPECT_EQ(donem_anahtari(AYLIK, gece_oncesi + 1, saat), "2026-09");
  EXPECT_EQ(donem_anahtari(AYLIK, yerel_an(2026, 9, 30, 23, 59, 59) + 1, saat), "2026-10");
  EXPECT_EQ(donem_anahtari(GUNLUK, yerel_an(2027, 1, 5, 12), saat), "2027-01-05");
  EXPECT_EQ(donem_anahtari(AYLIK, yerel_an(2027, 1, 5, 12), saat), "2027-01");
  // The year is padded to four digits, like the month and day to two, so keys keep a fixed width.
  EXPECT_EQ(donem_anahtari(GUNLUK, yerel_an(999, 6, 15, 12), saat), "0999-06-15");
  // Local, not UTC: 00:30 local on 1 October is still 30 September in UTC.
  EXPECT_EQ(donem_anahtari(AYLIK, yerel_an(2026, 10, 1, 0, 30), saat), "2026-10");
}

TEST_F(KullanimTest, DonemAnahtariYazSaatiGecisleri) {
  // 29 March 2026 has 23 hours: 23 h after its midnight it is already the next day.
  const double mart = yerel_an(2026, 3, 29);
  // The last second of this day is number 82799. Counting days as 86400 seconds would keep the old
  // key for an hour too long.
  EXPECT_EQ(donem_anahtari(GUNLUK, mart + 23 * 3600 - 1, saat), "2026-03-29");
  EXPECT_EQ(donem_anahtari(GUNLUK, mart + 23 * 3600, saat), "2026-03-30");
  // 25 October 2026 has 25 hours: 24 h after its midnight it is still that day.
  const double ekim = yerel_an(2026, 10, 25);
  // 24 elapsed hours are only 23:00 local here, because one hour ran twice.
  EXPECT_EQ(donem_anahtari(GUNLUK, ekim + 24 * 3600, saat), "2026-10-25");
  EXPECT_EQ(donem_anahtari(GUNLUK, ekim + 25 * 3600, saat), "2026-10-26");
}

TEST_F(KullanimTest, BilinmeyenDonemTipi) {
  // Caught by hand rather than with EXPECT_THROW because the message, which repeats the refused
  // name, is checked as well.
  try {
    donem_anahtari("haftalik", yerel_an(2026, 9, 28), saat);
    FAIL() << "an unknown period type must be refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "bilinmeyen donem tipi: haftalik");
  }
  // Construction accepts the unknown type; the refusal comes with the first update, when a period
  // key is needed.
  Kullanim kitap("haftalik", saat);
  EXPECT_THROW(kitap.guncelle("a", 1, yerel_an(2026, 9, 28)), std::invalid_argument);
}

TEST_F(KullanimTest, SayacYenidenBaslarsaTabanYenilenir) {
  Kullanim kitap(std::string(GUNLUK), saat);
  const double an = yerel_an(2026, 9, 28, 12);
  EXPECT_EQ(kitap.guncelle("a", 500, an), 0);
  // Growth since the base: 700 - 500 = 200.
  EXPECT_EQ(kitap.guncelle("a", 700, an + 1), 200);
  EXPECT_EQ(kitap.guncelle("a", 300, an + 2), 200);  // the engine restarted: only the base moves
  // Counted from the moved base: 200 + (800 - 300) = 700.
  EXPECT_EQ(kitap.guncelle("a", 800, an + 3), 700);
  EXPECT_EQ(kitap.toplam("a", an + 3), 700);
  EXPECT_EQ(kitap.toplam("yok", an + 3), 0);
}

TEST_F(KullanimTest, YuklenenKayitDevamEder) {
  const double an = yerel_an(2026, 9, 28, 12);
  const Json veri = {{"tip", "gunluk"}, {"kayitlar", {{"a", {{"donem", "2026-09-28"}, {"bayt", 400}}}}}};
  Kullanim kitap = Kullanim::sozlukten(veri, saat);
  EXPECT_EQ(kitap.toplam("a", an), 400);
  EXPECT_EQ(kitap.guncelle("a", 900, an), 400);  // a new run: the first value is the base
  // The loaded total goes on: 400 + (950 - 900) = 450.
  EXPECT_EQ(kitap.guncelle("a", 950, an + 1), 450);
}

TEST_F(KullanimTest, YuklenenEskiDonemSifirdanBaslar) {
  const double an = yerel_an(2026, 9, 28, 12);
  const Json veri = {{"tip", "gunluk"}, {"kayitlar", {{"a", {{"donem", "2026-09-27"}, {"bayt", 400}}}}}};
  Kullanim kitap = Kullanim::sozlukten(veri, saat);
  // The record belongs to the 27th, so a reader on the 28th gets 0 although 400 is still stored.
  EXPECT_EQ(kitap.toplam("a", an), 0);
  // toplam does not touch the book: the turned period is still what would be written.
  EXPECT_EQ(kitap.sozluk(), veri);
  // This update does two things: it moves the record to the new day, dropping the 400, and takes
  // 900 as the base.
  EXPECT_EQ(kitap.guncelle("a", 900, an), 0);
  EXPECT_EQ(kitap.sozluk()["kayitlar"]["a"], (Json{{"donem", "2026-09-28"}, {"bayt", 0}}));
}

TEST_F(KullanimTest, GeceYarisiBolunmesi) {
  Kullanim kitap(std::string(GUNLUK), saat);
  const double gece = yerel_an(2026, 9, 29);
  EXPECT_EQ(kitap.guncelle("a", 100, gece - 2), 0);
  EXPECT_EQ(kitap.guncelle("a", 160, gece + 1), 60);  // the growth since the last update counts in the new day
  // A key has one record, so the new day replaces the old one instead of standing beside it.
  EXPECT_EQ(kitap.sozluk()["kayitlar"]["a"], (Json{{"donem", "2026-09-29"}, {"bayt", 60}}));
}

TEST_F(KullanimTest, SaatGeriAlininca) {
  Kullanim kitap(std::string(GUNLUK), saat);
  // Half past midnight, so that going back one hour lands on the previous day.
  const double an = yerel_an(2026, 9, 29, 0, 30);
  kitap.guncelle("a", 0, an);
  EXPECT_EQ(kitap.guncelle("a", 1000, an + 10), 1000);
  // Set back an hour, into the previous day: another key, so the count starts again.
  EXPECT_EQ(kitap.guncelle("a", 1100, an - 3600), 100);
  // The period went back but the counter base did not: the total of 100 above is 1100 - 1000.
  EXPECT_EQ(kitap.sozluk()["kayitlar"]["a"]["donem"], "2026-09-28");
}

TEST_F(KullanimTest, SaatVerilmezseSaattenOkunur) {
  Kullanim kitap(std::string(GUNLUK), saat);
  saat.an = yerel_an(2026, 9, 28, 10);
  kitap.guncelle("a", 0);
  kitap.guncelle("a", 50);
  EXPECT_EQ(kitap.toplam("a"), 50);
  // Moving the clock alone is enough to hide yesterday's 50; no update is needed.
  saat.an = yerel_an(2026, 9, 29, 10);
  EXPECT_EQ(kitap.toplam("a"), 0);
}

TEST_F(KullanimTest, AnahtarinKendiDonemTipi) {
  // A daily book holding a monthly rule's record: the month key keeps counting across days.
  Kullanim kitap(std::string(GUNLUK), saat);
  const double gun1 = yerel_an(2026, 9, 28, 23);
  // The type given with the call takes precedence over the book's own daily type for this key.
  EXPECT_EQ(kitap.guncelle("aylik", 0, gun1, AYLIK), 0);
  EXPECT_EQ(kitap.guncelle("aylik", 300, gun1 + 2 * 3600, AYLIK), 300);  // 29 September
  EXPECT_EQ(kitap.toplam("aylik", gun1 + 2 * 3600, AYLIK), 300);
  EXPECT_EQ(kitap.sozluk()["kayitlar"]["aylik"]["donem"], "2026-09");
  EXPECT_EQ(kitap.sozluk()["tip"], "gunluk");
  // A reader that gives no type (the rule dialog) gets the key's own type.
  EXPECT_EQ(kitap.toplam("aylik", gun1 + 2 * 3600), 300);
  EXPECT_EQ(kitap.toplam("baska", gun1 + 2 * 3600), 0);
  // Switching the rule to daily starts its count again (another period key).
  EXPECT_EQ(kitap.toplam("aylik", gun1 + 2 * 3600, GUNLUK), 0);
  // The new daily count starts from the last reading, not from zero: 350 - 300 = 50.
  EXPECT_EQ(kitap.guncelle("aylik", 350, gun1 + 2 * 3600 + 1, GUNLUK), 50);
  // Without a type the key stays daily: 50 + (360 - 350) = 60.
  EXPECT_EQ(kitap.guncelle("aylik", 360, gun1 + 2 * 3600 + 2), 60);
  EXPECT_EQ(kitap.sozluk()["kayitlar"]["aylik"]["donem"], "2026-09-29");
}

// The caller's period key (one for many keys) counts as the book's own would, across a
// midnight, a smaller counter and a switch of the key's type.
TEST_F(KullanimTest, DonemiVerilenGuncellemeKendiHesabiylaAyni) {
  struct Adim {
    double an;
    std::int64_t kumulatif;
    std::string_view tip;
  };
  const double gun = yerel_an(2026, 9, 28, 23);
  // From 23:00 on 28 September the steps go through growth, midnight, a counter that falls to 20,
  // a switch to monthly, a switch back, and 1 October as a monthly key. The totals are 0, 300, 50,
  // 50, 70, 5 and 4.
  const Adim adimlar[] = {{gun, 100, GUNLUK},          {gun + 60, 400, GUNLUK}, {gun + 3600, 450, GUNLUK},
                          {gun + 3700, 20, GUNLUK},    {gun + 3800, 90, AYLIK}, {gun + 3900, 95, GUNLUK},
                          {gun + 86400 * 3, 99, AYLIK}};
  // Both books get the same readings; one derives its period key itself, the other is handed it.
  Kullanim kendi(std::string(GUNLUK), saat);
  Kullanim verilen(std::string(GUNLUK), saat);
  for (const auto& a : adimlar) {
    SCOPED_TRACE(a.an - gun);
    // Built with the book's own clock, so that both keys come from the same notion of local time.
    const std::string donem = donem_anahtari(a.tip, a.an, verilen.saat());
    EXPECT_EQ(verilen.donemde_guncelle("k", a.kumulatif, a.tip, donem), kendi.guncelle("k", a.kumulatif, a.an, a.tip));
    EXPECT_EQ(verilen.donemde_toplam("k", donem), kendi.toplam("k", a.an, a.tip));
    EXPECT_EQ(verilen.donemde_toplam("yok", donem), 0);
    // Comparing the whole stored form after each step catches a difference that equal totals would
    // hide.
    EXPECT_EQ(verilen.sozluk(), kendi.sozluk());
    // The key's own type is remembered the same way.
    EXPECT_EQ(verilen.toplam("k", a.an), kendi.toplam("k", a.an));
  }
}

TEST_F(KullanimTest, BuyukSayilarTasmaz) {
  // The stored total starts 10 below the largest value, leaving less room than the growth that
  // follows.
  const Json veri = {{"tip", "gunluk"}, {"kayitlar", {{"a", {{"donem", "2026-09-28"}, {"bayt", EN_BUYUK - 10}}}}}};
  Kullanim kitap = Kullanim::sozlukten(veri, saat);
  const double an = yerel_an(2026, 9, 28, 12);
  kitap.guncelle("a", 0, an);
  // A growth of 100 does not fit in the remaining 10, so the total stops at the maximum instead of
  // wrapping.
  EXPECT_EQ(kitap.guncelle("a", 100, an + 1), EN_BUYUK);
  EXPECT_EQ(kitap.guncelle("b", -5, an), 0);
  // From a base of -5 the true difference is 5 more than 64 bits can hold; the result stops at the
  // maximum.
  EXPECT_EQ(kitap.guncelle("b", EN_BUYUK, an + 1), EN_BUYUK);
}

TEST_F(KullanimTest, SozluktenTipi) {
  const struct {
    Json veri;
    std::string tip;
  } durumlar[] = {
      {Json::object(), "gunluk"},
      {{{"tip", "haftalik"}}, "gunluk"},
      {{{"tip", 5}}, "gunluk"},
      {{{"tip", nullptr}}, "gunluk"},
      {{{"tip", "aylik"}}, "aylik"},
      {{{"tip", "gunluk"}}, "gunluk"},
      {Json::array(), "gunluk"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.veri.dump());
    const Kullanim kitap = Kullanim::sozlukten(d.veri, saat);
    // A missing, unknown or mistyped type falls back to daily when loading, whereas the
    // constructor keeps an unknown name and guncelle then throws.
    EXPECT_EQ(kitap.tip(), d.tip);
    // Even an array as the root yields an empty object here, not null.
    EXPECT_EQ(kitap.sozluk()["kayitlar"], Json::object());
  }
}

TEST_F(KullanimTest, SozluktenOkunamayanKayitlarAtlanir) {
  // Parsed from text so that each number gets the kind a parser gives it: 10.0 and 1e3 become
  // floating point and are refused although their values are whole, and the largest unsigned value
  // exceeds the signed range.
  const auto veri = Json::parse(R"({
    "tip": "aylik", "fazla": 1,
    "kayitlar": {
      "iyi1": {"donem": "2026-09", "bayt": 5, "baska": true},
      "liste": [1],
      "donem_yok": {"bayt": 5},
      "donem_sayi": {"donem": 202609, "bayt": 5},
      "bayt_yok": {"donem": "2026-09"},
      "eksi": {"donem": "2026-09", "bayt": -1},
      "kesirli": {"donem": "2026-09", "bayt": 10.0},
      "us": {"donem": "2026-09", "bayt": 1e3},
      "metin": {"donem": "2026-09", "bayt": "10"},
      "mantik": {"donem": "2026-09", "bayt": true},
      "cok_buyuk": {"donem": "2026-09", "bayt": 18446744073709551615},
      "iyi2": {"donem": "herhangi bir metin", "bayt": 0}
    }})");
  // Unknown fields are not carried over. The period is accepted as free text, and zero bytes is a
  // valid count.
  const Json beklenen = {
      {"tip", "aylik"},
      {"kayitlar", {{"iyi1", {{"donem", "2026-09"}, {"bayt", 5}}}, {"iyi2", {{"donem", "herhangi bir metin"}, {"bayt", 0}}}}}};
  EXPECT_EQ(Kullanim::sozlukten(veri, saat).sozluk(), beklenen);

  // An unusable record container costs only the records; the type beside it is still taken.
  for (const Json& kayitlar : {Json::array({1, 2}), Json("metin"), Json(3), Json(nullptr)}) {
    const Kullanim kitap = Kullanim::sozlukten({{"tip", "aylik"}, {"kayitlar", kayitlar}}, saat);
    EXPECT_EQ(kitap.tip(), "aylik");
    EXPECT_EQ(kitap.sozluk()["kayitlar"], Json::object());
  }
}

TEST_F(KullanimTest, SozlukGidisDonus) {
  const auto veri = Json::parse(R"({"tip": "gunluk", "kayitlar": {
      "c:\\b\\z.exe": {"donem": "2026-09-28", "bayt": 7},
      "<svchost>": {"donem": "2026-09-27", "bayt": 0},
      "c:\\ğüş\\a.exe": {"donem": "2026-09-28", "bayt": 123456789012}}})");
  const Kullanim kitap = Kullanim::sozlukten(veri, saat);
  // The record of an earlier day also comes back unchanged: loading and storing do not compare
  // periods with the clock.
  EXPECT_EQ(kitap.sozluk(), veri);
  // The stored form is a copy: later updates leave it alone.
  Kullanim degisen = Kullanim::sozlukten(veri, saat);
  const Json once = degisen.sozluk();
  degisen.guncelle("yeni", 1, yerel_an(2026, 9, 28, 12));
  EXPECT_EQ(once, veri);
  EXPECT_EQ(degisen.sozluk()["kayitlar"].size(), 4u);
  // Records keep their order of arrival. A sorted object would begin with <svchost>, since '<'
  // sorts before 'c'.
  EXPECT_EQ(degisen.sozluk()["kayitlar"].items().begin().key(), "c:\\b\\z.exe");
}

TEST_F(KullanimTest, Sifirla) {
  const double an = yerel_an(2026, 9, 28, 12);
  Kullanim kitap(std::string(GUNLUK), saat);
  kitap.guncelle("a", 0, an);
  kitap.guncelle("a", 10, an);
  kitap.guncelle("b", 0, an);
  kitap.sifirla("yok");
  // Resetting an unknown key neither adds a record nor removes one.
  EXPECT_EQ(kitap.sozluk()["kayitlar"].size(), 2u);
  kitap.sifirla("a");
  EXPECT_EQ(kitap.toplam("a", an), 0);
  // The base is forgotten with the total; had 10 been kept as the base, this would return 40.
  EXPECT_EQ(kitap.guncelle("a", 50, an), 0);  // a first sight again
  EXPECT_EQ(kitap.guncelle("a", 60, an), 10);
  // The record was removed rather than zeroed, so a comes back behind b.
  EXPECT_EQ(kitap.sozluk()["kayitlar"].items().begin().key(), "b");
  // Without a key, every record goes but the book's type stays.
  kitap.sifirla();
  EXPECT_EQ(kitap.sozluk(), (Json{{"tip", "gunluk"}, {"kayitlar", Json::object()}}));
}

}  // namespace
}  // namespace norvasta::cekirdek::kullanim
