#include "norvasta/arayuz/ana_pencere.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <QSystemTrayIcon>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/ceviri.h"
#include "norvasta/gunluk.h"
#include "norvasta/sistem/motor.h"

namespace norvasta::arayuz::ana_pencere {

using ceviri::D;

namespace {

std::mutex saat_kilidi;
std::shared_ptr<const cekirdek::zamanlama::DuvarSaati> duvar_saati;  // none: the system's

bool yolu_var(const std::optional<std::string>& yol) { return yol && !yol->empty(); }

AnaPencere::KuralDizini kural_dizini(const kurallar::KuralHaritasi& kurallar) {
  AnaPencere::KuralDizini dizin;
  dizin.reserve(kurallar.size());
  for (const auto& [anahtar, kural] : kurallar) dizin.emplace(anahtar, &kural);
  return dizin;
}

}  // namespace

void AnaPencere::duvar_saati_ayarla(std::shared_ptr<const cekirdek::zamanlama::DuvarSaati> saat) {
  std::lock_guard kilit(saat_kilidi);
  duvar_saati = std::move(saat);
}

double AnaPencere::_simdi() const {
  std::shared_ptr<const cekirdek::zamanlama::DuvarSaati> saat;
  {
    std::lock_guard kilit(saat_kilidi);
    saat = duvar_saati;
  }
  return saat ? saat->simdi() : cekirdek::zamanlama::sistem_saati().simdi();
}

void AnaPencere::_kotayi_denetle(std::vector<UygulamaSatiri>& satirlar) {
  const double simdi = _simdi();
  const kurallar::KuralHaritasi kurallar = motor.kurallar().hepsi();
  const KuralDizini dizin = kural_dizini(kurallar);
  std::vector<std::string> anahtarlar;
  anahtarlar.reserve(satirlar.size());
  kota::Sayaclar sayaclar;
  for (const auto& s : satirlar) {
    anahtarlar.push_back(s.anahtar.toStdString());
    // The quota controller reads the counters of quota rules only.
    const auto kural = dizin.find(anahtarlar.back());
    if (kural != dizin.end() && kural->second->kotali_mi()) {
      sayaclar[anahtarlar.back()] = s.toplam_indirme + s.toplam_yukleme;
    }
  }
  _kaldirilanlari_birak(dizin);

  std::set<std::string> zaman_bildirdi;
  for (const auto& degisim : zamanlama->degerlendir(kurallar, simdi)) {
    zaman_bildirdi.insert(degisim.anahtar);
    _zamanlama_degisimini_uygula(degisim);
  }
  kota::EtkinKurallar etkin;
  for (const auto& [anahtar, kural] : kurallar) {
    // The quota controller looks up only the rules that have a quota.
    if (kural.kotali_mi() && zamanlama->etkin_mi(anahtar)) etkin.insert(anahtar);
  }
  auto [degisimler, uyarilar] = kota->degerlendir(kurallar, sayaclar, simdi, etkin);
  std::set<std::string> kota_bildirdi;
  for (const auto& degisim : degisimler) {
    kota_bildirdi.insert(degisim.anahtar);
    _kota_degisimini_uygula(degisim);
  }
  _dokunulanlari_uygula(kurallar, zaman_bildirdi, kota_bildirdi);
  if (!_ilk_tur_bitti) {
    _ilk_tur_bitti = true;
    _eski_kesintileri_kaldir(kurallar);
  }
  for (const auto& [anahtar, karar] : uyarilar) _kota_uyarisi(anahtar, karar);
  _kota_sutununu_doldur(satirlar, dizin, anahtarlar);
  kota_deposu->kaydet();
}

void AnaPencere::_kaldirilanlari_birak(const KuralDizini& dizin) {
  for (auto it = _onceki_anahtarlar.begin(); it != _onceki_anahtarlar.end();) {
    if (dizin.count(*it) != 0) {
      ++it;
      continue;
    }
    const std::string& anahtar = *it;
    // Removing the rule lifts only a block the user stored; a quota cut-off would outlive it.
    const auto yol = _kesik_yollar.find(anahtar);
    if (kota->etki(anahtar).engelle && yol != _kesik_yollar.end()) {
      _gecici_engel_kuyrukla(yol->second, false, QString());
    }
    if (yol != _kesik_yollar.end()) _kesik_yollar.erase(yol);
    kota->unut(anahtar);
    zamanlama->unut(anahtar);
    _dokunulanlar.erase(anahtar);
    it = _onceki_anahtarlar.erase(it);
  }
  // What is left is a subset of the rules: of the same size, nothing is new.
  if (_onceki_anahtarlar.size() == dizin.size()) return;
  for (const auto& [anahtar, _] : dizin) _onceki_anahtarlar.emplace(anahtar);
}

void AnaPencere::_dokunulanlari_uygula(const kurallar::KuralHaritasi& kurallar,
                                       const std::set<std::string>& zaman_bildirdi,
                                       const std::set<std::string>& kota_bildirdi) {
  // A command sets the rule's own limits and block, whatever schedule and quota had applied.
  for (const std::string& anahtar : _dokunulanlar) {
    const auto bulunan = kurallar.find(anahtar);
    if (bulunan == kurallar.end()) continue;
    const kurallar::Kural& kural = bulunan->second;
    if (!zamanlama->etkin_mi(anahtar)) {
      if (zaman_bildirdi.count(anahtar)) continue;
      motor.limit_ayarla(anahtar, 0, 0);
      if (kural.engelli && yolu_var(kural.yol)) _gecici_engel_kuyrukla(*kural.yol, false, QString());
      continue;
    }
    const kota::Etki etki = kota->etki(anahtar);
    if (etki.bos_mu() || kota_bildirdi.count(anahtar)) continue;
    _kota_degisimini_uygula(kota::Degisim{anahtar, kural.yol, kural.ad, kota::ETKISIZ, etki});
  }
  _dokunulanlar.clear();
}

void AnaPencere::_eski_kesintileri_kaldir(const kurallar::KuralHaritasi& kurallar) {
  // Every key starts without an effect: a cut-off an earlier run or window wrote is lifted
  // unless this turn keeps it, or the user's own block stands.
  std::vector<std::string> yollar;
  for (const auto& [anahtar, kural] : kurallar) {
    if (!kural.kotali_mi() || !yolu_var(kural.yol) || kural.engelli || kota->etki(anahtar).engelle) continue;
    yollar.push_back(*kural.yol);
  }
  if (yollar.empty()) return;
  // One listing tells which of them still hold a block; only those are lifted. Listing and lifts
  // are one job, so a cut-off or block queued after it still comes last.
  Motor* m = &motor;
  isci->calistir(
      [m, yollar] {
        std::vector<Sonuc> sonuclar;
        for (const std::string& yol : m->engelli_olanlar(yollar)) sonuclar.push_back(m->gecici_engel(yol, false));
        return sonuclar;
      },
      [this](std::optional<std::vector<Sonuc>> sonuclar, std::optional<IsciHatasi> hata) {
        if (hata || !sonuclar) {
          _kota_engeli_bitti(QString(), false, std::nullopt, std::move(hata));
          return;
        }
        for (Sonuc& sonuc : *sonuclar) _kota_engeli_bitti(QString(), false, std::move(sonuc), std::nullopt);
      },
      true);
}

void AnaPencere::_gecici_engel_kuyrukla(const std::string& yol, bool engelle, const QString& ad) {
  Motor* m = &motor;
  isci->calistir([m, yol, engelle] { return m->gecici_engel(yol, engelle); },
                 [this, ad, engelle](std::optional<Sonuc> sonuc, std::optional<IsciHatasi> hata) {
                   _kota_engeli_bitti(ad, engelle, std::move(sonuc), std::move(hata));
                 },
                 true);
}

void AnaPencere::_zamanlama_degisimini_uygula(const zamanlama::Degisim& degisim) {
  const auto kural = motor.kurallar().al(degisim.anahtar);
  if (!kural) return;
  gunluk::g().bilgi("zamanlama sinir gecisi etkin=%s", degisim.etkin);
  if (degisim.etkin) {
    motor.limit_ayarla(degisim.anahtar, kural->indirme, kural->yukleme);
  } else {
    motor.limit_ayarla(degisim.anahtar, 0, 0);
  }
  if (kural->engelli && yolu_var(kural->yol)) _gecici_engel_kuyrukla(*kural->yol, degisim.etkin, QString());
}

void AnaPencere::_kota_degisimini_uygula(const kota::Degisim& degisim) {
  const auto kural = motor.kurallar().al(degisim.anahtar);
  if (degisim.limit_degisti() && kural) {
    const bool zamaninda = zamanlama->etkin_mi(degisim.anahtar);
    const auto yon = [zamaninda](std::int64_t sinir, std::int64_t kendi) {
      if (sinir != 0) return sinir;
      return zamaninda ? kendi : std::int64_t{0};
    };
    motor.limit_ayarla(degisim.anahtar, yon(degisim.yeni.indirme, kural->indirme),
                       yon(degisim.yeni.yukleme, kural->yukleme));
  }
  if (!degisim.engel_degisti() || !yolu_var(degisim.yol)) return;
  if (!degisim.yeni.engelle && kural && kural->engelli && zamanlama->etkin_mi(degisim.anahtar)) return;
  if (degisim.yeni.engelle) _kesik_yollar[degisim.anahtar] = *degisim.yol;
  _gecici_engel_kuyrukla(*degisim.yol, degisim.yeni.engelle, QString::fromStdString(degisim.ad));
}

void AnaPencere::_kota_engeli_bitti(const QString& /*ad*/, bool engellendi, std::optional<Sonuc> sonuc,
                                    std::optional<IsciHatasi> hata) {
  // Names never reach the log.
  if (hata || !sonuc || !sonuc->tamam) {
    gunluk::g().uyari("kota engeli uygulanamadi engelle=%s", engellendi);
    return;
  }
  gunluk::g().bilgi("kota engeli engelle=%s", engellendi);
  tazele(true);
}

void AnaPencere::_kota_uyarisi(const std::string& anahtar, const kota::Karar& karar) {
  const auto kural = motor.kurallar().al(anahtar);
  if (!kural || tepsi == nullptr || !tepsi->isVisible()) return;
  _balon(D("kota.uyari_baslik"),
         D("kota.uyari",
           {{"ad", kural->ad}, {"yuzde", karar.yuzde()}, {"kalan", bicim::boyut(static_cast<double>(karar.kalan()))}}),
         8000);
}

void AnaPencere::_balon(const QString& baslik, const QString& metin, int ms) {
  tepsi->showMessage(baslik, metin, tepsi->icon(), ms);
  emit balon_gosterildi(baslik, metin, ms);
}

void AnaPencere::_kota_sutununu_doldur(std::vector<UygulamaSatiri>& satirlar,
                                       const kurallar::KuralHaritasi* kurallar_haritasi) {
  std::vector<std::string> anahtarlar;
  anahtarlar.reserve(satirlar.size());
  for (const auto& satir : satirlar) anahtarlar.push_back(satir.anahtar.toStdString());
  _kota_sutununu_doldur(satirlar, kurallar_haritasi != nullptr ? kural_dizini(*kurallar_haritasi) : KuralDizini(),
                        anahtarlar);
}

void AnaPencere::_kota_sutununu_doldur(std::vector<UygulamaSatiri>& satirlar, const KuralDizini& dizin,
                                       const std::vector<std::string>& anahtarlar) {
  for (std::size_t i = 0; i < satirlar.size(); ++i) {
    UygulamaSatiri& satir = satirlar[i];
    const std::string& anahtar = anahtarlar[i];
    const auto bulunan = dizin.find(anahtar);
    const kurallar::Kural* kural = bulunan == dizin.end() ? nullptr : bulunan->second;
    satir.zamanlama_disi = kural != nullptr && kural->zamanli_mi() && !zamanlama->etkin_mi(anahtar);
    const kota::Etki etki = kota->etki(anahtar);
    satir.kota_engelli = etki.engelle;
    satir.kota_yavas = etki.indirme != 0 || etki.yukleme != 0;
    const auto karar = kota->karar(anahtar);
    if (!karar || karar->sinir == 0) {
      satir.kota_metin = QString();
      satir.kota_yuzde = -1.0;
      continue;
    }
    satir.kota_metin = D("tablo.kota_deger", {{"kullanilan", bicim::boyut(static_cast<double>(karar->kullanilan))},
                                              {"sinir", bicim::boyut(static_cast<double>(karar->sinir))}});
    satir.kota_yuzde = static_cast<double>(karar->yuzde());
  }
}

}  // namespace norvasta::arayuz::ana_pencere
