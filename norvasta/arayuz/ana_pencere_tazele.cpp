// The refresh tick: one engine snapshot per run, handed in a fixed order to every view, and the
// availability of the commands.
#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/ana_pencere.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>

#include "norvasta/arayuz/bilgi_paneli.h"
#include "norvasta/arayuz/hiz_grafigi.h"
#include "norvasta/arayuz/kurallar_sekmesi.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/arayuz/yakalama.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/platform/ortam.h"
#include "norvasta/sistem/motor.h"

namespace norvasta::arayuz::ana_pencere {

using ceviri::D;
using tablo_modeli::TOPLAM_ANAHTAR;

namespace {

using bicim::metin;

}  // namespace

void AnaPencere::tazele(bool zorla) {
  // A window being replaced feeds no view and starts no quota job: its successor does.
  if (_yeniden_kuruluyor) return;
  // An error ends this run; the next one starts again at step 1.
  yakalama::koru("tazele", [&] {
    const bool mesgul = zorla ? false : _tablo_mesgul_mu();

    motor.anlik_durum(_anlik);
    const auto& anlik = _anlik;
    std::vector<UygulamaSatiri> satirlar;
    satirlar.reserve(anlik.size() + 1);
    double indirme = 0.0;
    double yukleme = 0.0;
    // The texts of the last tick's row at the same place, usually the same application's.
    _satir_metinleri.resize(anlik.size());
    for (std::size_t i = 0; i < anlik.size(); ++i) {
      indirme += anlik[i].indirme_hiz;
      yukleme += anlik[i].yukleme_hiz;
      satirlar.push_back(tablo_modeli::satira_cevir(anlik[i], _satir_metinleri[i]));
    }

    _toplam = {indirme, yukleme};
    _toplam_gecmis.push_back(_toplam);
    while (_toplam_gecmis.size() > static_cast<std::size_t>(ayarlar::GRAFIK_ORNEK)) _toplam_gecmis.pop_front();

    _kotayi_denetle(satirlar);

    satirlar.insert(satirlar.begin(), _toplam_satiri(satirlar));

    model->guncelle(std::move(satirlar), !mesgul);
    if (!mesgul) filtre->yeniden_uygula();

    _bos_durumu_tazele();
    _grafigi_tazele();
    _paneli_tazele();
    _kurallari_tazele();
    _ozeti_tazele();
    _eylemleri_tazele();
  });
}

bool AnaPencere::_tablo_mesgul_mu() const {
  // An empty table is filled whatever the user does, or it would stay empty under a resting pointer.
  if (model->rowCount() <= 1) return false;
  if (_menu_acik) return true;
  if (tablo->imlec_kullanimda_mi()) return true;
  return QApplication::activePopupWidget() != nullptr;
}

UygulamaSatiri AnaPencere::_toplam_satiri(const std::vector<UygulamaSatiri>& satirlar) const {
  UygulamaSatiri s;
  s.anahtar = TOPLAM_ANAHTAR;
  const auto ad = platform::ortam::oku("COMPUTERNAME");
  s.ad = ad ? metin(*ad) : D("toplam.ad");
  s.yol = std::nullopt;
  s.indirme_hiz = _toplam.first;
  s.yukleme_hiz = _toplam.second;
  for (const auto& r : satirlar) {
    s.toplam_indirme += r.toplam_indirme;
    s.toplam_yukleme += r.toplam_yukleme;
  }
  s.sessiz_sn = 0.0;
  s.kurali_var = false;
  s.engelli = false;
  s.indirme_limiti = 0;
  s.yukleme_limiti = 0;
  return s;
}

void AnaPencere::_bos_durumu_tazele() {
  if (filtre->uygulama_sayisi() > 0) {
    tablo->bos_kutu->hide();
    return;
  }
  QString yazi;
  bool dugme = false;
  if (!arama->text().trimmed().isEmpty()) {
    yazi = D("bos.arama");
  } else if (yalniz_etkin->isChecked()) {
    yazi = D("bos.etkin_yok");
  } else {
    yazi = D("bos.trafik_yok");
    dugme = true;
  }
  tablo->bos_etiketi->setText(yazi);
  tablo->bos_dugme->setVisible(dugme);
  tablo->bos_kutu->setGeometry(tablo->viewport()->rect());
  tablo->bos_kutu->show();
}

std::optional<QString> AnaPencere::_secili_anahtar() const {
  const auto* secim = tablo->selectionModel();
  if (secim == nullptr) return std::nullopt;
  const auto satirlar = secim->selectedRows();
  if (satirlar.isEmpty()) return std::nullopt;
  return satirlar.first().data(tablo_modeli::ANAHTAR_ROLU).toString();
}

std::optional<UygulamaSatiri> AnaPencere::_secili_satir() const {
  const auto anahtar = _secili_anahtar();
  if (!anahtar || anahtar->isEmpty() || *anahtar == TOPLAM_ANAHTAR) return std::nullopt;
  return model->satir(*anahtar);
}

void AnaPencere::_paneli_tazele() {
  // Switched off: the engine is not asked for services or connections.
  if (!_panel_acik) return;
  const auto satir = _secili_satir();
  if (!satir) {
    panel->guncelle(std::nullopt, QIcon(), {}, {});
    return;
  }
  const std::string anahtar = satir->anahtar.toStdString();
  panel->guncelle(satir, _ikon(satir->yol), motor.hizmetler(anahtar), motor.baglantilar(anahtar));
}

void AnaPencere::_kurallari_tazele() {
  // Fed only while its page shows; otherwise it keeps what it was last given.
  if (icerik->currentIndex() != 1) return;
  kurallar_sekmesi->depodan_guncelle(motor.kurallar().anlik(), isci->mesgul_mu());
  QStringList adlar;
  for (const auto& ad : profiller->adlar()) adlar << metin(ad);
  kurallar_sekmesi->profilleri_ayarla(adlar);
}

void AnaPencere::_grafigi_tazele() {
  const auto satir = _secili_satir();
  if (!satir) {
    grafik->veri_ayarla(std::vector<HizCifti>(_toplam_gecmis.begin(), _toplam_gecmis.end()), D("grafik.toplam"));
    return;
  }
  grafik->veri_ayarla(motor.sayac().gecmis_al(satir->anahtar.toStdString()), satir->ad);
}

void AnaPencere::_eylemleri_tazele() {
  const auto satir = _secili_satir();
  const bool mesgul = isci->mesgul_mu();
  const bool secili = satir.has_value();
  const bool yollu = secili && satir->yol && !satir->yol->isEmpty();
  eylem_kural->setEnabled(secili && !mesgul);
  eylem_konum->setEnabled(yollu);
  eylem_sifirla->setEnabled(secili && !mesgul && satir->kurali_var);
  eylem_ekle->setEnabled(!mesgul);
  ekle_dugmesi->setEnabled(!mesgul);
  eylem_temizle->setEnabled(!mesgul && !motor.kurallar().bos());

  // Only what differs is set: a steady tick changes nothing and reads no icon file.
  const bool engelli = secili && satir->engelli;
  const QString yazi = D(engelli ? "eylem.ac" : "eylem.kes");
  if (eylem_engel->text() != yazi) eylem_engel->setText(yazi);
  const QIcon& simge = _engel_simgesi(engelli);
  if (eylem_engel->icon().cacheKey() != simge.cacheKey()) eylem_engel->setIcon(simge);
  eylem_engel->setEnabled(yollu && !mesgul);
  const QString ipucu = D(engelli ? "eylem.ac.ipucu" : "eylem.kes.ipucu");
  if (eylem_engel->toolTip() != ipucu) eylem_engel->setToolTip(ipucu);
}

const QIcon& AnaPencere::_engel_simgesi(bool engelli) {
  const void* takim = &telmirex_tema::tema::etkin_belirtecler();
  if (_engel_simgeleri.takim != takim) {
    _engel_simgeleri = {};
    _engel_simgeleri.takim = takim;
  }
  auto& yuva = engelli ? _engel_simgeleri.ac : _engel_simgeleri.kes;
  if (!yuva) {
    yuva = telmirex_tema::simgeler::simge(engelli ? QStringLiteral("checkmark_circle") : QStringLiteral("shield"));
  }
  return *yuva;
}

void AnaPencere::_engel_simgelerini_birak() { _engel_simgeleri = {}; }

}  // namespace norvasta::arayuz::ana_pencere
