/*
 * Holds a scheme set by hand and derives one from the application palette.
 */
#include "norvasta/arayuz/telmirex_tema/sema_kaynagi.h"

#include <QGuiApplication>
#include <QPalette>

namespace norvasta::arayuz::telmirex_tema::tema {

ElleSemaKaynagi::ElleSemaKaynagi(RenkSemasi sema, QObject* ebeveyn) : SemaKaynagi(ebeveyn), sema_(sema) {}

RenkSemasi ElleSemaKaynagi::renk_semasi() const { return sema_; }

void ElleSemaKaynagi::ayarla(RenkSemasi sema) {
  // Stored first, so a receiver that calls renk_semasi() sees the new scheme.
  sema_ = sema;
  emit renk_semasi_degisti(sema);
}

RenkSemasi paletin_semasi() {
  const QPalette p = QGuiApplication::palette();
  // Window lightness 40 under text at 220 gives Koyu; equal values give Acik.
  return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness() ? RenkSemasi::Koyu
                                                                                           : RenkSemasi::Acik;
}

}  // namespace norvasta::arayuz::telmirex_tema::tema
