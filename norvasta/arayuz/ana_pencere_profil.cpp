#include "norvasta/arayuz/ana_pencere.h"

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::_profili_uygula(const QString& /*ad*/) {}
void AnaPencere::_profili_kaydet() {}
void AnaPencere::_profili_sil(const QString& /*ad*/) {}

}  // namespace norvasta::arayuz::ana_pencere
