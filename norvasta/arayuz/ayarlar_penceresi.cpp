/*
 * Builds a modal dialog with a list of sections beside a stack of pages, and passes each change
 * straight on to the main window. The constructor runs one builder per section, and each builder
 * sets its controls to the values in force before connecting them, so opening the dialog changes
 * nothing. Language and unit go through handlers here to the window's methods, while the two check
 * boxes drive the window's own actions.
 */
#include "norvasta/arayuz/ayarlar_penceresi.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/arayuz/yakalama.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::ayarlar_penceresi {

using ceviri::D;
using telmirex_tema::belirtecler::BOSLUK_12;
using telmirex_tema::belirtecler::BOSLUK_16;
using telmirex_tema::bilesenler::Kart;
using yakalama::koru;

namespace {

using bicim::metin;

// The item whose data is kod, else the first.
void sec(QComboBox* kutu, const QString& kod) { kutu->setCurrentIndex(std::max(0, kutu->findData(kod))); }

}  // namespace

QLabel* _aciklama(const QString& metin) {
  auto* etiket = new QLabel(metin);
  etiket->setWordWrap(true);
  etiket->setForegroundRole(QPalette::PlaceholderText);
  return etiket;
}

AyarlarPenceresi::AyarlarPenceresi(ana_pencere::AnaPencere& pencere_)
    : QDialog(&pencere_), pencere(pencere_), bolumler(new QListWidget), icerik(new QStackedWidget) {
  setWindowTitle(D("ayarlar.baslik"));
  setModal(true);
  setMinimumWidth(560);

  bolumler->setObjectName(QStringLiteral("bolumler"));
  bolumler->setFixedWidth(GEZINME_GENISLIK);
  bolumler->setFrameShape(QFrame::NoFrame);
  // Title key and page builder stand side by side so that the loop adds a list row and its stack
  // page together. Row n therefore matches page n, which the direct connection from the list to
  // the stack relies on.
  const std::pair<const char*, QWidget* (AyarlarPenceresi::*)()> bolum_listesi[] = {
      {"ayarlar.genel", &AyarlarPenceresi::_genel},
      {"ayarlar.gorunum", &AyarlarPenceresi::_gorunum},
      {"ayarlar.baslangic", &AyarlarPenceresi::_baslangic},
  };
  for (const auto& [anahtar, kurucu] : bolum_listesi) {
    bolumler->addItem(D(anahtar));
    icerik->addWidget((this->*kurucu)());
  }
  connect(bolumler, &QListWidget::currentRowChanged, icerik, &QStackedWidget::setCurrentIndex);
  bolumler->setCurrentRow(0);

  auto* govde = new QHBoxLayout;
  govde->setSpacing(BOSLUK_12);
  govde->addWidget(bolumler);
  govde->addWidget(icerik, 1);

  auto* dugmeler = new QDialogButtonBox(QDialogButtonBox::Close);
  dugmeler->button(QDialogButtonBox::Close)->setText(D("genel.kapat"));
  // The Close button has the reject role, so its click arrives as rejected. It ends in accept()
  // because changes are already applied and there is nothing to take back.
  connect(dugmeler, &QDialogButtonBox::rejected, this, [this] { koru("ayarlar.kapat", [&] { accept(); }); });

  auto* duzen = new QVBoxLayout(this);
  duzen->setContentsMargins(BOSLUK_16, BOSLUK_16, BOSLUK_16, BOSLUK_16);
  duzen->setSpacing(BOSLUK_16);
  duzen->addLayout(govde, 1);
  duzen->addWidget(dugmeler);
}

Kart* AyarlarPenceresi::_kart(const QString& baslik, const QString& aciklama) {
  auto* kart = new Kart(baslik);
  // Without a description no label is added, so the card gets no empty row.
  if (!aciklama.isEmpty()) kart->duzen->addWidget(_aciklama(aciklama));
  return kart;
}

QWidget* AyarlarPenceresi::_sayfa(std::initializer_list<QWidget*> kartlar) {
  auto* sayfa = new QWidget;
  auto* duzen = new QVBoxLayout(sayfa);
  duzen->setContentsMargins(0, 0, 0, 0);
  duzen->setSpacing(BOSLUK_12);
  for (QWidget* kart : kartlar) duzen->addWidget(kart);
  // The stretch takes the spare height, which keeps the cards at the top at their own height.
  duzen->addStretch(1);
  return sayfa;
}

QWidget* AyarlarPenceresi::_genel() {
  Kart* dil_karti = _kart(D("ayarlar.dil"), D("ayarlar.dil_aciklama"));
  dil = new QComboBox;
  dil->setObjectName(QStringLiteral("dil"));
  // The language code travels as item data: sec() and _dil_degisti go by it, not by the shown name
  // or the position.
  for (const auto& d : ceviri::DILLER) dil->addItem(metin(d.ad), metin(d.kod));
  sec(dil, QString::fromStdString(ceviri::aktif_dil()));
  // Connected only once filled and preselected, so opening runs no handler.
  connect(dil, &QComboBox::currentIndexChanged, this,
          [this](int no) { koru("ayarlar.dil", [&] { _dil_degisti(no); }); });
  dil_karti->duzen->addWidget(dil);

  Kart* birim_karti = _kart(D("birim.menu"), D("ayarlar.birim_aciklama"));
  birim = new QComboBox;
  birim->setObjectName(QStringLiteral("birim"));
  // The automatic unit comes first, so it is also what sec() falls back to when a code is not in
  // the list.
  birim->addItem(D("birim.oto"), metin(bicim::OTOMATIK));
  for (const auto& b : bicim::SABIT_BIRIMLER) birim->addItem(D(b.anahtar) + D("birim.sn"), metin(b.kod));
  sec(birim, QString::fromStdString(bicim::secili_birim()));
  connect(birim, &QComboBox::currentIndexChanged, this,
          [this](int no) { koru("ayarlar.birim", [&] { _birim_degisti(no); }); });
  birim_karti->duzen->addWidget(birim);

  return _sayfa({dil_karti, birim_karti});
}

QWidget* AyarlarPenceresi::_gorunum() {
  Kart* tema_karti = _kart(D("ayarlar.tema"), D("ayarlar.tema_aciklama"));
  panel = new QCheckBox(D("panel.goster"));
  panel->setObjectName(QStringLiteral("panel"));
  panel->setChecked(pencere._panel_acik);
  // The action holds the state and runs the window's own handling, so the dialog and the window's
  // other uses of the action share one path.
  connect(panel, &QCheckBox::toggled, pencere.eylem_panel, &QAction::setChecked);
  Kart* pencere_karti = _kart(D("ayarlar.pencere"), {});
  pencere_karti->duzen->addWidget(panel);
  return _sayfa({tema_karti, pencere_karti});
}

QWidget* AyarlarPenceresi::_baslangic() {
  Kart* kart = _kart(D("ayarlar.baslangic"), D("ayarlar.baslangic_aciklama"));
  baslangic = new QCheckBox(D("eylem.baslangic"));
  baslangic->setObjectName(QStringLiteral("baslangic"));
  baslangic->setChecked(pencere.eylem_baslangic->isChecked());
  // Where the window has the action disabled, the box must not offer the change either.
  baslangic->setEnabled(pencere.eylem_baslangic->isEnabled());
  connect(baslangic, &QCheckBox::toggled, pencere.eylem_baslangic, &QAction::setChecked);
  kart->duzen->addWidget(baslangic);
  return _sayfa({kart});
}

// The index argument is ignored: the code is read from the item data. The code is a local copy, so
// it stays valid while the dialog goes away.
void AyarlarPenceresi::_dil_degisti(int) {
  const QString kod = dil->currentData().toString();
  // Choosing the active language again leaves the dialog open, since no rebuild is needed.
  if (kod.isEmpty() || kod == QString::fromStdString(ceviri::aktif_dil())) return;
  // Closing comes first: if the dialog runs in a loop of its own, accept() lets that loop end, and
  // the retired window waits for this in _sonra_sil before it is deleted.
  accept();
  // The rebuild retires the window and with it this dialog: nothing of this may be touched after.
  pencere._dili_degistir(kod);
}

void AyarlarPenceresi::_birim_degisti(int) {
  const QString kod = birim->currentData().toString();
  if (kod.isEmpty()) return;
  pencere._birimi_degistir(kod);
  // Not stored, so not chosen: the list shows the unit in force again.
  const QString gecerli = QString::fromStdString(bicim::secili_birim());
  if (gecerli != kod) {
    // Without the blocker, setting the index would run this handler again for the old unit.
    // Example: "mbit" is picked while "kb" is in force and storing fails; secili_birim() still
    // gives "kb", and the list goes back to it silently.
    const QSignalBlocker engel(birim);
    sec(birim, gecerli);
  }
}

void AyarlarPenceresi::keyPressEvent(QKeyEvent* olay) {
  // Enter closes the dialog when the focused control has not used the key itself; other keys,
  // Escape among them, keep QDialog's handling.
  if (olay->key() == Qt::Key_Return || olay->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(olay);
}

}  // namespace norvasta::arayuz::ayarlar_penceresi
