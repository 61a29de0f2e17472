// The rule dialog's schedule and quota groups.
#include <algorithm>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/kural_dialog.h"
#include "norvasta/arayuz/kural_dialog_ic.h"
#include "norvasta/arayuz/saat_kutusu.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::kural_dialog {

using ceviri::D;
using ic::grup_izgarasi;
using ic::soluk_etiket;
namespace zamanlama = cekirdek::zamanlama;

namespace {

// Built by a function because the member array holds const pointers that must be set in the
// initializer list. Index i is the day's bit, which _maske() and gun_var_mi() rely on. The boxes
// have no parent until setLayout() adopts them.
std::array<QCheckBox*, 7> gun_kutulari() {
  std::array<QCheckBox*, 7> kutular{};
  for (std::size_t i = 0; i < kutular.size(); ++i) kutular[i] = new QCheckBox(D(GUN_ANAHTARLARI[i]));
  return kutular;
}

// A stored end of 1440 shows as 00:00.
QTime dakikadan(int dakika) { return QTime((dakika / 60) % 24, dakika % 60); }

// Finds the combo index of a stored value: "aylik" in DONEMLER gives 1. A value the table does not
// hold gives 0, so the first item is selected instead of none.
template <std::size_t N>
int secenek_no(const std::array<SecenekCifti, N>& tablo, const std::string& deger) {
  const auto bulunan =
      std::find_if(tablo.begin(), tablo.end(), [&](const SecenekCifti& c) { return c.second == deger; });
  return bulunan == tablo.end() ? 0 : static_cast<int>(bulunan - tablo.begin());
}

// Items go in table order, because degerler() uses the combo's current index directly as a table
// index.
template <std::size_t N>
void secenekleri_doldur(QComboBox* kutu, const std::array<SecenekCifti, N>& tablo) {
  for (const auto& [anahtar, deger] : tablo) kutu->addItem(D(anahtar));
}

}  // namespace

// ---- schedule group

_ZamanlamaGrubu::_ZamanlamaGrubu(const std::optional<kurallar::Kural>& kural, QWidget* ebeveyn)
    : QGroupBox(D("kural.zamanlama"), ebeveyn),
      ac(new QCheckBox(D("kural.zamanlama_ac"))),
      gunler(gun_kutulari()),
      baslangic(new saat_kutusu::SaatKutusu),
      bitis(new saat_kutusu::SaatKutusu),
      uyari(new QLabel(D("kural.zamanlama_kisa", {{"dk", zamanlama::EN_KISA_ARALIK_DK}}))) {
  // Only the first range is shown and given back.
  std::optional<zamanlama::Aralik> ilk;
  // Without a rule, or with a rule that has no ranges, ilk stays empty: the box starts unticked
  // and the fields take their defaults.
  if (kural && !kural->zamanlama.empty()) ilk = kural->zamanlama.front();

  ac->setObjectName(QStringLiteral("ac"));
  ac->setChecked(ilk.has_value());

  auto* gun_satiri = new QHBoxLayout;
  gun_satiri->setSpacing(4);
  for (std::size_t i = 0; i < gunler.size(); ++i) {
    // A new schedule starts with every day.
    gunler[i]->setChecked(!ilk || ilk->gun_var_mi(static_cast<int>(i)));
    gunler[i]->setObjectName(QStringLiteral("gun_%1").arg(i));
    gun_satiri->addWidget(gunler[i]);
  }
  gun_satiri->addStretch(1);

  // The defaults are minutes since midnight: 540 is 09:00 and 1020 is 17:00. A stored end of 1440
  // becomes (1440 / 60) % 24 = 0 hours, and _bitis_dakikasi() turns it back into 1440.
  const std::pair<QTimeEdit*, int> saatler[] = {{baslangic, ilk ? ilk->baslangic() : 540},
                                                {bitis, ilk ? ilk->bitis() : 1020}};
  for (const auto& [alan, dakika] : saatler) {
    // Each time is set before its signal is connected, so loading does not run _sure_degisti() on
    // half-filled fields.
    alan->setTime(dakikadan(dakika));
    alan->setFixedWidth(88);
    connect(alan, &QTimeEdit::timeChanged, this, [this] { ic::koru([&] { _sure_degisti(); }); });
  }
  baslangic->setObjectName(QStringLiteral("baslangic"));
  bitis->setObjectName(QStringLiteral("bitis"));
  auto* saat_satiri = new QHBoxLayout;
  saat_satiri->setSpacing(8);
  saat_satiri->addWidget(baslangic);
  saat_satiri->addWidget(new QLabel(D("kural.zamanlama_ayirac")));
  saat_satiri->addWidget(bitis);
  saat_satiri->addStretch(1);

  uyari->setObjectName(QStringLiteral("uyari"));
  uyari->setWordWrap(true);
  uyari->hide();

  auto* ilk_satir = new QHBoxLayout;
  ilk_satir->setSpacing(8);
  ilk_satir->addWidget(ac);
  ilk_satir->addStretch(1);

  QGridLayout* izgara = grup_izgarasi();
  izgara->setColumnStretch(1, 1);
  izgara->addLayout(ilk_satir, 0, 0, 1, 2);
  izgara->addWidget(new QLabel(D("kural.zamanlama_gunler")), 1, 0);
  izgara->addLayout(gun_satiri, 1, 1);
  izgara->addWidget(new QLabel(D("kural.zamanlama_saat")), 2, 0);
  izgara->addLayout(saat_satiri, 2, 1);
  izgara->addWidget(uyari, 3, 0, 1, 2);
  izgara->addWidget(soluk_etiket(D("kural.zamanlama_not")), 4, 0, 1, 2);
  // Must come before _acik_degisti() below, which can make the warning visible: a widget that
  // still has no parent would open as a window of its own.
  setLayout(izgara);

  connect(ac, &QCheckBox::toggled, this, [this](bool acik) { ic::koru([&] { _acik_degisti(acik); }); });
  // Called directly because the tick was set before the connection, and toggled is not sent for a
  // state that does not change.
  _acik_degisti(ac->isChecked());
}

// With no day ticked the result is the same empty array as with the box unticked, so a range is
// never built from mask 0. Monday and Wednesday from 09:00 to 00:00 give mask 5, start 540 and end
// 1440.
kurallar::Json _ZamanlamaGrubu::degerler() const {
  const int maske = _maske();
  if (!ac->isChecked() || maske == 0) return kurallar::Json::array();
  return kurallar::Json::array({zamanlama::Aralik(maske, _dakika(baslangic), _bitis_dakikasi()).sozluk()});
}

// Only the enabled state changes. The tick stays, and degerler() reads the tick, so switching the
// group off does not alter its result.
void _ZamanlamaGrubu::grup_etkin(bool acik) {
  ac->setEnabled(acik);
  _acik_degisti(acik && ac->isChecked());
}

QList<QWidget*> _ZamanlamaGrubu::odak_sirasi() const {
  QList<QWidget*> sira{ac};
  for (QCheckBox* gun : gunler) sira << gun;
  return sira << baslangic << bitis;
}

// Minutes since midnight, 0 to 1439: 09:30 gives 570. Seconds are ignored.
int _ZamanlamaGrubu::_dakika(const QTimeEdit* alan) {
  const QTime saat = alan->time();
  return saat.hour() * 60 + saat.minute();
}

// Only the end is mapped this way; a start of 00:00 stays minute 0.
int _ZamanlamaGrubu::_bitis_dakikasi() const {
  const int dakika = _dakika(bitis);
  return dakika == 0 ? zamanlama::GUNDE_DAKIKA : dakika;
}

// Monday, Wednesday and Sunday give 1 + 4 + 64 = 69. No ticked day gives 0, which both callers
// handle before they build a range.
int _ZamanlamaGrubu::_maske() const {
  int maske = 0;
  for (std::size_t i = 0; i < gunler.size(); ++i)
    if (gunler[i]->isChecked()) maske |= 1 << i;
  return maske;
}

void _ZamanlamaGrubu::_sure_degisti() {
  const int maske = _maske();
  // With no day ticked, the mask for every day stands in, so the times can still be checked.
  const zamanlama::Aralik aralik(maske != 0 ? maske : zamanlama::HER_GUN, _dakika(baslangic), _bitis_dakikasi());
  // The warning only informs: degerler() gives back a short range all the same.
  uyari->setVisible(ac->isChecked() && zamanlama::kisa_aralik_var_mi({aralik}));
}

void _ZamanlamaGrubu::_acik_degisti(bool acik) {
  for (QCheckBox* gun : gunler) gun->setEnabled(acik);
  baslangic->setEnabled(acik);
  bitis->setEnabled(acik);
  // The warning depends on the tick as well as on the times, so it is worked out again here.
  _sure_degisti();
}

// ---- quota group

_KotaGrubu::_KotaGrubu(const std::optional<kurallar::Kural>& kural, std::int64_t kullanilan_bayt, QWidget* ebeveyn)
    : QGroupBox(D("kural.kota"), ebeveyn),
      ac(new QCheckBox(D("kural.kota_ac"))),
      miktar(new QDoubleSpinBox),
      birim(new QComboBox),
      donem(new QComboBox),
      eylem(new QComboBox),
      yavas(std::make_unique<_LimitSatiri>(kural ? kural->kota_yavas : 0)),
      yavas_etiketi(new QLabel(D("kural.kota_yavas"))),
      uyari(new QSpinBox),
      kullanilan(
          soluk_etiket(D("kural.kota_kullanilan", {{"miktar", bicim::boyut(static_cast<double>(kullanilan_bayt))}}))),
      birim_notu(ic::birim_notu()) {
  const std::int64_t kayitli = kural ? kural->kota_bayt : 0;
  ac->setObjectName(QStringLiteral("ac"));
  ac->setChecked(kayitli != 0);

  miktar->setObjectName(QStringLiteral("miktar"));
  miktar->setDecimals(1);
  miktar->setRange(0.1, 100000);
  miktar->setAlignment(Qt::AlignRight);
  miktar->setFixedWidth(88);

  birim->setObjectName(QStringLiteral("birim"));
  for (const auto& [anahtar, carpan] : KOTA_BIRIMLERI) birim->addItem(D(anahtar));
  // From one full GB (1073741824 bytes) upward the amount shows in GB, below that in MB: 536870912
  // bytes load as 512.0 MB. No quota loads as 1.0 MB with the box unticked.
  const int birim_no = kayitli >= KOTA_BIRIMLERI[1].second ? 1 : 0;
  birim->setCurrentIndex(birim_no);
  miktar->setValue(kayitli != 0 ? static_cast<double>(kayitli) / static_cast<double>(KOTA_BIRIMLERI[birim_no].second)
                                : 1.0);
  // The combo's signal carries only the new index, so the unit the amount is currently in has to
  // be remembered for the conversion.
  _son_birim = birim_no;
  // Connected after the unit and amount are loaded; otherwise selecting the stored unit would
  // convert the amount.
  connect(birim, &QComboBox::currentIndexChanged, this, [this](int yeni) { ic::koru([&] { _birim_degisti(yeni); }); });
  // A refused unit change leaves the amount alone, so its note stays until the user edits the
  // amount or a later change succeeds.
  connect(miktar, &QDoubleSpinBox::valueChanged, birim_notu, &QWidget::hide);
  birim_notu->setObjectName(QStringLiteral("birim_notu"));

  donem->setObjectName(QStringLiteral("donem"));
  secenekleri_doldur(donem, DONEMLER);
  donem->setCurrentIndex(kural ? secenek_no(DONEMLER, kural->kota_donem) : 0);

  eylem->setObjectName(QStringLiteral("eylem"));
  secenekleri_doldur(eylem, EYLEMLER);
  eylem->setCurrentIndex(kural ? secenek_no(EYLEMLER, kural->kota_eylem) : 0);
  connect(eylem, &QComboBox::currentIndexChanged, this, [this](int no) { ic::koru([&] { _eylem_degisti(no); }); });

  // The slow-down row always yields a speed. Its box is never placed in a layout, so the group
  // adopts it to delete it with the rest.
  yavas->kutu->setChecked(true);
  yavas->kutu->setParent(this);
  // A child outside the layout would otherwise appear in the group's top left corner.
  yavas->kutu->hide();
  yavas->deger->setFixedWidth(88);
  yavas->deger->setObjectName(QStringLiteral("yavas_deger"));
  yavas->birim->setObjectName(QStringLiteral("yavas_birim"));
  yavas_etiketi->setObjectName(QStringLiteral("yavas_etiketi"));

  uyari->setObjectName(QStringLiteral("uyari"));
  uyari->setRange(0, 99);
  uyari->setSuffix(QStringLiteral(" %"));
  uyari->setAlignment(Qt::AlignRight);
  uyari->setFixedWidth(88);
  // Clamped as a 64-bit number before the cast, so a large stored value cannot wrap: 150 loads as
  // 99 and -5 as 0.
  uyari->setValue(static_cast<int>(std::clamp<std::int64_t>(kural ? kural->kota_uyari : 0, 0, 99)));

  kullanilan->setObjectName(QStringLiteral("kullanilan"));

  auto* baslik_satiri = new QHBoxLayout;
  baslik_satiri->setSpacing(8);
  baslik_satiri->addWidget(ac);
  baslik_satiri->addStretch(1);
  QGridLayout* izgara = grup_izgarasi();
  // The empty last column takes the spare width, which keeps the fields together on the left; the
  // notes span into it.
  izgara->setColumnStretch(3, 1);
  izgara->addLayout(baslik_satiri, 0, 0, 1, 4);
  izgara->addWidget(new QLabel(D("kural.kota")), 1, 0);
  izgara->addWidget(miktar, 1, 1);
  izgara->addWidget(birim, 1, 2);
  izgara->addWidget(birim_notu, 2, 1, 1, 3);
  izgara->addWidget(new QLabel(D("kural.kota_donem")), 3, 0);
  izgara->addWidget(donem, 3, 1, 1, 2);
  izgara->addWidget(new QLabel(D("kural.kota_eylem")), 4, 0);
  izgara->addWidget(eylem, 4, 1, 1, 2);
  izgara->addWidget(yavas_etiketi, 5, 0);
  izgara->addWidget(yavas->deger, 5, 1);
  izgara->addWidget(yavas->birim, 5, 2);
  yavas->birim_notu->setObjectName(QStringLiteral("yavas_birim_notu"));
  izgara->addWidget(yavas->birim_notu, 6, 1, 1, 3);
  izgara->addWidget(new QLabel(D("kural.kota_uyari")), 7, 0);
  izgara->addWidget(uyari, 7, 1);
  izgara->addWidget(kullanilan, 8, 0, 1, 4);
  // Gives the widgets their parent before _eylem_degisti() shows the slow-down fields, which would
  // otherwise open as separate windows.
  setLayout(izgara);

  connect(ac, &QCheckBox::toggled, this, [this](bool acik) { ic::koru([&] { _acik_degisti(acik); }); });
  _eylem_degisti(eylem->currentIndex());
  _acik_degisti(ac->isChecked());
}

// The slow-down row goes before the widgets it connects to.
_KotaGrubu::~_KotaGrubu() = default;

// An unticked box gives kota_bayt 0, while the other four values are returned as they stand. The
// tick counts, not the enabled state, so a blocked program keeps its quota. 1.5 GB becomes 15 *
// 1073741824 / 10 = 1610612736 bytes.
kurallar::Json _KotaGrubu::degerler() const {
  kurallar::Json sonuc = kurallar::Json::object();
  sonuc["kota_bayt"] =
      ac->isChecked()
          ? _bayta_cevir(miktar->value(), KOTA_BIRIMLERI[static_cast<std::size_t>(birim->currentIndex())].second)
          : std::int64_t{0};
  sonuc["kota_donem"] = std::string(DONEMLER[static_cast<std::size_t>(donem->currentIndex())].second);
  sonuc["kota_eylem"] = std::string(EYLEMLER[static_cast<std::size_t>(eylem->currentIndex())].second);
  // At least 1 whichever action is chosen, since the row's hidden box is ticked. Without a stored
  // speed the row starts at 1.0 MB per second, giving 1048576.
  sonuc["kota_yavas"] = yavas->bayt_sn();
  sonuc["kota_uyari"] = uyari->value();
  return sonuc;
}

void _KotaGrubu::grup_etkin(bool acik) {
  ac->setEnabled(acik);
  _acik_degisti(acik && ac->isChecked());
}

// The slow-down fields are listed even while hidden, because the order is set once and Tab skips
// hidden widgets. The row's own check box is left out.
QList<QWidget*> _KotaGrubu::odak_sirasi() const {
  return {ac, miktar, birim, donem, eylem, yavas->deger, yavas->birim, uyari};
}

// _son_birim goes by reference and moves only when the change is accepted. 512 MB becomes 0.5 GB;
// 50 MB would be about 0.049 GB, too small for the box, so the combo returns to MB.
void _KotaGrubu::_birim_degisti(int yeni) {
  ic::birimi_cevir(miktar, birim, birim_notu, _son_birim, yeni, KOTA_BIRIMLERI);
}

// Reads the combo instead of the argument, so the constructor's call and the signal take the same
// path.
void _KotaGrubu::_eylem_degisti(int /*_no*/) {
  const bool yavaslat = EYLEMLER[static_cast<std::size_t>(eylem->currentIndex())].second == "yavaslat";
  yavas_etiketi->setVisible(yavaslat);
  yavas->deger->setVisible(yavaslat);
  yavas->birim->setVisible(yavaslat);
  // The note is only ever hidden here: choosing the slow-down again must not bring back an old
  // refusal.
  if (!yavaslat) yavas->birim_notu->hide();
}

// Sets the slow-down amount and unit directly, not through the row's grup_etkin(), as its hidden
// box plays no part here. Visibility is left to _eylem_degisti().
void _KotaGrubu::_acik_degisti(bool acik) {
  for (QWidget* alan : {static_cast<QWidget*>(miktar), static_cast<QWidget*>(birim), static_cast<QWidget*>(donem),
                        static_cast<QWidget*>(eylem), static_cast<QWidget*>(yavas->deger),
                        static_cast<QWidget*>(yavas->birim), static_cast<QWidget*>(uyari)})
    alan->setEnabled(acik);
}

}  // namespace norvasta::arayuz::kural_dialog
