#include "norvasta/sistem/otomatik_baslat.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/konum.h"
#include "tests/yardimci/sahte_arac_ortam.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta::sistem::otomatik_baslat {
namespace {

using ceviri::D;
using ::testing::ElementsAre;

const std::string GOREV = "Norvasta Otomatik Baslat";

class OtomatikBaslat : public ::testing::Test {
 protected:
  OtomatikBaslat() : arac_(SAHTE_ARAC) {}
  ~OtomatikBaslat() override { exe_kaynagi_ayarla(nullptr); }
  test::SahteAracOrtami arac_;
};

TEST_F(OtomatikBaslat, KomutCalisanDosyaninTirnakliYolu) {
  EXPECT_EQ(baslatma_komutu(), "\"" + konum::exe_yolu() + "\"");
  ASSERT_EQ(ayarlar::gorev_adi(), GOREV);
}

TEST_F(OtomatikBaslat, GorevYokkenSorguSessizceYanlis) {
  const auto once = test::gunluk_boyutu();
  EXPECT_FALSE(acik_mi());
  EXPECT_THAT(arac_.kayitlar(), ElementsAre(std::vector<std::string>{"schtasks", "/query", "/tn", GOREV}));
  EXPECT_TRUE(test::yeni_gunluk_satirlari(once).empty());
}

TEST_F(OtomatikBaslat, IkiKezAcmakGorevinYerineYazar) {
  // A path with blanks or non-ASCII letters reaches the tool intact, in its quotes.
  for (const std::string yol : {"C:\\Program Files\\Norvasta\\norvasta.exe",
                                "C:\\Program Files\\A\xc4\x9f S\xc4\xb1n\xc4\xb1r\xc4\xb1\\Norvasta.exe"}) {
    SCOPED_TRACE(yol);
    arac_.kayitlari_sil();
    exe_kaynagi_ayarla([yol] { return yol; });
    for (int i = 0; i < 2; ++i) {
      const Sonuc s = ac();
      EXPECT_TRUE(s.tamam);
      EXPECT_EQ(s.mesaj, D("baslangic.acildi"));
    }
    const std::vector<std::string> beklenen = {"schtasks", "/create", "/tn", GOREV,     "/tr", "\"" + yol + "\"",
                                               "/sc",      "onlogon", "/rl", "highest", "/f"};
    EXPECT_THAT(arac_.kayitlar(), ElementsAre(beklenen, beklenen));
    EXPECT_EQ(arac_.durum()["gorev"]["tr"], "\"" + yol + "\"");
    EXPECT_TRUE(acik_mi());
  }
}

TEST_F(OtomatikBaslat, KapatGorevVarsaSiler) {
  ASSERT_TRUE(ac().tamam);
  arac_.kayitlari_sil();
  const Sonuc s = kapat();
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("baslangic.kapatildi"));
  EXPECT_THAT(arac_.kayitlar(), ElementsAre(std::vector<std::string>{"schtasks", "/query", "/tn", GOREV},
                                            std::vector<std::string>{"schtasks", "/delete", "/tn", GOREV, "/f"}));
  EXPECT_FALSE(acik_mi());
}

TEST_F(OtomatikBaslat, KapatGorevYoksaSilmeDenemezLogYazmaz) {
  const auto once = test::gunluk_boyutu();
  const Sonuc s = kapat();
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("baslangic.zaten_kapali"));
  EXPECT_EQ(arac_.kayitlar().size(), 1u);
  EXPECT_TRUE(test::yeni_gunluk_satirlari(once).empty());
}

TEST_F(OtomatikBaslat, ReddedilenOlusturmaVeSilmeAyrintiVeKodYazar) {
  arac_.senaryo_ekle({{"alt", "/create"}, {"kod", 5}, {"cikti", "  "}, {"hata", "ERROR: Access is denied.\r\n"}});
  auto once = test::gunluk_boyutu();
  const Sonuc a = ac();
  EXPECT_FALSE(a.tamam);
  EXPECT_EQ(a.mesaj, D("baslangic.olusturulamadi", {{"ayrinti", "ERROR: Access is denied."}}));
  auto satirlar = test::yeni_gunluk_satirlari(once);
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_TRUE(satirlar[0].ends_with(" W gorev alt=/create kod=5")) << satirlar[0];

  arac_.durum_yaz({{"gorev", {{"tn", GOREV}}}});
  arac_.senaryo_ekle({{"alt", "/delete"}, {"kod", 1}});
  once = test::gunluk_boyutu();
  const Sonuc k = kapat();
  EXPECT_FALSE(k.tamam);
  // A tool that wrote nothing gives an empty detail.
  EXPECT_EQ(k.mesaj, D("baslangic.silinemedi", {{"ayrinti", ""}}));
  satirlar = test::yeni_gunluk_satirlari(once);
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_TRUE(satirlar[0].ends_with(" W gorev alt=/delete kod=1")) << satirlar[0];
}

// A tool that is not there: the OS's own code for a missing file.
#ifdef _WIN32
const std::string GOREV_ARAC_YOK_KODLARI = "win=2 errno=-";
#else
const std::string GOREV_ARAC_YOK_KODLARI = "win=- errno=2";
#endif

TEST_F(OtomatikBaslat, CalismayanSorguKapatmayiBasariSaymaz) {
  arac_.kaldir("schtasks");
  const auto once = test::gunluk_boyutu();
  EXPECT_FALSE(acik_mi());
  const Sonuc k = kapat();
  EXPECT_FALSE(k.tamam);
  EXPECT_EQ(k.mesaj, D("baslangic.silinemedi", {{"ayrinti", std::generic_category().message(ENOENT)}}));
  EXPECT_FALSE(ac().tamam);
  const auto satirlar = test::yeni_gunluk_satirlari(once);
  ASSERT_EQ(satirlar.size(), 3u);
  EXPECT_TRUE(satirlar[0].ends_with(" W gorev alt=/query istisna=AracBaslatilamadi " + GOREV_ARAC_YOK_KODLARI))
      << satirlar[0];
  EXPECT_TRUE(satirlar[2].ends_with(" W gorev alt=/create istisna=AracBaslatilamadi " + GOREV_ARAC_YOK_KODLARI))
      << satirlar[2];
}

TEST_F(OtomatikBaslat, TirnakliYolGorevKomutunaGirmez) {
  for (const char* yol : {"C:\\a\" /ru SYSTEM \"x.exe", "C:\\a\r\nb.exe", "C:\\a|b.exe"}) {
    exe_kaynagi_ayarla([yol] { return std::string(yol); });
    EXPECT_FALSE(ac().tamam);
  }
  EXPECT_TRUE(arac_.kayitlar().empty());
}

TEST(OtomatikBaslatZamanAsimi, AsilanAracOldurulur) {
  test::SahteAracOrtami arac(SAHTE_ARAC, std::chrono::milliseconds(300));
  arac.senaryo_ekle({{"bekle_ms", 60000}, {"kod", 0}});
  const auto once = test::gunluk_boyutu();
  EXPECT_FALSE(acik_mi());
  const Sonuc a = ac();
  EXPECT_FALSE(a.tamam);
  const auto satirlar = test::yeni_gunluk_satirlari(once);
  ASSERT_EQ(satirlar.size(), 2u);
  EXPECT_TRUE(satirlar[0].ends_with(" W gorev alt=/query istisna=ZamanAsimi win=- errno=-")) << satirlar[0];
  EXPECT_TRUE(satirlar[1].ends_with(" W gorev alt=/create istisna=ZamanAsimi win=- errno=-")) << satirlar[1];
}

}  // namespace
}  // namespace norvasta::sistem::otomatik_baslat
