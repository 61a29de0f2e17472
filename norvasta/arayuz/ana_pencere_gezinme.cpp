#include "norvasta/arayuz/ana_pencere.h"

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::_kisayollari_kur() {}
void AnaPencere::_menu_goster(const QPoint& /*konum*/) {}
void AnaPencere::_aramaya_odaklan() {}
void AnaPencere::_arama_degisti(const QString& /*metin*/) {}
void AnaPencere::_yalniz_etkin_degisti(bool /*acik*/) {}

}  // namespace norvasta::arayuz::ana_pencere
