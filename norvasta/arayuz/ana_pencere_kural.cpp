#include "norvasta/arayuz/ana_pencere.h"

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::_uygulama_ekle() {}
void AnaPencere::_kurali_duzenle() {}
void AnaPencere::_kurali_anahtarla_duzenle(const QString& /*anahtar*/) {}

}  // namespace norvasta::arayuz::ana_pencere
