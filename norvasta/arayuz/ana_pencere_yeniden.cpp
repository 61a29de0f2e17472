// Display unit, info panel switch, language change and the rebuild of the window.
#include "norvasta/arayuz/ana_pencere.h"

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/dil.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::ana_pencere {

namespace {

// How often a retired window looks whether the loop it was retired in has ended.
constexpr int SILME_DENEME_MS = 50;

}  // namespace

void AnaPencere::_birimi_degistir(const QString& kod) {
  const std::string kod8 = kod.toStdString();
  // A choice that cannot be stored is not made: a box says why, as for every failed command.
  if (!_tercihi_yaz([&kod8] { ayarlar::ayar_yaz("birim", kod8); }, "hata.tercih_yazilamadi")) return;
  bicim::birim_ayarla(kod8);
  tazele(true);
  // The figures' widest texts change with the unit: measured afresh once the rows show it.
  tablo->_kolonlari_sigdir();
}

void AnaPencere::_paneli_degistir(bool acik) {
  if (!_tercihi_yaz([acik] { ayarlar::ayar_yaz("panel_acik", acik); }, "hata.tercih_yazilamadi")) {
    _isaret_geri_al(eylem_panel, !acik);
    return;
  }
  _panel_acik = acik;
  panel_kart->setVisible(acik);
  _baglanti_toplamayi_tazele();
  tazele(true);
}

void AnaPencere::_dili_degistir(const QString& kod) {
  const std::string kod8 = kod.toStdString();
  if (kod8 == ceviri::aktif_dil()) return;
  if (!_tercihi_yaz([&kod8] { ayarlar::ayar_yaz("dil", kod8); }, "hata.tercih_yazilamadi")) return;
  dil::uygula(*qApp, kod8);
  _yeniden_kur();
}

void AnaPencere::_yeniden_kur() {
  _yeniden_kuruluyor = true;
  // No job of this window may run beside the new window's (a firewall rule half made, two
  // writers of one rule). The UI thread does not wait for the queue: it runs out on this
  // worker's thread, and the new window's worker starts its first job once it has.
  const auto once = isci->devret();
  // Its jobs' callbacks still arrive, late, to a window that runs no tick any more; a busy
  // cursor it pushed must not outlive it.
  _mesgul_imleci.birak();

  std::unique_ptr<AnaPencere> yeni;
  try {
    yeni = std::make_unique<AnaPencere>(motor, once);
  } catch (...) {
    // This window stays the program's; with the flag left set its tray exit would not quit.
    isci->devri_geri_al();
    _yeniden_kuruluyor = false;
    throw;
  }
  yeni->setGeometry(geometry());
  // The table's filter stays as the user left it.
  yeni->yalniz_etkin->setChecked(yalniz_etkin->isChecked());
  yeni->show();
  zamanlayici->stop();
  tepsi->hide();
  QObject::disconnect(_tema_sinyali);
  close();
  qApp->setProperty("ana_pencere", QVariant::fromValue<QObject*>(yeni.release()));
  _sonra_sil(QThread::currentThread()->loopLevel());
}

void AnaPencere::_sonra_sil(int seviye) {
  // Retired from inside a child dialog's loop (the settings dialog), the window must outlive
  // that loop: deleted within it, the dialog's caller would return into a deleted window.
  if (seviye <= 1) {
    deleteLater();
    return;
  }
  auto* deneme = new QTimer(this);
  connect(deneme, &QTimer::timeout, this, [this, deneme, seviye] {
    if (QThread::currentThread()->loopLevel() >= seviye) return;
    deneme->stop();
    deleteLater();
  });
  deneme->start(SILME_DENEME_MS);
}

}  // namespace norvasta::arayuz::ana_pencere
