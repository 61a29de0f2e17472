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

QString kota_metni(const kota::Karar& karar) {
  return D("tablo.kota_deger", {{"kullanilan", bicim::boyut(static_cast<double>(karar.kullanilan))},
                                {"sinir", bicim::boyut(static_cast<double>(karar.sinir))}});
}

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
  // The store's shared copy, its index and the turn's lists live until the store changes: an
  // unchanged store of many rules costs no copy, no index and no search for removed rules on a
  // tick, and the turn visits only the rules with a schedule or a quota.
  std::shared_ptr<const kurallar::KuralHaritasi> ortak = motor.kurallar().anlik();
  if (ortak != _tur_kurallari) {
    _tur_dizini = kural_dizini(*ortak);
    _tur_kurallari = std::move(ortak);
    _kaldirilanlari_birak(_tur_dizini);
    _tur_listelerini_kur();
  }
  const kurallar::KuralHaritasi& kurallar = *_tur_kurallari;
  _tur_satirlarini_bul(satirlar);

  kota::Sayaclar& sayaclar = _sayaclar;
  for (std::size_t i = 0; i < _tur_kotali.kurallar.size(); ++i) {
    // The quota controller reads the counters of quota rules only; one without a row has none.
    const auto& [anahtar, kural] = *_tur_kotali.kurallar[i];
    const int n = _tur_kotali.satirlar[i];
    if (n < 0 || !kural.kotali_mi()) {
      sayaclar.erase(anahtar);
      continue;
    }
    const UygulamaSatiri& s = satirlar[static_cast<std::size_t>(n)];
    sayaclar[anahtar] = s.toplam_indirme + s.toplam_yukleme;
  }

  std::set<std::string> zaman_bildirdi;
  for (const auto& degisim : zamanlama->listeyi_degerlendir(_tur_zamanli.kurallar, simdi)) {
    zaman_bildirdi.insert(degisim.anahtar);
    _zamanlama_degisimini_uygula(degisim);
  }
  kota::EtkinKurallar etkin;
  etkin.reserve(_tur_kotali.kurallar.size());
  for (const auto* girdi : _tur_kotali.kurallar) {
    if (girdi->second.kotali_mi() && zamanlama->etkin_mi(girdi->first)) etkin.insert(girdi->first);
  }
  auto [degisimler, uyarilar] = kota->listeyi_degerlendir(_tur_kotali.kurallar, sayaclar, simdi, etkin);
  std::set<std::string> kota_bildirdi;
  for (const auto& degisim : degisimler) {
    kota_bildirdi.insert(degisim.anahtar);
    _kota_degisimini_uygula(degisim);
  }
  _dokunulanlari_uygula(_tur_dizini, zaman_bildirdi, kota_bildirdi);
  if (!_ilk_tur_bitti) {
    _ilk_tur_bitti = true;
    _eski_kesintileri_kaldir(kurallar);
  }
  for (const auto& [anahtar, karar] : uyarilar) _kota_uyarisi(anahtar, karar);
  _tur_sutunlarini_doldur(satirlar);
  kota_deposu->kaydet();
}

void AnaPencere::_tur_listelerini_kur() {
  const auto listeye = [](TurListesi& liste, const kurallar::KuralHaritasi::value_type& girdi) {
    liste.kurallar.push_back(&girdi);
    liste.anahtarlar.push_back(QString::fromStdString(girdi.first));
    liste.satirlar.push_back(-1);
  };
  _tur_zamanli = {};
  _tur_kotali = {};
  _sayaclar.clear();  // a removed rule's counter must not stay
  // A rule that lost its ranges or its quota is visited once more, so the pass lifts what they
  // left; a removed rule's state is forgotten before.
  for (const auto& girdi : *_tur_kurallari) {
    const auto& [anahtar, kural] = girdi;
    if (kural.zamanli_mi() || !zamanlama->etkin_mi(anahtar)) listeye(_tur_zamanli, girdi);
    if (kural.kotali_mi() || !kota->etki(anahtar).bos_mu() || kota->karar(anahtar)) listeye(_tur_kotali, girdi);
  }
  _kota_metinleri.assign(_tur_kotali.kurallar.size(), KotaMetni{});
}

void AnaPencere::_tur_satirlarini_bul(const std::vector<UygulamaSatiri>& satirlar) {
  const auto yerinde = [&satirlar](const TurListesi& liste) {
    for (std::size_t i = 0; i < liste.satirlar.size(); ++i) {
      const int n = liste.satirlar[i];
      if (n < 0 || static_cast<std::size_t>(n) >= satirlar.size()) return false;
      if (satirlar[static_cast<std::size_t>(n)].anahtar != liste.anahtarlar[i]) return false;
    }
    return true;
  };
  // Usually the rows come in the order of the last tick and every entry finds its row in place.
  if (yerinde(_tur_zamanli) && yerinde(_tur_kotali)) return;
  QHash<QString, int> konum;
  konum.reserve(static_cast<qsizetype>(satirlar.size()));
  for (std::size_t i = 0; i < satirlar.size(); ++i) konum.insert(satirlar[i].anahtar, static_cast<int>(i));
  for (TurListesi* liste : {&_tur_zamanli, &_tur_kotali}) {
    for (std::size_t i = 0; i < liste->satirlar.size(); ++i) liste->satirlar[i] = konum.value(liste->anahtarlar[i], -1);
  }
}

void AnaPencere::_tur_sutunlarini_doldur(std::vector<UygulamaSatiri>& satirlar) {
  // Right after the turn, a key without a schedule rule is in force and one without a quota
  // rule has neither an effect nor a verdict (the turn cleared both, a removed rule's were
  // forgotten): only the listed rules are looked up.
  for (UygulamaSatiri& satir : satirlar) {
    satir.zamanlama_disi = false;
    satir.kota_engelli = false;
    satir.kota_yavas = false;
    satir.kota_metin = QString();
    satir.kota_yuzde = -1.0;
  }
  for (std::size_t i = 0; i < _tur_zamanli.kurallar.size(); ++i) {
    const int n = _tur_zamanli.satirlar[i];
    const auto& [anahtar, kural] = *_tur_zamanli.kurallar[i];
    if (n < 0) continue;
    satirlar[static_cast<std::size_t>(n)].zamanlama_disi = kural.zamanli_mi() && !zamanlama->etkin_mi(anahtar);
  }
  // The quota texts are written again only when their figures or the unit changed.
  const std::string birim = bicim::secili_birim();
  if (birim != _kota_metni_birimi) {
    _kota_metinleri.assign(_tur_kotali.kurallar.size(), KotaMetni{});
    _kota_metni_birimi = birim;
  }
  for (std::size_t i = 0; i < _tur_kotali.kurallar.size(); ++i) {
    const int n = _tur_kotali.satirlar[i];
    const auto& [anahtar, kural] = *_tur_kotali.kurallar[i];
    if (n < 0 || !kural.kotali_mi()) continue;
    _kota_alanlari(satirlar[static_cast<std::size_t>(n)], anahtar, &_kota_metinleri[i]);
  }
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

void AnaPencere::_dokunulanlari_uygula(const KuralDizini& dizin, const std::set<std::string>& zaman_bildirdi,
                                       const std::set<std::string>& kota_bildirdi) {
  // A command sets the rule's own limits and block, whatever schedule and quota had applied.
  for (const std::string& anahtar : _dokunulanlar) {
    const auto bulunan = dizin.find(anahtar);
    if (bulunan == dizin.end()) continue;
    const kurallar::Kural& kural = *bulunan->second;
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
        // The lifts of one listing are one answer: the last of them refreshes.
        if (hata || !sonuclar) {
          --_bekleyen_engel_isi;
          _kota_engeli_bitti(QString(), false, std::nullopt, std::move(hata));
          return;
        }
        for (std::size_t i = 0; i < sonuclar->size(); ++i) {
          if (i + 1 == sonuclar->size()) --_bekleyen_engel_isi;
          _kota_engeli_bitti(QString(), false, std::move((*sonuclar)[i]), std::nullopt);
        }
        if (sonuclar->empty()) {
          --_bekleyen_engel_isi;
          _kota_engeli_bitti_tazele();
        }
      },
      true);
  ++_bekleyen_engel_isi;
}

void AnaPencere::_gecici_engel_kuyrukla(const std::string& yol, bool engelle, const QString& ad) {
  Motor* m = &motor;
  isci->calistir([m, yol, engelle] { return m->gecici_engel(yol, engelle); },
                 [this, ad, engelle](std::optional<Sonuc> sonuc, std::optional<IsciHatasi> hata) {
                   --_bekleyen_engel_isi;
                   _kota_engeli_bitti(ad, engelle, std::move(sonuc), std::move(hata));
                 },
                 true);
  ++_bekleyen_engel_isi;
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
    _kota_engeli_bitti_tazele();  // for the jobs before it that succeeded
    return;
  }
  gunluk::g().bilgi("kota engeli engelle=%s", engellendi);
  _engel_tazelemesi_bekliyor = true;
  _kota_engeli_bitti_tazele();
}

void AnaPencere::_kota_engeli_bitti_tazele() {
  // A turn can queue thousands of these jobs (every scheduled blocked rule at a schedule edge):
  // a forced tick per answer would keep the window busy until the queue drains. The last
  // answer refreshes for all of them; the timer's ticks go on in between.
  if (_bekleyen_engel_isi > 0 || !_engel_tazelemesi_bekliyor) return;
  _engel_tazelemesi_bekliyor = false;
  tazele(true);
}

void AnaPencere::_kota_uyarisi(const std::string& anahtar, const kota::Karar& karar) {
  const auto kural = motor.kurallar().al(anahtar);
  if (!kural || tepsi == nullptr || !tepsi->isVisible()) return;
  _balon(D("kota.uyari_baslik"),
         D("kota.uyari",
           {{"ad", ceviri::yalitilmis(bicim::metin(kural->ad))}, {"yuzde", karar.yuzde()}, {"kalan", bicim::boyut(static_cast<double>(karar.kalan()))}}),
         8000);
}

void AnaPencere::_balon(const QString& baslik, const QString& metin, int ms) {
  tepsi->showMessage(baslik, metin, tepsi->icon(), ms);
  emit balon_gosterildi(baslik, metin, ms);
}

void AnaPencere::_kota_sutununu_doldur(std::vector<UygulamaSatiri>& satirlar,
                                       const kurallar::KuralHaritasi* kurallar_haritasi) {
  const KuralDizini dizin = kurallar_haritasi != nullptr ? kural_dizini(*kurallar_haritasi) : KuralDizini();
  for (UygulamaSatiri& satir : satirlar) {
    const std::string anahtar = satir.anahtar.toStdString();
    const auto bulunan = dizin.find(anahtar);
    const kurallar::Kural* kural = bulunan == dizin.end() ? nullptr : bulunan->second;
    satir.zamanlama_disi = kural != nullptr && kural->zamanli_mi() && !zamanlama->etkin_mi(anahtar);
    _kota_alanlari(satir, anahtar, nullptr);
  }
}

void AnaPencere::_kota_alanlari(UygulamaSatiri& satir, const std::string& anahtar, KotaMetni* son) {
  const kota::Etki etki = kota->etki(anahtar);
  satir.kota_engelli = etki.engelle;
  satir.kota_yavas = etki.indirme != 0 || etki.yukleme != 0;
  const auto karar = kota->karar(anahtar);
  if (!karar || karar->sinir == 0) {
    satir.kota_metin = QString();
    satir.kota_yuzde = -1.0;
    return;
  }
  if (son == nullptr) {
    satir.kota_metin = kota_metni(*karar);
  } else {
    if (son->kullanilan != karar->kullanilan || son->sinir != karar->sinir) {
      *son = {karar->kullanilan, karar->sinir, kota_metni(*karar)};
    }
    satir.kota_metin = son->metin;
  }
  satir.kota_yuzde = static_cast<double>(karar->yuzde());
}

}  // namespace norvasta::arayuz::ana_pencere
