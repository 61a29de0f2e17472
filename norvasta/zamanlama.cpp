#include "norvasta/zamanlama.h"

namespace norvasta::zamanlama {

Denetleyici::Denetleyici(const cekirdek::zamanlama::DuvarSaati& saat) : saat_(&saat) {}

bool Denetleyici::etkin_mi(const std::string& anahtar) const {
  const auto bul = durum_.find(anahtar);
  return bul == durum_.end() || bul->second;
}

void Denetleyici::unut(const std::string& anahtar) { durum_.erase(anahtar); }

std::vector<Degisim> Denetleyici::degerlendir(const kurallar::KuralHaritasi& kurallar, std::optional<double> simdi) {
  std::vector<Degisim> degisimler;
  for (const auto& [anahtar, kural] : kurallar) {
    // Without simdi the ranges' test reads the clock itself, once per rule.
    const bool yeni = !kural.zamanli_mi() || cekirdek::zamanlama::etkin_mi(kural.zamanlama, simdi, *saat_);
    if (yeni != etkin_mi(anahtar)) degisimler.push_back(Degisim{anahtar, kural.yol, kural.ad, yeni});
    durum_.insert_or_assign(anahtar, yeni);
  }
  return degisimler;
}

}  // namespace norvasta::zamanlama
