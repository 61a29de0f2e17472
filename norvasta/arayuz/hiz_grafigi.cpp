/*
 * Paints a chart of download and upload speeds with a grid, a scale label and a legend.
 * veri_ayarla stores the samples and the title and asks for a repaint; paintEvent then works
 * everything out again from those two members, the widget's size and the theme's colours. For each
 * series it gets a line from _cizgi_yolu, shades the area below it with _alan_doldur and strokes
 * the line on top. Both series share one ceiling, so their heights can be compared.
 */
#include "norvasta/arayuz/hiz_grafigi.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::hiz_grafigi {

using ceviri::D;

// Read on each paint, so a theme change shows at the next repaint. Values are given by position:
// download, upload, grid.
Renkler _renkler() {
  using telmirex_tema::belirtecler::Belirtecler;
  const Belirtecler& b = telmirex_tema::tema::etkin_belirtecler();
  return {Belirtecler::renk(b.vurgu), Belirtecler::renk(b.uyari), Belirtecler::renk(b.cizgi)};
}

HizGrafigi::HizGrafigi(QWidget* ebeveyn) : QWidget(ebeveyn) { setMinimumHeight(140); }

// Replaces the whole series instead of appending to it. update() only schedules the paint, so
// several calls in a row can end in a single repaint.
void HizGrafigi::veri_ayarla(std::vector<HizCifti> veri, QString baslik) {
  veri_ = std::move(veri);
  baslik_ = std::move(baslik);
  update();
}

QPainterPath HizGrafigi::_cizgi_yolu(const std::vector<double>& degerler, int en, int boy, double tavan, int sol,
                                     int ust) {
  QPainterPath yol;
  const std::size_t n = degerler.size();
  // A line needs two points, and with one sample the step below would divide by zero. The empty
  // path also makes _alan_doldur return early.
  if (n < 2) return yol;
  const double adim = static_cast<double>(en) / static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    // Screen y grows downwards, so the value is subtracted from the bottom edge: 0 lies at ust +
    // boy and tavan at ust. tavan must be above zero.
    const QPointF nokta(sol + static_cast<double>(i) * adim, ust + boy - degerler[i] / tavan * boy);
    if (i == 0) {
      yol.moveTo(nokta);
    } else {
      yol.lineTo(nokta);
    }
  }
  return yol;
}

void HizGrafigi::_alan_doldur(QPainter& boyaci, const QPainterPath& yol, int en, int boy, int sol, int ust,
                              const QColor& renk) {
  if (yol.elementCount() < 2) return;
  // Works on a copy, since the caller still strokes the open line. The last sample lies at sol +
  // en, so the two added corners drop straight down and run back along the baseline.
  QPainterPath alan = yol;
  alan.lineTo(sol + en, ust + boy);
  alan.lineTo(sol, ust + boy);
  alan.closeSubpath();
  QLinearGradient gecis(0, ust, 0, ust + boy);
  QColor acik = renk;
  acik.setAlpha(90);
  QColor acik2 = renk;
  acik2.setAlpha(10);
  gecis.setColorAt(0, acik);
  gecis.setColorAt(1, acik2);
  boyaci.fillPath(alan, gecis);
}

void HizGrafigi::paintEvent(QPaintEvent*) {
  QPainter boyaci(this);
  boyaci.setRenderHint(QPainter::Antialiasing);
  const int sol = 12;
  const int ust = 24;
  // The lower limit of 10 keeps the plot area positive in a very small widget. At a height of 140,
  // boy is 140 - 24 - 20 = 96 and the grid lines fall at 24, 48, 72, 96 and 120.
  const int en = std::max(width() - sol * 2, 10);
  const int boy = std::max(height() - ust - 20, 10);
  const QColor metin_renk = palette().text().color();
  const Renkler r = _renkler();

  boyaci.setPen(QPen(metin_renk));
  boyaci.drawText(QPoint(sol, 16), baslik_.isEmpty() ? D("grafik.secim_yok") : baslik_);

  boyaci.setPen(QPen(r.izgara, 1));
  for (int i = 0; i < 5; ++i) {
    const int y = static_cast<int>(ust + boy * i / 4.0);
    boyaci.drawLine(sol, y, sol + en, y);
  }
  // Nothing selected: the grid alone. A selected idle application has no samples yet: its chart
  // still shows the scale and both series at 0.
  if (veri_.empty() && baslik_.isEmpty()) return;
  std::vector<double> indirmeler;
  std::vector<double> yuklemeler;
  indirmeler.reserve(veri_.size() + 1);
  yuklemeler.reserve(veri_.size() + 1);
  for (const auto& [indirme, yukleme] : veri_) {
    indirmeler.push_back(indirme);
    yuklemeler.push_back(yukleme);
  }
  // The single zero keeps max_element and back() below from reading an empty vector.
  if (veri_.empty()) {
    indirmeler.push_back(0.0);
    yuklemeler.push_back(0.0);
  }
  // The floor of 1024 keeps the ceiling above zero and stops tiny speeds from filling the chart.
  // The factor leaves headroom: a peak of 2048 gives 2355.2, so it reaches about 87 % of the
  // height.
  const double tavan = std::max({*std::max_element(indirmeler.begin(), indirmeler.end()),
                                 *std::max_element(yuklemeler.begin(), yuklemeler.end()), 1024.0}) *
                       1.15;

  // Pointers spare a copy of the sample vectors. Upload comes second, so it is painted over
  // download where they cross.
  for (const auto& [degerler, seri_renk] : {std::pair(&indirmeler, r.indirme), std::pair(&yuklemeler, r.yukleme)}) {
    const QPainterPath yol = _cizgi_yolu(*degerler, en, boy, tavan, sol, ust);
    _alan_doldur(boyaci, yol, en, boy, sol, ust, seri_renk);
    boyaci.setPen(QPen(seri_renk, 1.8));
    boyaci.drawPath(yol);
  }

  boyaci.setPen(QPen(metin_renk));
  boyaci.drawText(QPoint(sol + 2, ust + 11), bicim::hiz_sifirli(tavan));

  const int alt = height() - 5;
  const QString iki_bosluk = QStringLiteral("  ");
  const std::array<QString, 2> hizlar{bicim::hiz_sifirli(indirmeler.back()), bicim::hiz_sifirli(yuklemeler.back())};
  const std::array<QString, 2> metinler{D("tablo.indirme") + iki_bosluk + hizlar[0],
                                        D("tablo.yukleme") + iki_bosluk + hizlar[1]};
  const auto yerler = _aciklama_yerleri(fontMetrics(), metinler, hizlar, sol, en);
  const std::array<QColor, 2> renkler{r.indirme, r.yukleme};
  for (std::size_t i = 0; i < yerler.size(); ++i) {
    boyaci.setPen(QPen(renkler[i], 2));
    boyaci.drawLine(yerler[i].x, alt - 4, yerler[i].x + ACIKLAMA_CIZGISI, alt - 4);
    boyaci.setPen(QPen(metin_renk));
    boyaci.drawText(QPoint(yerler[i].x + ACIKLAMA_METNE, alt), yerler[i].metin);
  }
}

std::array<AciklamaYeri, 2> HizGrafigi::_aciklama_yerleri(const QFontMetrics& olcu, const std::array<QString, 2>& metinler,
                                                          const std::array<QString, 2>& hizlar, int sol, int en) {
  // The upload legend starts near the middle, or after the download legend where that is wider.
  // Where the named legends do not fit side by side, the swatches' colours name the series and
  // the speeds stand alone; where even those do not fit, each gets half the width and loses its end.
  const int ara = 16;
  // Tries the named texts first, then the speeds alone. With sol = 12, en = 276 and birinci = 150,
  // orta is max(136, 178) = 178, so the pair fits if ikinci is at most 110.
  for (const auto* aday : {&metinler, &hizlar}) {
    const int birinci = ACIKLAMA_METNE + olcu.horizontalAdvance((*aday)[0]);
    const int ikinci = ACIKLAMA_METNE + olcu.horizontalAdvance((*aday)[1]);
    const int orta = std::max(static_cast<int>(sol + en * 0.45), sol + birinci + ara);
    if (orta + ikinci <= sol + en) return {{{sol, (*aday)[0]}, {orta, (*aday)[1]}}};
  }
  // With en = 276 each half gets 130 pixels and the second starts at 12 + 130 + 16 = 158, ending
  // at the right edge, 288. The text's share is held at zero or more when the swatch alone takes
  // up the half.
  const int yarim = (en - ara) / 2;
  const int metin_payi = std::max(yarim - ACIKLAMA_METNE, 0);
  return {{{sol, olcu.elidedText(hizlar[0], Qt::ElideRight, metin_payi)},
           {sol + yarim + ara, olcu.elidedText(hizlar[1], Qt::ElideRight, metin_payi)}}};
}

}  // namespace norvasta::arayuz::hiz_grafigi
