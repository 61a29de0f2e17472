#include "norvasta/arayuz/hiz_grafigi.h"

#include <algorithm>
#include <utility>

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::hiz_grafigi {

using ceviri::D;

Renkler _renkler() {
  using telmirex_tema::belirtecler::Belirtecler;
  const Belirtecler& b = telmirex_tema::tema::etkin_belirtecler();
  return {Belirtecler::renk(b.vurgu), Belirtecler::renk(b.uyari), Belirtecler::renk(b.cizgi)};
}

HizGrafigi::HizGrafigi(QWidget* ebeveyn) : QWidget(ebeveyn) { setMinimumHeight(140); }

void HizGrafigi::veri_ayarla(std::vector<HizCifti> veri, QString baslik) {
  veri_ = std::move(veri);
  baslik_ = std::move(baslik);
  update();
}

QPainterPath HizGrafigi::_cizgi_yolu(const std::vector<double>& degerler, int en, int boy, double tavan, int sol,
                                     int ust) {
  QPainterPath yol;
  const std::size_t n = degerler.size();
  if (n < 2) return yol;
  const double adim = static_cast<double>(en) / static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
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
  if (veri_.empty()) return;

  std::vector<double> indirmeler;
  std::vector<double> yuklemeler;
  indirmeler.reserve(veri_.size());
  yuklemeler.reserve(veri_.size());
  for (const auto& [indirme, yukleme] : veri_) {
    indirmeler.push_back(indirme);
    yuklemeler.push_back(yukleme);
  }
  const double tavan = std::max({*std::max_element(indirmeler.begin(), indirmeler.end()),
                                 *std::max_element(yuklemeler.begin(), yuklemeler.end()), 1024.0}) *
                       1.15;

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
  boyaci.setPen(QPen(r.indirme, 2));
  boyaci.drawLine(sol, alt - 4, sol + 14, alt - 4);
  boyaci.setPen(QPen(metin_renk));
  boyaci.drawText(QPoint(sol + 20, alt), D("tablo.indirme") + iki_bosluk + bicim::hiz_sifirli(indirmeler.back()));
  const int orta = static_cast<int>(sol + en * 0.45);
  boyaci.setPen(QPen(r.yukleme, 2));
  boyaci.drawLine(orta, alt - 4, orta + 14, alt - 4);
  boyaci.setPen(QPen(metin_renk));
  boyaci.drawText(QPoint(orta + 20, alt), D("tablo.yukleme") + iki_bosluk + bicim::hiz_sifirli(yuklemeler.back()));
}

}  // namespace norvasta::arayuz::hiz_grafigi
