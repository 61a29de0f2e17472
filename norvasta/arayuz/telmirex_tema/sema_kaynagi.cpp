#include "norvasta/arayuz/telmirex_tema/sema_kaynagi.h"

namespace norvasta::arayuz::telmirex_tema::tema {

ElleSemaKaynagi::ElleSemaKaynagi(RenkSemasi sema, QObject* ebeveyn) : SemaKaynagi(ebeveyn), sema_(sema) {}

RenkSemasi ElleSemaKaynagi::renk_semasi() const { return sema_; }

void ElleSemaKaynagi::ayarla(RenkSemasi sema) {
  sema_ = sema;
  emit renk_semasi_degisti(sema);
}

}  // namespace norvasta::arayuz::telmirex_tema::tema
