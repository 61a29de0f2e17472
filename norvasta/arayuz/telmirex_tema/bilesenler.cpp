/*
 * Builds the style texts, fonts and small widgets of the theme: a framed card, a statistic box
 * that extends it, and a filled button. The style functions read the token set in force at each
 * call, so a finished sheet does not follow a later theme change. Each widget constructor
 * therefore applies its sheet once and connects the theme's signal to the same repaint method,
 * through a wrapper that catches exceptions. Fonts, margins and spacing are set at construction
 * only. The card and button sheets select by object name, so those names must stay equal to the
 * ones the constructors set.
 */
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"

#include <exception>
#include <optional>
#include <string_view>

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"

namespace norvasta::arayuz::telmirex_tema::bilesenler {
namespace {

using namespace belirtecler;

QString sayi(int deger) { return QString::number(deger); }
QLatin1String renk(std::string_view alan) { return Belirtecler::yazi(alan); }

// Without punto the copy keeps the widget's own size; kalin is written either way, so false also
// clears an inherited bold.
QFont _yazi(const QWidget& kaynak, std::optional<int> punto, bool kalin) {
  QFont yazi = kaynak.font();
  if (punto) yazi.setPointSize(*punto);
  yazi.setBold(kalin);
  return yazi;
}

// Restyling runs inside the theme's signal: a catch boundary, reporting to the theme's hook.
template <class F>
auto korumali(F islem) {
  // islem is captured by copy, since the connection keeps this lambda long after korumali has
  // returned.
  return [islem] {
    try {
      islem();
    } catch (...) {
      tema::hata_bildir(std::current_exception());
    }
  };
}

}  // namespace

QFont baslik_yazisi(const QWidget& kaynak) { return _yazi(kaynak, PUNTO_BASLIK, KALIN_BASLIK); }
QFont alt_baslik_yazisi(const QWidget& kaynak) { return _yazi(kaynak, PUNTO_ALT_BASLIK, KALIN_ALT_BASLIK); }

QString kart_stili() {
  const auto& b = tema::etkin_belirtecler();
  // QLabel is a QFrame too: without the object name in the selector, the labels inside the card
  // would get its border as well. With ACIK in force the text gives background #F5F7FA, border
  // #E2E7EE and radius 8px.
  return QStringLiteral("QFrame#TelmirexKart { background-color: ") + renk(b.zemin_alt) +
         QStringLiteral("; border: 1px solid ") + renk(b.cizgi) + QStringLiteral("; border-radius: ") +
         sayi(YARICAP_PANEL) + QStringLiteral("px; }");
}

QString aciklama_stili() {
  return QStringLiteral("color: ") + renk(tema::etkin_belirtecler().metin_soluk) + QStringLiteral(";");
}

QString birincil_dugme_stili() {
  const auto& b = tema::etkin_belirtecler();
  // The :disabled rule replaces the three colours only; radius, the 4px by 12px padding and weight
  // still come from the first rule.
  return QStringLiteral("QPushButton#TelmirexBirincilDugme { color: ") + renk(b.vurgu_dolgu_metin) +
         QStringLiteral("; background-color: ") + renk(b.vurgu_dolgu) + QStringLiteral("; border: 1px solid ") +
         renk(b.vurgu_dolgu) + QStringLiteral("; border-radius: ") + sayi(YARICAP_KONTROL) +
         QStringLiteral("px; padding: ") + sayi(BOSLUK_4) + QStringLiteral("px ") + sayi(BOSLUK_12) +
         QStringLiteral("px; font-weight: 600; }QPushButton#TelmirexBirincilDugme:disabled { color: ") +
         renk(b.metin_soluk) + QStringLiteral("; background-color: ") + renk(b.zemin_alt) +
         QStringLiteral("; border-color: ") + renk(b.cizgi) + QStringLiteral("; }");
}

Kart::Kart(const QString& baslik, QWidget* ebeveyn) : QFrame(ebeveyn) {
  setObjectName(QStringLiteral("TelmirexKart"));
  duzen = new QVBoxLayout(this);
  duzen->setContentsMargins(BOSLUK_16, BOSLUK_16, BOSLUK_16, BOSLUK_16);
  duzen->setSpacing(BOSLUK_8);
  // An untitled card gets no label and no empty gap at its top; baslik_ayarla tests for that and
  // then does nothing.
  if (!baslik.isEmpty()) {
    baslik_etiketi = new QLabel(baslik, this);
    baslik_etiketi->setTextFormat(Qt::PlainText);
    baslik_etiketi->setFont(alt_baslik_yazisi(*this));
    duzen->addWidget(baslik_etiketi);
  }
  _boya();
  // With this as the context object, the connection ends when the card is destroyed, so the
  // captured pointer is not used afterwards.
  QObject::connect(tema::tema_degisti_sinyali(), &tema::TemaSinyalleri::degisti, this, korumali([this] { _boya(); }));
}

void Kart::baslik_ayarla(const QString& metin) {
  if (baslik_etiketi != nullptr) baslik_etiketi->setText(metin);
}

void Kart::_boya() { setStyleSheet(kart_stili()); }

IstatistikKutusu::IstatistikKutusu(const QString& aciklama_metni, QWidget* ebeveyn) : Kart(QString(), ebeveyn) {
  duzen->setSpacing(BOSLUK_4);
  deger = new QLabel(QStringLiteral("--"), this);
  deger->setTextFormat(Qt::PlainText);
  deger->setFont(baslik_yazisi(*deger));
  duzen->addWidget(deger);
  aciklama = new QLabel(aciklama_metni, this);
  aciklama->setTextFormat(Qt::PlainText);
  _aciklama_boya();
  duzen->addWidget(aciklama);
  // Needs both labels, so it comes after the second one is created.
  _hizala();
  QObject::connect(tema::tema_degisti_sinyali(), &tema::TemaSinyalleri::degisti, this,
                   korumali([this] { _aciklama_boya(); }));
}

void IstatistikKutusu::changeEvent(QEvent* olay) {
  Kart::changeEvent(olay);
  if (olay->type() == QEvent::LayoutDirectionChange) _hizala();
}

// A label aligns plain text by the text's own direction: digits and Latin units would stand
// at the left of a right-to-left box, away from their caption. Both follow the box's side.
void IstatistikKutusu::_hizala() {
  // AlignAbsolute keeps Qt from mirroring left and right once more for right-to-left text, which
  // would undo the side chosen here.
  const Qt::Alignment yan =
      Qt::AlignAbsolute | Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  deger->setAlignment(yan);
  aciklama->setAlignment(yan);
}

void IstatistikKutusu::ayarla(const QString& deger_metni, const QString& ipucu) {
  deger->setText(deger_metni);
  setToolTip(ipucu);
}

void IstatistikKutusu::aciklama_ayarla(const QString& metin) { aciklama->setText(metin); }

void IstatistikKutusu::_aciklama_boya() { aciklama->setStyleSheet(aciklama_stili()); }

BirincilDugme::BirincilDugme(const QString& metin, QWidget* ebeveyn) : QPushButton(metin, ebeveyn) {
  setObjectName(QStringLiteral("TelmirexBirincilDugme"));
  _boya();
  QObject::connect(tema::tema_degisti_sinyali(), &tema::TemaSinyalleri::degisti, this, korumali([this] { _boya(); }));
}

void BirincilDugme::_boya() { setStyleSheet(birincil_dugme_stili()); }

}  // namespace norvasta::arayuz::telmirex_tema::bilesenler
