#include "norvasta/arayuz/ana_pencere.h"

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::_paneli_degistir(bool /*acik*/) {}
void AnaPencere::_birimi_degistir(const QString& /*kod*/) {}
void AnaPencere::_dili_degistir(const QString& /*kod*/) {}
void AnaPencere::_yeniden_kur() {}

}  // namespace norvasta::arayuz::ana_pencere
