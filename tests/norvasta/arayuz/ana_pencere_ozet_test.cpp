// The summary step of the tick on the real window: stat boxes, rule summary, diagnostics, the
// driver error indicator and the tray's tooltip and state dot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include <QLabel>
#include <QSystemTrayIcon>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/ceviri.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/arayuz/ana_pencere_tazele_ortami.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace {

using namespace norvasta::test;
using norvasta::arayuz::ana_pencere::AnaPencere;
using norvasta::ceviri::D;
using norvasta::kurallar::Kural;

// Puts rule sets into the store, runs the window's tick by hand and compares the labels, tooltips
// and tray icon it leaves with texts built from the same translation keys. A tick shows the store
// and the engine's health as they stand at that moment, so rules and errors have to be in place
// before tik() is called. The tray state word is kept between ticks and decides whether the icon
// is drawn again. The digit grouping is a static function and is checked without a window.
std::string yol(int i) { return "C:\\Uygulama" + std::to_string(i) + "\\u.exe"; }

Kural ozet_kurali(int i, bool engelli, std::int64_t indirme, std::int64_t kota = 0) {
  return Kural(norvasta::yollar::yol_anahtari(yol(i)), yol(i), "U" + std::to_string(i), engelli, indirme, 0, kota);
}

class Ozet : public PencereTesti {};

TEST_F(Ozet, RuleSetsGiveSummaryStatBoxTrayTooltipAndDot) {
  // The summary puts three spaces on each side of the dot. The tray tooltip uses one, which is why
  // the expected tooltip below is made from this text by replacement.
  const QString uzun = QStringLiteral("   \u00B7   ");
  struct Durum {
    const char* ad;
    std::vector<Kural> kurallar;
    bool limitler_acik;
    QString ozet;
    QString kutu;
    QString dot;  // the tray state word
  };
  const QString limit1 = D("ozet.limit", {{"sayi", 1}});
  const QString limit2 = D("ozet.limit", {{"sayi", 2}});
  const QString engel1 = D("ozet.engel", {{"sayi", 1}});
  const QString kota1 = D("ozet.kota", {{"sayi", 1}});
  // The parts come in a fixed order, not in the order of the rules: rule 1 blocks and rules 2 and
  // 3 limit, yet the text starts with the two limits. The box counts rules, here 3, and the dot
  // takes the block over the limits. A quota alone is counted but leaves the state word empty.
  const std::vector<Durum> durumlar{
      {"no rule", {}, true, QString(), QStringLiteral("0"), QString()},
      {"a quota without a limit", {ozet_kurali(1, false, 0, 1000)}, true, kota1, QStringLiteral("1"), QString()},
      {"limits before blocks",
       {ozet_kurali(1, true, 0), ozet_kurali(2, false, 500), ozet_kurali(3, false, 700)},
       true,
       limit2 + uzun + engel1,
       QStringLiteral("3"),
       QStringLiteral("engelli")},
      {"a block that also stores limits counts as a block",
       {ozet_kurali(1, true, 500, 1000)},
       true,
       engel1,
       QStringLiteral("1"),
       QStringLiteral("engelli")},
      {"the limits switch off changes no count",
       {ozet_kurali(1, false, 500, 1000)},
       false,
       limit1 + uzun + kota1,
       QStringLiteral("1"),
       QStringLiteral("limitli")},
  };
  pencere_kur();
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // One window serves all rows, so the store is emptied first. Otherwise the rules of an earlier
    // row would be counted again.
    for (const auto& [anahtar, k] : depo->hepsi()) depo->sil(anahtar);
    for (const auto& k : d.kurallar) depo->yaz(k);
    // Set in every row because the engine keeps the setting from the row before.
    motor->limitler_acik_ayarla(d.limitler_acik);
    tik();
    EXPECT_EQ(p().ozet_etiketi->text(), d.ozet);
    EXPECT_EQ(p().ist_kural->deger->text(), d.kutu);
    EXPECT_EQ(p().ist_kural->toolTip(), d.ozet);
    EXPECT_EQ(p().ist_indirme->toolTip(), QString());
    EXPECT_EQ(p()._tepsi_durumu, d.dot);
    // No traffic is fed in, so both speeds are the formatted zero. The first two lines of the
    // tooltip are thus the same for each row.
    QString ipucu = QStringLiteral("Norvasta\n\u2193 ") + norvasta::arayuz::bicim::hiz_sifirli(0) +
                    QStringLiteral("   \u2191 ") + norvasta::arayuz::bicim::hiz_sifirli(0);
    // Without rules there is no third line, not even an empty one. The summary is copied first
    // because replace() changes the string it is called on and d is const.
    if (!d.ozet.isEmpty()) ipucu += QLatin1Char('\n') + QString(d.ozet).replace(uzun, QStringLiteral(" \u00B7 "));
    EXPECT_EQ(p().tepsi->toolTip(), ipucu);
  }
}

TEST(OzetBicim, DigitsAreGroupedByThreesWithACommaInEveryLanguage) {
  // German normally groups with a dot, and Arabic and Hindi have digits of their own, so these
  // languages would show a grouping that follows the locale.
  for (const auto& dil : {"en", "de", "ar", "hi"}) {
    dil_ayarla(dil);
    // Groups are counted from the right and the sign is not a digit: -1000 becomes -1,000. The
    // smallest qint64 has no positive counterpart in the type, so negating it before grouping
    // would overflow.
    for (const auto& [sayi, metin] : std::vector<std::pair<qint64, const char*>>{
             {0, "0"},
             {999, "999"},
             {1000, "1,000"},
             {1234567, "1,234,567"},
             {-1000, "-1,000"},
             {std::numeric_limits<qint64>::max(), "9,223,372,036,854,775,807"},
             {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"}}) {
      EXPECT_EQ(AnaPencere::_uclu_grupla(sayi), QString::fromLatin1(metin)) << dil;
    }
  }
  // The loop ends on Hindi; English is set again for the tests that follow in this process.
  dil_ayarla("en");
}

TEST_F(Ozet, DiagnosticsNameTheModeAndGroupThePacketCount) {
  pencere_kur();
  tik();
  const QStringList satirlar = p().ozet_etiketi->toolTip().split(QLatin1Char('\n'));
  // An assertion, because the indexes up to 4 below are valid only with exactly five lines.
  ASSERT_EQ(satirlar.size(), 5);
  EXPECT_EQ(satirlar[0], D("tani.baslik"));
  EXPECT_EQ(satirlar[1], D("tani.mod", {{"mod", D("tani.mod.sniff")}}));
  // The packet count goes into the text as an already grouped string, while the queue and drop
  // counts below are passed as numbers.
  EXPECT_EQ(satirlar[2], D("tani.paket", {{"sayi", QStringLiteral("0")}}));
  EXPECT_EQ(satirlar[3], D("tani.kuyruk", {{"sayi", 0}}));
  EXPECT_EQ(satirlar[4], D("tani.dusurulen", {{"sayi", 0}}));
  // isVisibleTo() asks whether the label would show if the window did, so the answer does not
  // depend on the window being on screen.
  EXPECT_FALSE(p().hata_etiketi->isVisibleTo(&p()));
  EXPECT_FALSE(p().hata_ikonu->isVisibleTo(&p()));
}

TEST_F(Ozet, APacketThreadErrorShowsTheIndicatorWithTheTextAsPlainTooltip) {
  depo->yaz(ozet_kurali(1, false, 500));  // divert mode
  pencere_kur(true);
  ASSERT_TRUE(bekle([&] { return motor->saglik().mod == "divert"; }));
  tik();
  EXPECT_THAT(p().ozet_etiketi->toolTip().toStdString(),
              ::testing::HasSubstr(D("tani.mod", {{"mod", D("tani.mod.divert")}}).toStdString()));
  // The receive fails, and so does every reopen: the error stays in the health record.
  surucu->ac_hatasi(norvasta::platform::paket_surucusu::Katman::NETWORK, {"<b>okuma</b> bozuk"}, 1000000);
  // Added after the reopen errors on purpose. If the receive failed first, a reopen could still
  // succeed and the error might be gone before the tick reads it.
  surucu->alma_hatasi_ekle(norvasta::platform::paket_surucusu::Katman::NETWORK, "<b>okuma</b> bozuk");
  ASSERT_TRUE(bekle([&] { return motor->saglik().motor_hatasi.has_value(); }));
  tik();
  EXPECT_TRUE(p().hata_etiketi->isVisibleTo(&p()));
  EXPECT_TRUE(p().hata_ikonu->isVisibleTo(&p()));
  EXPECT_EQ(p().hata_etiketi->text(), D("durum.surucu_hatasi"));
  const QString ipucu = p().hata_etiketi->toolTip();
  // Qt shows a tooltip as rich text when it looks like markup, so the error text must arrive
  // escaped for its tags to be read literally.
  EXPECT_THAT(ipucu.toStdString(), ::testing::HasSubstr("&lt;b&gt;okuma&lt;/b&gt;"));
  EXPECT_EQ(p().hata_ikonu->toolTip(), ipucu);
}

TEST_F(Ozet, TheTrayIconIsDrawnOnlyWhenItsStateWordChanges) {
  depo->yaz(ozet_kurali(1, true, 0));
  pencere_kur();
  tik();
  // The cache key stays the same while the tray holds the same icon and changes when a newly drawn
  // one is set, so it shows a redraw even if the picture looks equal.
  const auto ilk = p().tepsi->icon().cacheKey();
  // One limiting rule becoming two changes counts, not the word.
  depo->yaz(ozet_kurali(2, false, 100));
  for (int i = 0; i < 5; ++i) tik();
  EXPECT_EQ(p().tepsi->icon().cacheKey(), ilk);
  // A theme change resets the word: the next run draws the dot in the new theme's colour.
  sema_ayarla(norvasta::arayuz::telmirex_tema::tema::RenkSemasi::Koyu);
  // The rules still give the word engelli. Without emptying the stored word the tick would find no
  // change and keep the icon in the old colour.
  p()._tepsi_durumu.reset();
  tik();
  EXPECT_NE(p().tepsi->icon().cacheKey(), ilk);
  const QColor olumsuz = norvasta::arayuz::gorsel::durum_renkleri()->at(QStringLiteral("engelli"));
  // Two icons drawn separately have different cache keys even when they look alike, so here the
  // pixels are compared.
  const QImage beklenen = norvasta::arayuz::gorsel::uygulama_ikonu(olumsuz).pixmap(32, 32).toImage();
  EXPECT_EQ(p().tepsi->icon().pixmap(32, 32).toImage(), beklenen);
  const auto sonra = p().tepsi->icon().cacheKey();
  tik();
  EXPECT_EQ(p().tepsi->icon().cacheKey(), sonra);
}

}  // namespace
