/*
 * A modal dialog walks through three pages held in a QStackedWidget, and one stored preference
 * decides whether it is due. The constructor builds the pages, then the buttons, then ties
 * currentChanged to _dugmeleri_tazele, so changing the page is enough to bring the buttons in
 * line. Skip, Finish and the add button all end in _bitir, which writes the preference before it
 * accepts the dialog.
 */
#include "norvasta/arayuz/karsilama.h"

#include <algorithm>
#include <exception>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/arayuz/uyari_kutusu.h"
#include "norvasta/arayuz/yakalama.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/cokme.h"
#include "norvasta/sistem/sonuc.h"

namespace norvasta::arayuz::karsilama {

using ceviri::D;
using telmirex_tema::belirtecler::BOSLUK_12;
using telmirex_tema::belirtecler::BOSLUK_16;
using telmirex_tema::belirtecler::BOSLUK_24;
using telmirex_tema::belirtecler::BOSLUK_8;
using telmirex_tema::bilesenler::BirincilDugme;
using yakalama::koru;

bool gosterilsin_mi() { return !ayarlar::anahtar_acik_mi(ayarlar::ayarlari_oku(), BAYRAK, false); }

void gosterildi_isaretle() { ayarlar::ayar_yaz(BAYRAK, true); }

Karsilama::Karsilama(QWidget* ebeveyn, bool baslangic_acik)
    : QDialog(ebeveyn), sayfalar(new QStackedWidget), _ilk_baslangic(baslangic_acik) {
  setWindowTitle(D("karsilama.baslik"));
  setModal(true);
  setMinimumWidth(520);

  // The order of these calls is the order of the steps, since _geri and _ileri move by index
  // alone.
  sayfalar->addWidget(_adim1());
  sayfalar->addWidget(_adim2());
  sayfalar->addWidget(_adim3(baslangic_acik));

  atla = new QPushButton(D("karsilama.atla"));
  atla->setObjectName(QStringLiteral("atla"));
  connect(atla, &QPushButton::clicked, this, [this] { koru("karsilama.atla", [&] { _bitir(); }); });
  geri = new QPushButton(D("karsilama.geri"));
  geri->setObjectName(QStringLiteral("geri"));
  connect(geri, &QPushButton::clicked, this, [this] { koru("karsilama.geri", [&] { _geri(); }); });
  ileri = new BirincilDugme(D("karsilama.ileri"));
  connect(ileri, &QPushButton::clicked, this, [this] { koru("karsilama.ileri", [&] { _ileri(); }); });

  auto* dugmeler = new QHBoxLayout;
  dugmeler->setSpacing(BOSLUK_8);
  dugmeler->addWidget(atla);
  dugmeler->addStretch(1);
  dugmeler->addWidget(geri);
  dugmeler->addWidget(ileri);

  auto* duzen = new QVBoxLayout(this);
  duzen->setContentsMargins(BOSLUK_24, BOSLUK_24, BOSLUK_24, BOSLUK_24);
  duzen->setSpacing(BOSLUK_16);
  duzen->addWidget(sayfalar, 1);
  duzen->addLayout(dugmeler);

  // Connected only now: the slot touches atla, geri and ileri, which hold no valid pointer until
  // they are created above, while adding the first page already changes the current index.
  connect(sayfalar, &QStackedWidget::currentChanged, this,
          [this](int) { koru("karsilama.dugmeler", [&] { _dugmeleri_tazele(); }); });
  // The first page became current before the connection existed, so the buttons get their first
  // state by hand.
  _dugmeleri_tazele();
}

// Builds the frame the steps share: icon and title in a row, the body text, then a stretch that
// keeps both at the top. The layout is left in _son_duzen for a caller that adds a control; the
// next call overwrites it, so it must be used at once. The page has no parent until the
// constructor adds it to sayfalar.
QWidget* Karsilama::_sayfa(const QString& simge_adi, const QString& baslik, const QString& metin) {
  // The icon first: a broken icon file fails the build of the dialog before anything is shown.
  const QPixmap resim = telmirex_tema::simgeler::simge(simge_adi, 32).pixmap(32, 32);

  auto* sayfa = new QWidget;
  auto* duzen = new QVBoxLayout(sayfa);
  duzen->setContentsMargins(0, 0, 0, 0);
  duzen->setSpacing(BOSLUK_12);

  auto* bas = new QHBoxLayout;
  bas->setSpacing(BOSLUK_12);
  auto* ikon = new QLabel;
  ikon->setPixmap(resim);
  bas->addWidget(ikon, 0, Qt::AlignTop);
  auto* baslik_etiketi = new QLabel(baslik);
  baslik_etiketi->setFont(telmirex_tema::bilesenler::baslik_yazisi(*baslik_etiketi));
  baslik_etiketi->setWordWrap(true);
  bas->addWidget(baslik_etiketi, 1);
  duzen->addLayout(bas);

  auto* govde = new QLabel(metin);
  govde->setWordWrap(true);
  duzen->addWidget(govde);
  duzen->addStretch(1);

  _son_duzen = duzen;
  return sayfa;
}

namespace {

// The control keeps its natural width at the leading edge, after the body text.
void ek_satir(QVBoxLayout* duzen, QWidget* denetim) {
  auto* satir = new QHBoxLayout;
  satir->addWidget(denetim);
  satir->addStretch(1);
  // The last item is the page's stretch, so the row goes in just before it. With title row, body
  // and stretch the count is 3 and the row lands at index 2, giving title, body, control, stretch.
  duzen->insertLayout(duzen->count() - 1, satir);
}

}  // namespace

QWidget* Karsilama::_adim1() {
  QWidget* sayfa = _sayfa(QStringLiteral("arrow_sync"), D("karsilama.adim1_baslik"), D("karsilama.adim1"));
  auto* ekle = new QPushButton(D("eylem.ekle"));
  ekle->setObjectName(QStringLiteral("ekle"));
  connect(ekle, &QPushButton::clicked, this, [this] { koru("karsilama.ekle", [&] { _hemen_ekle(); }); });
  ek_satir(_son_duzen, ekle);
  return sayfa;
}

QWidget* Karsilama::_adim2() {
  return _sayfa(QStringLiteral("shield"), D("karsilama.adim2_baslik"), D("karsilama.adim2"));
}

QWidget* Karsilama::_adim3(bool baslangic_acik) {
  QWidget* sayfa = _sayfa(QStringLiteral("settings"), D("karsilama.adim3_baslik"), D("karsilama.adim3"));
  baslangic = new QCheckBox(D("eylem.baslangic"));
  baslangic->setObjectName(QStringLiteral("baslangic"));
  baslangic->setChecked(baslangic_acik);
  ek_satir(_son_duzen, baslangic);
  return sayfa;
}

// Derives the button states from the current index alone. With three pages, index 0 disables Back,
// and index 2 equals count - 1, so the forward button shows the finish text and Skip is hidden.
void Karsilama::_dugmeleri_tazele() {
  const int no = sayfalar->currentIndex();
  const bool son = no == sayfalar->count() - 1;
  geri->setEnabled(no > 0);
  ileri->setText(son ? D("karsilama.bitti") : D("karsilama.ileri"));
  atla->setVisible(!son);
}

void Karsilama::_geri() { sayfalar->setCurrentIndex(std::max(0, sayfalar->currentIndex() - 1)); }

void Karsilama::_ileri() {
  if (sayfalar->currentIndex() == sayfalar->count() - 1) {
    const bool acik = baslangic->isChecked();
    // A box built unchecked and left so sends nothing; built unchecked and then ticked, it sends
    // true.
    if (acik != _ilk_baslangic) emit baslangic_istendi(acik);
    _bitir();
  } else {
    sayfalar->setCurrentIndex(sayfalar->currentIndex() + 1);
  }
}

// The signal goes out only after the dialog has been accepted, so adding does not start while the
// modal introduction is still open. After a failed write nothing is sent.
void Karsilama::_hemen_ekle() {
  if (_bitir()) emit uygulama_ekle_istendi();
}

// The write comes first because accepting closes the dialog, and a failure must be known while it
// can still stay open. Escape does not pass through here: it rejects the dialog and leaves the
// preference as it was.
bool Karsilama::_bitir() {
  try {
    gosterildi_isaretle();
  } catch (const std::exception& e) {
    cokme::yakalanmamis(cokme::ANA, std::current_exception());
    // Unanswered: the dialog stays on its step, and the user may try again or leave with Escape.
    uyari_kutusu::goster(this, sistem::yazilamadi("hata.tercih_yazilamadi", e).mesaj);
    return false;
  }
  accept();
  return true;
}

}  // namespace norvasta::arayuz::karsilama
