#include "norvasta/arayuz/ana_pencere.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "norvasta/arayuz/kural_dialog.h"
#include "norvasta/ceviri.h"
#include "norvasta/platform/ortam.h"
#include "norvasta/platform/yol.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"

namespace norvasta::arayuz::ana_pencere {

using ceviri::D;

namespace {

std::optional<std::string> utf8(const std::optional<QString>& metin) {
  if (!metin) return std::nullopt;
  return metin->toStdString();
}

}  // namespace

void AnaPencere::_kurali_duzenle() {
  const auto satir = _secili_satir();
  if (!satir || isci->mesgul_mu()) return;
  _kural_dialogu(satir->anahtar, satir->ad, satir->yol);
}

void AnaPencere::_kurali_anahtarla_duzenle(const QString& anahtar) {
  const auto kural = motor.kurallar().al(anahtar.toStdString());
  if (!kural || isci->mesgul_mu()) return;
  std::optional<QString> yol;
  if (kural->yol) yol = QString::fromStdString(*kural->yol);
  _kural_dialogu(anahtar, QString::fromStdString(kural->ad), yol);
}

void AnaPencere::_uygulama_ekle() {
  const QString baslangic = QString::fromStdString(
      platform::ortam::oku("ProgramFiles").value_or(platform::ortam::varsayilan_program_dosyalari()));
  const QString secilen = QFileDialog::getOpenFileName(this, D("dosya.sec.baslik"), baslangic, D("dosya.sec.filtre"));
  if (secilen.isEmpty()) return;
  // The engine reports paths in native separators; a path written the same way gives the key it
  // stores, so a program that already has a rule opens that rule.
  // A name that is not UTF-8 comes from the dialog with U+FFFD: the file it stands for.
  const QString yol = QString::fromStdString(
      platform::yol::gorunenden_bul(QDir::toNativeSeparators(QDir::cleanPath(secilen)).toStdString()));
  _kural_dialogu(QString::fromStdString(yollar::yol_anahtari(platform::yol::uzun_yol(yol.toStdString()))),
                 QFileInfo(secilen).fileName(), yol);
}

void AnaPencere::_kural_dialogu(const QString& anahtar, const QString& ad, const std::optional<QString>& yol) {
  const std::string k = anahtar.toStdString();
  const auto kural = motor.kurallar().al(k);
  const bool eski_engel = kural && kural->engelli;
  // The use of the rule's own period, as the quota column counts it: a record read from the file
  // carries no type until this run's traffic gives it one.
  std::optional<std::string_view> donem;
  if (kural) donem = kural->kota_donem;
  kural_dialog::KuralDialog dialog(ad, yol, _ikon(yol), eski_engel, kural ? kural->indirme : 0,
                                   kural ? kural->yukleme : 0, this, kural,
                                   kota_deposu->kullanim().toplam(k, _simdi(), donem));
  if (dialog.exec() != QDialog::Accepted) return;
  const auto degerler = dialog.degerler();
  auto kota_degerleri = dialog.kota_degerleri();
  auto zamanlama_degerleri = dialog.zamanlama_degerleri();
  const bool yeni_engel = degerler.engelli && !eski_engel;
  if (yeni_engel && yol && !yol->isEmpty() && !_sistem_dosyasi_onayi(ad, *yol)) return;

  // The job keeps copies of all eight values: nothing on this thread changes them afterwards.
  Motor* m = &motor;
  isci->calistir(
      [m, k, y = utf8(yol), a = ad.toStdString(), e = degerler.engelli, i = degerler.indirme, u = degerler.yukleme,
       kota_d = std::move(kota_degerleri),
       zaman_d = std::move(zamanlama_degerleri)] { return m->kural_uygula(k, y, a, e, i, u, kota_d, zaman_d); },
      _komut_geri_cagrisi({k}));
}

bool AnaPencere::_sistem_dosyasi_onayi(const QString& ad, const QString& yol) {
  if (!sistem::guvenlik_duvari::sistem_dosyasi_mi(yol.toStdString())) return true;
  QMessageBox kutu(this);
  kutu.setObjectName(QStringLiteral("sistem_onayi"));
  kutu.setIcon(QMessageBox::Warning);
  kutu.setWindowTitle(D("sistem.baslik"));
  // The name comes from outside: never read as rich text.
  kutu.setTextFormat(Qt::PlainText);
  kutu.setText(D("sistem.metin", {{"ad", ceviri::yalitilmis(ad)}}));
  kutu.setInformativeText(D("sistem.aciklama"));
  QPushButton* engelle = kutu.addButton(D("sistem.engelle"), QMessageBox::DestructiveRole);
  QPushButton* iptal = kutu.addButton(D("genel.iptal"), QMessageBox::RejectRole);
  engelle->setObjectName(QStringLiteral("engelle"));
  iptal->setObjectName(QStringLiteral("iptal"));
  kutu.setDefaultButton(iptal);
  kutu.setEscapeButton(iptal);
  kutu.exec();
  return kutu.clickedButton() == engelle;
}

}  // namespace norvasta::arayuz::ana_pencere
