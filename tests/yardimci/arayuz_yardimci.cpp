#include "tests/yardimci/arayuz_yardimci.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTest>
#include <QWidget>

#include "norvasta/arayuz/dil.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"

namespace norvasta::test {
namespace {

namespace tema = arayuz::telmirex_tema::tema;

tema::ElleSemaKaynagi* kaynak_ = nullptr;

QApplication& uygulama() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

}  // namespace

void sema_ayarla(tema::RenkSemasi sema) {
  if (kaynak_ == nullptr) {
    auto k = std::make_unique<tema::ElleSemaKaynagi>(sema);
    kaynak_ = k.get();
    QObject::connect(kaynak_, &QObject::destroyed, [] { kaynak_ = nullptr; });
    tema::sema_kaynagi_ayarla(std::move(k));
    tema::uygula(uygulama());
    return;
  }
  kaynak_->ayarla(sema);
}

void dil_ayarla(std::string_view kod) { arayuz::dil::uygula(uygulama(), kod); }

QStringList gorunen_metinler(const QWidget& kok) {
  QStringList metinler;
  QList<const QWidget*> hepsi{&kok};
  for (const QWidget* w : kok.findChildren<QWidget*>()) hepsi.push_back(w);
  for (const QWidget* w : hepsi) {
    metinler << w->windowTitle() << w->toolTip();
    if (const auto* e = qobject_cast<const QLabel*>(w)) metinler << e->text();
    if (const auto* d = qobject_cast<const QAbstractButton*>(w)) metinler << d->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) metinler << g->title();
    if (const auto* l = qobject_cast<const QListWidget*>(w)) {
      for (int i = 0; i < l->count(); ++i) metinler << l->item(i)->text();
    }
  }
  metinler.removeAll(QString());
  return metinler;
}

QImage yakala(QWidget& widget) {
  widget.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
  // Layouts and pending paints settle before the grab.
  QCoreApplication::processEvents();
  QImage resim = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  resim.setDevicePixelRatio(1.0);
  return resim;
}

QString kaydet(const QImage& resim, const QString& ad) {
  // Builds that keep no pictures (the sanitizer builds) run the checks and write nothing.
  const QString dizin = qEnvironmentVariable("NORVASTA_EKRAN_DIZINI");
  if (dizin.isEmpty()) return {};
  QDir().mkpath(dizin);
  const QString yol = dizin + QLatin1Char('/') + ad + QStringLiteral(".png");
  EXPECT_TRUE(resim.save(yol, "PNG")) << yol.toStdString();
  return yol;
}

QColor ornek(const QImage& resim, int x, int y) {
  QColor c = resim.pixelColor(x, y);
  c.setAlpha(255);
  return c;
}

double parlaklik(const QImage& resim) {
  double toplam = 0;
  int n = 0;
  for (int y = resim.height() / 20; y < resim.height(); y += resim.height() / 10) {
    for (int x = resim.width() / 20; x < resim.width(); x += resim.width() / 10) {
      toplam += ornek(resim, x, y).lightnessF();
      ++n;
    }
  }
  return n == 0 ? 0.0 : toplam / n;
}

int renk_sayisi(const QImage& resim, const QRect& alan, const QColor& renk) {
  const QRect r = alan.intersected(resim.rect());
  const QRgb aranan = renk.rgb();
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      if ((resim.pixel(x, y) & 0xFFFFFFu) == (aranan & 0xFFFFFFu)) ++n;
    }
  }
  return n;
}

QColor renk(std::string_view onaltilik) { return arayuz::telmirex_tema::belirtecler::Belirtecler::renk(onaltilik); }

int baslik_payi(const QHeaderView& baslik, int bolum) {
  QStyleOptionHeader secenek;
  secenek.initFrom(&baslik);
  secenek.orientation = Qt::Horizontal;
  secenek.state |= QStyle::State_Horizontal;
  secenek.rect = QRect(0, 0, baslik.sectionSize(bolum), baslik.height());
  secenek.text = baslik.model()->headerData(bolum, Qt::Horizontal).toString();
  if (baslik.isSortIndicatorShown() && baslik.sortIndicatorSection() == bolum) {
    secenek.sortIndicator = QStyleOptionHeader::SortUp;
  }
  const QRect etiket = baslik.style()->subElementRect(QStyle::SE_HeaderLabel, &secenek, &baslik);
  return etiket.width() - baslik.fontMetrics().horizontalAdvance(secenek.text);
}

}  // namespace norvasta::test
