/*
 * Exercises the Gezinme list widget: its fixed geometry, the rows that ekle appends, icon lookup
 * failures and the recolouring done by simgeleri_tazele. Icon colours are read back from rendered
 * pixels with simge_rengi and compared with the metin token of the scheme in force. The colour
 * scheme and the icon folder are shared by the tests, so a test that changes the folder puts it
 * back and the fixture resets the scheme. After a scheme switch the tests call simgeleri_tazele
 * themselves before they look at the icons.
 */
#include "norvasta/arayuz/gezinme.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace norvasta::arayuz::gezinme {
namespace {

using norvasta::test::renk;
using telmirex_tema::belirtecler::ACIK;
using telmirex_tema::belirtecler::KOYU;
using telmirex_tema::simgeler::SimgeBulunamadi;
using telmirex_tema::tema::RenkSemasi;

// The colour of the icon's strong pixels (the icons are thin, so no pixel need be fully opaque);
// an invalid colour when none is strong or they disagree.
QColor simge_rengi(const QIcon& ikon) {
  // ARGB32 stores colour not multiplied by alpha, so a half-covered edge pixel still reads as the
  // icon's own colour instead of a darkened one.
  const QImage img = ikon.pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
  QColor bulunan;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Weakly covered pixels are skipped because their colour channels lose the most precision to
      // rounding.
      if (c.alpha() < 160) continue;
      const QColor opak(c.red(), c.green(), c.blue());
      // The first strong pixel becomes the reference. Each later one may differ from it by at most
      // 3 per channel, so 33 against 36 passes and 33 against 37 makes the result invalid.
      if (!bulunan.isValid()) bulunan = opak;
      const auto uzak = [](int a, int b) { return std::abs(a - b) > 3; };
      if (uzak(opak.red(), bulunan.red()) || uzak(opak.green(), bulunan.green()) || uzak(opak.blue(), bulunan.blue()))
        return {};
    }
  }
  return bulunan;
}

// An invalid QColor reads as black, so without the isValid test an icon with no strong pixel would
// match a nearly black token.
bool yakin(const QColor& a, const QColor& b) {
  return a.isValid() && std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
         std::abs(a.blue() - b.blue()) <= 3;
}

class GezinmeTest : public ::testing::Test {
 protected:
  void SetUp() override { norvasta::test::sema_ayarla(RenkSemasi::Acik); }
  // Runs after a failed ASSERT too, so a test that stops in the dark scheme doesn't pass it on to
  // the next one.
  void TearDown() override { norvasta::test::sema_ayarla(RenkSemasi::Acik); }
};

TEST_F(GezinmeTest, SatirlarSiraIpucuVeErisilebilirMetin) {
  Gezinme liste;
  EXPECT_EQ(liste.minimumWidth(), 176);
  EXPECT_EQ(liste.maximumWidth(), 176);
  EXPECT_EQ(liste.iconSize(), QSize(20, 20));
  EXPECT_EQ(liste.frameShape(), QFrame::NoFrame);
  EXPECT_EQ(liste.spacing(), 4);
  EXPECT_EQ(liste.currentRow(), -1);

  // A null ipucu selects the two-argument ekle, while an empty one is passed on as a third
  // argument.
  struct Satir {
    const char *simge, *metin, *ipucu;
  };
  const Satir satirlar[] = {
      {"arrow_sync", "Etkinlik", nullptr}, {"document", "Kurallar", ""}, {"settings", "Ayarlar", "Tercihler"}};
  for (int i = 0; i < 3; ++i) {
    const Satir& s = satirlar[i];
    const int sira = s.ipucu == nullptr ? liste.ekle(QString::fromLatin1(s.simge), QString::fromLatin1(s.metin))
                                        : liste.ekle(QString::fromLatin1(s.simge), QString::fromLatin1(s.metin),
                                                     QString::fromLatin1(s.ipucu));
    EXPECT_EQ(sira, i);
    QListWidgetItem* oge = liste.item(i);
    EXPECT_EQ(oge->text(), QString::fromLatin1(s.metin));
    EXPECT_EQ(oge->data(Qt::AccessibleTextRole).toString(), oge->text());
    // 152 is the list width of 176 less the 8 px margins on both sides (160) and less the spacing
    // of 4 on both sides of the row.
    EXPECT_EQ(oge->sizeHint(), QSize(152, 32));
    EXPECT_FALSE(oge->icon().isNull());
  }
  // An invalid variant means the role was never set; an omitted tooltip and an empty one must both
  // end up this way.
  EXPECT_FALSE(liste.item(0)->data(Qt::ToolTipRole).isValid());
  EXPECT_FALSE(liste.item(1)->data(Qt::ToolTipRole).isValid());
  EXPECT_EQ(liste.item(2)->toolTip(), QStringLiteral("Tercihler"));
  EXPECT_EQ(liste.currentRow(), -1);  // the list selects nothing itself
}

TEST_F(GezinmeTest, UzunMetinKisalirYatayCubukYok) {
  Gezinme liste;
  liste.ekle(QStringLiteral("document"), QStringLiteral("Cok uzun bir sayfa adi, listenin genisligine sigmayan"));
  liste.resize(176, 200);
  liste.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&liste));
  EXPECT_EQ(liste.textElideMode(), Qt::ElideRight);
  EXPECT_EQ(liste.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(liste.horizontalScrollBar()->isVisible());
  // Were the row as wide as its text, its right edge would pass the viewport. Staying inside is
  // what forces the text to be elided.
  EXPECT_LE(liste.visualItemRect(liste.item(0)).right(), liste.viewport()->width());
}

// The 8 px margins hold once the list is shown and after a style change: the rows stand 8 px
// from the list's edges.
TEST_F(GezinmeTest, KenarBosluklariGosterildiktenSonraKalir) {
  Gezinme liste;
  liste.ekle(QStringLiteral("document"), QStringLiteral("Kurallar"));
  liste.resize(176, 200);
  liste.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&liste));
  // For a list of 176 by 200 this is a viewport of 160 by 184 at (8, 8).
  EXPECT_EQ(liste.viewport()->geometry(), liste.rect().adjusted(8, 8, -8, -8));
  // A style change makes the scroll area lay itself out again, which could drop the margins.
  // sendEvent delivers it before returning, so the next check sees the result.
  QEvent degisim(QEvent::StyleChange);
  QCoreApplication::sendEvent(&liste, &degisim);
  EXPECT_EQ(liste.viewport()->geometry(), liste.rect().adjusted(8, 8, -8, -8));
  EXPECT_LE(liste.visualItemRect(liste.item(0)).right(), liste.viewport()->width());
}

TEST_F(GezinmeTest, EksikSimgeSatirEklemez) {
  Gezinme liste;
  liste.ekle(QStringLiteral("add"), QStringLiteral("Ekle"));
  EXPECT_THROW(liste.ekle(QStringLiteral("boyle_bir_simge_yok"), QStringLiteral("x")), SimgeBulunamadi);
  // The throw has to come before the row is added, otherwise a row without an icon would remain.
  EXPECT_EQ(liste.count(), 1);
  EXPECT_NO_THROW(liste.simgeleri_tazele());  // the names stayed in step with the rows
}

TEST_F(GezinmeTest, TazelemeBosListedeVeSemaDegisince) {
  Gezinme bos;
  EXPECT_NO_THROW(bos.simgeleri_tazele());
  EXPECT_EQ(bos.count(), 0);

  Gezinme liste;
  liste.ekle(QStringLiteral("arrow_sync"), QStringLiteral("Etkinlik"));
  liste.ekle(QStringLiteral("document"), QStringLiteral("Kurallar"), QStringLiteral("ipucu"));
  liste.resize(176, 120);
  liste.setCurrentRow(1);
  // Connected after setCurrentRow, so the count of zero below speaks for the refresh alone and not
  // for the selection made here.
  QSignalSpy satir(&liste, &QListWidget::currentRowChanged);
  EXPECT_TRUE(yakin(simge_rengi(liste.item(0)->icon()), renk(ACIK.metin)));

  norvasta::test::sema_ayarla(RenkSemasi::Koyu);
  liste.simgeleri_tazele();
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(yakin(simge_rengi(liste.item(i)->icon()), renk(KOYU.metin))) << i;
  EXPECT_EQ(liste.currentRow(), 1);
  EXPECT_TRUE(liste.item(1)->isSelected());
  EXPECT_EQ(liste.item(1)->text(), QStringLiteral("Kurallar"));
  EXPECT_EQ(liste.item(1)->toolTip(), QStringLiteral("ipucu"));
  EXPECT_EQ(satir.count(), 0);
  // The selection follows the palette: drawn in the dark accent-light colour.
  // The palette reaches widgets through posted events, as it would in the event loop.
  QCoreApplication::sendPostedEvents();
  const QImage img = liste.grab().toImage();
  const QRect secili = liste.visualItemRect(liste.item(1));
  // Sampled just inside the right end of the row, beyond the icon and the short text, where only
  // the selection background is painted.
  EXPECT_EQ(img.pixelColor(secili.right() - 2, secili.center().y()), renk(KOYU.vurgu_acik));
}

// A failing icon stops the pass: rows before it are renewed, the rest keep their icons.
TEST_F(GezinmeTest, TazelemeHatasiGecisiDurdurur) {
  namespace simgeler = telmirex_tema::simgeler;
  QTemporaryDir gecici;
  ASSERT_TRUE(gecici.isValid());
  // Kept so that the icon folder can be put back before the final checks.
  const QString eski = simgeler::SIMGELER_KLASORU();
  for (const char* ad : {"a", "b"}) {
    // The file object is destroyed at the end of each round, which flushes and closes it before
    // the icon code reads the folder.
    QFile f(QDir(gecici.path()).filePath(QStringLiteral("ic_fluent_%1_20_regular.svg").arg(QLatin1String(ad))));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 20\"><path fill=\"#212121\" d=\"M0 "
        "0H20V20H0Z\"/></svg>");
#ifndef NORVASTA_SVG
    // Without the SVG module the icon is drawn from the mask the build renders beside the file.
    QImage maske(20, 20, QImage::Format_ARGB32);
    // An opaque mask covers the same full square as the SVG path, so both builds draw the same
    // picture.
    maske.fill(Qt::black);
    ASSERT_TRUE(maske.save(QDir(gecici.path()).filePath(QStringLiteral("ic_fluent_%1_20_regular.png").arg(QLatin1String(ad)))));
#endif
  }
  simgeler::dizin_ayarla(gecici.path());
  Gezinme liste;
  liste.ekle(QStringLiteral("a"), QStringLiteral("A"));
  liste.ekle(QStringLiteral("b"), QStringLiteral("B"));
  // Only the SVG goes; where a mask was written it stays, and the refresh must throw all the same.
  ASSERT_TRUE(QFile::remove(QDir(gecici.path()).filePath(QStringLiteral("ic_fluent_b_20_regular.svg"))));
  // With the scheme changed first, a renewed icon and a kept one can be told apart by colour.
  norvasta::test::sema_ayarla(RenkSemasi::Koyu);
  EXPECT_THROW(liste.simgeleri_tazele(), SimgeBulunamadi);
  simgeler::dizin_ayarla(eski);
  // Compared exactly, without yakin: the square fills the whole icon, so there are no soft edges
  // to round.
  EXPECT_EQ(simge_rengi(liste.item(0)->icon()), renk(KOYU.metin));
  EXPECT_EQ(simge_rengi(liste.item(1)->icon()), renk(ACIK.metin));
}

}  // namespace
}  // namespace norvasta::arayuz::gezinme
