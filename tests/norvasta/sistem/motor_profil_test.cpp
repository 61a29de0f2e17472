#include <gtest/gtest.h>

#include "norvasta/ceviri.h"
#include "norvasta/gunluk.h"
#include "tests/norvasta/sistem/motor_komut_ortami.h"

namespace {

using norvasta::ceviri::D;
using norvasta::kurallar::Json;
using norvasta::kurallar::Kural;
using norvasta::sistem::Sonuc;
using Limit = std::pair<std::int64_t, std::int64_t>;

struct ProfilTest : norvasta::test::KomutOrtami {
  // The profile form of the store now.
  Json profil_of_store() const {
    Json p = Json::object();
    for (const auto& [k, kural] : depo.hepsi()) p[k] = kural.sozluk();
    return p;
  }
};

TEST_F(ProfilTest, AnEmptyProfileRemovesEveryRule) {
  for (const Json& bos : {Json(), Json::object()}) {
    const std::string yol = program("app.exe");
    ASSERT_TRUE(motor->kural_uygula(anahtar(yol), yol, "App", true, 100, 0).tamam);
    depo.yaz(Kural("b", std::nullopt, "B", false, 0, 0, 1000));
    const Sonuc s = motor->profili_uygula(bos);
    EXPECT_TRUE(s.tamam);
    EXPECT_EQ(s.mesaj, D("profil.uygulandi", {{"sayi", 0}}));
    EXPECT_TRUE(depo.hepsi().empty());
    EXPECT_TRUE(limitler().empty());
    EXPECT_TRUE(fw().empty());
  }
}

TEST_F(ProfilTest, AProfileEqualToTheStoreRunsNoFirewallCommand) {
  const std::string yol = program("app.exe");
  ASSERT_TRUE(motor->kural_uygula(anahtar(yol), yol, "App", true, 100, 0).tamam);
  Kural kotali("b", std::nullopt, "B", false, 0, 0, 1000, "aylik", "yavaslat", 50, 80);
  kotali.zamanlama = norvasta::cekirdek::zamanlama::sozlukten(Json::parse(R"([{"gunler":3,"baslangic":0,"bitis":60}])"));
  depo.yaz(kotali);
  const auto once = depo.hepsi();
  arac.kayitlari_sil();
  const Sonuc s = motor->profili_uygula(profil_of_store());
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("profil.uygulandi", {{"sayi", 2}}));
  EXPECT_EQ(calisma(), 0u);
  EXPECT_EQ(depo.hepsi(), once);
  EXPECT_EQ(limitler().at(anahtar(yol)), (Limit{100, 0}));
}

TEST_F(ProfilTest, AnUnreadableEntryIsSkippedAndItsStoredRuleRemoved) {
  depo.yaz(Kural("bozuk", std::nullopt, "Bozuk", false, 10, 0));
  depo.yaz(Kural("iyi", std::nullopt, "Iyi", false, 10, 0));
  motor->limit_ayarla("bozuk", 10, 0);
  const std::size_t bas = norvasta::test::gunluk_boyutu();
  const Json profil = Json::parse(R"({"bozuk": {"ad": "Bozuk", "renk": "mavi"}, "liste": [1],
                                       "iyi": {"ad": "Iyi", "indirme": 0, "yukleme": "25"}})");
  const Sonuc s = motor->profili_uygula(profil);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("profil.uygulandi", {{"sayi", 1}}));
  EXPECT_FALSE(depo.al("bozuk").has_value());
  EXPECT_TRUE(limitler().count("bozuk") == 0);
  EXPECT_EQ(depo.al("iyi")->yukleme, 25);
  const auto satirlar = norvasta::test::yeni_gunluk_satirlari(bas);
  EXPECT_EQ(std::count_if(satirlar.begin(), satirlar.end(),
                          [](const std::string& x) { return x.ends_with("profildeki kural okunamadi, atlandi"); }),
            2);
  EXPECT_EQ(std::count_if(satirlar.begin(), satirlar.end(),
                          [](const std::string& x) { return x.ends_with("profil uygulandi kaldirilan=1 uygulanan=1"); }),
            1);
}

TEST_F(ProfilTest, FailuresDoNotStopTheRestAndTheLastOneIsAnswered) {
  const std::string yol = program("app.exe");
  depo.yaz(Kural("<gizli>", std::nullopt, "Gizli", false, 0, 10));
  const Json profil = Json::parse(R"({"<gizli>": {"ad": "Gizli", "engelli": true},
                                       "<ikinci>": {"ad": "Ikinci", "engelli": true}})");
  Json tam = profil;
  tam[anahtar(yol)] = Kural(anahtar(yol), yol, "App", false, 0, 300).sozluk();
  const Sonuc s = motor->profili_uygula(tam);
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("cekirdek.yol_yok", {{"ad", "Ikinci"}}));
  EXPECT_EQ(*depo.al("<gizli>"), Kural("<gizli>", std::nullopt, "Gizli", false, 0, 10));  // as it was
  EXPECT_FALSE(depo.al("<ikinci>").has_value());
  EXPECT_EQ(depo.al(anahtar(yol))->yukleme, 300);  // applied after the failures
}

TEST_F(ProfilTest, AProfileRuleWithoutAQuotaClearsTheStoredQuota) {
  depo.yaz(Kural("a", std::nullopt, "A", false, 5, 0, 1000, "aylik"));
  const Sonuc s = motor->profili_uygula(Json{{"a", {{"ad", "A"}, {"indirme", 5}}}});
  EXPECT_TRUE(s.tamam);
  EXPECT_FALSE(depo.al("a")->kotali_mi());
}

TEST_F(ProfilTest, BadNumbersAndANonObjectProfileChangeNothing) {
  depo.yaz(Kural("a", std::nullopt, "A", false, 5, 0));
  EXPECT_THROW(motor->profili_uygula(Json{{"b", {{"indirme", "hizli"}}}}), norvasta::kurallar::DegerHatasi);
  EXPECT_THROW(motor->profili_uygula(Json::array()), norvasta::kurallar::TurHatasi);
  EXPECT_TRUE(depo.al("a").has_value());
  EXPECT_EQ(calisma(), 0u);
}

}  // namespace
