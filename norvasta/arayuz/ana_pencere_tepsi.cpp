// Tray icon, hiding to the tray, and the exits that end the program from the window.
#include "norvasta/arayuz/ana_pencere.h"

#include <functional>
#include <optional>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

#include "norvasta/arayuz/gorsel.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/gunluk.h"

namespace norvasta::arayuz::ana_pencere {

namespace {

std::optional<bool> tepsi_kancasi;
std::function<void(const QString&, const QString&, int)> balon_kancasi;

constexpr int BALON_MS = 5000;

QString uygulama_adi() { return QString::fromUtf8(ayarlar::UYGULAMA_ADI); }

void cikis_satiri(const char* sebep) { gunluk::g().bilgi("cikis sebep=%s", sebep); }

}  // namespace

void AnaPencere::tepsi_kancasi_ayarla(std::optional<bool> var) { tepsi_kancasi = var; }

void AnaPencere::balon_kancasi_ayarla(std::function<void(const QString&, const QString&, int)> kanca) {
  balon_kancasi = std::move(kanca);
}

bool AnaPencere::_tepsi_var_mi() {
  return tepsi_kancasi.has_value() ? *tepsi_kancasi : QSystemTrayIcon::isSystemTrayAvailable();
}

void AnaPencere::_tepsiyi_kur() {
  tepsi = new QSystemTrayIcon(gorsel::uygulama_ikonu(), this);
  tepsi->setToolTip(uygulama_adi());

  _tepsi_menusu = new QMenu;
  _tepsi_menusu_sahibi.reset(_tepsi_menusu);
  QAction* goster = _tepsi_menusu->addAction(ceviri::D("tepsi.goster"));
  _bagla(goster, &QAction::triggered, [this] { _pencereyi_goster(); });
  _tepsi_menusu->setDefaultAction(goster);
  QFont kalin = goster->font();
  kalin.setBold(true);
  goster->setFont(kalin);
  _tepsi_menusu->addSeparator();
  _tepsi_menusu->addAction(eylem_limitler);
  _tepsi_menusu->addAction(eylem_engeller);
  _tepsi_menusu->addSeparator();
  _tepsi_menusu->addAction(eylem_baslangic);
  _tepsi_menusu->addSeparator();
  QAction* cik = _tepsi_menusu->addAction(ceviri::D("tepsi.cikis"));
  _bagla(cik, &QAction::triggered, [this] { _gercekten_cik(QStringLiteral("tepsi_menusu")); });
  tepsi->setContextMenu(_tepsi_menusu);

  connect(tepsi, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason sebep) {
    _sinirda([&] { _tepsi_tiklandi(static_cast<int>(sebep)); });
  });
  // At logoff the session manager asks first; then the windows are closed or the loop simply
  // ends. Either way the exit must leave its line and save the usage.
  auto* uygulama = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (uygulama != nullptr) {
    _bagla(uygulama, &QGuiApplication::commitDataRequest, [this] { _oturum_sonu_isaretle(); });
    _bagla(uygulama, &QCoreApplication::aboutToQuit, [this] { _uygulama_bitiyor(); });
    uygulama->installEventFilter(this);
  }
  tepsi->show();
}

void AnaPencere::_tepsi_tiklandi(int sebep) {
  if (sebep == QSystemTrayIcon::Trigger || sebep == QSystemTrayIcon::DoubleClick) _pencereyi_goster();
}

void AnaPencere::_pencereyi_goster() {
  showNormal();
  raise();
  activateWindow();
}

void AnaPencere::_gercekten_cik(const QString& sebep) {
  gunluk::g().bilgi("cikis sebep=%s", sebep.toStdString());
  _cikiliyor = true;
  close();
}

void AnaPencere::_oturum_sonu_isaretle() { _oturum_bitiyor = true; }

void AnaPencere::disaridan_cik() {
  _cikiliyor = true;
  // A window the tray exit already closed: its steps have run and the loop is ending.
  if (_cikis_adimlari_bitti) {
    QCoreApplication::quit();
    return;
  }
  close();
}

void AnaPencere::son_kayit() {
  if (_cikis_adimlari_bitti || _yeniden_kuruluyor) return;
  _cikis_adimlari_bitti = true;
  cikis_satiri("oturum_sonu");
  kota_deposu->kaydet(true);
}

void AnaPencere::_cikis_adimlari() {
  if (std::exchange(_cikis_adimlari_bitti, true)) return;
  zamanlayici->stop();
  kota_deposu->kaydet(true);
  // The exit's wait is its whole bound: a job still stuck is not waited for again at destruction.
  if (!isci->bekle()) isci->yikim_bekleme_ayarla(0);
  tepsi->hide();
}

void AnaPencere::_uygulama_bitiyor() {
  // File > Exit hides the tray icon before it quits: its own line is written. A retired window
  // is no longer the program's.
  if (!_oturum_bitiyor || _yeniden_kuruluyor || _cikis_adimlari_bitti || !tepsi->isVisible()) return;
  cikis_satiri("oturum_sonu");
  _cikiliyor = true;
  _cikis_adimlari();
}

bool AnaPencere::eventFilter(QObject* nesne, QEvent* olay) {
  if (olay->type() == QEvent::Quit && nesne == QCoreApplication::instance()) {
    _uygulama_cikiyor = true;
    // A quit another window vetoes leaves the loop running: this close is a user's again.
    QTimer::singleShot(0, this, [this] { _uygulama_cikiyor = false; });
  }
  return QMainWindow::eventFilter(nesne, olay);
}

void AnaPencere::_balon_goster() {
  const QString baslik = uygulama_adi();
  const QString metin = ceviri::D("tepsi.balon");
  if (balon_kancasi) balon_kancasi(baslik, metin, BALON_MS);
  tepsi->showMessage(baslik, metin, QSystemTrayIcon::Information, BALON_MS);
}

void AnaPencere::closeEvent(QCloseEvent* olay) {
  _sinirda([&] {
    if (_yeniden_kuruluyor || _uygulama_cikiyor) {
      olay->accept();
      return;
    }
    // After the session manager's notice a close is the end of the program, not a hide: the
    // session would wait for the window and then kill the process without a trace.
    if (_oturum_bitiyor && !_cikiliyor) {
      cikis_satiri("oturum_sonu");
      _cikiliyor = true;
    }
    if (_cikiliyor) {
      const bool ilk = !_cikis_adimlari_bitti;
      _cikis_adimlari();
      olay->accept();
      if (ilk) QCoreApplication::quit();
      return;
    }
    olay->ignore();
    // Without a tray host a hidden window could never be brought back.
    if (!_tepsi_var_mi()) {
      showMinimized();
      return;
    }
    hide();
    if (!_balon_gosterildi) {
      _balon_gosterildi = true;
      _balon_goster();
    }
  });
}

}  // namespace norvasta::arayuz::ana_pencere
