/*
 * Checks the themed widgets mostly by painting them into an image and comparing single pixels, or
 * counts of pixels, with the colour tokens of the active scheme. The usual path is to build a
 * widget, size it, switch the scheme, grab it and probe the image, with the widget kept across the
 * switch so that live restyling is what gets tested. Layout, fonts, texts and tooltips are read
 * directly from the widgets' public members. The scheme outlives a single test, so the fixture
 * sets it to light on both sides of each of its tests.
 */
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace norvasta::arayuz::telmirex_tema::bilesenler {
namespace {

using belirtecler::ACIK;
using belirtecler::Belirtecler;
using belirtecler::KOYU;
using norvasta::test::renk;
using norvasta::test::renk_sayisi;
using tema::RenkSemasi;

// grab() also renders a widget that was never shown and lays it out first. Pixel positions in the
// image equal widget coordinates at a device pixel ratio of 1, which the probes below rely on.
QImage bilesen_resmi(QWidget& w) { return w.grab().toImage(); }

class Bilesenler : public ::testing::Test {
 protected:
  void SetUp() override { norvasta::test::sema_ayarla(RenkSemasi::Acik); }
  // Some tests end in the dark scheme; resetting here keeps that from reaching tests outside this
  // fixture. Widgets local to a test body are already destroyed by now.
  void TearDown() override { norvasta::test::sema_ayarla(RenkSemasi::Acik); }
};

TEST_F(Bilesenler, KartBasliksizVeBaslikli) {
  Kart bos;
  EXPECT_EQ(bos.baslik_etiketi, nullptr);
  // No title means no placeholder item either, so the first widget a caller adds becomes item 0.
  EXPECT_EQ(bos.duzen->count(), 0);
  EXPECT_EQ(bos.duzen->contentsMargins(), QMargins(16, 16, 16, 16));
  EXPECT_EQ(bos.duzen->spacing(), 8);
  bos.baslik_ayarla(QStringLiteral("sonradan"));
  EXPECT_EQ(bos.baslik_etiketi, nullptr);  // never made later

  Kart kart(QStringLiteral("Hiz"));
  ASSERT_NE(kart.baslik_etiketi, nullptr);
  EXPECT_EQ(kart.duzen->itemAt(0)->widget(), kart.baslik_etiketi);
  // The title keeps the card's font family; size and weight are what differ.
  EXPECT_EQ(kart.baslik_etiketi->font().family(), kart.font().family());
  EXPECT_EQ(kart.baslik_etiketi->font().pointSize(), 11);
  EXPECT_TRUE(kart.baslik_etiketi->font().bold());
  kart.baslik_ayarla(QStringLiteral("Speed"));
  EXPECT_EQ(kart.baslik_etiketi->text(), QStringLiteral("Speed"));
}

// The card's colours as painted, light and then after a system switch, with nothing rebuilt.
TEST_F(Bilesenler, KartRenkleriTemaylaDegisir) {
  // The fixture has set the light scheme, so these are the light zemin_alt and cizgi. The
  // #TelmirexKart selector matters because QLabel is itself a QFrame: a bare QFrame rule would
  // also style labels inside the card.
  EXPECT_EQ(kart_stili(), QStringLiteral("QFrame#TelmirexKart { background-color: #F5F7FA; border: 1px solid #E2E7EE; "
                                         "border-radius: 8px; }"));
  // On a window, so the rounded corners show the window's background.
  QWidget pencere;
  pencere.setAutoFillBackground(true);
  auto* kart = new Kart(QString(), &pencere);
  kart->setGeometry(10, 10, 120, 80);
  pencere.resize(140, 100);
  for (const auto sema : {RenkSemasi::Acik, RenkSemasi::Koyu}) {
    SCOPED_TRACE(static_cast<int>(sema));
    norvasta::test::sema_ayarla(sema);
    const Belirtecler& b = sema == RenkSemasi::Koyu ? KOYU : ACIK;
    // Cropping to the card's geometry moves its top left corner from (10, 10) to (0, 0), so the
    // probes below are in card coordinates.
    const QImage img = bilesen_resmi(pencere).copy(kart->geometry());
    EXPECT_EQ(img.pixelColor(60, 40), renk(b.zemin_alt));
    // Halfway along the top edge, and next halfway down the left edge, both clear of the 8 px
    // corner arcs.
    EXPECT_EQ(img.pixelColor(60, 0), renk(b.cizgi));
    EXPECT_EQ(img.pixelColor(0, 40), renk(b.cizgi));
    EXPECT_EQ(img.pixelColor(60, 1), renk(b.zemin_alt));  // one pixel of border
    // Rounded: the corner pixel is neither border nor surface; 8 px in, the surface.
    EXPECT_NE(img.pixelColor(0, 0), renk(b.cizgi));
    EXPECT_NE(img.pixelColor(0, 0), renk(b.zemin_alt));
    EXPECT_EQ(img.pixelColor(8, 8), renk(b.zemin_alt));
  }
}

// Child widgets keep the palette look: no card background or border of their own.
TEST_F(Bilesenler, KarttakiEtiketVeCerceveSade) {
  Kart kart;
  // A single space draws no glyphs, so every pixel of the label should be background.
  auto* etiket = new QLabel(QStringLiteral(" "), &kart);
  auto* cerceve = new QFrame(&kart);
  etiket->setFixedSize(60, 20);
  cerceve->setFixedSize(60, 20);
  kart.duzen->addWidget(etiket);
  kart.duzen->addWidget(cerceve);
  kart.resize(120, 100);
  // Switching after the children are in place makes the card restyle with them already under it.
  norvasta::test::sema_ayarla(RenkSemasi::Koyu);  // the card restyles; its children must not take it on
  const QImage img = bilesen_resmi(kart);
  for (QWidget* w : {static_cast<QWidget*>(etiket), static_cast<QWidget*>(cerceve)}) {
    // Read the geometry after the grab: the card is never shown, and the grab is what makes sure
    // the layout has placed its children.
    const QRect alan = w->geometry();
    // All 60 x 20 = 1200 pixels must match, so even a one pixel border on a child fails.
    EXPECT_EQ(renk_sayisi(img, alan, renk(KOYU.zemin_alt)), alan.width() * alan.height())
        << w->metaObject()->className();
  }
}

// Value and caption stand on the box's leading side whatever their text's own direction: "4"
// has none, an Arabic caption is right to left.
TEST_F(Bilesenler, IstatistikKutusuDegeriYonuIzler) {
  IstatistikKutusu kutu(QStringLiteral("\u0627\u0644\u0642\u0648\u0627\u0639\u062F"));
  kutu.ayarla(QStringLiteral("4"));
  kutu.resize(240, 100);
  // Going back to right to left at the end shows that the alignment follows each change, not just
  // the first.
  for (const auto yon : {Qt::RightToLeft, Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(yon == Qt::RightToLeft ? "right to left" : "left to right");
    kutu.setLayoutDirection(yon);
    const Qt::Alignment yan = yon == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    for (const QLabel* e : {kutu.deger, kutu.aciklama}) {
      // AlignAbsolute is part of the mask, so it is checked too. Without that flag Qt may mirror
      // left and right for right to left content, and the side would depend on the text again.
      EXPECT_EQ(e->alignment() & Qt::AlignHorizontal_Mask, yan | Qt::AlignAbsolute);
    }
  }
}

TEST_F(Bilesenler, IstatistikKutusu) {
  IstatistikKutusu kutu(QStringLiteral("IIII"));
  EXPECT_EQ(kutu.duzen->spacing(), 4);
  EXPECT_EQ(kutu.duzen->contentsMargins(), QMargins(16, 16, 16, 16));
  EXPECT_EQ(kutu.duzen->itemAt(0)->widget(), kutu.deger);
  EXPECT_EQ(kutu.duzen->itemAt(1)->widget(), kutu.aciklama);
  // Placeholder shown until ayarla() supplies a value.
  EXPECT_EQ(kutu.deger->text(), QStringLiteral("--"));
  EXPECT_EQ(kutu.deger->font().pointSize(), 14);
  EXPECT_TRUE(kutu.deger->font().bold());
  EXPECT_EQ(kutu.baslik_etiketi, nullptr);

  // The caption's faded colour, painted, in both schemes (large, so glyphs cover whole pixels).
  QFont buyuk = kutu.aciklama->font();
  buyuk.setPointSize(30);
  kutu.aciklama->setFont(buyuk);
  kutu.resize(200, 140);
  for (const auto sema : {RenkSemasi::Acik, RenkSemasi::Koyu}) {
    norvasta::test::sema_ayarla(sema);
    const Belirtecler& b = sema == RenkSemasi::Koyu ? KOYU : ACIK;
    const QImage img = bilesen_resmi(kutu);
    // Counting only inside the caption's rectangle keeps the value label's pixels out. The zero
    // count of metin on the next line shows that the caption is not drawn in the normal text
    // colour.
    EXPECT_GT(renk_sayisi(img, kutu.aciklama->geometry(), renk(b.metin_soluk)), 0);
    EXPECT_EQ(renk_sayisi(img, kutu.aciklama->geometry(), renk(b.metin)), 0);
    // x = 4 lies past the 1 px border but inside the 16 px margin, so no text can reach this
    // pixel.
    EXPECT_EQ(img.pixelColor(4, 70), renk(b.zemin_alt));  // still a card
  }

  kutu.ayarla(QStringLiteral("1,2 MB/sn"), QStringLiteral("toplam"));
  EXPECT_EQ(kutu.deger->text(), QStringLiteral("1,2 MB/sn"));
  EXPECT_EQ(kutu.toolTip(), QStringLiteral("toplam"));
  EXPECT_TRUE(kutu.deger->toolTip().isEmpty());
  // Leaving out the second argument clears the earlier tooltip, so a stale "toplam" cannot stay
  // beside a new value.
  kutu.ayarla(QStringLiteral("3"));
  EXPECT_TRUE(kutu.toolTip().isEmpty());
  kutu.aciklama_ayarla(QStringLiteral("Upload"));
  EXPECT_EQ(kutu.aciklama->text(), QStringLiteral("Upload"));
}

// Expected colours for one button state, held as views of the token text rather than copies.
struct DugmeRenkleri {
  std::string_view metin, dolgu, cerceve;
};

// Text, fill and border of the primary button as painted: enabled and disabled, light and dark.
TEST_F(Bilesenler, BirincilDugmeRenkleri) {
  BirincilDugme dugme(QStringLiteral("WWWW"));
  dugme.resize(120, 36);
  for (const auto sema : {RenkSemasi::Acik, RenkSemasi::Koyu}) {
    norvasta::test::sema_ayarla(sema);
    const Belirtecler& b = sema == RenkSemasi::Koyu ? KOYU : ACIK;
    for (const bool etkin : {true, false}) {
      SCOPED_TRACE(testing::Message() << "sema " << static_cast<int>(sema) << " etkin " << etkin);
      dugme.setEnabled(etkin);
      // Enabled, the border takes the fill colour and does not stand out; disabled, text, fill and
      // border are three different tokens.
      const DugmeRenkleri r = etkin ? DugmeRenkleri{b.vurgu_dolgu_metin, b.vurgu_dolgu, b.vurgu_dolgu}
                                    : DugmeRenkleri{b.metin_soluk, b.zemin_alt, b.cizgi};
      const QImage img = bilesen_resmi(dugme);
      // Near the left edge at mid height, away from the centred text; the next probe is the middle
      // of the top border row.
      EXPECT_EQ(img.pixelColor(6, 18), renk(r.dolgu));
      EXPECT_EQ(img.pixelColor(60, 0), renk(r.cerceve));
      EXPECT_GT(renk_sayisi(img, renk(r.metin)), 0);
    }
  }
}

TEST_F(Bilesenler, UzerineGelmeVeBasmaRenkDegistirmez) {
  BirincilDugme dugme(QStringLiteral("Tamam"));
  dugme.resize(120, 36);
  dugme.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dugme));
  const QImage duz = bilesen_resmi(dugme);
  // Styles read this attribute to decide on hover, so setting it imitates hovering without moving
  // the real pointer.
  dugme.setAttribute(Qt::WA_UnderMouse, true);
  EXPECT_EQ(bilesen_resmi(dugme), duz);
  QTest::mousePress(&dugme, Qt::LeftButton);
  // Proves that the press registered; otherwise the equal images below would show nothing.
  ASSERT_TRUE(dugme.isDown());
  EXPECT_EQ(bilesen_resmi(dugme), duz);
  QTest::mouseRelease(&dugme, Qt::LeftButton);
}

// The widgets are on the heap so that they can be destroyed before the scheme switch, the point at
// which a leftover connection would be used.
TEST_F(Bilesenler, SilinenBilesenSinyaliAlmaz) {
  auto* kart = new Kart(QStringLiteral("x"));
  auto* dugme = new BirincilDugme;
  delete kart;
  delete dugme;
  norvasta::test::sema_ayarla(RenkSemasi::Koyu);  // would crash on a dangling receiver
  SUCCEED();
}

TEST(Yazilar, DokuzPuntoluWidgettenKopyalar) {
  QWidget w;
  QFont dokuz = w.font();
  // Starting from 9 points shows that 14 and 11 are fixed sizes, not scaled from the widget's own.
  dokuz.setPointSize(9);
  w.setFont(dokuz);
  const QFont baslik = baslik_yazisi(w);
  const QFont alt = alt_baslik_yazisi(w);
  EXPECT_EQ(baslik.pointSize(), 14);
  EXPECT_EQ(alt.pointSize(), 11);
  EXPECT_TRUE(baslik.bold());
  EXPECT_TRUE(alt.bold());
  EXPECT_EQ(baslik.family(), dokuz.family());
  EXPECT_EQ(alt.family(), dokuz.family());
  // The helpers return changed copies; the widget's own font must stay at 9 points.
  EXPECT_EQ(w.font().pointSize(), 9);
}

}  // namespace
}  // namespace norvasta::arayuz::telmirex_tema::bilesenler
