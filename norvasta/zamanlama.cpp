#include "norvasta/zamanlama.h"

namespace norvasta::zamanlama {

Denetleyici::Denetleyici(const cekirdek::zamanlama::DuvarSaati& saat) : saat_(&saat) {}

bool Denetleyici::etkin_mi(const std::string& anahtar) const {
  const auto bul = durum_.find(anahtar);
  return bul == durum_.end() || bul->second;
}

void Denetleyici::unut(const std::string& anahtar) { durum_.erase(anahtar); }

std::vector<Degisim> Denetleyici::degerlendir(const kurallar::KuralHaritasi& kurallar, std::optional<double> simdi) {
  std::vector<const kurallar::KuralHaritasi::value_type*> hepsi;
  hepsi.reserve(kurallar.size());
  for (const auto& girdi : kurallar) hepsi.push_back(&girdi);
  return listeyi_degerlendir(hepsi, simdi);
}

std::vector<Degisim> Denetleyici::listeyi_degerlendir(
    std::span<const kurallar::KuralHaritasi::value_type* const> kurallar, std::optional<double> simdi) {
  std::vector<Degisim> degisimler;
  for (const auto* girdi : kurallar) {
    const auto& [anahtar, kural] = *girdi;
    // Without simdi the ranges' test reads the clock itself, once per rule.
    const bool yeni = !kural.zamanli_mi() || cekirdek::zamanlama::etkin_mi(kural.zamanlama, simdi, *saat_);
    // One look-up per rule: a key not seen yet counts as in force, as etkin_mi says.
    const auto yer = durum_.try_emplace(anahtar, true).first;
    if (yeni != yer->second) degisimler.push_back(Degisim{anahtar, kural.yol, kural.ad, yeni});
    yer->second = yeni;
  }
  return degisimler;
}

}  // namespace norvasta::zamanlama
