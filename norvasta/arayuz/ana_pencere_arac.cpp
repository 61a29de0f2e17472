#include "norvasta/arayuz/ana_pencere.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSizePolicy>
#include <QToolBar>
#include <QToolButton>

#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::ana_pencere {

using ceviri::D;
using telmirex_tema::simgeler::simge;

namespace {

// Where the toolbar's texts take more than its width (long texts of a language, a narrow
// window), its command buttons show their icons alone (their texts stay as tooltips), so the
// items at its end, Settings among them, stay in sight instead of moving into the overflow menu.
class AracSigdirici final : public QObject {
 public:
  explicit AracSigdirici(QToolBar& cubuk) : QObject(&cubuk), cubuk_(cubuk) { cubuk_.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* nesne, QEvent* olay) override {
    if (nesne == &cubuk_ && (olay->type() == QEvent::Resize || olay->type() == QEvent::Show)) sigdir();
    return QObject::eventFilter(nesne, olay);
  }

 private:
  void sigdir() {
    // The width with texts, measured while they show.
    if (cubuk_.toolButtonStyle() == Qt::ToolButtonTextBesideIcon) metinli_ = cubuk_.sizeHint().width();
    const Qt::ToolButtonStyle bicim = cubuk_.width() >= metinli_ ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    if (bicim != cubuk_.toolButtonStyle()) cubuk_.setToolButtonStyle(bicim);
  }

  QToolBar& cubuk_;
  int metinli_ = 0;
};

}  // namespace

void AnaPencere::_arac_cubugunu_kur() {
  arac_cubugu = new QToolBar(D("cubuk.ad"));
  arac_cubugu->setObjectName(QStringLiteral("arac_cubugu"));
  arac_cubugu->setMovable(false);
  arac_cubugu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  arac_cubugu->setIconSize(QSize(20, 20));
  arac_cubugu->layout()->setSpacing(8);
  arac_cubugu->layout()->setContentsMargins(KENAR_BOSLUK, 8, KENAR_BOSLUK, 8);
  addToolBar(arac_cubugu);

  ekle_dugmesi = new telmirex_tema::bilesenler::BirincilDugme(D("eylem.ekle"));
  ekle_dugmesi->setToolTip(D("eylem.ekle.ipucu"));
  _bagla(ekle_dugmesi, &QPushButton::clicked, [this] { _uygulama_ekle(); });
  arac_cubugu->addWidget(ekle_dugmesi);
  arac_cubugu->addAction(eylem_kural);
  arac_cubugu->addAction(eylem_engel);
  arac_cubugu->addSeparator();

  arama = new QLineEdit();
  arama->setObjectName(QStringLiteral("arama"));
  arama->setPlaceholderText(D("cubuk.ara"));
  arama->setClearButtonEnabled(true);
  arama->setFixedWidth(240);
  arama->setMinimumHeight(32);
  arama_ikonu = arama->addAction(simge(QStringLiteral("search"), 16), QLineEdit::LeadingPosition);
  arama->setAccessibleName(D("cubuk.ara"));
  _bagla(arama, &QLineEdit::textChanged, [this](const QString& metin) { _arama_degisti(metin); });
  arac_cubugu->addWidget(arama);

  // Checked before it is connected: the filter starts with only-active on by itself.
  yalniz_etkin = new QCheckBox(D("cubuk.yalniz_etkin"));
  yalniz_etkin->setObjectName(QStringLiteral("yalniz_etkin"));
  yalniz_etkin->setChecked(true);
  yalniz_etkin->setToolTip(D("cubuk.yalniz_etkin.ipucu"));
  _bagla(yalniz_etkin, &QCheckBox::toggled, [this](bool acik) { _yalniz_etkin_degisti(acik); });
  arac_cubugu->addWidget(yalniz_etkin);

  auto* bosluk = new QWidget();
  bosluk->setObjectName(QStringLiteral("arac_boslugu"));
  bosluk->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  arac_cubugu->addWidget(bosluk);

  // A change from either side passes once through both connections: setChecked with the state
  // a control already has emits nothing.
  for (QAction* eylem : {eylem_limitler, eylem_engeller}) {
    auto* kutu = new QCheckBox(eylem->text());
    kutu->setObjectName(eylem->objectName() + QStringLiteral("_kutusu"));
    kutu->setToolTip(eylem->toolTip());
    kutu->setChecked(eylem->isChecked());
    connect(kutu, &QCheckBox::toggled, eylem, &QAction::setChecked);
    connect(eylem, &QAction::toggled, kutu, &QCheckBox::setChecked);
    arac_cubugu->addWidget(kutu);
  }
  arac_cubugu->addSeparator();

  auto* ayar_menusu = new QMenu(this);
  ayar_menusu->setObjectName(QStringLiteral("ayar_menusu"));
  ayar_menusu->addAction(eylem_baslangic);
  ayar_menusu->addAction(eylem_panel);
  ayar_menusu->addSeparator();
  _bagla(ayar_menusu->addAction(D("ayarlar.baslik")), &QAction::triggered, [this] { _ayarlari_ac(); });
  _bagla(ayar_menusu->addAction(D("cubuk.hakkinda")), &QAction::triggered, [this] { _hakkinda_goster(); });

  ayar_dugmesi = new QToolButton();
  ayar_dugmesi->setObjectName(QStringLiteral("ayar_dugmesi"));
  ayar_dugmesi->setText(D("cubuk.ayarlar"));
  ayar_dugmesi->setIcon(simge(QStringLiteral("settings")));
  ayar_dugmesi->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ayar_dugmesi->setMenu(ayar_menusu);
  ayar_dugmesi->setPopupMode(QToolButton::InstantPopup);
  arac_cubugu->addWidget(ayar_dugmesi);

  new AracSigdirici(*arac_cubugu);

  tablo->setAccessibleName(D("sekme.etkinlik"));
}

}  // namespace norvasta::arayuz::ana_pencere
