// The rule dialog's schedule and quota groups.
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>

#include "norvasta/arayuz/kural_dialog.h"

namespace norvasta::arayuz::kural_dialog {
namespace {

using kurallar::Json;
using kurallar::Kural;

// Quota units are powers of 1024. The 64-bit type matters for products such as 100001 * GRUP_GB,
// about 1.07e14, which would overflow a 32-bit int.
constexpr std::int64_t GRUP_MB = 1048576;
constexpr std::int64_t GRUP_GB = 1073741824;

// Limits and quota are zero, so the JSON text is what tells one such rule from another. Times in
// it are minutes from midnight: 960 is 16:00.
Kural zamanli(const char* araliklar) {
  return Kural("anahtar", "/usr/bin/ornek", "ornek", false, 0, 0, 0, "gunluk", "kes", 0, 0, Json::parse(araliklar));
}

// Packs the day boxes into the stored form, where box i gives bit i. The fifth box alone is 16,
// the sixth and seventh together are 96, and seven ticked boxes are 127.
int isaretli_gunler(const _ZamanlamaGrubu& g) {
  int maske = 0;
  for (std::size_t i = 0; i < g.gunler.size(); ++i)
    if (g.gunler[i]->isChecked()) maske |= 1 << i;
  return maske;
}

QString saat(const QTimeEdit* alan) { return alan->time().toString(QStringLiteral("HH:mm")); }
std::string saat_metni(QTime t) { return t.toString(QStringLiteral("HH:mm")).toStdString(); }

// Builds the group from each stored rule and checks what the widgets show and what degerler()
// gives back when nobody touches them.
TEST(ZamanlamaGrubu, Yukleme) {
  struct Durum {
    const char* ad;
    std::optional<Kural> kural;
    bool acik;
    int gunler;
    const char* baslangic;
    const char* bitis;
    const char* degerler;
  };
  // With no rule or no ranges the group is off, yet its fields hold a ready default of seven days
  // from 09:00 to 17:00. An end before the start, 960 to 120, runs past midnight. Of several
  // ranges the first is kept and the others are dropped from the result. A time field cannot hold
  // 24:00, so an end of 1440 shows as 00:00 and must still come back as 1440.
  const Durum durumlar[] = {
      {"kural yok", std::nullopt, false, 127, "09:00", "17:00", "[]"},
      {"araliksiz kural", zamanli("[]"), false, 127, "09:00", "17:00", "[]"},
      {"cuma gecesi", zamanli(R"([{"gunler":16,"baslangic":960,"bitis":120}])"), true, 16, "16:00", "02:00",
       R"([{"gunler":16,"baslangic":960,"bitis":120}])"},
      {"birkac aralik", zamanli(R"([{"gunler":3,"baslangic":60,"bitis":120},{"gunler":4,"baslangic":0,"bitis":30}])"),
       true, 3, "01:00", "02:00", R"([{"gunler":3,"baslangic":60,"bitis":120}])"},
      {"gun sonuna", zamanli(R"([{"gunler":31,"baslangic":540,"bitis":1440}])"), true, 31, "09:00", "00:00",
       R"([{"gunler":31,"baslangic":540,"bitis":1440}])"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    _ZamanlamaGrubu g(d.kural);
    EXPECT_EQ(g.ac->isChecked(), d.acik);
    EXPECT_EQ(isaretli_gunler(g), d.gunler);
    EXPECT_EQ(saat(g.baslangic), QString::fromLatin1(d.baslangic));
    EXPECT_EQ(saat(g.bitis), QString::fromLatin1(d.bitis));
    EXPECT_EQ(g.baslangic->displayFormat(), QStringLiteral("HH:mm"));
    EXPECT_EQ(g.gunler[0]->isEnabled(), d.acik);
    EXPECT_EQ(g.bitis->isEnabled(), d.acik);
    // The group is not shown in this test, so isVisible() would be false whatever the label's own
    // state. isHidden() tells whether the label itself is hidden.
    EXPECT_TRUE(g.uyari->isHidden());
    // For the two rows that are off the result is an empty list, although seven days are ticked
    // and the times are filled in.
    EXPECT_EQ(g.degerler(), Json::parse(d.degerler));
    // Ten matches the on/off box, seven day boxes and two time fields; fields that are disabled
    // are counted too.
    EXPECT_EQ(g.odak_sirasi().size(), 10);
  }
}

// What the user sets comes back in the stored form.
TEST(ZamanlamaGrubu, KullanicininAraligi) {
  struct Durum {
    const char* ad;
    int gunler;
    QTime baslangic, bitis;
    const char* degerler;
  };
  // An end of 00:00 is stored as 1440, so 00:00 to 00:00 becomes the full day 0 to 1440. Equal
  // times elsewhere are left alone: 09:00 to 09:00 stays 540 to 540. With no day ticked the result
  // is an empty list, even though the group is on.
  const Durum durumlar[] = {
      {"butun gun", 31, QTime(0, 0), QTime(0, 0), R"([{"gunler":31,"baslangic":0,"bitis":1440}])"},
      {"bas esit son", 127, QTime(9, 0), QTime(9, 0), R"([{"gunler":127,"baslangic":540,"bitis":540}])"},
      {"hafta sonu", 96, QTime(9, 0), QTime(17, 0), R"([{"gunler":96,"baslangic":540,"bitis":1020}])"},
      {"gun yok", 0, QTime(9, 0), QTime(17, 0), "[]"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    _ZamanlamaGrubu g(std::nullopt);
    g.ac->setChecked(true);
    // The reverse of isaretli_gunler(). Boxes must be cleared as well as ticked, because a group
    // without a rule starts with seven days ticked.
    for (std::size_t i = 0; i < g.gunler.size(); ++i) g.gunler[i]->setChecked((d.gunler >> i) & 1);
    g.baslangic->setTime(d.baslangic);
    g.bitis->setTime(d.bitis);
    EXPECT_EQ(g.degerler(), Json::parse(d.degerler));
    // This holds for 09:00 to 09:00 too: a length of zero is not reported as a short range.
    EXPECT_TRUE(g.uyari->isHidden());
  }
}

TEST(ZamanlamaGrubu, KisaAralikUyarisi) {
  struct Durum {
    QTime baslangic, bitis;
    bool uyari;
  };
  // The length is counted across midnight: 23:58 is 1438 and 00:01 is 1, so 1 - 1438 + 1440 = 3
  // minutes, which warns. For 23:57 to 00:00 the end counts as 1440, again 3 minutes, while 23:55
  // gives exactly 5 and stays quiet.
  const Durum durumlar[] = {
      {QTime(10, 0), QTime(10, 3), true},  {QTime(10, 0), QTime(10, 4), true},
      {QTime(10, 0), QTime(10, 5), false},  // 5 is not below 5
      {QTime(23, 58), QTime(0, 1), true},   // across midnight
      {QTime(23, 57), QTime(0, 0), true},   // up to the end of the day
      {QTime(23, 55), QTime(0, 0), false},
  };
  for (bool gun_var : {true, false}) {
    for (const auto& d : durumlar) {
      SCOPED_TRACE(testing::Message() << saat_metni(d.baslangic) << "-" << saat_metni(d.bitis) << " gun " << gun_var);
      // A new group for each case, so a warning left over from the case before cannot make this
      // one pass.
      _ZamanlamaGrubu g(std::nullopt);
      g.ac->setChecked(true);
      // With no day ticked the warning still follows the times.
      if (!gun_var)
        for (QCheckBox* gun : g.gunler) gun->setChecked(false);
      // Between these two calls the range is the new start with the default end of 17:00. The
      // warning has to follow the second change as well as the first.
      g.baslangic->setTime(d.baslangic);
      g.bitis->setTime(d.bitis);
      EXPECT_EQ(!g.uyari->isHidden(), d.uyari);
      if (!gun_var) {
        // The warning and the result are separate: a short range can be warned about while nothing
        // would be stored.
        EXPECT_EQ(g.degerler(), Json::array());
      } else {
        EXPECT_EQ(g.degerler().size(), 1U);
      }
    }
  }
}

TEST(ZamanlamaGrubu, AcKapaUyariyiIzler) {
  _ZamanlamaGrubu g(zamanli(R"([{"gunler":1,"baslangic":600,"bitis":603}])"));
  EXPECT_FALSE(g.uyari->isHidden());  // shown at once for a loaded short range
  // Unticking hides the warning, disables the fields and empties the result, but the fields keep
  // their contents. That is why ticking again brings back 600 to 603 and its warning without
  // setting a time.
  g.ac->setChecked(false);
  EXPECT_TRUE(g.uyari->isHidden());
  EXPECT_FALSE(g.baslangic->isEnabled());
  EXPECT_EQ(g.degerler(), Json::array());
  g.ac->setChecked(true);
  EXPECT_FALSE(g.uyari->isHidden());
  EXPECT_EQ(g.degerler(), Json::parse(R"([{"gunler":1,"baslangic":600,"bitis":603}])"));

  // grup_etkin() switches the whole group, its on/off box included, and leaves the tick alone.
  // Since the box is still ticked here, the day fields come back with it.
  g.grup_etkin(false);
  EXPECT_FALSE(g.ac->isEnabled());
  EXPECT_FALSE(g.gunler[6]->isEnabled());
  g.grup_etkin(true);
  EXPECT_TRUE(g.ac->isEnabled());
  EXPECT_TRUE(g.gunler[6]->isEnabled());
}

// ---- quota group

Kural kotali(std::int64_t bayt, const char* donem = "gunluk", const char* eylem = "kes", std::int64_t uyari = 0) {
  // The slow-down rate goes in as 0, and the Yukleme rows expect the group to report GRUP_MB for
  // it.
  Kural kural("anahtar", "/usr/bin/ornek", "ornek", false, 0, 0, bayt, donem, eylem, 0, uyari);
  // Stored values the record would have normalised, as a hand-edited file could still give.
  kural.kota_donem = donem;
  kural.kota_eylem = eylem;
  kural.kota_uyari = uyari;
  return kural;
}

// The keys are set in the order the group is expected to write them, because Yukleme compares the
// dumped text as well as the values.
Json kota(std::int64_t bayt, const char* donem, const char* eylem, std::int64_t yavas, std::int64_t uyari) {
  Json j = Json::object();
  j["kota_bayt"] = bayt;
  j["kota_donem"] = donem;
  j["kota_eylem"] = eylem;
  j["kota_yavas"] = yavas;
  j["kota_uyari"] = uyari;
  return j;
}

TEST(KotaGrubu, Yukleme) {
  struct Durum {
    const char* ad;
    std::optional<Kural> kural;
    bool acik;
    int birim;
    double miktar;
    Json degerler;
  };
  // One byte under 1 GB is not enough for the GB unit; it shows as 1024.0 MB and comes back as a
  // full GB. 104857 is a tenth of an MB rounded down, and 1000 bytes is raised to that smallest
  // amount. Above the maximum, 100001 GB is cut to 100000. Unknown period and action names fall
  // back to "gunluk" and "kes", and the warning percentage is held between 0 and 99.
  const Durum durumlar[] = {
      {"kural yok", std::nullopt, false, 0, 1.0, kota(0, "gunluk", "kes", GRUP_MB, 0)},
      {"2 GB", kotali(2 * GRUP_GB), true, 1, 2.0, kota(2 * GRUP_GB, "gunluk", "kes", GRUP_MB, 0)},
      {"GB'nin bir alti", kotali(GRUP_GB - 1), true, 0, 1024.0, kota(GRUP_GB, "gunluk", "kes", GRUP_MB, 0)},
      {"1.5 GB", kotali(3 * GRUP_GB / 2, "aylik", "yavaslat", 50), true, 1, 1.5,
       kota(3 * GRUP_GB / 2, "aylik", "yavaslat", GRUP_MB, 50)},
      {"0.1 MB", kotali(104857), true, 0, 0.1, kota(104857, "gunluk", "kes", GRUP_MB, 0)},
      {"100000 GB ustu", kotali(100001 * GRUP_GB), true, 1, 100000.0, kota(100000 * GRUP_GB, "gunluk", "kes", GRUP_MB, 0)},
      {"0.1 MB alti", kotali(1000), true, 0, 0.1, kota(104857, "gunluk", "kes", GRUP_MB, 0)},
      {"bilinmeyen donem ve eylem", kotali(GRUP_MB, "haftalik", "durdur"), true, 0, 1.0, kota(GRUP_MB, "gunluk", "kes", GRUP_MB, 0)},
      {"uyari 150", kotali(GRUP_MB, "gunluk", "kes", 150), true, 0, 1.0, kota(GRUP_MB, "gunluk", "kes", GRUP_MB, 99)},
      {"uyari -3", kotali(GRUP_MB, "gunluk", "kes", -3), true, 0, 1.0, kota(GRUP_MB, "gunluk", "kes", GRUP_MB, 0)},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    _KotaGrubu g(d.kural, 0);
    EXPECT_EQ(g.ac->isChecked(), d.acik);
    EXPECT_EQ(g.birim->currentIndex(), d.birim);
    EXPECT_DOUBLE_EQ(g.miktar->value(), d.miktar);
    EXPECT_EQ(g.miktar->isEnabled(), d.acik);
    EXPECT_EQ(g.degerler(), d.degerler);
    EXPECT_EQ(g.degerler().dump(), d.degerler.dump());  // the keys in their order
    // The rate row's own tick box stays hidden even when the action is "yavaslat": here the action
    // decides whether the rate is shown.
    EXPECT_TRUE(g.yavas->kutu->isHidden());
    EXPECT_EQ(g.yavas_etiketi->isHidden(), d.degerler["kota_eylem"] != "yavaslat");
    EXPECT_EQ(g.odak_sirasi().size(), 8);
  }
}

TEST(KotaGrubu, BirimDegisimi) {
  // (unit chosen, unit then in force, amount shown, note shown)
  struct Adim {
    int secilen, birim;
    double miktar;
    bool not_var;
  };
  struct Durum {
    std::int64_t bayt;
    std::vector<Adim> zincir;
  };
  // Opening 1 GB shows 1.0 GB; going to MB and back gives 1024.0 and 1.0 again. A tenth of a GB
  // opens as 102.4 MB and survives the same trip. In the two refused rows the unit in force
  // differs from the one chosen.
  const Durum durumlar[] = {
      {GRUP_GB, {{0, 0, 1024.0, false}, {1, 1, 1.0, false}}},
      {GRUP_MB, {{1, 0, 1.0, true}}},             // 0.001 GB: the box would make it 0.1 GB
      {200 * GRUP_GB, {{0, 1, 200.0, true}}},     // 204800 MB: past the box's maximum
      {GRUP_GB / 10, {{1, 1, 0.1, false}, {0, 0, 102.4, false}}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.bayt);
    _KotaGrubu g(kotali(d.bayt), 0);
    // Read from the group and not from the row, since loading may round the bytes to what the box
    // can show.
    const std::int64_t once = g.degerler()["kota_bayt"].get<std::int64_t>();
    for (const auto& a : d.zincir) {
      // Setting the index from code emits the same change signal as a user's choice. On a refusal
      // the group puts the old index back, so the next line may read another index than was just
      // set.
      g.birim->setCurrentIndex(a.secilen);
      EXPECT_EQ(g.birim->currentIndex(), a.birim) << a.secilen;
      EXPECT_DOUBLE_EQ(g.miktar->value(), a.miktar) << a.secilen;
      EXPECT_EQ(!g.birim_notu->isHidden(), a.not_var) << a.secilen;
      if (a.not_var) {
        EXPECT_EQ(g.degerler()["kota_bayt"].get<std::int64_t>(), once);
      }
    }
  }
}

TEST(KotaGrubu, EylemYavaslatmaSatiriniGosterir) {
  _KotaGrubu g(std::nullopt, 0);
  g.eylem->setCurrentIndex(1);
  EXPECT_FALSE(g.yavas_etiketi->isHidden());
  EXPECT_FALSE(g.yavas->deger->isHidden());
  EXPECT_FALSE(g.yavas->birim->isHidden());
  // Without a rule the rate starts at 1 MB/s. It is still reported after the row is hidden again
  // below, so kota_eylem, not the presence of kota_yavas, tells whether slowing down was chosen.
  EXPECT_EQ(g.degerler()["kota_yavas"], GRUP_MB);
  g.eylem->setCurrentIndex(0);
  EXPECT_TRUE(g.yavas_etiketi->isHidden());
  EXPECT_TRUE(g.yavas->deger->isHidden());
  EXPECT_TRUE(g.yavas->birim->isHidden());
  EXPECT_EQ(g.degerler()["kota_yavas"], GRUP_MB);
}

TEST(KotaGrubu, AcKapaVeGrup) {
  Kural kural = kotali(3 * GRUP_GB / 2, "aylik", "yavaslat", 80);
  kural.kota_yavas = 512 * 1024;
  _KotaGrubu g(kural, 5 * GRUP_MB);
  const Json acik = kota(3 * GRUP_GB / 2, "aylik", "yavaslat", 512 * 1024, 80);
  // Drops the on/off box at the front of the focus order and leaves the seven fields that depend
  // on it.
  const QList<QWidget*> alanlar = g.odak_sirasi().mid(1);
  const auto etkin_alanlar = [&] {
    int n = 0;
    for (QWidget* w : alanlar) n += w->isEnabled();
    return n;
  };
  EXPECT_EQ(etkin_alanlar(), 7);
  EXPECT_EQ(g.kullanilan->foregroundRole(), QPalette::PlaceholderText);

  g.ac->setChecked(false);
  EXPECT_EQ(etkin_alanlar(), 0);
  // Unticking zeroes the byte count alone; period, action, rate and warning stay in the result,
  // which lets a second tick restore the whole quota.
  Json kapali = acik;
  kapali["kota_bayt"] = 0;
  EXPECT_EQ(g.degerler(), kapali);
  g.ac->setChecked(true);
  EXPECT_EQ(g.degerler(), acik);

  // Switching the group off disables its widgets without changing the result, ticked or not. After
  // switching it on again, the tick decides between seven enabled fields and none.
  for (bool isaretli : {true, false}) {
    SCOPED_TRACE(isaretli);
    g.ac->setChecked(isaretli);
    g.grup_etkin(false);
    EXPECT_FALSE(g.ac->isEnabled());
    EXPECT_EQ(etkin_alanlar(), 0);
    EXPECT_EQ(g.degerler(), isaretli ? acik : kapali);
    g.grup_etkin(true);
    EXPECT_TRUE(g.ac->isEnabled());
    EXPECT_EQ(etkin_alanlar(), isaretli ? 7 : 0);
  }
}

}  // namespace
}  // namespace norvasta::arayuz::kural_dialog
