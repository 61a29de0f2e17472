#include "norvasta/arayuz/ana_pencere.h"

#include <optional>

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::_sonuc(std::optional<Sonuc> /*sonuc*/, std::optional<IsciHatasi> /*hata*/) {}
void AnaPencere::_mesgul_degisti(bool /*mesgul*/) {}
bool AnaPencere::_onay(const QString& /*metin*/, const QString& /*evet_metni*/) { return false; }
void AnaPencere::_baslangic_durumu_geldi(std::optional<bool> /*acik*/, std::optional<IsciHatasi> /*hata*/) {}
void AnaPencere::_senkron_bitti(std::optional<std::vector<QString>> /*uyarilar*/, std::optional<IsciHatasi> /*hata*/) {}

}  // namespace norvasta::arayuz::ana_pencere
