#include "norvasta/arayuz/ana_pencere.h"

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::_engeli_degistir() {}
void AnaPencere::_kurali_sifirla() {}
void AnaPencere::_konumu_ac() {}
void AnaPencere::_hepsini_temizle() {}
void AnaPencere::_limitleri_degistir(bool /*acik*/) {}
void AnaPencere::_engelleri_degistir(bool /*acik*/) {}
void AnaPencere::_baslangici_degistir(bool /*acik*/) {}
void AnaPencere::_kurali_anahtarla_sifirla(const QString& /*anahtar*/) {}

}  // namespace norvasta::arayuz::ana_pencere
