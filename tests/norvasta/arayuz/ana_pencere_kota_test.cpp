// The schedule and quota turn on a real window: timelines of ticks on a still wall clock, with
// what reaches the shaper, the firewall, the log and the tray.
#include <QLabel>
#include <QSignalSpy>
#include <QSystemTrayIcon>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/kural_dialog.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/ceviri.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/arayuz/ana_pencere_komut_ortami.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::test {
namespace {

using kurallar::Kural;
using Json = nlohmann::json;
using Limit = std::optional<std::pair<std::int64_t, std::int64_t>>;

constexpr int PAZARTESI = 1;  // day bit of Monday
constexpr std::int64_t KOTA_MB = 1048576;

Json aralik(int gunler, int bas_saat, int bit_saat) {
  return Json::array({{{"gunler", gunler}, {"baslangic", bas_saat * 60}, {"bitis", bit_saat * 60}}});
}

struct KotaTuru : KomutPencereOrtami {
  std::string yol = program("oyun");
  std::string k = anahtar(yol);

  // A rule of the one program: own limits, quota (0: none) with its action, schedule.
  Kural oyun(bool engelli, std::int64_t ind, std::int64_t yuk, std::int64_t kota_bayt = 0,
             const std::string& eylem = "kes", const Json& zaman = Json()) {
    return Kural(k, yol, "Oyun", engelli, ind, yuk, kota_bayt, "gunluk", eylem, 1024, 50, zaman);
  }
  void trafik(std::int64_t bayt) { motor->sayac().ekle(cekirdek::uygulama::Uygulama(yol, "oyun"), true, bayt); }
  // One tick at the given local time of 14 (Monday) or 15 December.
  void tik(int gun, int saat_, int dakika = 0) {
    saat->an = yerel_an(2026, 12, gun, saat_, dakika);
    pencere->tazele();
    bosalt();
  }
  Limit limit() const {
    const auto l = limitler();
    const auto it = l.find(k);
    if (it == l.end()) return std::nullopt;
    return it->second;
  }
  bool kesik() const { return !fw(yol).empty(); }
  // Builds the window again, as a start of the program does: the stored limits in the shaper first.
  void baslat() {
    if (pencere) {
      pencere->isci->bekle(20000);
      pencere.reset();
    }
    motor->_limitleri_kurallardan_yukle();
    ac();
  }
  // Moves the tests on to another program, the last one's rule removed.
  void yeni_program(int no) {
    depo.sil(k);
    yol = program("oyun" + std::to_string(no));
    k = anahtar(yol);
  }
};

TEST_F(KotaTuru, ScheduleAndQuotaTimelines) {
  using Lim = std::pair<std::int64_t, std::int64_t>;
  struct Adim {
    int gun, saat, dakika;
    std::int64_t bayt;           // traffic counted before the tick
    std::function<void()> once;  // done before the tick (none: nothing)
    Limit limit;
    bool kesik;
  };
  struct Zaman {
    const char* ad;
    std::function<Kural(KotaTuru&)> kural;
    bool onceden_kesik;         // the firewall holds the program's block at start
    std::vector<Adim> adimlar;  // the first is the window's construction at that time
  };
  const Json ogle_sonra = aralik(PAZARTESI, 13, 14);
  const Json ogle = aralik(PAZARTESI, 12, 13);
  const std::vector<Zaman> zamanlar{
      {"starting outside the window, then entering and leaving",
       [&](KotaTuru& t) { return t.oyun(true, 1000, 2000, 0, "kes", ogle_sonra); },
       true,
       {{14, 12, 0, 0, {}, std::nullopt, false},
        {14, 13, 0, 0, {}, Lim{1000, 2000}, true},
        {14, 14, 0, 0, {}, std::nullopt, false}}},
      {"leaving the window while slowed ends at 0/0",
       [&](KotaTuru& t) { return t.oyun(false, 5000, 0, KOTA_MB, "yavaslat", ogle); },
       false,
       {{14, 12, 0, 0, {}, Lim{5000, 0}, false},
        {14, 12, 1, 2 * KOTA_MB, {}, Lim{1024, 1024}, false},
        {14, 13, 0, 0, {}, std::nullopt, false}}},
      {"a slow-down ends with the period and the own limits return",
       [&](KotaTuru& t) { return t.oyun(false, 5000, 6000, KOTA_MB, "yavaslat"); },
       false,
       {{14, 12, 0, 0, {}, Lim{5000, 6000}, false},
        {14, 12, 1, 2 * KOTA_MB, {}, Lim{1024, 1024}, false},
        {15, 0, 0, 0, {}, Lim{5000, 6000}, false}}},
      {"a cut-off ends with the period",
       [&](KotaTuru& t) { return t.oyun(false, 0, 0, KOTA_MB, "kes"); },
       false,
       {{14, 12, 0, 0, {}, std::nullopt, false},
        {14, 12, 1, 2 * KOTA_MB, {}, std::nullopt, true},
        {14, 18, 0, 0, {}, std::nullopt, true},
        {15, 0, 0, 0, {}, std::nullopt, false}}},
      {"a schedule removed outside its window gives the own limits back",
       [&](KotaTuru& t) { return t.oyun(false, 1000, 2000, 0, "kes", ogle_sonra); },
       false,
       {{14, 12, 0, 0, {}, std::nullopt, false},
        {14, 12, 1, 0, [&] { depo.yaz(oyun(false, 1000, 2000)); }, Lim{1000, 2000}, false}}},
      {"a quota removed while cut off lifts the cut-off",
       [&](KotaTuru& t) { return t.oyun(false, 0, 0, KOTA_MB, "kes"); },
       false,
       {{14, 12, 0, 0, {}, std::nullopt, false},
        {14, 12, 1, 2 * KOTA_MB, {}, std::nullopt, true},
        {14, 12, 2, 0, [&] { depo.yaz(oyun(false, 0, 0, 0, "kes", aralik(PAZARTESI, 0, 23))); }, std::nullopt,
         false}}},
      {"a cut-off outlives the period when the user blocked meanwhile",
       [&](KotaTuru& t) { return t.oyun(false, 0, 0, KOTA_MB, "kes"); },
       false,
       {{14, 12, 0, 0, {}, std::nullopt, false},
        {14, 12, 1, 2 * KOTA_MB, {}, std::nullopt, true},
        {15, 0, 0, 0, [&] { depo.yaz(oyun(true, 0, 0, KOTA_MB, "kes")); }, std::nullopt, true}}},
  };
  int no = 0;
  for (const auto& z : zamanlar) {
    SCOPED_TRACE(z.ad);
    // Each timeline on a fresh window and a program of its own.
    yeni_program(no++);
    const std::size_t log = gunluk_boyutu();
    saat->an = yerel_an(2026, 12, z.adimlar.front().gun, z.adimlar.front().saat, z.adimlar.front().dakika);
    kural(z.kural(*this));
    if (z.onceden_kesik) {
      ASSERT_TRUE(motor->gecici_engel(yol, true).tamam);
    }
    const std::string kurallar_dosyasi = dosya_oku(depo.dosya());
    baslat();
    for (std::size_t i = 0; i < z.adimlar.size(); ++i) {
      SCOPED_TRACE(i);
      const Adim& a = z.adimlar[i];
      if (i > 0) {
        if (a.once) a.once();
        trafik(a.bayt);
        tik(a.gun, a.saat, a.dakika);
      }
      EXPECT_EQ(limit(), a.limit);
      EXPECT_EQ(kesik(), a.kesik);
    }
    if (!z.adimlar.back().once) {
      EXPECT_EQ(dosya_oku(depo.dosya()), kurallar_dosyasi);  // the turn never writes rules
    }
    EXPECT_EQ(modal.beklenmeyen(), 0);
    if (z.onceden_kesik) {
      int gecis = 0;
      for (const auto& s : yeni_gunluk_satirlari(log)) gecis += s.find("zamanlama sinir gecisi etkin=") != s.npos;
      EXPECT_EQ(gecis, 3);
    }
  }
}

TEST_F(KotaTuru, TheFirstTickOutsideTheWindowLogsFalse) {
  kural(oyun(true, 1000, 0, 0, "kes", aralik(PAZARTESI, 13, 14)));
  const std::size_t log = gunluk_boyutu();
  baslat();
  const auto satirlar = yeni_gunluk_satirlari(log);
  auto var = [&](const std::string& metin) {
    return std::any_of(satirlar.begin(), satirlar.end(), [&](const auto& s) { return s.find(metin) != s.npos; });
  };
  EXPECT_TRUE(var("I zamanlama sinir gecisi etkin=False"));
  EXPECT_TRUE(var("I kota engeli engelle=False"));  // the unblock job of the blocked rule
  for (const auto& s : satirlar) EXPECT_EQ(s.find("oyun"), std::string::npos) << s;  // no names, no paths
  EXPECT_TRUE(pencere->model->satir(QString::fromStdString(k))->zamanlama_disi_mi());
}

TEST_F(KotaTuru, TheWarningComesOncePerPeriodAndOnlyWithAVisibleTray) {
  kural(oyun(false, 0, 0, KOTA_MB, "kes"));
  baslat();
  // Where the tray is not built yet, one of the test's own stands in.
  if (pencere->tepsi == nullptr) pencere->tepsi = new QSystemTrayIcon(pencere.get());
  QSignalSpy balon(pencere.get(), &KomutPencereOrtami::AnaPencere::balon_gosterildi);
  // Hidden tray: the warning of this period is lost.
  pencere->tepsi->hide();
  trafik(600 * 1024);
  tik(14, 12, 1);
  EXPECT_EQ(balon.count(), 0);
  pencere->tepsi->show();
  ASSERT_TRUE(pencere->tepsi->isVisible());
  trafik(100 * 1024);
  tik(14, 12, 2);
  EXPECT_EQ(balon.count(), 0);
  // The next period warns again, once.
  trafik(600 * 1024);
  tik(15, 9);
  tik(15, 10);
  ASSERT_EQ(balon.count(), 1);
  EXPECT_EQ(balon[0][0].toString(), ceviri::D("kota.uyari_baslik"));
  EXPECT_TRUE(balon[0][1].toString().contains(QStringLiteral("Oyun")));
  EXPECT_EQ(balon[0][2].toInt(), 8000);
}

TEST_F(KotaTuru, AFailedFirewallJobIsLoggedOnlyAndNotRetried) {
  kural(oyun(false, 0, 0, KOTA_MB, "kes"));
  baslat();
  arac.senaryo_ekle({{"arac", "netsh"}, {"alt", "add"}, {"kod", 1}});
  const std::size_t log = gunluk_boyutu();
  trafik(2 * KOTA_MB);
  tik(14, 12, 1);
  const auto calisma = netsh().size();
  tik(14, 12, 2);
  tik(14, 12, 3);
  EXPECT_EQ(netsh().size(), calisma);
  EXPECT_FALSE(kesik());
  EXPECT_EQ(modal.beklenmeyen(), 0);
  const auto satirlar = yeni_gunluk_satirlari(log);
  EXPECT_TRUE(std::any_of(satirlar.begin(), satirlar.end(),
                          [](const auto& s) { return s.find("W kota engeli uygulanamadi engelle=True") != s.npos; }));
}

TEST_F(KotaTuru, TheQuotaColumnOfEveryRow) {
  const std::string diger = program("diger");
  kural(oyun(false, 0, 0, KOTA_MB, "yavaslat"));
  kural(Kural(anahtar(diger), diger, "Diger", false, 100, 0));
  baslat();
  trafik(3 * KOTA_MB / 2);
  tik(14, 12, 1);
  const auto s = pencere->model->satir(QString::fromStdString(k));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->kota_yavas_mi());
  EXPECT_FALSE(s->kota_engelli_mi());
  EXPECT_EQ(s->kota_yuzdesi(), 100.0);
  EXPECT_EQ(s->kota_metni(), ceviri::D("tablo.kota_deger", {{"kullanilan", arayuz::bicim::boyut(1.5 * KOTA_MB)},
                                                            {"sinir", arayuz::bicim::boyut(KOTA_MB)}}));
  const auto d = pencere->model->satir(QString::fromStdString(anahtar(diger)));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->kota_metni(), QString());
  EXPECT_EQ(d->kota_yuzdesi(), -1.0);
  EXPECT_FALSE(d->kota_yavas_mi());
  EXPECT_FALSE(d->kota_engelli_mi());
  EXPECT_FALSE(d->zamanlama_disi_mi());
  // The text follows the unit and the use from one tick to the next.
  const auto metin = [](double kullanilan) {
    return ceviri::D("tablo.kota_deger",
                     {{"kullanilan", arayuz::bicim::boyut(kullanilan)}, {"sinir", arayuz::bicim::boyut(KOTA_MB)}});
  };
  const QString oto = metin(1.5 * KOTA_MB);
  arayuz::bicim::birim_ayarla("kb");
  tik(14, 12, 2);
  EXPECT_NE(metin(1.5 * KOTA_MB), oto);
  EXPECT_EQ(pencere->model->satir(QString::fromStdString(k))->kota_metni(), metin(1.5 * KOTA_MB));
  trafik(KOTA_MB / 2);
  tik(14, 12, 3);
  EXPECT_EQ(pencere->model->satir(QString::fromStdString(k))->kota_metni(), metin(2.0 * KOTA_MB));
  arayuz::bicim::birim_ayarla("oto");
  // No map: no rules.
  std::vector<arayuz::tablo_modeli::UygulamaSatiri> satirlar{*s};
  pencere->_kota_sutununu_doldur(satirlar);
  EXPECT_FALSE(satirlar[0].zamanlama_disi_mi());
}

// ---- Mended cases ----

// The use an earlier run left in the usage file, before this run has moved any traffic: the
// rule dialog shows what the quota column counts, in the rule's own period.
TEST_F(KotaTuru, TheRuleDialogReadsTheStoredUseInTheRulesPeriod) {
  struct Durum {
    const char* ad;
    const char* donem_tipi;  // the rule's
    const char* kayit;       // the stored record's period
    std::int64_t gorunen;    // used, as the dialog and the column show it
  };
  int no = 0;
  for (const Durum& d : std::vector<Durum>{{"monthly, this month", "aylik", "2026-12", 3 * KOTA_MB / 2},
                                           {"daily, today", "gunluk", "2026-12-14", 3 * KOTA_MB / 2},
                                           {"monthly, last month", "aylik", "2026-11", 0}}) {
    SCOPED_TRACE(d.ad);
    yeni_program(no++);
    kural(Kural(k, yol, "Oyun", false, 0, 0, 4 * KOTA_MB, d.donem_tipi, "kes", 1024, 50, Json()));
    // The book's own type is daily, as a file written by any run is.
    Json kullanim{{"tip", "gunluk"}, {"kayitlar", {{k, {{"donem", d.kayit}, {"bayt", 3 * KOTA_MB / 2}}}}}};
    dosya_yaz(yollar::kullanim_dosyasi(), kullanim.dump(2));
    baslat();
    const QString miktar = arayuz::bicim::boyut(static_cast<double>(d.gorunen));
    const auto s = pencere->model->satir(QString::fromStdString(k));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kota_metni(),
              ceviri::D("tablo.kota_deger", {{"kullanilan", miktar}, {"sinir", arayuz::bicim::boyut(4.0 * KOTA_MB)}}));
    // The book as the file gives it, before any turn has counted the program in its period (a
    // program with no row, opened from the rules page).
    pencere->kota_deposu->kullanim() = cekirdek::kullanim::Kullanim::sozlukten(kullanim);
    QString gosterilen;
    modal.ekle([&gosterilen](QWidget* w) {
      auto* dialog = dynamic_cast<arayuz::kural_dialog::KuralDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      gosterilen = dialog->kota_grubu->kullanilan->text();
      dialog->reject();
    });
    pencere->_kurali_anahtarla_duzenle(QString::fromStdString(k));
    EXPECT_EQ(modal.yanitlanan(), 1);
    EXPECT_EQ(gosterilen, ceviri::D("kural.kota_kullanilan", {{"miktar", miktar}}));
    modal.sifirla();
  }
}

TEST_F(KotaTuru, AnEarlierRunsCutOffIsLiftedOnceTheFirstTurnLeavesTheProgramUncut) {
  struct Durum {
    const char* ad;
    bool kullanici_engeli;
    std::int64_t bayt;  // used this period by the earlier run
    bool kesik_kalir;
  };
  int no = 0;
  for (const auto& d : std::vector<Durum>{{"quota not used up", false, KOTA_MB / 2, false},
                                          {"still used up", false, 2 * KOTA_MB, true},
                                          {"the user's own block", true, KOTA_MB / 2, true}}) {
    SCOPED_TRACE(d.ad);
    yeni_program(no++);
    kural(oyun(d.kullanici_engeli, 0, 0, KOTA_MB, "kes"));
    // The earlier run: its usage on disk, and a cut-off left in the firewall.
    baslat();
    trafik(d.bayt);
    tik(14, 12, 1);
    ASSERT_TRUE(pencere->kota_deposu->kaydet(true));
    ASSERT_TRUE(motor->gecici_engel(yol, true).tamam);
    baslat();
    EXPECT_EQ(kesik(), d.kesik_kalir);
  }
}

TEST_F(KotaTuru, TheStartListsTheFirewallOnceAndLiftsOnlyWhatIsCutOff) {
  const std::string diger = program("diger");
  kural(oyun(false, 0, 0, KOTA_MB, "kes"));
  kural(Kural(anahtar(diger), diger, "Diger", false, 0, 0, KOTA_MB, "gunluk", "kes", 1024, 50, Json()));
  ASSERT_TRUE(motor->gecici_engel(diger, true).tamam);
  arac.kayitlari_sil();
  const std::size_t log = gunluk_boyutu();
  baslat();
  int listeleme = 0, tek_bakis = 0;
  for (const auto& c : netsh()) {
    if (c.size() < 6 || c[3] != "show") continue;
    ++(c[5] == "name=all" ? listeleme : tek_bakis);
  }
  // One listing for the start-up repair and one for all the quota turn's lifts, never one per program.
  EXPECT_EQ(listeleme, 2);
  EXPECT_EQ(tek_bakis, 1);  // the one lift checks its own rule before deleting it
  EXPECT_FALSE(kesik());
  EXPECT_TRUE(fw(diger).empty());
  int kaldirilan = 0;
  for (const auto& s : yeni_gunluk_satirlari(log)) kaldirilan += s.find("I kota engeli engelle=False") != s.npos;
  EXPECT_EQ(kaldirilan, 1);  // only the program that held a cut-off
}

TEST_F(KotaTuru, ARemovedRuleLosesItsCutOff) {
  kural(oyun(false, 0, 0, KOTA_MB, "kes"));
  baslat();
  trafik(2 * KOTA_MB);
  tik(14, 12, 1);
  ASSERT_TRUE(kesik());
  pencere->_kurali_anahtarla_sifirla(QString::fromStdString(k));
  bosalt();
  EXPECT_FALSE(depo.al(k));
  tik(14, 12, 2);
  EXPECT_FALSE(kesik());
  EXPECT_EQ(pencere->kota->etki(k), kota::ETKISIZ);
  // Stored again, the rule is measured afresh and cut off again.
  kural(oyun(false, 0, 0, KOTA_MB, "kes"));
  tik(14, 12, 3);
  EXPECT_TRUE(kesik());
}

TEST_F(KotaTuru, ARuleCommandDoesNotOverrideTheScheduleOrTheQuota) {
  using Lim = std::pair<std::int64_t, std::int64_t>;
  // A slow-down in force: the edit sets the rule's own limits; the turn caps them again.
  kural(oyun(false, 5000, 0, KOTA_MB, "yavaslat"));
  baslat();
  trafik(2 * KOTA_MB);
  tik(14, 12, 1);
  ASSERT_EQ(limit(), (Lim{1024, 1024}));
  modal.ekle(kural_gir(false, 8));
  pencere->_kurali_anahtarla_duzenle(QString::fromStdString(k));
  bosalt();
  EXPECT_EQ(limit(), (Lim{1024, 1024}));
  EXPECT_EQ(depo.al(k)->indirme, 8192);

  // A cut-off in force: blocking and unblocking by hand deletes the firewall rules; the turn
  // writes the cut-off again.
  depo.yaz(oyun(false, 0, 0, KOTA_MB, "kes"));
  tik(14, 12, 2);
  ASSERT_TRUE(kesik());
  sec(k);
  pencere->_engeli_degistir();  // block
  bosalt();
  sec(k);
  pencere->_engeli_degistir();  // unblock
  bosalt();
  EXPECT_FALSE(depo.al(k)->engelli);
  EXPECT_TRUE(kesik());
}

TEST_F(KotaTuru, AnEditOutsideTheWindowStaysSwitchedOff) {
  kural(oyun(false, 1000, 0, 0, "kes", aralik(PAZARTESI, 13, 14)));
  baslat();
  ASSERT_EQ(limit(), std::nullopt);
  modal.ekle(kural_gir(true, 64));
  pencere->_kurali_anahtarla_duzenle(QString::fromStdString(k));
  bosalt();
  EXPECT_TRUE(depo.al(k)->engelli);
  EXPECT_EQ(limit(), std::nullopt);
  EXPECT_FALSE(kesik());
  // Inside its window the edit is in force.
  tik(14, 13);
  EXPECT_EQ(limit(), (std::pair<std::int64_t, std::int64_t>{65536, 0}));
  EXPECT_TRUE(kesik());
}

}  // namespace
}  // namespace norvasta::test
