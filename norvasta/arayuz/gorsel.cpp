/*
 * Produces the program's icon images and the colour map for row state codes. uygulama_ikonu asks
 * logo_pixmap for a fresh image at each icon size and paints the optional dot over it; logo_pixmap
 * renders the SVG text, or repeats its shapes with QPainter calls when NORVASTA_SVG is not
 * defined. The logo takes its colours from the fixed ACIK set, while durum_renkleri reads the set
 * in force and keeps its result in a static cache that the theme signal empties.
 */
#include "norvasta/arayuz/gorsel.h"

#include <algorithm>
#include <exception>

#include <QPainter>
#include <QPen>
#include <QRectF>
#ifdef NORVASTA_SVG
#include <QSvgRenderer>
#else
#include <QLinearGradient>
#include <QPainterPath>
#endif

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/cokme.h"

namespace norvasta::arayuz::gorsel {
namespace {

namespace belirtecler = telmirex_tema::belirtecler;
namespace tema = telmirex_tema::tema;

// Keyed by the zemin text of the set each map was built from.
std::map<QString, std::shared_ptr<const DurumRenkleri>>& _durum_onbellek() {
  static std::map<QString, std::shared_ptr<const DurumRenkleri>> onbellek;
  return onbellek;
}

// Connected at the first use: until then the cache is empty and a theme change has nothing
// to drop, so it does not matter which static is built first.
void onbellek_bagla() {
  // Set to true only after the connection is made, so a call that throws earlier leaves it false
  // and the next one tries again. Without the flag every durum_renkleri call would add another
  // connection.
  static bool bagli = false;
  if (bagli) return;
  auto* sinyaller = tema::tema_degisti_sinyali();
  QObject::connect(sinyaller, &tema::TemaSinyalleri::degisti, sinyaller, [] {
    // Qt does not support exceptions that leave a slot, so whatever is caught goes to cokme
    // instead of travelling back into the code that emitted the signal.
    try {
      _durum_onbellek().clear();
    } catch (...) {
      cokme::yakalanmamis(cokme::ANA, std::current_exception());
    }
  });
  bagli = true;
}

}  // namespace

// Built once and kept, since ACIK is used under every theme. The same shapes are written out again
// in the QPainter branch of logo_pixmap, so a change to the geometry or the stroke has to be made
// in both places.
const QString& _SIMGE_SVG() {
  static const QString svg = [] {
    const auto& b = belirtecler::ACIK;
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\">"
               "<defs><linearGradient id=\"z\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
               "<stop offset=\"0\" stop-color=\"%1\"/><stop offset=\"1\" stop-color=\"%2\"/>"
               "</linearGradient></defs>"
               "<rect x=\"0\" y=\"0\" width=\"64\" height=\"64\" rx=\"14\" fill=\"url(#z)\"/>"
               "<g fill=\"none\" stroke=\"%3\" stroke-width=\"6\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
               "<path d=\"M22 18 V46 M16 40 L22 46 L28 40\"/>"
               "<path d=\"M42 46 V18 M36 24 L42 18 L48 24\"/>"
               "</g></svg>")
        .arg(belirtecler::Belirtecler::yazi(b.vurgu), belirtecler::Belirtecler::yazi(b.vurgu_dolgu),
             belirtecler::Belirtecler::yazi(b.vurgu_dolgu_metin));
  }();
  return svg;
}

std::shared_ptr<const DurumRenkleri> durum_renkleri() {
  onbellek_bagla();
  const auto& b = tema::etkin_belirtecler();
  auto& onbellek = _durum_onbellek();
  const QString anahtar = belirtecler::Belirtecler::yazi(b.zemin);
  if (const auto it = onbellek.find(anahtar); it != onbellek.end()) return it->second;
  auto harita = std::make_shared<const DurumRenkleri>(DurumRenkleri{
      {QStringLiteral("engelli"), belirtecler::Belirtecler::renk(b.olumsuz)},
      {QStringLiteral("limitli"), belirtecler::Belirtecler::renk(b.uyari)},
      {QStringLiteral("kota"), belirtecler::Belirtecler::renk(b.uyari)},
      {QStringLiteral("zamanlama"), belirtecler::Belirtecler::renk(b.metin_soluk)},
      {QStringLiteral("etkin"), belirtecler::Belirtecler::renk(b.olumlu)},
  });
  // The cache and the caller share ownership of one map: clearing the cache drops only its own
  // reference.
  onbellek.emplace(anahtar, harita);
  return harita;
}

QPixmap logo_pixmap(int u) {
#ifndef NORVASTA_SVG
  // The logo's SVG drawn shape by shape on its 64-unit grid: the toolkit has no SVG renderer here.
  const auto& b = belirtecler::ACIK;
  QPixmap resim(u, u);
  // A new QPixmap starts with undefined content, which would show outside the rounded corners
  // without this fill.
  resim.fill(Qt::transparent);
  {
    QPainter boyaci(&resim);
    boyaci.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in the 64-unit grid. At u = 16 the scale is 0.25, so the 6-unit
    // arrow stroke comes out 1.5 pixels wide.
    boyaci.scale(u / 64.0, u / 64.0);
    QLinearGradient zemin(0, 0, 64, 64);
    zemin.setColorAt(0, belirtecler::Belirtecler::renk(b.vurgu));
    zemin.setColorAt(1, belirtecler::Belirtecler::renk(b.vurgu_dolgu));
    boyaci.setPen(Qt::NoPen);
    boyaci.setBrush(zemin);
    boyaci.drawRoundedRect(QRectF(0, 0, 64, 64), 14, 14);
    QPainterPath oklar;
    oklar.moveTo(22, 18);
    oklar.lineTo(22, 46);
    oklar.moveTo(16, 40);
    oklar.lineTo(22, 46);
    oklar.lineTo(28, 40);
    oklar.moveTo(42, 46);
    oklar.lineTo(42, 18);
    oklar.moveTo(36, 24);
    oklar.lineTo(42, 18);
    oklar.lineTo(48, 24);
    boyaci.setPen(QPen(belirtecler::Belirtecler::renk(b.vurgu_dolgu_metin), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrows are open lines; with the gradient brush still set, drawPath would also fill the
    // area they enclose.
    boyaci.setBrush(Qt::NoBrush);
    boyaci.drawPath(oklar);
  }
  return resim;
#else
  QSvgRenderer cizici(_SIMGE_SVG().toUtf8());
  if (!cizici.isValid()) throw std::invalid_argument("uygulama simgesi SVG'si Qt tarafindan gecersiz sayildi");
  QPixmap resim(u, u);
  resim.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is returned.
    QPainter boyaci(&resim);
    boyaci.setRenderHint(QPainter::Antialiasing);
    cizici.render(&boyaci, QRectF(0, 0, u, u));
  }
  return resim;
#endif
}

QIcon uygulama_ikonu(const std::optional<QColor>& rozet) {
  QIcon ikon;
  for (const int u : IKON_BOYUTLARI) {
    QPixmap resim = logo_pixmap(u);
    if (rozet) {
      // Margin and diameter grow with the size. At u = 64 they are 3.84 and 26.88, so the dot
      // spans 33.28 to 60.16 on both axes. Its outline is 5 % of u but at least 1 pixel, which
      // takes effect at 16, where 5 % would be 0.8.
      const double pay = u * 0.06;
      const double cap = u * 0.42;
      QPainter boyaci(&resim);
      boyaci.setRenderHint(QPainter::Antialiasing);
      // The dot's outline is always the light set's, like the logo.
      boyaci.setPen(QPen(belirtecler::Belirtecler::renk(belirtecler::ACIK.vurgu_dolgu_metin), std::max(u * 0.05, 1.0)));
      boyaci.setBrush(*rozet);
      boyaci.drawEllipse(QRectF(u - cap - pay, u - cap - pay, cap, cap));
    }
    ikon.addPixmap(resim, QIcon::Normal, QIcon::Off);
  }
  return ikon;
}

}  // namespace norvasta::arayuz::gorsel
