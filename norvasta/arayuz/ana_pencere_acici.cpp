#include "norvasta/arayuz/ana_pencere.h"

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::_yardimi_ac() {}
void AnaPencere::_karsilamayi_goster() {}
void AnaPencere::_ayarlari_ac() {}
void AnaPencere::_hakkinda_goster() {}

}  // namespace norvasta::arayuz::ana_pencere
