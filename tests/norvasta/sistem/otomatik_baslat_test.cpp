#include "norvasta/sistem/otomatik_baslat.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <QXmlStreamReader>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/konum.h"
#include "norvasta/platform/surec.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/sahte_arac_ortam.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta::sistem::otomatik_baslat {
namespace {

using ceviri::D;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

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

// The definition the tool was given, read back as XML: each element's path ("Task/Settings/...")
// to its text, and every element path in the order met.
struct Tanim {
  std::map<std::string, std::string> deger;
  std::vector<std::string> yollar;
  std::string ad_alani;
  bool hatali = false;
};

Tanim tanimi_oku(const std::string& xml) {
  Tanim t;
  QXmlStreamReader r(QString::fromStdString(xml));
  std::vector<std::string> yigin;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      if (yigin.empty()) t.ad_alani = r.namespaceUri().toString().toStdString();
      yigin.push_back(r.name().toString().toStdString());
      std::string yol;
      for (const auto& p : yigin) yol += (yol.empty() ? "" : "/") + p;
      t.yollar.push_back(yol);
    } else if (r.isEndElement()) {
      yigin.pop_back();
    } else if (r.isCharacters() && !r.isWhitespace()) {
      std::string yol;
      for (const auto& p : yigin) yol += (yol.empty() ? "" : "/") + p;
      t.deger[yol] += r.text().toString().toStdString();
    }
  }
  t.hatali = r.hasError();
  return t;
}

// Definition files left in the data folder.
std::vector<std::string> kalan_tanimlar() {
  std::vector<std::string> kalan;
  std::error_code h;
  for (const auto& g : std::filesystem::directory_iterator(yollar::veri_dizini(), h)) {
    if (g.path().extension() == ".xml") kalan.push_back(g.path().filename().string());
  }
  return kalan;
}

TEST_F(OtomatikBaslat, GorevTanimdanKurulurVeSurer) {
  // Blanks, non-ASCII letters and XML's own characters reach the task intact, in quotes.
  for (const std::string yol : {"C:\\Program Files\\Norvasta\\norvasta.exe",
                                "C:\\Program Files\\A\xc4\x9f S\xc4\xb1n\xc4\xb1r\xc4\xb1\\\xe5\xbe\xae\xe4\xbf\xa1.exe",
                                "C:\\Tools & Apps\\it's.exe"}) {
    SCOPED_TRACE(yol);
    arac_.kayitlari_sil();
    exe_kaynagi_ayarla([yol] { return yol; });
    for (int i = 0; i < 2; ++i) {
      const Sonuc s = ac();
      EXPECT_TRUE(s.tamam) << s.mesaj.toStdString();
      EXPECT_EQ(s.mesaj, D("baslangic.acildi"));
    }
    const auto kayitlar = arac_.kayitlar();
    ASSERT_EQ(kayitlar.size(), 2u);
    for (const auto& k : kayitlar) {
      ASSERT_EQ(k.size(), 7u);
      EXPECT_THAT(std::vector<std::string>(k.begin(), k.begin() + 5),
                  ElementsAre("schtasks", "/create", "/tn", GOREV, "/xml"));
      EXPECT_EQ(k[6], "/f");
      // Made in the program's own folder, and gone once the tool has read it.
      const auto dosya = std::filesystem::u8path(k[5]);
      EXPECT_EQ(dosya.parent_path(), yollar::veri_dizini());
      EXPECT_FALSE(std::filesystem::exists(dosya));
    }
    EXPECT_THAT(kalan_tanimlar(), IsEmpty());

    const auto gorev = arac_.durum()["gorev"];
    const Tanim t = tanimi_oku(gorev["xml"].get<std::string>());
    ASSERT_FALSE(t.hatali);
    EXPECT_EQ(t.ad_alani, "http://schemas.microsoft.com/windows/2004/02/mit/task");
    const std::string kullanici = platform::surec::kullanici_kimligi().value();
    EXPECT_EQ(t.deger.at("Task/Triggers/LogonTrigger/UserId"), kullanici);
    EXPECT_EQ(t.deger.at("Task/Principals/Principal/UserId"), kullanici);
    EXPECT_EQ(t.deger.at("Task/Principals/Principal/LogonType"), "InteractiveToken");
    EXPECT_EQ(t.deger.at("Task/Principals/Principal/RunLevel"), "HighestAvailable");
    EXPECT_EQ(t.deger.at("Task/Actions/Exec/Command"), "\"" + yol + "\"");
    EXPECT_EQ(t.deger.count("Task/Actions/Exec/Arguments"), 0u);
    EXPECT_EQ(t.deger.at("Task/Settings/ExecutionTimeLimit"), "PT0S");
    EXPECT_EQ(t.deger.at("Task/Settings/DisallowStartIfOnBatteries"), "false");
    EXPECT_EQ(t.deger.at("Task/Settings/StopIfGoingOnBatteries"), "false");
    EXPECT_EQ(t.deger.at("Task/Settings/MultipleInstancesPolicy"), "IgnoreNew");
    // The normal priority class (the scheduler's default, 7, is below normal).
    EXPECT_EQ(t.deger.at("Task/Settings/Priority"), "4");
    // One trigger and one action.
    const auto altlari = [&t](const std::string& ust) {
      std::vector<std::string> sonuc;
      for (const auto& y : t.yollar) {
        if (y.rfind(ust + "/", 0) == 0 && y.find('/', ust.size() + 1) == std::string::npos) sonuc.push_back(y);
      }
      return sonuc;
    };
    EXPECT_THAT(altlari("Task/Triggers"), ElementsAre("Task/Triggers/LogonTrigger"));
    EXPECT_THAT(altlari("Task/Actions"), ElementsAre("Task/Actions/Exec"));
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
  EXPECT_THAT(kalan_tanimlar(), IsEmpty());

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
  EXPECT_THAT(kalan_tanimlar(), IsEmpty());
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
  EXPECT_THAT(kalan_tanimlar(), IsEmpty());
  const auto satirlar = test::yeni_gunluk_satirlari(once);
  ASSERT_EQ(satirlar.size(), 2u);
  EXPECT_TRUE(satirlar[0].ends_with(" W gorev alt=/query istisna=ZamanAsimi win=- errno=-")) << satirlar[0];
  EXPECT_TRUE(satirlar[1].ends_with(" W gorev alt=/create istisna=ZamanAsimi win=- errno=-")) << satirlar[1];
}

}  // namespace
}  // namespace norvasta::sistem::otomatik_baslat
