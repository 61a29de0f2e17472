#pragma once
// The operating system's light/dark setting. Qt 6.4 has no colour scheme in its style hints, so
// the theme reads it from a source of its own: one implementation per OS, or one a test sets.
// UI thread only.

#include <memory>

#include <QObject>

namespace norvasta::arayuz::telmirex_tema::tema {

// Stands in for Qt::ColorScheme (Unknown, Light, Dark).
enum class RenkSemasi { Bilinmiyor, Acik, Koyu };

class SemaKaynagi : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The scheme the system asks for now.
  virtual RenkSemasi renk_semasi() const = 0;

 signals:
  // Stands in for QStyleHints::colorSchemeChanged: emitted on every notification from the
  // system, also one that repeats the current scheme.
  void renk_semasi_degisti(RenkSemasi sema);
};

// A source that says what it is told; for tests and for systems without a setting.
class ElleSemaKaynagi final : public SemaKaynagi {
  Q_OBJECT
 public:
  explicit ElleSemaKaynagi(RenkSemasi sema = RenkSemasi::Bilinmiyor, QObject* ebeveyn = nullptr);
  RenkSemasi renk_semasi() const override;
  // Takes the scheme and notifies, even when it is the current one.
  void ayarla(RenkSemasi sema);

 private:
  RenkSemasi sema_;
};

// The application palette's lightness as a scheme: dark when the window is darker than its
// text. Meaningful before the theme's first setPalette, when it is still the platform's.
RenkSemasi paletin_semasi();

// This system's source (linux/ or win/). Needs the application object: without a setting of
// its own it falls back to the platform palette's lightness, read when it is made.
std::unique_ptr<SemaKaynagi> sistem_sema_kaynagi();

// The process's source, made by sistem_sema_kaynagi() at first use and owned by the
// application object. The theme connects to its signal in uygula; later receivers (the main
// window) connect after that and so run after the theme's rebuild.
SemaKaynagi& sema_kaynagi();

// Replaces the process's source (the old one is deleted with its connections); the theme
// connects to the new one at once when uygula has run. Receivers connected to the old source
// must connect again.
void sema_kaynagi_ayarla(std::unique_ptr<SemaKaynagi> kaynak);

}  // namespace norvasta::arayuz::telmirex_tema::tema
