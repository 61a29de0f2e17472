#pragma once
// Style, palette and light/dark tracking. Everything here runs on the UI thread.

#include <exception>

#include <QPalette>
#include <QProxyStyle>
#include <QString>
#include <QStringList>

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/sema_kaynagi.h"

class QApplication;

namespace norvasta::arayuz::telmirex_tema::tema {

// The lowest Windows build that gets the "windows11" style.
inline constexpr int WINDOWS11_TABAN_DERLEME = 22000;

// The one notifier of the process.
class TemaSinyalleri : public QObject {
  Q_OBJECT
 signals:
  // Emitted synchronously whenever the theme is rebuilt; every receiver has run when the
  // rebuild returns.
  void degisti();
};

// Fusion with check-box and radio frames redrawn in the faded text colour: Fusion's own frame
// is invisible in the dark scheme and too faint in the light one.
class TelmirexStili : public QProxyStyle {
  Q_OBJECT
 public:
  TelmirexStili();
  void drawPrimitive(PrimitiveElement oge, const QStyleOption* secenek, QPainter* boyaci,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl oge, const QStyleOptionComplex* secenek, QPainter* boyaci,
                          const QWidget* widget = nullptr) const override;
  // The close marks (a dialog's Close button, a field's clear button) in the text colour in force.
  QIcon standardIcon(StandardPixmap simge, const QStyleOption* secenek = nullptr,
                     const QWidget* widget = nullptr) const override;
};

// One-time set-up before any window: the style, the token palette, and the rebuild on every
// notification of the scheme source. A second call goes through the same steps again.
void uygula(QApplication& app);

// The token set of the scheme in force: KOYU when it is dark, else ACIK. No allocation.
const belirtecler::Belirtecler& etkin_belirtecler() noexcept;

// The notifier whose degisti() announces every rebuild:
//   connect(tema_degisti_sinyali(), &TemaSinyalleri::degisti, this, [this] { ... });
TemaSinyalleri* tema_degisti_sinyali();

// The Qt style this machine gets, "windows11" or "Fusion".
QString secilecek_stil();

// Where an error inside the theme's own notification handler goes (the handler is a catch
// boundary); start-up points it at the crash log. Default: a warning naming only the place.
using HataKancasi = void (*)(const std::exception_ptr&) noexcept;
void hata_kancasi_ayarla(HataKancasi kanca) noexcept;
// Hands an error caught in one of the theme package's slots to that hook.
void hata_bildir(const std::exception_ptr& hata) noexcept;

// Module-internal, open for tests.
QString _stil_adi(int derleme, const QString& sistem, const QStringList& mevcut_stiller);
QPalette _palet_kur(RenkSemasi sema);
void _yeniden_uygula(QApplication& app);
// The scheme applied last: Acik or Koyu, never Bilinmiyor.
RenkSemasi _gecerli_sema() noexcept;
// The proxy style uygula installed, or null (none yet, or under "windows11").
TelmirexStili* _stil_nesnesi() noexcept;

}  // namespace norvasta::arayuz::telmirex_tema::tema
