#include "norvasta/arayuz/ana_pencere.h"

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::_kotayi_denetle() {}

}  // namespace norvasta::arayuz::ana_pencere
