/*
 * Keeps the scheme in force as file-level state and rebuilds the application's look from it.
 * uygula obtains the source, installs the style and calls _yeniden_uygula, which stores the
 * scheme, sets the palette and emits degisti; it then connects the source, so later notifications
 * run the same rebuild. The style and its icons read the tokens while painting and need no
 * notification of their own. Errors in the notification handler go to a replaceable hook.
 */
#include "norvasta/arayuz/telmirex_tema/tema.h"

#include <utility>

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QtGlobal>

#include "norvasta/arayuz/telmirex_tema/sistem_bilgisi.h"

namespace norvasta::arayuz::telmirex_tema::tema {
namespace {

using belirtecler::ACIK;
using belirtecler::Belirtecler;
using belirtecler::KOYU;

RenkSemasi gecerli_sema_ = RenkSemasi::Acik;
// Qt owns the installed style and deletes it when another replaces it; the QPointer then turns
// null instead of dangling.
QPointer<TelmirexStili> stil_nesnesi_;
QPointer<QApplication> uygulama_;
QMetaObject::Connection kaynak_baglantisi_;

void varsayilan_kanca(const std::exception_ptr&) noexcept { qWarning("tema: yeniden kurulum basarisiz"); }
HataKancasi hata_kancasi_ = varsayilan_kanca;

TemaSinyalleri& sinyaller() {
  static TemaSinyalleri* const s = new TemaSinyalleri;  // lives as long as the process
  return *s;
}

// The handler ignores the scheme the notification carries and reads it again.
void kaynaga_baglan(SemaKaynagi& kaynak) {
  // Dropping the previous connection first keeps a second uygula from causing two rebuilds per
  // notification.
  QObject::disconnect(kaynak_baglantisi_);
  kaynak_baglantisi_ = QObject::connect(&kaynak, &SemaKaynagi::renk_semasi_degisti, &sinyaller(), [] {
    try {
      // Null once the application object is gone, in which case a notification does nothing.
      if (uygulama_) _yeniden_uygula(*uygulama_);
    } catch (...) {
      hata_bildir(std::current_exception());
    }
  });
}

QPointer<SemaKaynagi>& kaynak_yeri() {
  static QPointer<SemaKaynagi> k;
  return k;
}

}  // namespace

SemaKaynagi& sema_kaynagi() {
  auto& k = kaynak_yeri();
  // Runs at first use, and again if the source was deleted along with the application object that
  // owned it.
  if (!k) sema_kaynagi_ayarla(sistem_sema_kaynagi());
  return *k;
}

void sema_kaynagi_ayarla(std::unique_ptr<SemaKaynagi> kaynak) {
  auto& k = kaynak_yeri();
  delete k.data();
  // Ownership passes to the application object here, so the unique_ptr must release it next. The
  // argument must not be null.
  kaynak->setParent(QCoreApplication::instance());
  k = kaynak.release();
  // Before uygula there is nothing to rebuild; uygula makes the connection itself.
  if (uygulama_) kaynaga_baglan(*k);
}

TelmirexStili::TelmirexStili() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

namespace {

// A monochrome icon drawn in the text colour in force at each paint, so a scheme switch recolours
// it: Fusion's close marks are black, lost on a dark background.
class MetinRenkliSimge : public QIconEngine {
 public:
  explicit MetinRenkliSimge(QIcon taban) : taban_(std::move(taban)) {}
  void paint(QPainter* boyaci, const QRect& alan, QIcon::Mode kip, QIcon::State durum) override {
    boyaci->drawPixmap(alan, pixmap(alan.size(), kip, durum));
  }
  QPixmap pixmap(const QSize& boyut, QIcon::Mode kip, QIcon::State durum) override {
    // Asks for the Normal picture even when kip is Disabled: the disabled look comes from the tint
    // below, not from the base icon's own greying.
    QPixmap resim = taban_.pixmap(boyut, QIcon::Normal, durum);
    // A painter cannot draw on a null pixmap.
    if (resim.isNull()) return resim;
    const Belirtecler& b = etkin_belirtecler();
    QPainter boyaci(&resim);
    // SourceIn keeps the icon's alpha and replaces its colour, so the shape and its soft edges
    // survive the fill.
    boyaci.setCompositionMode(QPainter::CompositionMode_SourceIn);
    boyaci.fillRect(resim.rect(), Belirtecler::renk(kip == QIcon::Disabled ? b.metin_soluk : b.metin));
    return resim;
  }
  QSize actualSize(const QSize& boyut, QIcon::Mode kip, QIcon::State durum) override {
    return taban_.actualSize(boyut, kip, durum);
  }
  QList<QSize> availableSizes(QIcon::Mode kip, QIcon::State durum) override { return taban_.availableSizes(kip, durum); }
  QIconEngine* clone() const override { return new MetinRenkliSimge(taban_); }

 private:
  QIcon taban_;
};

// A field's frame where Fusion's, a shade darker than the window, is lost on a dark one.
void koyu_cerceve(const QStyleOption* secenek, QPainter* boyaci) {
  // A focused field is skipped so that the focus frame Fusion has already drawn stays visible.
  if (gecerli_sema_ != RenkSemasi::Koyu || (secenek->state & QStyle::State_HasFocus)) return;
  QColor renk = Belirtecler::renk(KOYU.metin_soluk);
  renk.setAlpha(secenek->state & QStyle::State_Enabled ? 150 : 70);
  boyaci->save();
  boyaci->setRenderHint(QPainter::Antialiasing, true);
  boyaci->setPen(QPen(renk, 1));
  boyaci->setBrush(Qt::NoBrush);
  // The half-pixel inset centres the 1-pixel pen on pixel centres: a field 100 wide is stroked
  // from 0.5 to 99.5 and stays inside its rectangle.
  boyaci->drawRoundedRect(QRectF(secenek->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  boyaci->restore();
}

}  // namespace

void TelmirexStili::drawComplexControl(ComplexControl oge, const QStyleOptionComplex* secenek, QPainter* boyaci,
                                       const QWidget* widget) const {
  QProxyStyle::drawComplexControl(oge, secenek, boyaci, widget);
  // Comes after the base drawing, which would otherwise cover the frame.
  if (oge == CC_SpinBox) koyu_cerceve(secenek, boyaci);
}

QIcon TelmirexStili::standardIcon(StandardPixmap simge, const QStyleOption* secenek, const QWidget* widget) const {
  QIcon taban = QProxyStyle::standardIcon(simge, secenek, widget);
  // Returned unwrapped, so a caller's isNull() test still works.
  if (taban.isNull()) return taban;
  switch (simge) {
    case SP_DialogCloseButton:
    case SP_LineEditClearButton:
    case SP_TitleBarCloseButton:
    case SP_DockWidgetCloseButton:
      // QIcon takes ownership of the engine.
      return QIcon(new MetinRenkliSimge(std::move(taban)));
    default:
      return taban;
  }
}

void TelmirexStili::drawPrimitive(PrimitiveElement oge, const QStyleOption* secenek, QPainter* boyaci,
                                  const QWidget* widget) const {
  QProxyStyle::drawPrimitive(oge, secenek, boyaci, widget);
  if (oge == PE_FrameLineEdit) koyu_cerceve(secenek, boyaci);
  if (oge != PE_IndicatorCheckBox && oge != PE_IndicatorItemViewItemCheck && oge != PE_IndicatorRadioButton) return;
  QColor renk = Belirtecler::renk(etkin_belirtecler().metin_soluk);
  if (!(secenek->state & State_Enabled)) renk.setAlpha(110);
  boyaci->save();
  boyaci->setPen(QPen(renk, 1));
  boyaci->setBrush(Qt::NoBrush);
  // drawRect with a 1-pixel pen reaches one pixel past the width and height, so a 14 x 14
  // indicator is drawn as 13 x 13 to fill exactly 14.
  const QRect dikdortgen = secenek->rect.adjusted(0, 0, -1, -1);
  if (oge == PE_IndicatorRadioButton) {
    boyaci->setRenderHint(QPainter::Antialiasing, true);
    boyaci->drawEllipse(dikdortgen);
  } else {
    boyaci->drawRect(dikdortgen);
  }
  boyaci->restore();
}

QString _stil_adi(int derleme, const QString& sistem, const QStringList& mevcut_stiller) {
  if (sistem != QLatin1String("Windows")) return QStringLiteral("Fusion");
  // Build 21999 gets Fusion; 22000 goes on to the check that Qt offers the style.
  if (derleme < WINDOWS11_TABAN_DERLEME) return QStringLiteral("Fusion");
  if (!mevcut_stiller.contains(QLatin1String("windows11"), Qt::CaseSensitive)) return QStringLiteral("Fusion");
  return QStringLiteral("windows11");
}

QString secilecek_stil() {
  const QString sistem = sistem_bilgisi::ad();
  const int derleme = sistem == QLatin1String("Windows") ? sistem_bilgisi::windows_derlemesi() : 0;
  return _stil_adi(derleme, sistem, QStyleFactory::keys());
}

QPalette _palet_kur(RenkSemasi sema) {
  // Compared by scheme, so Bilinmiyor gets the light set as well.
  const Belirtecler& b = sema == RenkSemasi::Koyu ? KOYU : ACIK;
  QPalette p;
  // setColor without a group writes the active, inactive and disabled groups together, so the
  // Disabled overrides must come after these calls or they would be lost.
  const auto ayarla = [&p](QPalette::ColorRole rol, std::string_view renk) {
    p.setColor(rol, Belirtecler::renk(renk));
  };
  const auto ayarla_grup = [&p](QPalette::ColorGroup grup, QPalette::ColorRole rol, std::string_view renk) {
    p.setColor(grup, rol, Belirtecler::renk(renk));
  };
  ayarla(QPalette::Window, b.zemin);
  ayarla(QPalette::WindowText, b.metin);
  // Dark input fields take the alternate background to stand out from the window; in the light set
  // they share the window's colour.
  ayarla(QPalette::Base, &b == &KOYU ? b.zemin_alt : b.zemin);
  ayarla(QPalette::AlternateBase, b.zemin_alt);
  ayarla(QPalette::ToolTipBase, b.zemin_alt);
  ayarla(QPalette::ToolTipText, b.metin);
  ayarla(QPalette::Text, b.metin);
  ayarla(QPalette::PlaceholderText, b.metin_soluk);
  ayarla(QPalette::Button, b.zemin_alt);
  ayarla(QPalette::ButtonText, b.metin);
  ayarla(QPalette::BrightText, b.olumsuz);
  // The style etches disabled menu text with this colour: on the background it stays unseen.
  ayarla(QPalette::Light, b.zemin);
  ayarla(QPalette::Link, b.vurgu_dolgu);
  ayarla(QPalette::LinkVisited, b.vurgu_dolgu);
  ayarla(QPalette::Highlight, b.vurgu_acik);
  ayarla(QPalette::HighlightedText, b.metin);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  ayarla(QPalette::Accent, b.vurgu);
#endif
  ayarla_grup(QPalette::Disabled, QPalette::WindowText, b.metin_soluk);
  ayarla_grup(QPalette::Disabled, QPalette::Text, b.metin_soluk);
  ayarla_grup(QPalette::Disabled, QPalette::ButtonText, b.metin_soluk);
  ayarla_grup(QPalette::Disabled, QPalette::PlaceholderText, b.metin_soluk);
  ayarla_grup(QPalette::Disabled, QPalette::Highlight, b.zemin_alt);
  ayarla_grup(QPalette::Disabled, QPalette::HighlightedText, b.metin_soluk);
  // Undoes that difference for disabled fields, which take the window's background in both
  // schemes.
  ayarla_grup(QPalette::Disabled, QPalette::Base, b.zemin);
  ayarla_grup(QPalette::Disabled, QPalette::Button, b.zemin_alt);
  return p;
}

void _yeniden_uygula(QApplication& app) {
  gecerli_sema_ = sema_kaynagi().renk_semasi();
  // Resolved before anything reads it, which keeps gecerli_sema_ to Acik or Koyu.
  if (gecerli_sema_ == RenkSemasi::Bilinmiyor) gecerli_sema_ = RenkSemasi::Acik;
  app.setPalette(_palet_kur(gecerli_sema_));
  // Last, because receivers restyle themselves from etkin_belirtecler() and must find the new
  // scheme and palette in place.
  emit sinyaller().degisti();
}

void uygula(QApplication& app) {
  // The source is made first, so a palette-based fallback reads the platform's palette
  // before this theme replaces it.
  SemaKaynagi& kaynak = sema_kaynagi();
  const QString stil = secilecek_stil();
  if (stil == QLatin1String("Fusion")) {
    stil_nesnesi_ = new TelmirexStili;
    // The application takes ownership of the style; stil_nesnesi_ only observes it.
    QApplication::setStyle(stil_nesnesi_.data());
  } else {
    QApplication::setStyle(stil);
  }
  uygulama_ = &app;
  _yeniden_uygula(app);
  kaynaga_baglan(kaynak);
}

const Belirtecler& etkin_belirtecler() noexcept { return gecerli_sema_ == RenkSemasi::Koyu ? KOYU : ACIK; }

TemaSinyalleri* tema_degisti_sinyali() { return &sinyaller(); }

// Null restores the default, so hata_bildir has a function to call whatever is passed here.
void hata_kancasi_ayarla(HataKancasi kanca) noexcept { hata_kancasi_ = kanca ? kanca : varsayilan_kanca; }

void hata_bildir(const std::exception_ptr& hata) noexcept { hata_kancasi_(hata); }

RenkSemasi _gecerli_sema() noexcept { return gecerli_sema_; }

TelmirexStili* _stil_nesnesi() noexcept { return stil_nesnesi_.data(); }

}  // namespace norvasta::arayuz::telmirex_tema::tema
