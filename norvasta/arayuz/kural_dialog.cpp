#include "norvasta/arayuz/kural_dialog.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/kisa_etiket.h"
#include "norvasta/arayuz/kural_dialog_ic.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::kural_dialog {

using ceviri::D;

double _birim_cevir(double deger, int eski_no, int yeni_no, std::span<const BirimCifti> tablo) {
  return deger * static_cast<double>(tablo[static_cast<std::size_t>(eski_no)].second) /
         static_cast<double>(tablo[static_cast<std::size_t>(yeni_no)].second);
}

std::int64_t _bayta_cevir(double miktar, std::int64_t carpan) {
  const std::int64_t onda = std::llround(miktar * 10.0);
  return std::max<std::int64_t>(onda * carpan / 10, 1);
}

bool _gosterilebilir(double deger) {
  // Below 0.095 the box would round up by more than a twentieth; above 100000.05 it would cut.
  return deger * 10.0 >= 0.95 && std::llround(deger * 10.0) <= 1000000;
}

QLabel* ic::birim_notu() {
  QLabel* etiket = soluk_etiket(QString());
  etiket->hide();
  return etiket;
}

bool ic::birimi_cevir(QDoubleSpinBox* miktar, QComboBox* birim, QLabel* not_etiketi, int& son_birim, int yeni,
                      std::span<const BirimCifti> tablo) {
  const double cevrilen = _birim_cevir(miktar->value(), son_birim, yeni, tablo);
  if (!_gosterilebilir(cevrilen)) {
    // The unit stays, and the amount with it; the row says why.
    const QString istenen = birim->itemText(yeni);
    const QSignalBlocker engel(birim);
    birim->setCurrentIndex(son_birim);
    not_etiketi->setText(D("kural.birim_sigmaz", {{"birim", istenen}}));
    not_etiketi->show();
    return false;
  }
  not_etiketi->hide();
  miktar->setValue(cevrilen);
  son_birim = yeni;
  return true;
}

// ---- limit row

_LimitSatiri::_LimitSatiri(std::int64_t baslangic_bayt_sn)
    : kutu(new QCheckBox(D("kural.sinirla"))),
      deger(new QDoubleSpinBox),
      birim(new QComboBox),
      birim_notu(ic::birim_notu()) {
  // Decimals before the range, so the range is not rounded to whole numbers on the way.
  deger->setDecimals(1);
  deger->setRange(0.1, 100000);
  deger->setAlignment(Qt::AlignRight);
  const QString saniye = D("birim.sn");
  for (const auto& [anahtar, carpan] : BIRIMLER) birim->addItem(D(anahtar) + saniye);

  if (baslangic_bayt_sn != 0) {
    const int no = baslangic_bayt_sn >= BIRIMLER[1].second ? 1 : 0;
    birim->setCurrentIndex(no);
    deger->setValue(static_cast<double>(baslangic_bayt_sn) / static_cast<double>(BIRIMLER[no].second));
  } else {
    birim->setCurrentIndex(1);
    deger->setValue(1.0);
  }
  _son_birim = birim->currentIndex();
  kutu->setChecked(baslangic_bayt_sn != 0);

  // Connected only now, so loading converts nothing.
  connect(kutu, &QCheckBox::toggled, this, [this](bool acik) { ic::koru([&] { _etkinlik(acik); }); });
  connect(birim, &QComboBox::currentIndexChanged, this, [this](int yeni) { ic::koru([&] { _birim_degisti(yeni); }); });
  connect(deger, &QDoubleSpinBox::valueChanged, birim_notu, &QWidget::hide);
  _etkinlik(kutu->isChecked());
}

std::int64_t _LimitSatiri::bayt_sn() const {
  if (!kutu->isChecked()) return 0;
  return _bayta_cevir(deger->value(), BIRIMLER[static_cast<std::size_t>(birim->currentIndex())].second);
}

void _LimitSatiri::grup_etkin(bool acik) {
  kutu->setEnabled(acik);
  _etkinlik(acik && kutu->isChecked());
}

void _LimitSatiri::_etkinlik(bool acik) {
  deger->setEnabled(acik);
  birim->setEnabled(acik);
}

void _LimitSatiri::_birim_degisti(int yeni) { ic::birimi_cevir(deger, birim, birim_notu, _son_birim, yeni, BIRIMLER); }

// ---- dialog

QLabel* ic::soluk_etiket(const QString& metin) {
  auto* etiket = new QLabel(metin);
  etiket->setWordWrap(true);
  etiket->setForegroundRole(QPalette::PlaceholderText);
  return etiket;
}

QGridLayout* ic::grup_izgarasi() {
  auto* duzen = new QGridLayout;
  duzen->setHorizontalSpacing(8);
  duzen->setVerticalSpacing(12);
  duzen->setContentsMargins(12, 8, 12, 12);
  return duzen;
}

namespace {

bool yol_var_mi(const std::optional<QString>& yol) { return yol && !yol->isEmpty(); }

// The groups' frame: as tall as the groups where the screen has room, else it scrolls, so every
// group stays whole and the dialog fits a low screen. Its vertical bar's width is always counted,
// so the groups never lose width to it.
class GrupAlani : public QScrollArea {
 public:
  GrupAlani() {
    setObjectName(QStringLiteral("grup_alani"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Layouts ask the policy, not the virtual, whether a height follows the width.
    QSizePolicy politika = sizePolicy();
    politika.setHeightForWidth(true);
    setSizePolicy(politika);
  }
  QSize sizeHint() const override { return icerik_olcusu(widget()->sizeHint()); }

 protected:
  // The groups changed (a note shown, the slow-down row): the layout's remembered sizes go.
  bool viewportEvent(QEvent* olay) override {
    if (olay->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::viewportEvent(olay);
  }

 public:
  // Wrapped notes make the groups taller the narrower they are.
  bool hasHeightForWidth() const override { return widget()->hasHeightForWidth(); }
  int heightForWidth(int en) const override {
    const int kenar = 2 * frameWidth();
    return widget()->heightForWidth(en - verticalScrollBar()->sizeHint().width() - kenar) + kenar;
  }
  QSize minimumSizeHint() const override {
    return {icerik_olcusu(widget()->minimumSizeHint()).width(), QScrollArea::minimumSizeHint().height()};
  }

 private:
  QSize icerik_olcusu(QSize icerik) const {
    const int kenar = 2 * frameWidth();
    return {icerik.width() + verticalScrollBar()->sizeHint().width() + kenar, icerik.height() + kenar};
  }
};

}  // namespace

KuralDialog::KuralDialog(const QString& ad, const std::optional<QString>& yol, const QIcon& ikon, bool engelli,
                         qint64 indirme, qint64 yukleme, QWidget* ebeveyn, const std::optional<kurallar::Kural>& kural,
                         qint64 kota_kullanilan)
    : QDialog(ebeveyn),
      engel(new QCheckBox(D("kural.engelle"))),
      indirme(std::make_unique<_LimitSatiri>(indirme)),
      yukleme(std::make_unique<_LimitSatiri>(yukleme)),
      limit_grubu(new QGroupBox(D("kural.hiz_limiti"))),
      kota_grubu(new _KotaGrubu(kural, kota_kullanilan)),
      zamanlama_grubu(new _ZamanlamaGrubu(kural)) {
  setWindowTitle(D("kural.baslik", {{"ad", ceviri::yalitilmis(ad)}}));
  setMinimumWidth(480);

  // Header. The name and the path are outside text: never rendered as markup.
  auto* ikon_etiketi = new QLabel;
  ikon_etiketi->setObjectName(QStringLiteral("ikon_etiketi"));
  ikon_etiketi->setPixmap(ikon.pixmap(32, 32));
  auto* ad_etiketi = new QLabel(ceviri::yonler_gorunur(ad));
  ad_etiketi->setObjectName(QStringLiteral("ad_etiketi"));
  ad_etiketi->setTextFormat(Qt::PlainText);
  QFont kalin = ad_etiketi->font();
  kalin.setBold(true);
  ad_etiketi->setFont(kalin);
  // A path longer than the dialog loses its middle instead of widening the dialog.
  auto* konum_etiketi = new kisa_etiket::KisaEtiket;
  if (yol_var_mi(yol)) konum_etiketi->soldan_saga();
  konum_etiketi->metni_ayarla(yol_var_mi(yol) ? bicim::gorunen_yol(*yol) : D("tablo.sistem_sureci"));
  konum_etiketi->setForegroundRole(QPalette::PlaceholderText);
  konum_etiketi->setObjectName(QStringLiteral("konum_etiketi"));
  konum_etiketi->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* metin_sutunu = new QVBoxLayout;
  metin_sutunu->setSpacing(4);
  metin_sutunu->addWidget(ad_etiketi);
  metin_sutunu->addWidget(konum_etiketi);
  auto* baslik_satiri = new QHBoxLayout;
  baslik_satiri->addWidget(ikon_etiketi, 0, Qt::AlignTop);
  baslik_satiri->addLayout(metin_sutunu, 1);

  // Blocks are firewall rules on the executable: without a path there is nothing to block.
  engel->setObjectName(QStringLiteral("engel"));
  engel->setChecked(engelli);
  if (!yol_var_mi(yol)) {
    engel->setEnabled(false);
    engel->setToolTip(D("kural.engelle.ipucu"));
  }

  QGridLayout* limit_izgarasi = ic::grup_izgarasi();
  limit_izgarasi->setColumnStretch(2, 1);
  const std::pair<const char*, _LimitSatiri*> satirlar[] = {{"indirme", this->indirme.get()},
                                                            {"yukleme", this->yukleme.get()}};
  int satir_no = 0;
  for (const auto& [anahtar, satir] : satirlar) {
    const QString ad_on_eki = QString::fromLatin1(anahtar);
    satir->kutu->setObjectName(ad_on_eki + QStringLiteral("_kutu"));
    satir->deger->setObjectName(ad_on_eki + QStringLiteral("_deger"));
    satir->birim->setObjectName(ad_on_eki + QStringLiteral("_birim"));
    satir->deger->setFixedWidth(88);
    limit_izgarasi->addWidget(new QLabel(D(std::string("tablo.") + anahtar)), satir_no, 0);
    limit_izgarasi->addWidget(satir->kutu, satir_no, 1);
    limit_izgarasi->addWidget(satir->deger, satir_no, 2);
    limit_izgarasi->addWidget(satir->birim, satir_no, 3);
    satir->birim_notu->setObjectName(ad_on_eki + QStringLiteral("_birim_notu"));
    limit_izgarasi->addWidget(satir->birim_notu, satir_no + 1, 1, 1, 3);
    satir_no += 2;
  }
  limit_grubu->setObjectName(QStringLiteral("limit_grubu"));
  limit_grubu->setLayout(limit_izgarasi);
  kota_grubu->setObjectName(QStringLiteral("kota_grubu"));
  zamanlama_grubu->setObjectName(QStringLiteral("zamanlama_grubu"));

  auto* not_etiketi = ic::soluk_etiket(D("kural.not"));
  auto* not_ikonu = new QLabel;
  not_ikonu->setObjectName(QStringLiteral("not_ikonu"));
  not_ikonu->setPixmap(telmirex_tema::simgeler::simge(QStringLiteral("info"), 16).pixmap(16, 16));
  auto* not_satiri = new QHBoxLayout;
  not_satiri->setSpacing(8);
  not_satiri->addWidget(not_ikonu, 0, Qt::AlignTop);
  not_satiri->addWidget(not_etiketi, 1);

  auto* dugmeler = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  dugmeler->setObjectName(QStringLiteral("dugmeler"));
  QPushButton* tamam = dugmeler->button(QDialogButtonBox::Ok);
  QPushButton* iptal = dugmeler->button(QDialogButtonBox::Cancel);
  tamam->setText(D("genel.uygula"));
  iptal->setText(D("genel.iptal"));
  connect(dugmeler, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(dugmeler, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* duzen = new QVBoxLayout(this);
  duzen->setSpacing(16);
  duzen->setContentsMargins(20, 20, 20, 20);
  duzen->addLayout(baslik_satiri);
  duzen->addWidget(engel);
  auto* gruplar = new QWidget;
  auto* grup_duzeni = new QVBoxLayout(gruplar);
  grup_duzeni->setSpacing(16);
  grup_duzeni->setContentsMargins(0, 0, 0, 0);
  grup_duzeni->addWidget(limit_grubu);
  grup_duzeni->addWidget(kota_grubu);
  grup_duzeni->addWidget(zamanlama_grubu);
  grup_duzeni->addStretch(1);
  auto* alan = new GrupAlani;
  alan->setWidget(gruplar);
  duzen->addWidget(alan, 1);
  duzen->addLayout(not_satiri);
  duzen->addWidget(dugmeler);

  connect(engel, &QCheckBox::toggled, this, [this](bool e) { ic::koru([&] { _engel_degisti(e); }); });
  _engel_degisti(engel->isChecked());

  QList<QWidget*> sira{engel};
  for (const _LimitSatiri* satir : {this->indirme.get(), this->yukleme.get()})
    sira << satir->kutu << satir->deger << satir->birim;
  sira << kota_grubu->odak_sirasi() << zamanlama_grubu->odak_sirasi() << tamam << iptal;
  _tab_sirasini_kur(sira);

  const QScreen* ekran = ebeveyn != nullptr && ebeveyn->screen() != nullptr ? ebeveyn->screen()
                                                                             : QGuiApplication::primaryScreen();
  if (ekran != nullptr) ekrana_sigdir(ekran->availableGeometry());
}

void KuralDialog::ekrana_sigdir(const QRect& musait) {
  // At most nine tenths of the screen, and room for the title bar above it.
  const int en_fazla = std::min(musait.height() * 9 / 10, musait.height() - BASLIK_PAYI);
  if (auto* alan = findChild<QScrollArea*>(QStringLiteral("grup_alani"))) {
    // The layout takes the groups' height for their width as their least height too, so the
    // frame itself is capped: what is left of the height once the rest of the dialog has its own.
    alan->setMaximumHeight(QWIDGETSIZE_MAX);
    layout()->activate();
    const int geri_kalan = sizeHint().height() - alan->sizeHint().height();
    alan->setMaximumHeight(std::max(alan->minimumSizeHint().height(), en_fazla - geri_kalan));
    alan->updateGeometry();
  }
  setMaximumHeight(std::max(en_fazla, minimumSizeHint().height()));
  layout()->activate();
  const int en = std::max(sizeHint().width(), minimumWidth());
  const int boy = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(en) : sizeHint().height();
  resize(en, std::min(boy, maximumHeight()));
}

// The limit rows go before the widgets they connect to (the layouts delete those).
KuralDialog::~KuralDialog() = default;

KuralDegerleri KuralDialog::degerler() const { return {engel->isChecked(), indirme->bayt_sn(), yukleme->bayt_sn()}; }

kurallar::Json KuralDialog::kota_degerleri() const { return kota_grubu->degerler(); }

kurallar::Json KuralDialog::zamanlama_degerleri() const { return zamanlama_grubu->degerler(); }

void KuralDialog::_tab_sirasini_kur(const QList<QWidget*>& widgetlar) {
  for (qsizetype i = 1; i < widgetlar.size(); ++i) setTabOrder(widgetlar[i - 1], widgetlar[i]);
}

void KuralDialog::_engel_degisti(bool engelli) {
  indirme->grup_etkin(!engelli);
  yukleme->grup_etkin(!engelli);
  limit_grubu->setEnabled(!engelli);
  // A blocked program moves no traffic to count; its schedule still says when the block holds.
  kota_grubu->grup_etkin(!engelli);
  zamanlama_grubu->grup_etkin(true);
}

}  // namespace norvasta::arayuz::kural_dialog
