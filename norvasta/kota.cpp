/*
 * Judges quotas in two steps per pass: the usage book first takes in the counts and every quota
 * rule gets a fresh decision, then each decision becomes an effect that is compared with the one
 * last reported. Only differences leave the pass, and they are remembered as delivered, so a
 * change the caller drops is not sent again. The full pass is the list form run over pointers to
 * all rules.
 */
#include "norvasta/kota.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace norvasta::kota {

Etki _etki_hesapla(const kurallar::Kural& kural, const Karar& karar) {
  if (!karar.asildi) return ETKISIZ;
  if (kural.kota_eylem == cekirdek::kullanim::KES) return Etki{true, 0, 0};
  // A cap of 0 would mean no cap at all, so the slowest slow-down is 1 byte per second.
  const std::int64_t yavas = std::max<std::int64_t>(1, kural.kota_yavas);
  // A negative own limit is no limit (the shaper refuses it), so it must not become the cap.
  const auto sinirla = [yavas](std::int64_t kendi) { return kendi > 0 ? std::min(kendi, yavas) : yavas; };
  // With kota_yavas 50000, an own limit of 20000 stays 20000, while 0 or 80000 gives 50000.
  return Etki{false, sinirla(kural.indirme), sinirla(kural.yukleme)};
}

Denetleyici::Denetleyici(kullanim_deposu::KullanimDeposu& depo, const cekirdek::zamanlama::DuvarSaati& saat)
    : depo_(depo), saat_(&saat) {}

Etki Denetleyici::etki(const std::string& anahtar) const {
  const auto bul = etkiler_.find(anahtar);
  return bul == etkiler_.end() ? ETKISIZ : bul->second;
}

std::optional<Karar> Denetleyici::karar(const std::string& anahtar) const {
  const auto bul = kararlar_.find(anahtar);
  if (bul == kararlar_.end()) return std::nullopt;
  return bul->second;
}

void Denetleyici::unut(const std::string& anahtar) {
  etkiler_.erase(anahtar);
  kararlar_.erase(anahtar);
}

double Denetleyici::_olc(std::span<const kurallar::KuralHaritasi::value_type* const> kurallar, const Sayaclar& sayaclar,
                         std::optional<double> simdi) {
  // One reading serves measuring and warnings alike, so a pass running over midnight stays in one
  // period.
  const double an = simdi ? *simdi : saat_->simdi();
  auto& kitap = depo_.kullanim();
  // The period key of now once per period type: each is a local date of the book's clock.
  std::vector<std::pair<std::string, std::string>> donemler;
  // The returned reference holds only until the next new period type makes the vector grow; each
  // turn of the loop fetches its own.
  const auto donem = [&](const std::string& tip) -> const std::string& {
    for (const auto& [t, d] : donemler) {
      if (t == tip) return d;
    }
    return donemler.emplace_back(tip, cekirdek::kullanim::donem_anahtari(tip, an, kitap.saat())).second;
  };
  for (const auto* girdi : kurallar) {
    const auto& [anahtar, kural] = *girdi;
    if (!kural.kotali_mi()) {
      kararlar_.erase(anahtar);
      continue;
    }
    // The rule's own period: a monthly quota must not be counted per day.
    const std::string& simdiki = donem(kural.kota_donem);
    const auto sayac = sayaclar.find(anahtar);
    // Without a count the book is not fed, but the rule is still judged on the total already
    // stored.
    if (sayac != sayaclar.end()) kitap.donemde_guncelle(anahtar, sayac->second, kural.kota_donem, simdiki);
    kararlar_.insert_or_assign(anahtar, cekirdek::kullanim::kota_karari(kural.kota_bayt, kural.kota_uyari,
                                                                        kitap.donemde_toplam(anahtar, simdiki)));
  }
  return an;
}

Sonuc Denetleyici::degerlendir(const kurallar::KuralHaritasi& kurallar, const Sayaclar& sayaclar,
                               std::optional<double> simdi, const std::optional<EtkinKurallar>& etkin_kurallar) {
  std::vector<const kurallar::KuralHaritasi::value_type*> hepsi;
  hepsi.reserve(kurallar.size());
  for (const auto& girdi : kurallar) hepsi.push_back(&girdi);
  return listeyi_degerlendir(hepsi, sayaclar, simdi, etkin_kurallar);
}

Sonuc Denetleyici::listeyi_degerlendir(std::span<const kurallar::KuralHaritasi::value_type* const> kurallar,
                                       const Sayaclar& sayaclar, std::optional<double> simdi,
                                       const std::optional<EtkinKurallar>& etkin_kurallar) {
  const double an = _olc(kurallar, sayaclar, simdi);
  Sonuc sonuc;
  for (const auto* girdi : kurallar) {
    const auto& [anahtar, kural] = *girdi;
    const bool zamanli_etkin = !etkin_kurallar || etkin_kurallar->count(anahtar) != 0;
    if (!kural.kotali_mi() || !zamanli_etkin) {
      // Outside its ranges a rule is off as a whole, its quota with it.
      const auto bul = etkiler_.find(anahtar);
      // Storing ETKISIZ makes the lift come out once: the next pass finds an empty effect and
      // stays silent. The decision from _olc remains.
      if (bul != etkiler_.end() && !bul->second.bos_mu()) {
        sonuc.degisimler.push_back(Degisim{anahtar, kural.yol, kural.ad, bul->second, ETKISIZ});
        bul->second = ETKISIZ;
      }
      continue;
    }
    // Cannot miss: _olc has just stored a decision for each quota rule of this same list.
    const Karar& karar = kararlar_.at(anahtar);
    if (karar.uyari) {
      auto cift = std::make_pair(anahtar, cekirdek::kullanim::donem_anahtari(kural.kota_donem, an, *saat_));
      // insert succeeds only for a new pair, so a key warns once per period and again when the
      // next period brings a new key.
      if (uyarilan_.insert(std::move(cift)).second) sonuc.uyarilar.emplace_back(anahtar, karar);
    }
    const Etki yeni = _etki_hesapla(kural, karar);
    const Etki onceki = etki(anahtar);
    if (yeni != onceki) {
      sonuc.degisimler.push_back(Degisim{anahtar, kural.yol, kural.ad, onceki, yeni});
      etkiler_.insert_or_assign(anahtar, yeni);
    }
  }
  return sonuc;
}

}  // namespace norvasta::kota
