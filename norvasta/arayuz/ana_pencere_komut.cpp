#include "norvasta/arayuz/ana_pencere.h"

#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QSignalBlocker>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/cokme.h"
#include "norvasta/gunluk.h"
#include "norvasta/platform/surec.h"
#include "norvasta/platform/yol.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/otomatik_baslat.h"

namespace norvasta::arayuz::ana_pencere {

using ceviri::D;

std::function<void(std::optional<Sonuc>, std::optional<IsciHatasi>)> AnaPencere::_komut_geri_cagrisi(
    std::vector<std::string> anahtarlar) {
  return [this, anahtarlar = std::move(anahtarlar)](std::optional<Sonuc> sonuc, std::optional<IsciHatasi> hata) {
    // Marked before the result's forced refresh, so its turn already applies the verdict.
    _dokunulanlar.insert(anahtarlar.begin(), anahtarlar.end());
    _sonuc(std::move(sonuc), std::move(hata));
  };
}

void AnaPencere::_isaret_geri_al(QAction* eylem, bool durum) {
  // Queued: the toggled signal that ran the handler still has its other receivers to reach (the
  // toolbar's mirror among them), which would pass the new state back round to the handler.
  QMetaObject::invokeMethod(
      this, [this, eylem, durum] { _sinirda([&] { _isareti_koy(eylem, durum); }); }, Qt::QueuedConnection);
}

void AnaPencere::_isareti_koy(QAction* eylem, bool durum) {
  {
    const QSignalBlocker engel(eylem);
    eylem->setChecked(durum);
  }
  // The toolbar's mirror of the action hears the action's toggled signal, blocked above.
  if (auto* kutu = findChild<QCheckBox*>(eylem->objectName() + QStringLiteral("_kutusu"))) {
    const QSignalBlocker engel(kutu);
    kutu->setChecked(durum);
  }
}

void AnaPencere::_engeli_degistir() {
  const auto satir = _secili_satir();
  if (!satir || satir->yol.value_or(QString()).isEmpty() || isci->mesgul_mu()) return;
  const bool engelle = !satir->engelli;
  if (engelle && !_sistem_dosyasi_onayi(satir->ad, *satir->yol)) return;
  Motor* m = &motor;
  const std::string anahtar = satir->anahtar.toStdString();
  isci->calistir([m, anahtar, yol = satir->yol->toStdString(), ad = satir->ad.toStdString(),
                  engelle] { return m->engel_uygula(anahtar, yol, ad, engelle); },
                 _komut_geri_cagrisi({anahtar}));
}

void AnaPencere::_kurali_sifirla() {
  const auto satir = _secili_satir();
  if (!satir || !satir->kurali_var || isci->mesgul_mu()) return;
  Motor* m = &motor;
  isci->calistir([m, anahtar = satir->anahtar.toStdString()] { return m->kurali_sifirla(anahtar); },
                 [this](std::optional<Sonuc> sonuc, std::optional<IsciHatasi> hata) { _sonuc(sonuc, hata); });
}

void AnaPencere::_kurali_anahtarla_sifirla(const QString& anahtar) {
  if (isci->mesgul_mu()) return;
  Motor* m = &motor;
  isci->calistir([m, a = anahtar.toStdString()] { return m->kurali_sifirla(a); },
                 [this](std::optional<Sonuc> sonuc, std::optional<IsciHatasi> hata) { _sonuc(sonuc, hata); });
}

void AnaPencere::_konumu_ac() {
  const auto satir = _secili_satir();
  if (!satir || satir->yol.value_or(QString()).isEmpty()) return;
  // Not waited for; a file manager that cannot start is only logged (never the path).
  if (!platform::surec::dosyayi_goster(platform::yol::utf8_yol(satir->yol->toStdString()))) {
    gunluk::g().uyari("dosya yoneticisi baslatilamadi");
  }
}

void AnaPencere::_hepsini_temizle() {
  QMessageBox kutu(QMessageBox::Question, D("temizle.baslik"), D("temizle.soru"), QMessageBox::Yes | QMessageBox::No,
                   this);
  kutu.setObjectName(QStringLiteral("temizle_sorusu"));
  kutu.setDefaultButton(QMessageBox::No);
  if (kutu.exec() != QMessageBox::Yes) return;
  Motor* m = &motor;
  isci->calistir([m] { return m->tum_kurallari_temizle(); },
                 [this](std::optional<Sonuc> sonuc, std::optional<IsciHatasi> hata) { _sonuc(sonuc, hata); });
}

bool AnaPencere::_tercihi_yaz(const std::function<void()>& yaz, std::string_view metin_anahtari) {
  try {
    yaz();
    return true;
  } catch (const std::exception& e) {
    // Logged as an uncaught error is, and shown as a failed command is.
    cokme::yakalanmamis(cokme::ANA, std::current_exception());
    _sonuc(sistem::yazilamadi(metin_anahtari, e), std::nullopt);
  }
  return false;
}

void AnaPencere::_limitleri_degistir(bool acik) {
  // Nothing changed when the preference cannot be written: the mark must not claim otherwise.
  if (!_tercihi_yaz([acik] { ayarlar::ayar_yaz("limitler_acik", acik); }, "hata.salter_yazilamadi")) {
    _isaret_geri_al(eylem_limitler, !acik);
    return;
  }
  _sonuc(motor.limitleri_duraklat(acik), std::nullopt);
}

void AnaPencere::_engelleri_degistir(bool acik) {
  if (!_tercihi_yaz([acik] { ayarlar::ayar_yaz("engeller_acik", acik); }, "hata.salter_yazilamadi")) {
    _isaret_geri_al(eylem_engeller, !acik);
    return;
  }
  Motor* m = &motor;
  isci->calistir([m, acik] { return m->engelleri_duraklat(acik); },
                 [this](std::optional<Sonuc> sonuc, std::optional<IsciHatasi> hata) { _sonuc(sonuc, hata); });
}

void AnaPencere::_baslangici_degistir(bool acik) {
  auto is = acik ? +[] { return sistem::otomatik_baslat::ac(); } : +[] { return sistem::otomatik_baslat::kapat(); };
  isci->calistir(is, [this, acik](std::optional<Sonuc> sonuc, std::optional<IsciHatasi> hata) {
    const bool oldu = !hata && sonuc && sonuc->tamam;
    if (!oldu) {
      // Back to the state before the switch, without running this command again.
      const QSignalBlocker engel(eylem_baslangic);
      eylem_baslangic->setChecked(!acik);
    }
    _sonuc(std::move(sonuc), std::move(hata));
  });
}

}  // namespace norvasta::arayuz::ana_pencere
