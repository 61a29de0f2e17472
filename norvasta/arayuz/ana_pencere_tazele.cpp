#include "norvasta/arayuz/ana_pencere.h"

#include <optional>

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::tazele(bool /*zorla*/) {}
void AnaPencere::_eylemleri_tazele() {}
void AnaPencere::_paneli_tazele() {}
void AnaPencere::_bos_durumu_tazele() {}
std::optional<QString> AnaPencere::_secili_anahtar() const { return std::nullopt; }
std::optional<UygulamaSatiri> AnaPencere::_secili_satir() const { return std::nullopt; }

}  // namespace norvasta::arayuz::ana_pencere
