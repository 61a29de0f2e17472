/*
 * Checks the speed graph HizGrafigi by recording what one paint draws and comparing the lines,
 * paths and texts with positions worked out by hand. The helper ciz renders the widget into a
 * recording device, and turden and metinler pick entries out of that record in drawing order, so
 * the tests rely on fixed indexes. Two layout functions, _cizgi_yolu and _aciklama_yerleri, are
 * also called directly with plain numbers. Expected positions follow from a plot that starts at
 * (12, 24) and loses 24 pixels of the widget's width and 44 of its height.
 */
#include "norvasta/arayuz/hiz_grafigi.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/ceviri.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/kayit_cizici.h"

namespace {

using namespace norvasta::arayuz::hiz_grafigi;
using norvasta::ceviri::D;
using norvasta::test::Cizim;
namespace bicim = norvasta::arayuz::bicim;
namespace tema = norvasta::arayuz::telmirex_tema::tema;

// Lists a path's elements as points. This gives one point per sample only for straight segments,
// since a curve would add its control points as elements.
std::vector<QPointF> noktalar(const QPainterPath& yol) {
  std::vector<QPointF> a;
  for (int i = 0; i < yol.elementCount(); ++i) a.emplace_back(yol.elementAt(i).x, yol.elementAt(i).y);
  return a;
}


TEST(CizgiYolu, SpansTheWidthForAnyCount) {
  EXPECT_TRUE(HizGrafigi::_cizgi_yolu({}, 176, 96, 1177.6, 12, 24).isEmpty());
  EXPECT_TRUE(HizGrafigi::_cizgi_yolu({5.0}, 176, 96, 1177.6, 12, 24).isEmpty());
  EXPECT_EQ(noktalar(HizGrafigi::_cizgi_yolu({0.0, 1177.6}, 176, 96, 1177.6, 12, 24)),
            (std::vector<QPointF>{{12, 120}, {188, 24}}));
  const auto uc = noktalar(HizGrafigi::_cizgi_yolu({0, 588.8, 0}, 176, 96, 1177.6, 12, 24));
  EXPECT_EQ(uc, (std::vector<QPointF>{{12, 120}, {100, 72}, {188, 120}}));
  const std::vector<double> altmis(60, 100.0);
  const auto a = noktalar(HizGrafigi::_cizgi_yolu(altmis, 856, 176, 11500, 12, 24));
  ASSERT_EQ(a.size(), 60u);
  EXPECT_DOUBLE_EQ(a.front().x(), 12);
  // Sixty samples leave 59 gaps, so the step is 856 / 59 and the last point lands exactly on the
  // right edge.
  EXPECT_DOUBLE_EQ(a[1].x(), 12 + 856.0 / 59);
  EXPECT_DOUBLE_EQ(a.back().x(), 12 + 856);
  // The highest sample of 10000 under a ceiling of 11500 lands at 1/1.15 of the height.
  const auto t = noktalar(HizGrafigi::_cizgi_yolu({0, 10000}, 176, 96, 10000 * 1.15, 12, 24));
  EXPECT_DOUBLE_EQ(t[1].y(), 24 + 96 - 96 / 1.15);
}

TEST(HizGrafigi, KeepsOnlyTheLastListItWasHanded) {
  HizGrafigi g;
  EXPECT_EQ(g.minimumHeight(), 140);
  EXPECT_TRUE(g.veri().empty());
  for (int i = 0; i < 10000; ++i) {
    // Sizes run through 0 to 60 again and again, so longer, shorter and empty lists replace one
    // another.
    std::vector<HizCifti> v(static_cast<std::size_t>(i % 61), {1.0 * i, 2.0});
    // Taken before the move, because v no longer owns the buffer afterwards.
    const auto* bellek = v.data();
    g.veri_ayarla(std::move(v), QStringLiteral("t"));
    // An empty vector need not have a buffer, so its pointer proves nothing.
    if (i % 61 != 0) {
      EXPECT_EQ(g.veri().data(), bellek);  // moved in, not copied
    }
  }
  // 9999 % 61 is 56, the length of the last list alone; nothing from earlier calls has piled up.
  EXPECT_EQ(g.veri().size(), static_cast<std::size_t>(9999 % 61));
  EXPECT_EQ(g.baslik(), QStringLiteral("t"));
  // Leaving out the title clears the previous one instead of keeping it.
  g.veri_ayarla({});
  EXPECT_EQ(g.baslik(), QString());
}

// What one paint of the graph draws, at a size.
std::vector<Cizim> ciz(HizGrafigi& g, int en, int boy) {
  g.resize(en, boy);
  norvasta::test::KayitCizici cihaz(en, boy);
  // DrawChildren without DrawWindowBackground keeps the background fill out of the record, so the
  // indexes count the graph's own drawing.
  g.render(&cihaz, QPoint(), QRegion(), QWidget::DrawChildren);
  return cihaz.cizimler;
}

// Keeps the drawing order, which the callers use to tell grid lines from swatches and areas from
// curves.
std::vector<Cizim> turden(const std::vector<Cizim>& c, Cizim::Tur tur) {
  std::vector<Cizim> a;
  std::copy_if(c.begin(), c.end(), std::back_inserter(a), [&](const Cizim& x) { return x.tur == tur; });
  return a;
}

std::vector<std::pair<QPointF, QString>> metinler(const std::vector<Cizim>& c) {
  std::vector<std::pair<QPointF, QString>> a;
  for (const auto& x : turden(c, Cizim::Tur::metin)) a.emplace_back(x.konum, x.metin);
  return a;
}

std::vector<HizCifti> ornekler(int n, double indirme, double yukleme) {
  return std::vector<HizCifti>(static_cast<std::size_t>(n), {indirme, yukleme});
}

// A new fixture object, and so a new graph without data, is made for each test. The graph is built
// before the constructor body selects the light scheme.
struct GrafikTest : ::testing::Test {
  GrafikTest() { norvasta::test::sema_ayarla(tema::RenkSemasi::Acik); }
  HizGrafigi g;
};

TEST_F(GrafikTest, GridLegendAndTextsAt200By140) {
  auto veri = ornekler(60, 100.0, 50.0);
  // Only the last pair differs. It supplies both the legend's current speeds and the peak of 4096
  // that sets the ceiling.
  veri.back() = {2048.0, 4096.0};
  g.veri_ayarla(veri, QStringLiteral("oyun.exe"));
  const auto c = ciz(g, 200, 140);
  const Renkler r = _renkler();

  const auto cizgiler = turden(c, Cizim::Tur::cizgi);
  ASSERT_EQ(cizgiler.size(), 7u);
  for (int i = 0; i < 5; ++i) {
    // The plot is 140 - 44 = 96 high, so five lines stand 24 apart at 24, 48, 72, 96 and 120.
    const double y = 24 + 24 * i;
    EXPECT_EQ(cizgiler[static_cast<std::size_t>(i)].cizgi, QLineF(12, y, 188, y)) << i;
    EXPECT_EQ(cizgiler[static_cast<std::size_t>(i)].kalem.color(), r.izgara);
    EXPECT_EQ(cizgiler[static_cast<std::size_t>(i)].kalem.widthF(), 1.0);
  }
  EXPECT_EQ(cizgiler[5].cizgi, QLineF(12, 131, 26, 131));
  EXPECT_EQ(cizgiler[5].kalem.color(), r.indirme);
  EXPECT_EQ(cizgiler[5].kalem.widthF(), 2.0);
  // 200 pixels hold no named legends side by side: the swatches name the series, the speeds stand
  // alone, the upload one after the download one.
  const QString indirme = bicim::hiz_sifirli(2048), yukleme = bicim::hiz_sifirli(4096);
  // The upload swatch starts at 91, or 16 pixels after the end of the download text when that lies
  // further right. The text width depends on the font, so it's measured here and not written as a
  // number.
  const int orta = std::max(91, 12 + ACIKLAMA_METNE + g.fontMetrics().horizontalAdvance(indirme) + 16);
  EXPECT_EQ(cizgiler[6].cizgi, QLineF(orta, 131, orta + 14, 131));
  EXPECT_EQ(cizgiler[6].kalem.color(), r.yukleme);

  const double tavan = 4096 * 1.15;
  const QString iki = QStringLiteral("  ");
  // The order is title, scale label, download, upload. The scale label shows the ceiling of
  // 4710.4, not the peak itself.
  EXPECT_EQ(metinler(c), (std::vector<std::pair<QPointF, QString>>{
                             {{12, 16}, QStringLiteral("oyun.exe")},
                             {{14, 35}, bicim::hiz_sifirli(tavan)},
                             {{32, 135}, indirme},
                             {{static_cast<double>(orta + ACIKLAMA_METNE), 135}, yukleme}}));
  for (const auto& m : turden(c, Cizim::Tur::metin)) {
    EXPECT_EQ(m.kalem.color(), g.palette().text().color());
  }

  // Per series: its filled area, then its line; download first, upload over it.
  const auto yollar = turden(c, Cizim::Tur::yol);
  ASSERT_EQ(yollar.size(), 4u);
  // The fill fades from alpha 90 at its first stop to 10 at its last.
  EXPECT_EQ(yollar[0].firca.gradient()->stops().front().second, QColor(r.indirme.red(), r.indirme.green(),
                                                                       r.indirme.blue(), 90));
  EXPECT_EQ(yollar[0].firca.gradient()->stops().back().second.alpha(), 10);
  EXPECT_EQ(yollar[1].kalem.color(), r.indirme);
  EXPECT_EQ(yollar[1].kalem.widthF(), 1.8);
  EXPECT_EQ(yollar[1].firca.style(), Qt::NoBrush);
  EXPECT_EQ(yollar[2].firca.gradient()->stops().front().second.rgb(), r.yukleme.rgb());
  EXPECT_EQ(yollar[3].kalem.color(), r.yukleme);
  EXPECT_TRUE(yollar[3].yumusatma);
  // The line spans the plot from left to right edge; the area closes along the bottom.
  EXPECT_EQ(yollar[1].yol.elementCount(), 60);
  // The first sample of 100 under 4710.4 rises about 2 pixels, so y is about 117.96.
  EXPECT_EQ(QPointF(yollar[1].yol.elementAt(0)), QPointF(12, 24 + 96 - 100 / tavan * 96));
  EXPECT_DOUBLE_EQ(yollar[1].yol.elementAt(59).x, 188);
  // 120 is the lowest grid line, so the filled area ends on the baseline.
  EXPECT_EQ(yollar[0].yol.boundingRect().bottom(), 120);
}

TEST_F(GrafikTest, NoDataOneSampleAndTheDefaultTitle) {
  auto c = ciz(g, 200, 140);
  EXPECT_EQ(turden(c, Cizim::Tur::cizgi).size(), 5u);  // the grid alone
  EXPECT_TRUE(turden(c, Cizim::Tur::yol).empty());
  // With neither data nor a title, the scale label and the legends are left out along with the
  // curves.
  EXPECT_EQ(metinler(c), (std::vector<std::pair<QPointF, QString>>{{{12, 16}, D("grafik.secim_yok")}}));

  // One sample is enough for the scale and the legends, though the title falls back to the default
  // text because none is given.
  g.veri_ayarla({{300.0, 7.0}});
  c = ciz(g, 200, 140);
  EXPECT_TRUE(turden(c, Cizim::Tur::yol).empty());  // no curve from one sample
  EXPECT_EQ(turden(c, Cizim::Tur::cizgi).size(), 7u);
  const auto m = metinler(c);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].second, D("grafik.secim_yok"));
  EXPECT_EQ(m[2].second, bicim::hiz_sifirli(300));  // 200 pixels: the speeds alone
}

// A selected application that has moved nothing yet: the scale and both legends at zero.
TEST_F(GrafikTest, AnIdleApplicationShowsItsScaleAndLegendAtZero) {
  g.veri_ayarla({}, QStringLiteral("bos.exe"));
  const auto c = ciz(g, 400, 140);
  EXPECT_EQ(turden(c, Cizim::Tur::cizgi).size(), 7u);  // the grid and the two swatches
  const auto m = metinler(c);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].second, QStringLiteral("bos.exe"));
  // With no speeds the peak counts as 1024, so the ceiling is 1177.6 and never zero, which would
  // break the division by it.
  EXPECT_EQ(m[1].second, bicim::hiz_sifirli(1024 * 1.15));
  EXPECT_EQ(m[2].second, D("tablo.indirme") + QStringLiteral("  ") + bicim::hiz_sifirli(0));
  EXPECT_EQ(m[3].second, D("tablo.yukleme") + QStringLiteral("  ") + bicim::hiz_sifirli(0));
}

// At any width the two legends stay apart and inside the plot; named where there is room.
TEST_F(GrafikTest, TheLegendsNeverOverlap) {
  const QFontMetrics olcu = g.fontMetrics();
  const std::array<QString, 2> hizlar{bicim::hiz_sifirli(123456789.0), bicim::hiz_sifirli(98765432.0)};
  const std::array<QString, 2> adli{D("tablo.indirme") + QStringLiteral("  ") + hizlar[0],
                                    D("tablo.yukleme") + QStringLiteral("  ") + hizlar[1]};
  // These are plot widths, not widget widths: a widget of 200 has a plot of 176.
  for (const int en : {90, 150, 176, 260, 400, 900}) {
    SCOPED_TRACE(en);
    const auto yerler = HizGrafigi::_aciklama_yerleri(olcu, adli, hizlar, 12, en);
    const int birinci_son = yerler[0].x + ACIKLAMA_METNE + olcu.horizontalAdvance(yerler[0].metin);
    EXPECT_LT(birinci_son, yerler[1].x);
    // The plot starts at 12, so its right edge is 12 + en.
    EXPECT_LE(yerler[1].x + ACIKLAMA_METNE + olcu.horizontalAdvance(yerler[1].metin), 12 + en);
    if (en >= 400) {
      EXPECT_EQ(yerler[1].metin, adli[1]);
    }
  }
}

TEST_F(GrafikTest, TheCeilingAndTheScaleLabel) {
  struct Ornek {
    std::vector<HizCifti> veri;
    double tavan;
  };
  // The ceiling is the highest speed of either series times 1.15: 10000 gives 11500 and 5000 gives
  // 5750. When all speeds are zero, 1024 stands in for the peak and gives 1177.6.
  const std::vector<Ornek> durumlar = {
      {ornekler(5, 0, 0), 1177.6},
      {{{10000, 0}, {0, 0}}, 11500.0},
      {{{1000, 0}, {500, 5000}, {20, 10}}, 5750.0},  // one common ceiling for both series
  };
  for (const auto& d : durumlar) {
    g.veri_ayarla(d.veri);
    const auto c = ciz(g, 200, 140);
    EXPECT_EQ(metinler(c)[1].second, bicim::hiz_sifirli(d.tavan)) << d.tavan;
    const auto yollar = turden(c, Cizim::Tur::yol);
    ASSERT_EQ(yollar.size(), 4u);
    // The smallest y over both curves is the highest point drawn. Paths 1 and 3 are the lines; 0
    // and 2 are the filled areas and are left out.
    double en_ust = 1e9;
    for (int i = 0; i < yollar[1].yol.elementCount(); ++i) en_ust = std::min(en_ust, yollar[1].yol.elementAt(i).y);
    for (int i = 0; i < yollar[3].yol.elementCount(); ++i) en_ust = std::min(en_ust, yollar[3].yol.elementAt(i).y);
    double tepe = 0;
    for (const auto& [a, b] : d.veri) tepe = std::max({tepe, a, b});
    // A peak of 5000 under 5750 gives 120 - 83.48 = 36.52. For all zeros the curve lies on the
    // baseline at 120.
    EXPECT_NEAR(en_ust, 24 + 96 - tepe / d.tavan * 96, 1e-9) << d.tavan;
  }
}

TEST_F(GrafikTest, SmallSizesKeepTheTenPixelFloor) {
  g.veri_ayarla(ornekler(3, 1, 1));
  auto c = ciz(g, 30, 140);
  // A width of 30 leaves 30 - 24 = 6 pixels, which is raised to 10, so the line runs from 12 to
  // 22.
  EXPECT_EQ(turden(c, Cizim::Tur::cizgi)[0].cizgi, QLineF(12, 24, 22, 24));
  // Without this the minimum height of 140 would override the resize to 50.
  g.setMinimumHeight(0);
  c = ciz(g, 200, 50);
  std::vector<double> ys;
  for (int i = 0; i < 5; ++i) ys.push_back(turden(c, Cizim::Tur::cizgi)[static_cast<std::size_t>(i)].cizgi.y1());
  // 50 - 44 = 6 is raised to 10, so the lines are 2.5 apart. 26.5 and 31.5 are cut down to whole
  // pixels, giving 26 and 31.
  EXPECT_EQ(ys, (std::vector<double>{24, 26, 29, 31, 34}));
}

TEST_F(GrafikTest, ASchemeFlipShowsAtTheNextPaint) {
  // Two samples are the fewest that draw a curve, whose colour is checked below.
  g.veri_ayarla(ornekler(2, 1, 1));
  const auto acik = ciz(g, 200, 140);
  norvasta::test::sema_ayarla(tema::RenkSemasi::Koyu);
  // The text colour comes from the widget's palette, which changes through posted events, so these
  // must be delivered before the second paint.
  QCoreApplication::sendPostedEvents();
  const auto koyu = ciz(g, 200, 140);
  // The fixture has no teardown, so the light scheme is put back here. Both records are already
  // taken and the checks below don't depend on the scheme in force.
  norvasta::test::sema_ayarla(tema::RenkSemasi::Acik);
  using norvasta::arayuz::telmirex_tema::belirtecler::Belirtecler;
  namespace b = norvasta::arayuz::telmirex_tema::belirtecler;
  EXPECT_EQ(turden(acik, Cizim::Tur::cizgi)[0].kalem.color(), Belirtecler::renk(b::ACIK.cizgi));
  EXPECT_EQ(turden(koyu, Cizim::Tur::cizgi)[0].kalem.color(), Belirtecler::renk(b::KOYU.cizgi));
  // Path 1 is the download line, so its colour in the dark scheme is the vurgu token.
  EXPECT_EQ(turden(koyu, Cizim::Tur::yol)[1].kalem.color(), Belirtecler::renk(b::KOYU.vurgu));
  EXPECT_EQ(turden(koyu, Cizim::Tur::metin)[0].kalem.color(), Belirtecler::renk(b::KOYU.metin));
  EXPECT_NE(turden(acik, Cizim::Tur::metin)[0].kalem.color(), turden(koyu, Cizim::Tur::metin)[0].kalem.color());
}

}  // namespace
