#include "norvasta/arayuz/ana_pencere.h"

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <QInputDialog>
#include <QLineEdit>
#include <QStatusBar>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/ceviri.h"
#include "norvasta/sistem/motor.h"

namespace norvasta::arayuz::ana_pencere {

using ceviri::D;

void AnaPencere::_profili_uygula(const QString& ad) {
  if (isci->mesgul_mu()) return;
  const std::string profil_adi = ad.toStdString();
  // An unknown name reads as an empty profile, which would remove every rule.
  if (!profiller->var_mi(profil_adi)) return;
  if (!motor.kurallar().hepsi().empty() && !_onay(D("profil.uygula_onay", {{"ad", ceviri::yalitilmis(ad)}}), D("profil.uygula_evet"))) {
    return;
  }
  auto profil = profiller->al(profil_adi);
  std::vector<std::string> anahtarlar;
  if (profil.is_object()) {
    for (const auto& [anahtar, _] : profil.items()) anahtarlar.push_back(anahtar);
  }
  Motor* m = &motor;
  isci->calistir([m, profil = std::move(profil)] { return m->profili_uygula(profil); },
                 _komut_geri_cagrisi(std::move(anahtarlar)));
}

void AnaPencere::_profili_kaydet() {
  bool tamam = false;
  const QString metin =
      QInputDialog::getText(this, D("profil.ad_baslik"), D("profil.ad_sor"), QLineEdit::Normal, QString(), &tamam);
  const QString ad = metin.trimmed();
  const std::string profil_adi = ad.toStdString();
  if (!tamam || !profiller::ad_gecerli_mi(profil_adi)) return;
  const bool var = profiller->var_mi(profil_adi);
  if (var && !_onay(D("profil.uzerine_onay", {{"ad", ceviri::yalitilmis(ad)}}), D("profil.uzerine_evet"))) return;
  const bool dolu = !var && profiller->adlar().size() >= static_cast<std::size_t>(profiller::EN_COK_PROFIL);
  std::error_code hata;
  if (!profiller->yaz(profil_adi, motor.kurallar().hepsi(), &hata)) {
    if (dolu) {
      statusBar()->showMessage(D("profil.dolu", {{"sayi", profiller::EN_COK_PROFIL}}), 6000);
      return;
    }
    // Nothing was saved: the selector, like the file, holds what it held before.
    if (hata == std::errc::file_too_large) {
      _sonuc(Sonuc{false, D("profil.cok_buyuk", {{"boyut", bicim::boyut(static_cast<double>(profiller::EN_BUYUK_DOSYA))}})},
             std::nullopt);
    } else {
      _sonuc(Sonuc{false, D("profil.yazilamadi", {{"hata", QString::fromStdString(hata.message())}})}, std::nullopt);
    }
    return;
  }
  statusBar()->showMessage(D("profil.anlik"), 6000);
  tazele(true);
}

void AnaPencere::_profili_sil(const QString& ad) {
  if (!_onay(D("profil.sil_onay", {{"ad", ceviri::yalitilmis(ad)}}), D("profil.sil_evet"))) return;
  const std::string profil_adi = ad.toStdString();
  // A name the store no longer holds is gone already: nothing to report.
  if (!profiller->sil(profil_adi) && profiller->var_mi(profil_adi)) {
    _sonuc(Sonuc{false, D("profil.silinemedi")}, std::nullopt);
    return;
  }
  tazele(true);
}

}  // namespace norvasta::arayuz::ana_pencere
