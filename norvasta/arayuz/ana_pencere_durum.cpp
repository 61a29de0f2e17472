#include "norvasta/arayuz/ana_pencere.h"

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::_durum_cubugunu_kur() {}
void AnaPencere::_tema_degisti(RenkSemasi /*sema*/) {}
void AnaPencere::_ikonlari_tazele() {}

}  // namespace norvasta::arayuz::ana_pencere
