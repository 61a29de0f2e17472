// Speed units, the limit row and the rule dialog.
#include "norvasta/arayuz/kural_dialog.h"

#include <cstdint>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include "norvasta/ceviri.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace norvasta::arayuz::kural_dialog {
namespace {

using ceviri::D;
using kurallar::Json;
using kurallar::Kural;

// These follow the binary factors of the KB, MB and GB units. Mbit/s is the decimal exception, at
// 125000 bytes.
constexpr std::int64_t KB = 1024;
constexpr std::int64_t MB = 1048576;
constexpr std::int64_t GB = 1073741824;

// A limit row with a widget that adopts its three widgets, as an owner's layout does.
struct SatirKabi {
  std::unique_ptr<_LimitSatiri> satir;
  // Members are destroyed in reverse order, so without the destructor below kap would go first and
  // delete its adopted widgets while the row still points at them.
  QWidget kap;

  // Adding the widgets to the layout makes them children of kap, which then deletes them. The
  // refusal note is adopted along with the box, the amount and the unit.
  explicit SatirKabi(std::int64_t baslangic) : satir(std::make_unique<_LimitSatiri>(baslangic)) {
    auto* duzen = new QHBoxLayout(&kap);
    duzen->addWidget(satir->kutu);
    duzen->addWidget(satir->deger);
    duzen->addWidget(satir->birim);
    duzen->addWidget(satir->birim_notu);
  }
  ~SatirKabi() { satir.reset(); }  // the row goes first, as in its owners
  _LimitSatiri* operator->() const { return satir.get(); }
};

// The enabled state of a row's three widgets, compared as one value. The tables fill it by
// position: box, amount, unit.
struct Etkinlik {
  bool kutu, deger, birim;
  friend bool operator==(const Etkinlik&, const Etkinlik&) = default;
};
// GoogleTest finds this overload by argument type and prints the three flags when a comparison
// fails.
void PrintTo(const Etkinlik& e, std::ostream* os) { *os << "{" << e.kutu << "," << e.deger << "," << e.birim << "}"; }

// isEnabled() is false when a parent is disabled, so this also sees a row switched off through the
// group box around it.
Etkinlik etkinlik(const _LimitSatiri& s) { return {s.kutu->isEnabled(), s.deger->isEnabled(), s.birim->isEnabled()}; }

TEST(BirimTablolari, AnahtarlarVeCarpanlar) {
  EXPECT_EQ(BIRIMLER[0], BirimCifti("birim.kb", 1024));
  EXPECT_EQ(BIRIMLER[1], BirimCifti("birim.mb", 1048576));
  EXPECT_EQ(BIRIMLER[2], BirimCifti("birim.mbit", 125000));
  EXPECT_EQ(KOTA_BIRIMLERI[1], BirimCifti("birim.gb", 1073741824));
  // The result is not rounded to the box's single decimal: 0.5 MB is 524288 bytes, and divided by
  // 125000 that is 4.194304 Mbit. Rounding to 4.2 comes when the amount is put in the box.
  EXPECT_DOUBLE_EQ(_birim_cevir(1.0, 1, 0, KOTA_BIRIMLERI), 1024.0);
  EXPECT_DOUBLE_EQ(_birim_cevir(0.5, 1, 2, BIRIMLER), 4.194304);
}

// Every amount the box can hold, in each unit: exactly tenths × factor / 10, at least 1.
TEST(BaytaCevir, HerOndalikTamSayiyla) {
  for (const auto& [anahtar, carpan] : BIRIMLER) {
    SCOPED_TRACE(anahtar.data());
    // Mismatches are counted and checked once per unit; a check for each of the million amounts
    // could bury the log in failures.
    std::int64_t hatali = 0;
    // Counting in whole tenths, from 0.1 to 100000.0, keeps floating-point error out of both the
    // loop and the expected value. The division by 10 drops the fraction.
    for (std::int64_t onda = 1; onda <= 1000000; ++onda)
      if (_bayta_cevir(static_cast<double>(onda) / 10.0, carpan) != std::max<std::int64_t>(onda * carpan / 10, 1))
        ++hatali;
    EXPECT_EQ(hatali, 0);
  }
}

TEST(BaytaCevir, AdiGecenDegerler) {
  struct Durum {
    double miktar;
    int birim;
    std::int64_t bayt;
  };
  // The expected bytes are rounded down from whole tenths: 4.1 Mbit is 41 * 125000 / 10 = 512500,
  // and 0.7 KB is 7 * 1024 / 10 = 716.8, so 716. Most tenths have no exact double, so cutting off
  // a plain product could land one byte short.
  const Durum durumlar[] = {
      {4.1, 2, 512500},   {8.2, 2, 1025000},        {32.3, 2, 4037500},
      {0.1, 2, 12500},    {8.0, 2, 1000000},        {0.7, 0, 716},
      {0.1, 0, 102},      {976.6, 0, 1000038},      {0.3, 1, 314572},
      {512.7, 0, 525004}, {100000, 1, 100000 * MB},
  };
  SatirKabi satir(MB);
  for (const auto& d : durumlar) {
    SCOPED_TRACE(testing::Message() << d.miktar << " birim " << d.birim);
    // The unit goes first, because changing it converts the amount in the box. The row is shared
    // between cases, so the previous amount must fit the new unit: after 100000 MB, for instance,
    // a KB case would be refused and run in the wrong unit.
    satir->birim->setCurrentIndex(d.birim);
    satir->deger->setValue(d.miktar);
    EXPECT_EQ(satir->bayt_sn(), d.bayt);
  }
}

// The row through its widgets, at a stride over every unit's range.
TEST(LimitSatiri, OndaliklarSatirdanDaTamSayiyla) {
  SatirKabi satir(MB);
  for (int no = 0; no < 3; ++no) {
    // From an amount every unit can show: a refused unit change would keep the unit.
    satir->deger->setValue(satir->birim->currentIndex() == 0 ? 1024.0 : 1.0);
    // From these starting amounts the change succeeds: 1.0 MB becomes 1024.0 KB, 1024.0 KB becomes
    // 1.0 MB, and 1.0 MB becomes 8.4 Mbit.
    satir->birim->setCurrentIndex(no);
    // Stops the test on a refused change, since the amounts below would then be checked against
    // the wrong factor.
    ASSERT_EQ(satir->birim->currentIndex(), no);
    const std::int64_t carpan = BIRIMLER[static_cast<std::size_t>(no)].second;
    // A step of 997 gives 1004 amounts per unit. As 997 shares no factor with 10, the last digit
    // still runs through 0 to 9.
    for (std::int64_t onda = 1; onda <= 1000000; onda += 997) {
      satir->deger->setValue(static_cast<double>(onda) / 10.0);
      ASSERT_EQ(satir->bayt_sn(), std::max<std::int64_t>(onda * carpan / 10, 1)) << onda << " birim " << no;
    }
  }
}

TEST(LimitSatiri, Yukleme) {
  struct Durum {
    std::int64_t baslangic;
    bool isaretli;
    int birim;
    double miktar;
    std::int64_t bayt;
  };
  // A limit of 0 leaves the box unticked with 1.0 MB waiting in the fields. From 1 MB upwards the
  // row opens in MB, below that in KB. Loading rounds to tenths, so an untouched row can give back
  // other bytes: 153 / 1024 is 0.149, shown as 0.1 and returned as 102, while 154 / 1024 is
  // 0.1504, shown as 0.2 and returned as 204. Amounts outside the box's range are held at its
  // ends.
  const Durum durumlar[] = {
      {0, false, 1, 1.0, 0},
      {524288, true, 0, 512.0, 524288},
      {1048576, true, 1, 1.0, 1048576},
      {1048575, true, 0, 1024.0, 1048576},
      {1000000, true, 0, 976.6, 1000038},  // Mbit/s is never chosen on loading
      {1, true, 0, 0.1, 102},
      {153, true, 0, 0.1, 102},
      {154, true, 0, 0.2, 204},
      {100000 * MB + 1, true, 1, 100000.0, 100000 * MB},
      {std::int64_t{1} << 62, true, 1, 100000.0, 100000 * MB},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.baslangic);
    SatirKabi satir(d.baslangic);
    EXPECT_EQ(satir->kutu->isChecked(), d.isaretli);
    EXPECT_EQ(satir->birim->currentIndex(), d.birim);
    EXPECT_DOUBLE_EQ(satir->deger->value(), d.miktar);
    EXPECT_EQ(satir->bayt_sn(), d.bayt);
    // The tick box stays usable so that a limit can be switched on; the amount and unit follow its
    // tick.
    EXPECT_EQ(etkinlik(*satir.satir), (Etkinlik{true, d.isaretli, d.isaretli}));
  }
}

TEST(LimitSatiri, BirimListesi) {
  SatirKabi satir(0);
  ASSERT_EQ(satir->birim->count(), 3);
  EXPECT_EQ(satir->birim->itemText(2), D("birim.mbit") + D("birim.sn"));
  // These limits and the single decimal decide which unit changes are refused and how far a loaded
  // value is rounded in the other tests.
  EXPECT_EQ(satir->deger->minimum(), 0.1);
  EXPECT_EQ(satir->deger->maximum(), 100000.0);
  EXPECT_EQ(satir->deger->decimals(), 1);
}

TEST(LimitSatiri, BirimDegisimiMiktariKorur) {
  SatirKabi satir(524288);
  // Each step converts the amount shown, not the bytes first loaded, so rounding adds up: 512 KB
  // is 0.5 MB, then 4.194304 Mbit shown as 4.2. That is 525000 bytes, or 512.695 KB, shown as
  // 512.7.
  const std::pair<int, double> zincir[] = {{1, 0.5}, {2, 4.2}, {0, 512.7}};
  for (const auto& [birim, miktar] : zincir) {
    satir->birim->setCurrentIndex(birim);
    EXPECT_DOUBLE_EQ(satir->deger->value(), miktar) << birim;
  }
  // 716 bytes more than the row started with, the price of going through 4.2 Mbit.
  EXPECT_EQ(satir->bayt_sn(), 525004);

}

// A unit the amount box cannot show the amount in is refused: the unit and the amount stay, and
// the row says why; the next change that works takes the note away.
TEST(LimitSatiri, BirimDegisimiGercekMiktariKorur) {
  struct Durum {
    const char* ad;
    std::int64_t baslangic;
    int yeni_birim;
    int beklenen_birim;
    double beklenen_miktar;
    bool not_var;
  };
  // The range alone does not decide. 100 KB is 0.098 MB, under the minimum, yet it is accepted
  // because 0.1 is only about 2% more, while 50 KB would be doubled. Going to Mbit/s, 200 MB is
  // 1677.7216 and fits as 1677.7.
  const Durum durumlar[] = {
      {"200 MB/s to KB/s", 200 * MB, 0, 1, 200.0, true},  // 204800 KB/s: above the box's range
      {"200 MB/s to Mbit/s", 200 * MB, 2, 2, 1677.7, false},
      {"100000 KB/s to MB/s", 100000 * KB, 1, 1, 97.7, false},
      {"97.6 MB/s to KB/s", 976 * MB / 10, 0, 0, 99942.4, false},
      {"100000 MB/s to KB/s", 100000 * MB, 0, 1, 100000.0, true},
      {"0.1 KB/s to MB/s", 102, 1, 0, 0.1, true},  // 0.0001 MB/s: below it
      {"0.1 KB/s to Mbit/s", 102, 2, 0, 0.1, true},
      {"100 KB/s to MB/s", 100 * KB, 1, 1, 0.1, false},  // 0.098: within rounding
      {"50 KB/s to MB/s", 50 * KB, 1, 0, 50.0, true},    // 0.049 would become 0.1, twice the amount
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    SatirKabi satir(d.baslangic);
    // Taken from the row after loading, so the check below compares like with like even where
    // loading has rounded.
    const std::int64_t once = satir->bayt_sn();
    satir->birim->setCurrentIndex(d.yeni_birim);
    EXPECT_EQ(satir->birim->currentIndex(), d.beklenen_birim);
    EXPECT_DOUBLE_EQ(satir->deger->value(), d.beklenen_miktar);
    EXPECT_EQ(!satir->birim_notu->isHidden(), d.not_var);
    if (d.not_var) {
      EXPECT_EQ(satir->bayt_sn(), once);
      // The note names the unit that was refused, although the list is already back on the old
      // one.
      EXPECT_EQ(satir->birim_notu->text(), D("kural.birim_sigmaz", {{"birim", satir->birim->itemText(d.yeni_birim)}}));
    }
  }

  // Refused, then a change that works: the note goes, and the old unit is the one converted from.
  SatirKabi satir(200 * MB);
  satir->birim->setCurrentIndex(0);
  ASSERT_FALSE(satir->birim_notu->isHidden());
  // The 1677.7 expected below shows that the row still counts from 200 MB. Had it taken over the
  // refused KB unit, 200 KB would have given 1.6 Mbit.
  satir->birim->setCurrentIndex(2);
  EXPECT_TRUE(satir->birim_notu->isHidden());
  EXPECT_DOUBLE_EQ(satir->deger->value(), 1677.7);
  // A new amount takes the note away too.
  satir->birim->setCurrentIndex(1);
  // 1677.7 Mbit is 199.997 MB, shown as 200.0 again, so KB is refused a second time and the note
  // is back for the next check.
  satir->birim->setCurrentIndex(0);
  ASSERT_FALSE(satir->birim_notu->isHidden());
  satir->deger->setValue(10.0);
  EXPECT_TRUE(satir->birim_notu->isHidden());
}

// The four on/off states and the moves between them; values are kept throughout.
TEST(LimitSatiri, AcikKapaliDurumlari) {
  // Two independent switches: the first two steps tick and untick the row's own box, the last two
  // call grup_etkin() as an owner would.
  enum class Adim { isaretle, kaldir, grup_ac, grup_kapa };
  struct Durum {
    const char* ad;
    std::int64_t baslangic;
    std::vector<Adim> adimlar;
    Etkinlik etkin;
    std::int64_t bayt;
  };
  // Only a missing tick makes the result 0; switching the row off keeps its bytes. When it is
  // switched on again, the amount and unit follow the tick, so an unticked row gets back its box
  // alone. Ticking a row that was loaded with 0 yields 1 MB, the amount waiting in its fields.
  const Durum durumlar[] = {
      {"acik isaretli", 524288, {}, {true, true, true}, 524288},
      {"acik isaretsiz", 0, {}, {true, false, false}, 0},
      {"isaretlenince", 0, {Adim::isaretle}, {true, true, true}, MB},
      {"kaldirilip geri", 524288, {Adim::kaldir, Adim::isaretle}, {true, true, true}, 524288},
      {"kaldirilinca", 524288, {Adim::kaldir}, {true, false, false}, 0},
      {"kapali isaretli", 524288, {Adim::grup_kapa}, {false, false, false}, 524288},
      {"kapali isaretsiz", 0, {Adim::grup_kapa}, {false, false, false}, 0},
      {"yeniden acik", 524288, {Adim::grup_kapa, Adim::grup_ac}, {true, true, true}, 524288},
      {"isaretsiz acilinca", 0, {Adim::grup_kapa, Adim::grup_ac}, {true, false, false}, 0},
      // Ticking from code follows the box even on a row that is off.
      {"kapaliyken isaretlenince", 0, {Adim::grup_kapa, Adim::isaretle}, {false, true, true}, MB},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    SatirKabi satir(d.baslangic);
    for (Adim adim : d.adimlar) {
      switch (adim) {
        case Adim::isaretle:
          satir->kutu->setChecked(true);
          break;
        case Adim::kaldir:
          satir->kutu->setChecked(false);
          break;
        case Adim::grup_ac:
          satir->grup_etkin(true);
          break;
        case Adim::grup_kapa:
          satir->grup_etkin(false);
          break;
      }
    }
    EXPECT_EQ(etkinlik(*satir.satir), d.etkin);
    EXPECT_EQ(satir->bayt_sn(), d.bayt);
    // No step may change the unit: a row loaded with 0 stays in MB, one loaded with 524288 in KB.
    EXPECT_EQ(satir->birim->currentIndex(), d.baslangic == 0 ? 1 : 0);
  }
}

// ---- dialog

std::unique_ptr<KuralDialog> dialog(bool engelli, std::int64_t indirme, std::int64_t yukleme,
                                    const std::optional<Kural>& kural = {},
                                    std::optional<QString> yol = QStringLiteral("/usr/bin/ornek")) {
  // The block state and both limits are arguments of their own beside the rule. Tests that pass a
  // rule hand in its limits here too, so that the two agree.
  return std::make_unique<KuralDialog>(QStringLiteral("ornek"), yol, QIcon(), engelli, indirme, yukleme, nullptr, kural,
                                       0);
}

TEST(KuralDialog, YeniUygulama) {
  auto d = dialog(false, 0, 0);
  // Accepting a new program's dialog untouched sets nothing: no block, no limits, a quota of 0
  // bytes and an empty schedule.
  EXPECT_EQ(d->degerler(), (KuralDegerleri{false, 0, 0}));
  EXPECT_EQ(d->kota_degerleri()["kota_bayt"], 0);
  EXPECT_EQ(d->zamanlama_degerleri(), Json::array());
  EXPECT_FALSE(d->kota_grubu->ac->isChecked());
  EXPECT_FALSE(d->zamanlama_grubu->ac->isChecked());
  EXPECT_EQ(d->windowTitle(), D("kural.baslik", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("ornek"))}}));
  EXPECT_GE(d->minimumWidth(), 480);
  EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("not_ikonu"))->pixmap().size(), QSize(16, 16));
  EXPECT_EQ(d->findChild<QDialogButtonBox*>(QStringLiteral("dugmeler"))->button(QDialogButtonBox::Ok)->text(),
            D("genel.uygula"));
}

// The block reaction: what is enabled, and what comes back, while blocked and after.
TEST(KuralDialog, EngelDurumlari) {
  struct Durum {
    const char* ad;
    bool engelli_acilir;
    std::vector<bool> tiklamalar;
    bool limit_grubu;
    Etkinlik indirme, yukleme;
    bool kota_ac;
    KuralDegerleri degerler;
  };
  // Blocking disables both limit rows and the quota but loses no value: 524288 is still returned
  // while blocked. Lifting the block restores the earlier state, so the upload row, which has no
  // limit, gets back its box and not its amount or unit.
  const Durum durumlar[] = {
      {"acik", false, {}, true, {true, true, true}, {true, false, false}, true, {false, 524288, 0}},
      {"engelli acilir", true, {}, false, {false, false, false}, {false, false, false}, false, {true, 524288, 0}},
      {"engellenir", false, {true}, false, {false, false, false}, {false, false, false}, false, {true, 524288, 0}},
      {"engel kalkar", false, {true, false}, true, {true, true, true}, {true, false, false}, true, {false, 524288, 0}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    auto dlg = dialog(d.engelli_acilir, 524288, 0);
    // setChecked() fires the toggle signal as a click would, so the dialog reacts to each entry in
    // turn. An empty list checks the dialog as it was opened.
    for (bool tik : d.tiklamalar) dlg->engel->setChecked(tik);
    EXPECT_EQ(dlg->limit_grubu->isEnabled(), d.limit_grubu);
    EXPECT_EQ(etkinlik(*dlg->indirme), d.indirme);
    EXPECT_EQ(etkinlik(*dlg->yukleme), d.yukleme);
    EXPECT_EQ(dlg->kota_grubu->ac->isEnabled(), d.kota_ac);
    // The schedule can be edited in all four cases, blocked or not.
    EXPECT_TRUE(dlg->zamanlama_grubu->ac->isEnabled());
    EXPECT_EQ(dlg->degerler(), d.degerler);
  }
}

TEST(KuralDialog, YolYok) {
  // A missing path and a null string are treated alike: the location label shows a fixed text and
  // the block box cannot be used.
  for (const std::optional<QString>& yol : {std::optional<QString>{}, std::optional<QString>{QString()}}) {
    for (bool engelli : {false, true}) {
      auto d = dialog(engelli, 0, 0, {}, yol);
      EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("konum_etiketi"))->text(), D("tablo.sistem_sureci"));
      EXPECT_FALSE(d->engel->isEnabled());
      EXPECT_EQ(d->engel->toolTip(), D("kural.engelle.ipucu"));
      // The result comes from the tick and not from whether the box is enabled, so accepting the
      // dialog keeps a block that was already set.
      EXPECT_EQ(d->degerler().engelli, engelli);
    }
  }
}

#ifndef _WIN32
// On Linux the footer says that blocks hold only while the program runs, in every language.
TEST(KuralDialog, LinuxtaWindowsAnilmaz) {
  for (const std::string_view kod : ceviri::KODLAR) {
    SCOPED_TRACE(std::string(kod));
    // The language is set before the dialog is built, so that its texts are made in that language.
    test::dil_ayarla(kod);
    const KuralDialog d(QStringLiteral("ornek"), QStringLiteral("/opt/ornek"), QIcon(), false, 0, 0);
    const QStringList metinler = test::gorunen_metinler(d);
    // contains() matches a whole text, while filter() on the next line finds the word anywhere
    // inside one.
    EXPECT_TRUE(metinler.contains(ceviri::D("kural.not.linux")));
    EXPECT_EQ(metinler.filter(QStringLiteral("Windows")), QStringList());
  }
  // The language is shared by the whole process, so it is put back for the tests that follow.
  test::dil_ayarla("en");
}
#endif

// Program names and paths are outside text: shown as they are, never as markup.
TEST(KuralDialog, AdVeYolDuzMetin) {
  const QString ad = QStringLiteral("<b>x</b>&y");
  const QString yol = QStringLiteral("/opt/<i>a</i>&amp;/b");
  KuralDialog d(ad, yol, QIcon(), false, 0, 0);
  auto* ad_etiketi = d.findChild<QLabel*>(QStringLiteral("ad_etiketi"));
  auto* konum = d.findChild<QLabel*>(QStringLiteral("konum_etiketi"));
  EXPECT_EQ(ad_etiketi->text(), ad);
  // text() returns the raw string whatever the format, so the check above would pass for a label
  // that renders markup. A QLabel left on its automatic format would take these tags for rich
  // text.
  EXPECT_EQ(ad_etiketi->textFormat(), Qt::PlainText);
  EXPECT_TRUE(ad_etiketi->font().bold());
  EXPECT_EQ(konum->text(), yol);
  EXPECT_EQ(konum->textFormat(), Qt::PlainText);
  EXPECT_EQ(konum->foregroundRole(), QPalette::PlaceholderText);
  EXPECT_TRUE(d.engel->isEnabled());
}

// Accepted unchanged, turned back into a rule and opened again: the same state.
TEST(KuralDialog, GidisDonus) {
  // A rule with every part in use, including a range past midnight. Its 1000000 byte limit opens
  // as 976.6 KB and comes back as 1000038, so the first trip already changes it.
  Kural tam("anahtar", "/usr/bin/ornek", "ornek", false, 524288, 1000000, 3 * GB / 2, "aylik", "yavaslat", 200 * KB, 80,
            Json::parse(R"([{"gunler": 16, "baslangic": 960, "bitis": 120}])"));
  // Values that need rounding, on a blocked rule: 700 bytes shows as 0.7 KB and returns as 716.
  Kural engelli("anahtar", "/usr/bin/ornek", "ornek", true, 0, 700, 1073741823, "gunluk", "kes", 0, 0,
                Json::parse(R"([{"gunler": 96, "baslangic": 0, "bitis": 1440}])"));
  for (const Kural& ilk : {tam, engelli, Kural("anahtar")}) {
    SCOPED_TRACE(ilk.sozluk().dump());
    auto d1 = dialog(ilk.engelli, ilk.indirme, ilk.yukleme, ilk);
    // Builds a rule from the dialog's three getters. Key, path and name are fixed, so differences
    // can come only from what the dialog gives back.
    const auto donus = [](const KuralDialog& d) {
      const KuralDegerleri v = d.degerler();
      const Json k = d.kota_degerleri();
      return Kural("anahtar", "/usr/bin/ornek", "ornek", v.engelli, v.indirme, v.yukleme,
                   k["kota_bayt"].get<std::int64_t>(), k["kota_donem"].get<std::string>(),
                   k["kota_eylem"].get<std::string>(), k["kota_yavas"].get<std::int64_t>(),
                   k["kota_uyari"].get<std::int64_t>(), d.zamanlama_degerleri());
    };
    const Kural ikinci = donus(*d1);
    auto d2 = dialog(ikinci.engelli, ikinci.indirme, ikinci.yukleme, ikinci);
    // Rounding may happen once but must not go on: the second dialog starts from values the box
    // can show, such as 716, and has to return them unchanged.
    EXPECT_EQ(donus(*d2), ikinci);
    EXPECT_EQ(d2->zamanlama_degerleri(), d1->zamanlama_degerleri());
    EXPECT_EQ(d2->kota_degerleri(), d1->kota_degerleri());
    EXPECT_EQ(d2->degerler(), d1->degerler());
    // Schedules have to survive the first trip exactly. The limits are not compared with the first
    // rule, because loading may round them.
    EXPECT_EQ(ikinci.zamanlama, ilk.zamanlama);
    // One byte under a GB opens as 1024.0 MB, which is a full GB on the way back.
    EXPECT_EQ(ikinci.kota_bayt, ilk.kota_bayt == 1073741823 ? GB : ilk.kota_bayt);
  }
}

// Tab from the block box to Cancel, through the enabled widgets only.
TEST(KuralDialog, SekmeSirasi) {
  // The quota is on and its action is "yavaslat", so the rate fields are shown and enabled. Tab
  // would pass over hidden or disabled fields and the expected list would not match.
  Kural kural("anahtar", "/usr/bin/ornek", "ornek", false, 524288, 0, GB, "gunluk", "yavaslat", MB, 0,
              Json::parse(R"([{"gunler": 31, "baslangic": 540, "bitis": 1020}])"));
  for (bool engelli : {false, true}) {
    SCOPED_TRACE(engelli);
    auto d = dialog(engelli, 524288, 0, kural);
    d->show();
    d->activateWindow();
    // Keyboard focus needs an active window; without one the steps below would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    auto* dugmeler = d->findChild<QDialogButtonBox*>(QStringLiteral("dugmeler"));
    QList<QWidget*> beklenen{d->engel};
    if (!engelli) {
      // The upload limit is 0, so that row adds its box and not its disabled amount and unit.
      beklenen << d->indirme->kutu << d->indirme->deger << d->indirme->birim << d->yukleme->kutu;
      beklenen << d->kota_grubu->odak_sirasi();
    }
    // Added in both cases, because a block leaves the schedule usable.
    beklenen << d->zamanlama_grubu->odak_sirasi();
    beklenen << dugmeler->button(QDialogButtonBox::Ok) << dugmeler->button(QDialogButtonBox::Cancel);

    d->engel->setFocus(Qt::TabFocusReason);
    for (qsizetype i = 1; i < beklenen.size(); ++i) {
      // A time editor takes Tab from its hour to its minute section before letting go.
      QWidget* onceki = QApplication::focusWidget();
      const int en_cok = qobject_cast<QTimeEdit*>(onceki) ? 2 : 1;
      // The loop ends as soon as the focus moves, so a time field that lets go after one Tab is
      // not sent a second one, which would skip a widget.
      for (int bolum = 0; bolum < en_cok && QApplication::focusWidget() == onceki; ++bolum)
        QTest::keyClick(onceki, Qt::Key_Tab);
      // Stops at the first wrong widget, since each later step starts from the one that has the
      // focus.
      ASSERT_EQ(QApplication::focusWidget(), beklenen[i])
          << "adim " << i << ": " << qPrintable(QApplication::focusWidget()->objectName());
    }
  }
}

// Every option shown (quota slowing down, a short schedule's warning, both refusal notes) on a
// 1366 x 768 screen: the dialog keeps within nine tenths of its height with room for the title
// bar, and its groups stay whole: what does not fit scrolls.
TEST(KuralDialog, DusukEkranaSigar) {
  for (const char* kod : {"en", "de", "ar", "hi"}) {
    SCOPED_TRACE(kod);
    test::dil_ayarla(kod);
    // The amounts are too large for the smaller unit: 200 MB is 204800 KB and 200 GB is 204800 MB,
    // both above the box's 100000. The range from 600 to 603 lasts 3 minutes, short enough for the
    // warning.
    const Kural kural("anahtar", "/usr/bin/ornek", "ornek", false, 200 * MB, 200 * MB, 200 * GB, "aylik", "yavaslat",
                      100000 * MB, 80, Json::parse(R"([{"gunler": 31, "baslangic": 600, "bitis": 603}])"));
    auto d = dialog(false, kural.indirme, kural.yukleme, kural);
    // Choosing KB is refused in these three rows, which brings up their notes and makes the dialog
    // taller.
    for (_LimitSatiri* satir : {d->indirme.get(), d->yukleme.get(), d->kota_grubu->yavas.get()}) satir->birim->setCurrentIndex(0);
    d->kota_grubu->birim->setCurrentIndex(0);
    // These three checks make sure the extra lines are really there; without them a shorter dialog
    // could pass the size checks.
    ASSERT_FALSE(d->kota_grubu->birim_notu->isHidden());
    ASSERT_FALSE(d->zamanlama_grubu->uyari->isHidden());
    ASSERT_FALSE(d->kota_grubu->yavas_etiketi->isHidden());

    const QRect ekran(0, 0, 1366, 768);
    d->ekrana_sigdir(ekran);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    // Lets pending layout work finish before sizes are read.
    QCoreApplication::processEvents();
    // In whole pixels, nine tenths of 768 is 691.
    EXPECT_LE(d->height(), ekran.height() * 9 / 10);
    // height() leaves out the window frame, so room for the title bar is added separately.
    EXPECT_LE(d->height() + KuralDialog::BASLIK_PAYI, ekran.height());
    for (QGroupBox* grup : std::initializer_list<QGroupBox*>{d->limit_grubu, d->kota_grubu, d->zamanlama_grubu}) {
      SCOPED_TRACE(grup->objectName().toStdString());
      // A group squeezed below its minimum size would cut off its rows; the missing space has to
      // be made up by scrolling.
      EXPECT_GE(grup->height(), grup->minimumSizeHint().height());
      EXPECT_GE(grup->width(), grup->minimumSizeHint().width());
    }
    const auto* alan = d->findChild<QScrollArea*>(QStringLiteral("grup_alani"));
    ASSERT_NE(alan, nullptr);
    EXPECT_FALSE(alan->horizontalScrollBar()->isVisible());
    // Scrolled to the end, the schedule's last line is in sight.
    alan->verticalScrollBar()->setValue(alan->verticalScrollBar()->maximum());
    const QWidget* son = d->zamanlama_grubu;
    // The point just below the group's bottom edge, in viewport coordinates. If it lies within the
    // viewport's height, the last line is not cut off.
    const QPoint alt = son->mapTo(alan->viewport(), QPoint(0, son->height()));
    EXPECT_LE(alt.y(), alan->viewport()->height());

    // A tall screen shows everything at once.
    d->ekrana_sigdir(QRect(0, 0, 1920, 1400));
    QCoreApplication::processEvents();
    // A maximum of 0 means there is nothing left to scroll, so the dialog must also grow again
    // after having been fitted to a low screen.
    EXPECT_EQ(alan->verticalScrollBar()->maximum(), 0);
  }
  test::dil_ayarla("en");
}

}  // namespace
}  // namespace norvasta::arayuz::kural_dialog
