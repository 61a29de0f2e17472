/*
 * Checks the texts made from byte counts, speeds, limits and totals under each unit setting, with
 * English and Turkish separators. The selected unit and the language outlast a single test, so the
 * fixture sets English before each one and returns the unit to automatic afterwards. Expected
 * texts are mostly put together by metin from a written number and a translated unit, while the
 * Turkish ones are spelled out in full. The display of paths depends on neither setting and is
 * tested without the fixture.
 */
#include "norvasta/arayuz/bicim.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <QLocale>

#include "norvasta/ceviri.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace {

namespace bicim = norvasta::arayuz::bicim;
using norvasta::ceviri::D;

// The unit is looked up at the moment of the call, so the expected text is in whichever language
// is active then.
QString metin(const char* sayi, const char* anahtar) { return QString::fromUtf8(sayi) + QLatin1Char(' ') + D(anahtar); }

class Bicim : public ::testing::Test {
 protected:
  void SetUp() override { norvasta::test::dil_ayarla("en"); }
  void TearDown() override { bicim::birim_ayarla(bicim::OTOMATIK); }
};

TEST_F(Bicim, BirimAyarla) {
  EXPECT_EQ(bicim::secili_birim(), "oto");
  for (const char* kod : {"kb", "mb", "mbit"}) EXPECT_EQ(bicim::birim_ayarla(kod), kod);
  // Codes match by exact case, and an unknown or empty one selects "oto". Setting "mb" before each
  // code makes the change visible; otherwise "oto" could simply be left over from the previous
  // round.
  for (const char* kod : {"KB", "", "oto", "gb", "Mbit"}) {
    bicim::birim_ayarla("mb");
    EXPECT_EQ(bicim::birim_ayarla(kod), "oto") << kod;
    EXPECT_EQ(bicim::secili_birim(), "oto");
  }
}

// One byte count with its expected text under each of the four settings, as a number and a unit
// key. Fixed units use two decimals below 1, one from 1 and none from 100: 999 bytes are 0.98 KB,
// 1536 are 1.5 and 102400 are 100. Megabits count eight bits per byte and divide by a million, so
// 1048576 bytes give 8.388608, shown as 8.4.
struct Ornek {
  double bayt;
  const char* oto[2];
  const char* kb[2];
  const char* mb[2];
  const char* mbit[2];
};

// As an English locale writes them.
const Ornek ORNEKLER[] = {
    {0, {"0", "birim.b"}, {"0.00", "birim.kb"}, {"0.00", "birim.mb"}, {"0.00", "birim.mbit"}},
    {0.4, {"0", "birim.b"}, {"0.00", "birim.kb"}, {"0.00", "birim.mb"}, {"0.00", "birim.mbit"}},
    {999, {"999", "birim.b"}, {"0.98", "birim.kb"}, {"0.00", "birim.mb"}, {"0.01", "birim.mbit"}},
    {1023, {"1,023", "birim.b"}, {"1.00", "birim.kb"}, {"0.00", "birim.mb"}, {"0.01", "birim.mbit"}},
    {1024, {"1.0", "birim.kb"}, {"1.0", "birim.kb"}, {"0.00", "birim.mb"}, {"0.01", "birim.mbit"}},
    {1536, {"1.5", "birim.kb"}, {"1.5", "birim.kb"}, {"0.00", "birim.mb"}, {"0.01", "birim.mbit"}},
    {100 * 1024, {"100", "birim.kb"}, {"100", "birim.kb"}, {"0.10", "birim.mb"}, {"0.82", "birim.mbit"}},
    {1048576, {"1.0", "birim.mb"}, {"1,024", "birim.kb"}, {"1.0", "birim.mb"}, {"8.4", "birim.mbit"}},
    {5.0 * 1024 * 1024 * 1024,
     {"5.0", "birim.gb"},
     {"5,242,880", "birim.kb"},
     {"5,120", "birim.mb"},
     {"42,950", "birim.mbit"}},
    // The unit and the decimals are chosen on the exact value, before rounding.
    {1023.7, {"1,024", "birim.b"}, {"1.00", "birim.kb"}, {"0.00", "birim.mb"}, {"0.01", "birim.mbit"}},
    {1048575, {"1,024", "birim.kb"}, {"1,024", "birim.kb"}, {"1.00", "birim.mb"}, {"8.4", "birim.mbit"}},
    {100 * 1024 - 1, {"100.0", "birim.kb"}, {"100.0", "birim.kb"}, {"0.10", "birim.mb"}, {"0.82", "birim.mbit"}},
    // The ladder ends at TB.
    {std::pow(1024.0, 5),
     {"1,024", "birim.tb"},
     {"1,099,511,627,776", "birim.kb"},
     {"1,073,741,824", "birim.mb"},
     {"9,007,199,255", "birim.mbit"}},
    // -0.0 is zero, not "-0".
    {-0.0, {"0", "birim.b"}, {"0.00", "birim.kb"}, {"0.00", "birim.mb"}, {"0.00", "birim.mbit"}},
};

TEST_F(Bicim, BoyutOrnekleri) {
  for (const auto& o : ORNEKLER) {
    SCOPED_TRACE(o.bayt);
    bicim::birim_ayarla("oto");
    EXPECT_EQ(bicim::boyut(o.bayt), metin(o.oto[0], o.oto[1]));
    bicim::birim_ayarla("kb");
    EXPECT_EQ(bicim::boyut(o.bayt), metin(o.kb[0], o.kb[1]));
    bicim::birim_ayarla("mb");
    EXPECT_EQ(bicim::boyut(o.bayt), metin(o.mb[0], o.mb[1]));
    bicim::birim_ayarla("mbit");
    EXPECT_EQ(bicim::boyut(o.bayt), metin(o.mbit[0], o.mbit[1]));
  }
}

TEST_F(Bicim, HizLimitToplam) {
  const QString sn = D("birim.sn");
  // Anything under one byte gives an empty text here, whereas hiz_sifirli below writes a zero with
  // its unit and also turns negative speeds into zero.
  EXPECT_EQ(bicim::hiz(0), QString());
  EXPECT_EQ(bicim::hiz(0.4), QString());
  EXPECT_EQ(bicim::hiz(0.99), QString());
  EXPECT_EQ(bicim::hiz(1), metin("1", "birim.b") + sn);
  EXPECT_EQ(bicim::hiz(1536), metin("1.5", "birim.kb") + sn);

  for (double d : {0.0, 0.4, -5.0, -0.0}) EXPECT_EQ(bicim::hiz_sifirli(d), metin("0", "birim.b") + sn) << d;
  bicim::birim_ayarla("kb");
  EXPECT_EQ(bicim::hiz_sifirli(-5), metin("0.00", "birim.kb") + sn);
  // The limits below are expected in automatic units, so the "kb" chosen above has to be undone
  // first.
  bicim::birim_ayarla("oto");

  EXPECT_EQ(bicim::limit(0), QString());
  EXPECT_EQ(bicim::limit(1), metin("1", "birim.b") + sn);
  EXPECT_EQ(bicim::limit(200 * 1024), metin("200", "birim.kb") + sn);

  EXPECT_EQ(bicim::toplam(0), QString());
  bicim::birim_ayarla("mb");
  // Starting from a 64-bit value keeps the whole product in 64 bits; 5368709120 would overflow a
  // 32-bit int.
  const std::int64_t bes_gb = std::int64_t{5} * 1024 * 1024 * 1024;
  // A total picks its unit by size even while "mb" is selected, which would have given 5,120 MB,
  // and the selection is still "mb" afterwards.
  EXPECT_EQ(bicim::toplam(bes_gb), metin("5.0", "birim.gb"));
  EXPECT_EQ(bicim::secili_birim(), "mb");
  EXPECT_EQ(bicim::boyut(1048576), metin("1.0", "birim.mb"));
  // Past what a 32-bit count could hold.
  EXPECT_EQ(bicim::toplam(std::int64_t{3} << 40), metin("3.0", "birim.tb"));
}

TEST_F(Bicim, DilinAyiraclari) {
  EXPECT_EQ(bicim::_sayi(1.5, 1), QStringLiteral("1.5"));
  EXPECT_EQ(bicim::boyut(1536), metin("1.5", "birim.kb"));
  bicim::birim_ayarla("kb");
  EXPECT_EQ(bicim::boyut(5.0 * 1024 * 1024 * 1024), metin("5,242,880", "birim.kb"));

  norvasta::test::dil_ayarla("tr");
  // Switching the language also changes the default QLocale, which is where the Turkish separators
  // come from.
  EXPECT_EQ(QLocale().name(), QStringLiteral("tr_TR"));
  EXPECT_EQ(bicim::_sayi(1.5, 1), QStringLiteral("1,5"));
  EXPECT_EQ(bicim::boyut(5.0 * 1024 * 1024 * 1024), QStringLiteral("5.242.880 KB"));
  // The unit is still "kb" from above: 512 / 1024 is 0.5, below 1, hence two decimals.
  EXPECT_EQ(bicim::hiz(512), QStringLiteral("0,50 KB/sn"));
  bicim::birim_ayarla("oto");
  EXPECT_EQ(bicim::hiz(1536), QStringLiteral("1,5 KB/sn"));
  EXPECT_EQ(bicim::boyut(1023), QStringLiteral("1.023 B"));
}

// A path whose file name is not UTF-8 shows U+FFFD where those bytes stand, never the
// private-use characters the row keeps them as; any other path is shown as it is.
TEST(GorunenYol, Utf8OlmayanBaytlarFffdOlur) {
  // The two escaped characters are U+EFFF and U+EFFE, and each one becomes its own U+FFFD.
  const QString iki_bayt = QString::fromUtf8("/opt/bad\xee\xbf\xbf\xee\xbf\xbeutf8");
  EXPECT_EQ(bicim::gorunen_yol(iki_bayt), QString::fromUtf8("/opt/bad\xef\xbf\xbd\xef\xbf\xbdutf8"));
  // The third path also holds private-use characters, U+EFC3 and U+EFA9, yet must come back
  // unchanged, so replacing that whole range would be wrong. The literal is split after \x87
  // because a hex escape would otherwise swallow the following "a" as another digit.
  for (const char* yol : {"/usr/bin/fetch", "/opt/\xc3\x87" "al\xc4\xb1\xc5\x9f", "/x/\xee\xbf\x83\xee\xbe\xa9", ""}) {
    EXPECT_EQ(bicim::gorunen_yol(QString::fromUtf8(yol)), QString::fromUtf8(yol)) << yol;
  }
}

}  // namespace
