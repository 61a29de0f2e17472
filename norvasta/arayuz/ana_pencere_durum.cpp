// The status bar and the icons drawn again after a light/dark switch.
#include "norvasta/arayuz/ana_pencere.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"

namespace norvasta::arayuz::ana_pencere {

using telmirex_tema::simgeler::simge;

void AnaPencere::_durum_cubugunu_kur() {
  hata_ikonu = new QLabel;
  hata_ikonu->setContentsMargins(8, 0, 0, 0);
  hata_ikonu->hide();
  hata_etiketi = new QLabel;
  hata_etiketi->setForegroundRole(QPalette::BrightText);
  hata_etiketi->setContentsMargins(8, 0, 8, 0);
  hata_etiketi->setTextFormat(Qt::PlainText);  // it shows the engine's own error text
  hata_etiketi->hide();
  statusBar()->addPermanentWidget(hata_ikonu);
  ozet_etiketi = new QLabel;
  ozet_etiketi->setContentsMargins(8, 0, 8, 0);
  ozet_etiketi->setMinimumWidth(320);
  ozet_etiketi->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ozet_etiketi->setTextFormat(Qt::PlainText);
  statusBar()->addPermanentWidget(hata_etiketi);
  statusBar()->addPermanentWidget(ozet_etiketi);
  statusBar()->setSizeGripEnabled(false);
}

void AnaPencere::_tema_degisti(RenkSemasi /*sema*/) { _ikonlari_tazele(); }

// A missing icon file throws here and ends the pass: an installation fault, logged by the
// caller's catch boundary; no substitute is drawn.
void AnaPencere::_ikonlari_tazele() {
  eylem_konum->setIcon(simge(QStringLiteral("folder_open")));
  eylem_ekle->setIcon(simge(QStringLiteral("add")));
  eylem_kural->setIcon(simge(QStringLiteral("edit")));
  eylem_sifirla->setIcon(simge(QStringLiteral("prohibited")));
  eylem_temizle->setIcon(simge(QStringLiteral("delete")));
  ayar_dugmesi->setIcon(simge(QStringLiteral("settings")));
  arama_ikonu->setIcon(simge(QStringLiteral("search"), 16));
  hata_ikonu->setPixmap(simge(QStringLiteral("warning"), 16).pixmap(16, 16));
  if (gezinme != nullptr) gezinme->simgeleri_tazele();
  tablo->bos_ikonu_tazele();
  _tepsi_durumu.reset();
  _eylemleri_tazele();
}

}  // namespace norvasta::arayuz::ana_pencere
