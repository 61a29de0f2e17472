/*
 * Checks weekly time ranges, each a day mask with a start and an end minute. The early tests call
 * the range functions directly with a weekday and minute; the next ones turn ranges into JSON and
 * back. The last ones go through etkin_mi, which takes an instant, has a clock turn it into local
 * time and looks for a range that covers it. SabitSaat supplies a fixed local time and counts its
 * reads, while the SaatDilimi tests use the system clock and must set the process-wide zone before
 * they ask.
 */
#include "norvasta/cekirdek/zamanlama.h"

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "tests/norvasta/cekirdek/test_saati.h"

namespace norvasta::cekirdek::zamanlama {
namespace {

// Each value is a bit position in the day mask, counted from Monday: CUM is 4, so Friday alone is
// 1 << 4 = 16, and Monday to Friday is 31.
enum Gun { PZT, SAL, CAR, PER, CUM, CMT, PAZ };

int dk(int saat, int dakika) { return saat * 60 + dakika; }

struct IcindeDurumu {
  Aralik aralik;
  int gun;
  int dakika;
  bool beklenen;
};

// A range belongs to the day it starts on, and its end minute is excluded. Friday 1320 to 360
// therefore covers Saturday 05:59 (minute 359) but neither Saturday 06:00 nor Friday 03:00.
TEST(Zamanlama, IcindeTablosu) {
  const Aralik cuma_gece(16, 1320, 360);
  const Aralik cuma_cmt_gece(48, 1320, 360);
  // Sunday 23:00 to Monday 01:00: the part after midnight falls on day 0, so the day before it has
  // to come out as 6, across the end of the week.
  const Aralik pazar_gece(64, 1380, 60);
  const Aralik is_gunleri(31, 540, 1020);
  // Equal start and end mean a full 24 hours, here from Monday 10:00 up to Tuesday 10:00.
  const Aralik esit(1, 600, 600);
  // End 1440 is midnight at the close of the same day, so this range is the single minute 23:59
  // and does not reach into Tuesday.
  const Aralik son_dakika(1, 1439, 1440);
  const IcindeDurumu durumlar[] = {
      {cuma_gece, CUM, dk(22, 0), true},       {cuma_gece, CMT, dk(5, 59), true},
      {cuma_gece, CMT, dk(6, 0), false},       {cuma_gece, CUM, dk(21, 59), false},
      {cuma_gece, PER, dk(23, 0), false},      {cuma_gece, CMT, dk(22, 0), false},
      {cuma_gece, CUM, dk(3, 0), false},  // Friday morning belongs to Thursday's range
      {cuma_cmt_gece, CMT, dk(22, 0), true},   {cuma_cmt_gece, PAZ, dk(5, 59), true},
      {cuma_cmt_gece, PAZ, dk(6, 0), false},   {pazar_gece, PZT, dk(0, 30), true},
      {pazar_gece, PZT, dk(1, 0), false},      {pazar_gece, PAZ, dk(22, 59), false},
      {pazar_gece, PAZ, dk(23, 0), true},      {is_gunleri, CAR, dk(9, 0), true},
      {is_gunleri, CAR, dk(16, 59), true},     {is_gunleri, CAR, dk(17, 0), false},
      {is_gunleri, CMT, dk(10, 0), false},     {is_gunleri, CUM, dk(8, 59), false},
      {esit, PZT, dk(10, 0), true},            {esit, SAL, dk(9, 59), true},
      {esit, SAL, dk(10, 0), false},           {esit, PZT, dk(9, 59), false},
      {son_dakika, PZT, dk(23, 59), true},     {son_dakika, PZT, dk(23, 58), false},
      {son_dakika, SAL, dk(0, 0), false},      {Aralik(), PAZ, dk(23, 59), true},
      {Aralik(), PZT, 0, true},
      // End 0 in memory: exactly the same days and minutes as end 1440.
      {Aralik(1, 0, 0), PZT, dk(23, 59), true}, {Aralik(1, 0, 0), SAL, 0, false},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(_icinde(d.aralik, d.gun, d.dakika), d.beklenen)
        << d.aralik.gunler() << " " << d.aralik.baslangic() << "-" << d.aralik.bitis() << " gun " << d.gun
        << " dakika " << d.dakika;
  }
}

TEST(Zamanlama, VarsayilanHerDakikaGecerli) {
  const Aralik a;
  EXPECT_FALSE(a.sarmali_mi());
  EXPECT_EQ(a.uzunluk_dk(), 1440);
  for (int g = 0; g < GUN_SAYISI; ++g) {
    // ASSERT stops at the first wrong minute, which keeps a broken default from printing up to 7 *
    // 1440 failures.
    for (int m = 0; m < GUNDE_DAKIKA; ++m) ASSERT_TRUE(_icinde(a, g, m)) << g << " " << m;
  }
  // The exact text is compared, so key order, indentation and CRLF line ends all count.
  EXPECT_EQ(json_dosyasi::metne_cevir(a.sozluk()), "{\r\n  \"gunler\": 127,\r\n  \"baslangic\": 0,\r\n  \"bitis\": 1440\r\n}");
}

// When the end is not after the start, a day is added: 1438 to 2 lasts 2 - 1438 + 1440 = 4
// minutes. Four minutes count as short, five do not.
TEST(Zamanlama, UzunlukVeKisaAralik) {
  struct Durum {
    Aralik a;
    int uzunluk;
    bool kisa;
  };
  const Durum durumlar[] = {
      {Aralik(127, 600, 604), 4, true},   {Aralik(127, 600, 605), 5, false}, {Aralik(127, 1438, 2), 4, true},
      {Aralik(127, 1438, 3), 5, false},   {Aralik(1, 600, 600), 1440, false}, {Aralik(1, 1439, 1440), 1, true},
      {Aralik(127, 1438, 1442 - 1440), 4, true}, {Aralik(1, 100, 0), 1340, false},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(d.a.uzunluk_dk(), d.uzunluk) << d.a.baslangic() << "-" << d.a.bitis();
    EXPECT_EQ(kisa_aralik_var_mi({d.a}), d.kisa) << d.a.baslangic() << "-" << d.a.bitis();
  }
  EXPECT_FALSE(kisa_aralik_var_mi({}));
  // One short range is enough, even beside one that covers the whole week.
  EXPECT_TRUE(kisa_aralik_var_mi({Aralik(), Aralik(127, 10, 11)}));
  EXPECT_TRUE(Aralik(1, 600, 600).sarmali_mi());
}

// Day numbers outside 0 to 6 wrap around the week, so -1 and -8 are both Sunday. In C++ -8 % 7 is
// -1, so a plain remainder would not do.
TEST(Zamanlama, GunNumaralariModulo) {
  const Aralik pazar(64), pazartesi(1);
  EXPECT_TRUE(pazar.gun_var_mi(-1));
  EXPECT_TRUE(pazartesi.gun_var_mi(7));
  EXPECT_FALSE(pazartesi.gun_var_mi(-1));
  EXPECT_TRUE(pazar.gun_var_mi(-8));
}

// Equal ranges must also hash alike, or the set would keep both copies of the first one.
TEST(Zamanlama, EsitlikVeOzet) {
  EXPECT_EQ(Aralik(3, 10, 20), Aralik(3, 10, 20));
  EXPECT_NE(Aralik(3, 10, 20), Aralik(3, 10, 21));
  const std::unordered_set<Aralik> kume{Aralik(3, 10, 20), Aralik(3, 10, 20), Aralik()};
  EXPECT_EQ(kume.size(), 2u);
}

// A bad entry is dropped without an exception. Start must lie in 0 to 1439 and end in 1 to 1440,
// so an end of 0 is refused here although Aralik accepts it in memory. 4294967356 is 2^32 + 60:
// cut to 32 bits it would pass as 60.
TEST(Zamanlama, SozluktenGecersizleriAtlar) {
  const char* atlananlar[] = {
      R"({"gunler": 0, "baslangic": 0, "bitis": 60})",     R"({"gunler": 128, "baslangic": 0, "bitis": 60})",
      R"({"gunler": 1, "baslangic": 1440, "bitis": 60})",  R"({"gunler": 1, "baslangic": -1, "bitis": 60})",
      R"({"gunler": 1, "baslangic": 0, "bitis": 0})",      R"({"gunler": 1, "baslangic": 0, "bitis": 1441})",
      R"({"gunler": 1, "baslangic": 0})",                  R"({"gunler": "1", "baslangic": 0, "bitis": 60})",
      R"({"gunler": 127.0, "baslangic": 0, "bitis": 60})", R"({"gunler": null, "baslangic": 0, "bitis": 60})",
      R"({"gunler": 1, "baslangic": 0, "bitis": 4294967356})",
      R"({"gunler": 18446744073709551615, "baslangic": 0, "bitis": 60})",
      R"({"gunler": 1, "baslangic": 0, "bitis": 1e300})",
  };
  for (const char* metin : atlananlar) {
    const auto oge = json_dosyasi::ayristir(metin);
    // Parsing has to succeed first, so that an empty result comes from the range checks and not
    // from broken JSON.
    ASSERT_TRUE(oge.has_value()) << metin;
    EXPECT_TRUE(sozlukten(Json::array({*oge})).empty()) << metin;
  }
  EXPECT_EQ(sozlukten(*json_dosyasi::ayristir(R"([{"gunler": 1, "baslangic": 0, "bitis": 1440}])")),
            Araliklar{Aralik(1, 0, 1440)});
  // JSON booleans are taken as the numbers 1 and 0, unlike 127.0 and "1" above, which are refused.
  EXPECT_EQ(sozlukten(*json_dosyasi::ayristir(R"([{"gunler": true, "baslangic": false, "bitis": 60}])")),
            Araliklar{Aralik(1, 0, 60)});
}

// Elements that are not objects are skipped without losing their neighbours, unknown keys such as
// "not" are ignored, and repeated ranges stay in their place.
TEST(Zamanlama, SozluktenSirayiVeKopyalariKorur) {
  const auto ham = *json_dosyasi::ayristir(
      R"([{"gunler": 16, "baslangic": 1320, "bitis": 360, "not": "x"}, 5, "metin", [],
          {"gunler": 31, "baslangic": 540, "bitis": 1020}, {"gunler": 16, "baslangic": 1320, "bitis": 360}])");
  EXPECT_EQ(sozlukten(ham), (Araliklar{Aralik(16, 1320, 360), Aralik(31, 540, 1020), Aralik(16, 1320, 360)}));
}

// Strings and objects give no ranges, even a valid range object that is not inside an array. A
// nonzero number or true throws instead.
TEST(Zamanlama, SozluktenBosVeTurHatasi) {
  const char* bos_verenler[] = {"null", "false", "0", "0.0", "[]", "\"\"", "{}", "\"abc\"",
                                R"({"gunler": 1, "baslangic": 0, "bitis": 60})"};
  for (const char* metin : bos_verenler) EXPECT_TRUE(sozlukten(*json_dosyasi::ayristir(metin)).empty()) << metin;
  for (const char* metin : {"3", "true", "-1.5"}) {
    EXPECT_THROW(sozlukten(*json_dosyasi::ayristir(metin)), TurHatasi) << metin;
  }
}

TEST(Zamanlama, ListeyeGeriOkunur) {
  EXPECT_EQ(listeye({}), Json::array());
  const Araliklar liste{Aralik(16, 1320, 360), Aralik(), Aralik(1, 1439, 1440)};
  EXPECT_EQ(sozlukten(listeye(liste)), liste);
  EXPECT_EQ(listeye(liste)[0].dump(), R"({"gunler":16,"baslangic":1320,"bitis":360})");
}

// A clock that stands still and counts how often it is read.
class SabitSaat final : public DuvarSaati {
 public:
  explicit SabitSaat(std::tm an) : an_(an) {}
  // The value does not matter, because yerel ignores its argument and returns the stored time.
  double simdi() const override {
    ++okuma;
    return 1000.0;
  }
  std::tm yerel(double) const override {
    ++cevirme;
    return an_;
  }
  mutable int okuma = 0;
  mutable int cevirme = 0;

 private:
  std::tm an_;
};

// The date fields stay zero, so the weekday has to be taken from tm_wday.
std::tm an(int haftanin_gunu_pazar0, int saat, int dakika, int saniye = 0) {
  std::tm t{};
  t.tm_wday = haftanin_gunu_pazar0;
  t.tm_hour = saat;
  t.tm_min = dakika;
  t.tm_sec = saniye;
  return t;
}

TEST(Zamanlama, EtkinMiSaatiBirKezOkur) {
  const Araliklar is_gunleri{Aralik(31, 540, 1020)};
  SabitSaat carsamba(an(3, 16, 59, 59));  // seconds are ignored: still minute 1019
  EXPECT_TRUE(etkin_mi(is_gunleri, std::nullopt, carsamba));
  EXPECT_EQ(carsamba.okuma, 1);
  EXPECT_EQ(carsamba.cevirme, 1);

  SabitSaat pazar(an(0, 10, 0));  // tm_wday 0 is Sunday, our weekday 6
  EXPECT_FALSE(etkin_mi(is_gunleri, std::nullopt, pazar));
  // One matching range is enough: Sunday 10:00 is minute 600, which the second range covers.
  EXPECT_TRUE(etkin_mi({Aralik(1, 0, 1), Aralik(64, 600, 601)}, std::nullopt, pazar));

  SabitSaat hic(an(1, 0, 0));
  // An empty list means no restriction, and it is answered without touching the clock.
  EXPECT_TRUE(etkin_mi({}, std::nullopt, hic));
  EXPECT_EQ(hic.okuma + hic.cevirme, 0);
  EXPECT_TRUE(etkin_mi({Aralik(1, 0, 1)}, 5.0, hic));
  EXPECT_EQ(hic.okuma, 0);  // a given time is used as it is
}

// The system clock under an explicit zone; each test runs in its own process, and the zone
// is put back for runs of the whole binary.
class SaatDilimi : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* eski = std::getenv("TZ");
    // Copied into a string, since the pointer from getenv may no longer be valid once TZ is
    // changed.
    eski_ = eski ? std::optional<std::string>(eski) : std::nullopt;
  }
  void TearDown() override {
    test::saat_dilimi(eski_ ? eski_->c_str() : "");
  }
  static void dilim(const char* ad) { test::saat_dilimi(ad); }

 private:
  std::optional<std::string> eski_;
};

TEST_F(SaatDilimi, YazSaatineGecisBerlin) {
  dilim("Europe/Berlin");
  // Minutes 120 to 180 are local 02:00 to 03:00, the hour that is skipped in March and repeated in
  // October. The range then lasts no time at all in spring and two real hours in autumn.
  const Araliklar pazar_2_3{Aralik(64, 120, 180)};
  const Araliklar pazar_3_4{Aralik(64, 180, 240)};
  // 29 March 2026: 02:00 CET jumps to 03:00 CEST; the hour from 02:00 never happens.
  EXPECT_FALSE(etkin_mi(pazar_2_3, 1774745999.0));  // 00:59:59 UTC = 01:59:59 CET
  EXPECT_FALSE(etkin_mi(pazar_2_3, 1774746000.0));  // 01:00 UTC = 03:00 CEST
  EXPECT_TRUE(etkin_mi(pazar_3_4, 1774746000.0));
  // 25 October 2026: 03:00 CEST falls back to 02:00 CET; local 02:30 happens twice.
  EXPECT_TRUE(etkin_mi(pazar_2_3, 1792888200.0));   // 00:30 UTC = 02:30 CEST
  EXPECT_TRUE(etkin_mi(pazar_2_3, 1792891800.0));   // 01:30 UTC = 02:30 CET
  EXPECT_FALSE(etkin_mi(pazar_2_3, 1792893600.0));  // 02:00 UTC = 03:00 CET
}

TEST_F(SaatDilimi, GeceyiAsanAralikGeciste) {
  dilim("Europe/Berlin");
  // 32 is Saturday, 23:00 to 01:00. Both instants come before the clock change at 02:00 that
  // night, so the part after midnight still ends at 01:00 CET.
  const Araliklar cumartesi_gece{Aralik(32, 1380, 60)};
  EXPECT_TRUE(etkin_mi(cumartesi_gece, 1774740600.0));   // Sunday 00:30 CET, Saturday's range
  EXPECT_FALSE(etkin_mi(cumartesi_gece, 1774742400.0));  // Sunday 01:00 CET
}

TEST_F(SaatDilimi, AyniAnFarkliDilim) {
  const Araliklar carsamba_sabah{Aralik(4, 540, 600)};  // Wednesday 09:00-10:00
  dilim("UTC");
  EXPECT_FALSE(etkin_mi(carsamba_sabah, 1797408000.0));  // 08:00 UTC
  dilim("Europe/Berlin");
  EXPECT_TRUE(etkin_mi(carsamba_sabah, 1797408000.0));  // 09:00 CET
  dilim("Europe/Istanbul");
  EXPECT_FALSE(etkin_mi(carsamba_sabah, 1797408000.0));  // 11:00 +03
  // Two hours earlier it is 09:00 in Istanbul; the added 59.9 seconds stay within minute 540.
  EXPECT_TRUE(etkin_mi(carsamba_sabah, 1797408000.0 - 7200.0 + 59.9));
}

TEST_F(SaatDilimi, CevrilemeyenZaman) {
  dilim("UTC");
  const Araliklar bir{Aralik(1, 0, 1)};
  // Neither NaN nor 1e300 fits an integer time, and casting such a double is undefined in C++, so
  // an exception is expected in place of an answer.
  EXPECT_THROW(etkin_mi(bir, std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
  EXPECT_THROW(etkin_mi(bir, 1e300), std::invalid_argument);
  // Times before 1970 are converted, not refused; Wednesday 23:59 is simply outside Monday's first
  // minute.
  EXPECT_FALSE(etkin_mi(bir, -0.5));  // 1969-12-31 23:59:59, a Wednesday
}

}  // namespace
}  // namespace norvasta::cekirdek::zamanlama
