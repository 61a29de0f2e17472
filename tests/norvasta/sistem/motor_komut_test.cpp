#include <cerrno>
#include <functional>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "norvasta/ceviri.h"
#include "norvasta/kurallar.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/norvasta/sistem/motor_komut_ortami.h"

namespace {

using norvasta::ceviri::D;
using norvasta::kurallar::Json;
using norvasta::kurallar::Kural;
using norvasta::sistem::Sonuc;
using Limit = std::pair<std::int64_t, std::int64_t>;

struct KomutTest : norvasta::test::KomutOrtami {};

TEST_F(KomutTest, AnUnchangedBlockRunsNoFirewallCommand) {
  const std::string yol = program("app.exe");
  const std::string k = anahtar(yol);
  depo.yaz(Kural(k, yol, "App", true));
  const Sonuc s = motor->kural_uygula(k, yol, "App", true, 1000, 0);
  EXPECT_EQ(calisma(), 0u);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("cekirdek.engellendi_ad", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("App"))}}));
  EXPECT_EQ(limitler().at(k), (Limit{1000, 0}));  // a blocked rule's limits reach the shaper too
  EXPECT_EQ(depo.al(k)->indirme, 1000);

  const Sonuc l = motor->kural_uygula("b", std::nullopt, "B", false, 0, 300);
  EXPECT_EQ(calisma(), 0u);
  EXPECT_EQ(l.mesaj, D("cekirdek.limit_uygulandi_ad", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("B"))}}));
  EXPECT_EQ(limitler().at("b"), (Limit{0, 300}));
}

TEST_F(KomutTest, BlockingWithoutAPathAnswersYolYokAndStoresNothing) {
  for (const auto& yol : {std::optional<std::string>(), std::optional<std::string>("")}) {
    const Sonuc s = motor->kural_uygula("<gizli>", yol, "Gizli", true, 500, 0);
    EXPECT_FALSE(s.tamam);
    EXPECT_EQ(s.mesaj, D("cekirdek.yol_yok", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("Gizli"))}}));
  }
  EXPECT_FALSE(depo.al("<gizli>").has_value());
  EXPECT_TRUE(limitler().empty());
  EXPECT_EQ(calisma(), 0u);
}

TEST_F(KomutTest, BlockingWritesTheFlagAndTheFirewall) {
  const std::string yol = program("app.exe");
  const std::string k = anahtar(yol);
  const Sonuc s = motor->kural_uygula(k, yol, "App", true, 0, 0);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(fw_durumu(yol), (std::vector<std::string>{"yes", "yes"}));
  ASSERT_TRUE(depo.al(k).has_value());
  EXPECT_TRUE(depo.al(k)->engelli);
  // Unblocking an otherwise empty rule drops it.
  const Sonuc a = motor->kural_uygula(k, yol, "App", false, 0, 0);
  EXPECT_TRUE(a.tamam);
  EXPECT_EQ(a.mesaj, D("cekirdek.kural_kaldirildi_ad", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("App"))}}));
  EXPECT_TRUE(fw_durumu(yol).empty());
  EXPECT_FALSE(depo.al(k).has_value());
}

TEST_F(KomutTest, AFailedBlockLeavesTheRuleAndTheShaperAlone) {
  const std::string yol = program("app.exe");
  const std::string k = anahtar(yol);
  depo.yaz(Kural(k, yol, "App", false, 100, 0));
  motor->limit_ayarla(k, 100, 0);
  arac.senaryo_ekle({{"arac", "netsh"}, {"alt", "add"}, {"kod", 1}, {"cikti", "Access is denied."}});
  const std::string dosya = norvasta::test::dosya_oku(depo.dosya());
  const Sonuc s = motor->kural_uygula(k, yol, "App", true, 900, 900);
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("fw.eklenemedi", {{"yon", D("fw.yon.giden")}, {"ayrinti", "Access is denied."}}));
  EXPECT_EQ(*depo.al(k), Kural(k, yol, "App", false, 100, 0));
  EXPECT_EQ(norvasta::test::dosya_oku(depo.dosya()), dosya) << "the stored rule is put back";
  EXPECT_EQ(limitler().at(k), (Limit{100, 0}));
}

TEST_F(KomutTest, AnEmptiedRuleIsDroppedAndItsLimitsSetToNone) {
  depo.yaz(Kural("a", "C:\\a.exe", "A", false, 100, 200));
  motor->limit_ayarla("a", 100, 200);
  const Sonuc s = motor->kural_uygula("a", "C:\\a.exe", "A", false, 0, 0);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("cekirdek.kural_kaldirildi_ad", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("A"))}}));
  EXPECT_FALSE(depo.al("a").has_value());
  EXPECT_TRUE(limitler().empty());
  EXPECT_EQ(calisma(), 0u);
}

TEST_F(KomutTest, QuotaScheduleNameAndPathFields) {
  Kural eski("a", std::nullopt, "Eski ad");
  eski.kota_bayt = 5000;
  eski.kota_donem = "aylik";
  eski.kota_eylem = "yavaslat";
  eski.zamanlama = norvasta::cekirdek::zamanlama::sozlukten(Json::parse(R"([{"gunler":1,"baslangic":60,"bitis":120}])"));
  depo.yaz(eski);

  // kota and zamanlama none keep the stored ones; a new name is answered but not stored; the
  // stored rule without a path takes the one passed now.
  Sonuc s = motor->kural_uygula("a", "C:\\a.exe", "Yeni ad", false, 10, 0);
  EXPECT_EQ(s.mesaj, D("cekirdek.limit_uygulandi_ad", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("Yeni ad"))}}));
  Kural k = *depo.al("a");
  EXPECT_EQ(k.ad, "Eski ad");
  EXPECT_EQ(k.yol, "C:\\a.exe");
  EXPECT_EQ(k.kota_bayt, 5000);
  EXPECT_EQ(k.zamanlama.size(), 1u);

  // An unknown period or action leaves the stored one; a missing kota_bayt gives 0; an empty
  // range list removes the ranges. What stays is a limit.
  s = motor->kural_uygula("a", "C:\\baska.exe", "", false, 10, 0,
                          Json{{"kota_donem", "haftalik"}, {"kota_eylem", 3}, {"kota_yavas", "700"}}, Json::array());
  k = *depo.al("a");
  EXPECT_EQ(k.yol, "C:\\a.exe");  // a stored path is never replaced
  EXPECT_EQ(k.kota_bayt, 0);
  EXPECT_EQ(k.kota_donem, "aylik");
  EXPECT_EQ(k.kota_eylem, "yavaslat");
  EXPECT_EQ(k.kota_yavas, 700);
  EXPECT_TRUE(k.zamanlama.empty());

  // A rule kept for its quota alone is answered as a saved quota, and stays.
  s = motor->kural_uygula("a", std::nullopt, "A", false, 0, 0, Json{{"kota_bayt", 1000}, {"kota_donem", "gunluk"}});
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("cekirdek.kota_kaydedildi_ad", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("A"))}}));
  EXPECT_EQ(depo.al("a")->kota_donem, "gunluk");
  EXPECT_TRUE(limitler().empty());

  // A value that is not a whole number ends the command before the rule is written.
  EXPECT_THROW(motor->kural_uygula("a", std::nullopt, "A", false, 0, 0, Json{{"kota_bayt", "cok"}}),
               norvasta::kurallar::DegerHatasi);
  EXPECT_EQ(depo.al("a")->kota_bayt, 1000);
}

TEST_F(KomutTest, BlockCommandWhileBlocksAreOffWritesADisabledRule) {
  const std::string yol = program("app.exe");
  const std::string k = anahtar(yol);
  motor->engeller_acik_ayarla(false);
  const Sonuc s = motor->engel_uygula(k, yol, "App", true);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("fw.engellendi"));
  EXPECT_EQ(fw_durumu(yol), (std::vector<std::string>{"no", "no"}));
  EXPECT_TRUE(depo.al(k)->engelli);
  // Without a path, an unblock says so, and a missing name leaves no gap in the text.
  EXPECT_EQ(motor->engel_uygula(k, std::nullopt, "App", false).mesaj, D("cekirdek.yol_yok_ac", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("App"))}}));
  EXPECT_EQ(motor->engel_uygula(k, std::nullopt, "", true).mesaj, D("cekirdek.yol_yok_adsiz"));
  EXPECT_EQ(motor->kural_uygula(k, std::nullopt, "App", false, 0, 0).mesaj, D("cekirdek.yol_yok_ac", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("App"))}}));
  EXPECT_TRUE(depo.al(k)->engelli);
}

// Linux reports paths as raw bytes; the rules file holds UTF-8 only.
TEST_F(KomutTest, APathThatIsNotUtf8IsRefusedBeforeAnythingChanges) {
#ifdef _WIN32
  // Windows names are UTF-16, so no such file can exist there (the narrow path conversion would
  // read the bytes in the ANSI code page): the bytes reach the engine from its caller as they are.
  const std::string bozuk = norvasta::test::yeni_klasor("program").string() + "\\\xff\xfe.exe";
#else
  const std::string bozuk = program("\xff\xfe.exe");
#endif
  const std::string k = anahtar(bozuk);
  const Sonuc s = motor->kural_uygula(k, bozuk, "\xff", true, 100, 0);
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("cekirdek.yol_gecersiz_ad", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("\xff"))}}));
  EXPECT_FALSE(motor->engel_uygula(k, bozuk, "Oyun", true).tamam);
  EXPECT_FALSE(motor->kural_uygula("temiz", bozuk, "Oyun", false, 100, 0).tamam);
  EXPECT_EQ(calisma(), 0u);
  EXPECT_TRUE(depo.hepsi().empty());
  EXPECT_TRUE(limitler().empty());
  // A later rule with a clean path reaches the file.
  const std::string yol = program("app.exe");
  EXPECT_TRUE(motor->kural_uygula(anahtar(yol), yol, "App", false, 100, 0).tamam);
  EXPECT_TRUE(norvasta::kurallar::KuralDeposu(depo.dosya()).al(anahtar(yol)).has_value());
}

TEST_F(KomutTest, SystemBlocksNeverTouchTheStore) {
  const std::string yol = program("app.exe");
  EXPECT_TRUE(motor->gecici_engel(yol, true).tamam);
  EXPECT_EQ(fw_durumu(yol).size(), 2u);
  arac.senaryo_ekle({{"arac", "netsh"}, {"alt", "delete"}, {"kod", 1}, {"kez", 1}, {"cikti", "denied"}});
  EXPECT_FALSE(motor->gecici_engel(yol, false).tamam);
  EXPECT_TRUE(motor->gecici_engel(yol, false).tamam);
  EXPECT_EQ(motor->gecici_engel(yol, false).mesaj, D("fw.engel_yok"));
  const Sonuc y = motor->gecici_engel(std::nullopt, true);
  EXPECT_FALSE(y.tamam);
  EXPECT_EQ(y.mesaj, D("cekirdek.yol_yok_adsiz"));
  EXPECT_TRUE(depo.hepsi().empty());
  EXPECT_FALSE(std::filesystem::exists(depo.dosya()));
}

TEST_F(KomutTest, RemovingOneRule) {
  EXPECT_EQ(motor->kurali_sifirla("yok").mesaj, D("cekirdek.kural_yok"));
  EXPECT_TRUE(motor->kurali_sifirla("yok").tamam);

  // A blocked rule whose unblock fails keeps the rule and its limits.
  const std::string yol = program("app.exe");
  const std::string k = anahtar(yol);
  ASSERT_TRUE(motor->kural_uygula(k, yol, "App", true, 100, 0).tamam);
  arac.senaryo_ekle({{"arac", "netsh"}, {"alt", "delete"}, {"kod", 1}, {"kez", 1}, {"cikti", "denied"}});
  EXPECT_FALSE(motor->kurali_sifirla(k).tamam);
  EXPECT_TRUE(depo.al(k).has_value());
  EXPECT_EQ(limitler().at(k), (Limit{100, 0}));
  const Sonuc s = motor->kurali_sifirla(k);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("cekirdek.kural_kaldirildi_ad", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("App"))}}));
  EXPECT_FALSE(depo.al(k).has_value());
  EXPECT_TRUE(limitler().empty());
  EXPECT_TRUE(fw_durumu(yol).empty());

  // Blocked without a path, or not blocked while a system block is in force: no firewall run.
  depo.yaz(Kural("<gizli>", std::nullopt, "Gizli", true));
  const std::string yol2 = program("oyun.exe");
  ASSERT_TRUE(motor->gecici_engel(yol2, true).tamam);
  depo.yaz(Kural(anahtar(yol2), yol2, "Oyun", false, 0, 50));
  arac.kayitlari_sil();
  EXPECT_TRUE(motor->kurali_sifirla("<gizli>").tamam);
  EXPECT_TRUE(motor->kurali_sifirla(anahtar(yol2)).tamam);
  EXPECT_EQ(calisma(), 0u);
  EXPECT_TRUE(depo.hepsi().empty());
  EXPECT_EQ(fw_durumu(yol2).size(), 2u);
}

TEST_F(KomutTest, ClearAllCountsFirewallNamesNotStoredRules) {
  ASSERT_TRUE(motor->gecici_engel(program("a.exe"), true).tamam);
  ASSERT_TRUE(motor->gecici_engel(program("b.exe"), true).tamam);
  Sonuc s = motor->tum_kurallari_temizle();
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("cekirdek.hepsi_kaldirildi", {{"sayi", 2}}));
  EXPECT_TRUE(fw().empty());

  depo.yaz(Kural("x", std::nullopt, "X", false, 5, 5));
  depo.yaz(Kural("y", std::nullopt, "Y", false, 0, 0, 100));
  motor->limit_ayarla("x", 5, 5);
  s = motor->tum_kurallari_temizle();
  EXPECT_EQ(s.mesaj, D("cekirdek.hepsi_kaldirildi", {{"sayi", 0}}));
  EXPECT_TRUE(depo.hepsi().empty());
  EXPECT_TRUE(limitler().empty());
}

TEST_F(KomutTest, RepairWritesOnlyMissingBlocksAndFollowsTheSwitch) {
  const std::string eksik = program("eksik.exe");
  const std::string var = program("var.exe");
  const std::string bozuk = program("bozuk.exe");
  depo.yaz(Kural(anahtar(eksik), eksik, "Eksik", true));
  depo.yaz(Kural(anahtar(var), var, "Var", true));
  depo.yaz(Kural("<gizli>", std::nullopt, "Gizli", true));
  depo.yaz(Kural(anahtar(bozuk), bozuk, "Bozuk", true));
  depo.yaz(Kural("limitli", program("l.exe"), "L", false, 10, 0));
  ASSERT_TRUE(norvasta::sistem::guvenlik_duvari::engelle(var, false).tamam);  // present, disabled
  arac.senaryo_ekle({{"arac", "netsh"}, {"alt", "add"}, {"iceren", "program=" + bozuk}, {"kod", 1}, {"cikti", "no"}});
  motor->engeller_acik_ayarla(false);
  arac.kayitlari_sil();

  const auto uyarilar = motor->kurallari_senkronla();
  ASSERT_EQ(uyarilar.size(), 1u);
  EXPECT_TRUE(uyarilar[0].startsWith(QStringLiteral("Bozuk: ")));
  EXPECT_EQ(fw_durumu(eksik), (std::vector<std::string>{"no", "no"}));
  EXPECT_EQ(fw_durumu(var), (std::vector<std::string>{"no", "no"}));
  EXPECT_TRUE(fw_durumu(bozuk).empty());
  for (const auto& k : arac.kayitlar()) EXPECT_EQ(std::count(k.begin(), k.end(), "program=" + var), 0);
}

TEST_F(KomutTest, TheBlocksSwitch) {
  // No own rule: true with 0, and the same state again still runs the pass.
  Sonuc s = motor->engelleri_duraklat(true);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("salter.engel_acik", {{"sayi", 0}}));
  EXPECT_EQ(calisma(), 1u);

  const std::string a = program("a.exe");
  const std::string b = program("b.exe");
  ASSERT_TRUE(motor->engel_uygula(anahtar(a), a, "A", true).tamam);
  ASSERT_TRUE(motor->engel_uygula(anahtar(b), b, "B", true).tamam);
  s = motor->engelleri_duraklat(false);
  EXPECT_EQ(s.mesaj, D("salter.engel_kapali", {{"sayi", 2}}));
  EXPECT_EQ(fw_durumu(a), (std::vector<std::string>{"no", "no"}));
  EXPECT_FALSE(motor->engeller_acik());
  EXPECT_TRUE(depo.al(anahtar(a))->engelli);  // the stored flags are never touched

  // A failing pass: the flag keeps the new value and the tool's own text is the answer.
  arac.senaryo_ekle({{"arac", "netsh"}, {"alt", "set"}, {"kod", 1}, {"cikti", "  Access is denied.  "}});
  s = motor->engelleri_duraklat(true);
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, QStringLiteral("Access is denied."));
  EXPECT_TRUE(motor->engeller_acik());
  EXPECT_EQ(istek, 0);  // blocks never touch the handle
}

// A rules file that cannot be written (a full disk, a set past its figure): every command that changes rules answers a
// failure that says so, and the store, its file, the firewall and the shaper stay as they were.
TEST_F(KomutTest, ARulesFileThatCannotBeWrittenChangesNothing) {
  const std::string a = program("a.exe"), b = program("b.exe"), c = program("c.exe");
  ASSERT_TRUE(motor->kural_uygula(anahtar(a), a, "A", true, 100, 0).tamam);
  ASSERT_TRUE(motor->kural_uygula(anahtar(b), b, "B", false, 200, 0).tamam);
  Json kota = {{"kota_bayt", 1000}, {"kota_donem", "gunluk"}, {"kota_eylem", "kes"}};
  ASSERT_TRUE(motor->kural_uygula(anahtar(c), c, "C", false, 0, 0, kota).tamam);
  const std::string d = program("d.exe");
  const Json bos_kota = {{"kota_bayt", 0}};
  const Json aralik = Json::array({{{"gunler", 31}, {"baslangic", 540}, {"bitis", 1020}}});
  Json profil = Json::object();
  profil[anahtar(d)] = Kural(anahtar(d), d, "D", true).sozluk();
  struct Durum {
    const char* ad;
    std::function<Sonuc()> komut;
  };
  const std::vector<Durum> durumlar{
      {"block a new program", [&] { return motor->kural_uygula(anahtar(d), d, "D", true, 0, 0); }},
      {"block command", [&] { return motor->engel_uygula(anahtar(b), b, "B", true); }},
      {"unblock", [&] { return motor->engel_uygula(anahtar(a), a, "A", false); }},
      {"edit a limit", [&] { return motor->kural_uygula(anahtar(b), b, "B", false, 300, 50); }},
      {"set a quota", [&] { return motor->kural_uygula(anahtar(b), b, "B", false, 200, 0, kota); }},
      {"reset a quota", [&] { return motor->kural_uygula(anahtar(c), c, "C", false, 0, 0, bos_kota); }},
      {"set a schedule", [&] { return motor->kural_uygula(anahtar(b), b, "B", false, 200, 0, std::nullopt, aralik); }},
      {"remove a blocked rule", [&] { return motor->kurali_sifirla(anahtar(a)); }},
      {"remove all", [&] { return motor->tum_kurallari_temizle(); }},
      {"apply a profile", [&] { return motor->profili_uygula(profil); }},
  };
  const auto kurallar = depo.hepsi();
  const std::string dosya = norvasta::test::dosya_oku(depo.dosya());
  const auto duvar = fw();
  const auto sinirlar = limitler();
  // A full disk, and a set past the file's figure (refused before the file is touched; the store
  // tests refuse it at the real figure): each answer says which.
  using norvasta::yollar::YazmaAdimi;
  constexpr auto SINIR = norvasta::kurallar::EN_BUYUK_DOSYA;
  const struct Hata {
    YazmaAdimi adim;
    std::function<void()> at;
    QString beklenen;
  } hatalar[] = {
      {YazmaAdimi::yaz, [] { throw std::system_error(ENOSPC, std::generic_category()); },
       D("hata.kural_yazilamadi",
         {{"hata", QString::fromStdString(std::make_error_code(std::errc::no_space_on_device).message())}})},
      {YazmaAdimi::klasor, [] { throw norvasta::yollar::DosyaCokBuyuk(SINIR + 1, SINIR); },
       D("hata.kural_cok_buyuk", {{"boyut", QStringLiteral("32 MB")}})},
  };
  for (const Hata& hata : hatalar) {
    norvasta::yollar::yazma_kancasi_ayarla([&hata](YazmaAdimi adim) {
      if (adim == hata.adim) hata.at();
    });
    for (const auto& durum : durumlar) {
      SCOPED_TRACE(durum.ad);
      const Sonuc s = durum.komut();
      EXPECT_FALSE(s.tamam);
      EXPECT_EQ(s.mesaj, hata.beklenen);
      EXPECT_EQ(depo.hepsi(), kurallar);
      EXPECT_EQ(norvasta::test::dosya_oku(depo.dosya()), dosya);
      EXPECT_EQ(fw(), duvar);
      EXPECT_EQ(limitler(), sinirlar);
    }
  }
  norvasta::yollar::yazma_kancasi_ayarla(nullptr);
  // Once the disk takes writes again the same commands go through.
  EXPECT_TRUE(motor->kurali_sifirla(anahtar(a)).tamam);
  EXPECT_TRUE(fw_durumu(a).empty());
  EXPECT_TRUE(motor->tum_kurallari_temizle().tamam);
  EXPECT_TRUE(norvasta::kurallar::KuralDeposu(depo.dosya()).bos());
}

TEST_F(KomutTest, CommandsAfterStopAnswerAFailureAndChangeNothing) {
  const std::string yol = program("app.exe");
  depo.yaz(Kural("a", yol, "A", true, 10, 0));
  motor->durdur();
  arac.kayitlari_sil();
  for (const Sonuc& s : {motor->kural_uygula("b", yol, "B", true, 10, 0), motor->engel_uygula("a", yol, "A", false),
                         motor->gecici_engel(yol, true), motor->kurali_sifirla("a"), motor->tum_kurallari_temizle(),
                         motor->engelleri_duraklat(false), motor->profili_uygula(Json::object())}) {
    EXPECT_FALSE(s.tamam);
  }
  EXPECT_TRUE(motor->kurallari_senkronla().empty());
  EXPECT_EQ(calisma(), 0u);
  EXPECT_EQ(depo.hepsi().size(), 1u);
}

}  // namespace
