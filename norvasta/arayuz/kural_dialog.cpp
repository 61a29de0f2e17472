#include "norvasta/arayuz/kural_dialog.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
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

// ---- limit row

_LimitSatiri::_LimitSatiri(std::int64_t baslangic_bayt_sn)
    : kutu(new QCheckBox(D("kural.sinirla"))), deger(new QDoubleSpinBox), birim(new QComboBox) {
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

void _LimitSatiri::_birim_degisti(int yeni) {
  deger->setValue(_birim_cevir(deger->value(), _son_birim, yeni, BIRIMLER));
  _son_birim = yeni;
}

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
  setWindowTitle(D("kural.baslik", {{"ad", ad}}));
  setMinimumWidth(480);

  // Header. The name and the path are outside text: never rendered as markup.
  auto* ikon_etiketi = new QLabel;
  ikon_etiketi->setObjectName(QStringLiteral("ikon_etiketi"));
  ikon_etiketi->setPixmap(ikon.pixmap(32, 32));
  auto* ad_etiketi = new QLabel(ad);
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
    ++satir_no;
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
  duzen->addWidget(limit_grubu);
  duzen->addWidget(kota_grubu);
  duzen->addWidget(zamanlama_grubu);
  duzen->addLayout(not_satiri);
  duzen->addWidget(dugmeler);

  connect(engel, &QCheckBox::toggled, this, [this](bool e) { ic::koru([&] { _engel_degisti(e); }); });
  _engel_degisti(engel->isChecked());

  QList<QWidget*> sira{engel};
  for (const _LimitSatiri* satir : {this->indirme.get(), this->yukleme.get()})
    sira << satir->kutu << satir->deger << satir->birim;
  sira << kota_grubu->odak_sirasi() << zamanlama_grubu->odak_sirasi() << tamam << iptal;
  _tab_sirasini_kur(sira);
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
