#include "norvasta/profiller.h"

#include <cerrno>
#include <ios>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::profiller {
namespace {

using kurallar::Kural;
using kurallar::KuralHaritasi;

TEST(ProfilAdi, Tablo) {
  const std::pair<std::string, bool> durumlar[] = {
      {"", false},
      {"Oyun", true},
      {" Oyun", false},
      {"Oyun ", false},
      {"Oyun\u00A0", false},
      {"Oyun\r", false},
      {"\u3000Oyun", false},
      {"Oyun\u2028", false},
      {"Oyun\x1F", false},
      {"Oyun\u200B", true},
      {"\uFEFFOyun", true},
      {"Oy\tun", true},
      {"Oy\run", true},
      {"Oy\nun", false},
      {"Oy\u0085un", true},
      {std::string(40, 'a'), true},
      {std::string(41, 'a'), false},
      {[] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "\U0001F3AE";
         return s;
       }(),
       true},
      {std::string(39, 'a') + "\U0001F3AE\U0001F3AE", false},
      {std::string(20, 'a') + "\xC3\xA7\xC3" + "b", false},  // broken UTF-8
  };
  for (const auto& [ad, beklenen] : durumlar) EXPECT_EQ(ad_gecerli_mi(ad), beklenen) << ad;
}

class Profiller : public ::testing::Test {
 protected:
  void SetUp() override {
    klasor_ = test::yeni_klasor("profiller");
    dosya_ = klasor_ / "profiller.json";
  }
  void TearDown() override { yollar::yazma_kancasi_ayarla(nullptr); }
  std::string gunluk() const { return test::dosya_oku(yollar::gunluk_dosyasi()); }
  std::filesystem::path bozuk() const { return dosya_.string() + ".bozuk"; }

  std::filesystem::path klasor_;
  std::filesystem::path dosya_;
};

KuralHaritasi kurallar_(std::initializer_list<Kural> liste) {
  KuralHaritasi h;
  for (const auto& k : liste) h.emplace(k.anahtar, Kural(k));
  return h;
}

TEST_F(Profiller, BosTabloUcSatir) {
  ProfilDeposu depo(dosya_);
  EXPECT_TRUE(depo.adlar().empty());
  EXPECT_FALSE(std::filesystem::exists(dosya_));
  EXPECT_TRUE(depo.kaydet_dosya());
  EXPECT_EQ(test::dosya_oku(dosya_), "{\r\n  \"profiller\": {}\r\n}");
}

TEST_F(Profiller, BaytBaytVeGeriOkuma) {
  {
    ProfilDeposu depo(dosya_);
    EXPECT_TRUE(depo.yaz("Toplantı", kurallar_({Kural("b", "C:\\b.exe", "", true), Kural("a", {}, {}, false, 5)})));
    EXPECT_TRUE(depo.yaz("Bos", {}));
  }
  EXPECT_EQ(test::dosya_oku(dosya_),
            "{\r\n  \"profiller\": {\r\n    \"Toplantı\": {\r\n      \"b\": {\r\n        \"yol\": \"C:\\\\b.exe\",\r\n"
            "        \"ad\": \"b.exe\",\r\n        \"engelli\": true,\r\n        \"indirme\": 0,\r\n"
            "        \"yukleme\": 0\r\n      },\r\n      \"a\": {\r\n        \"yol\": null,\r\n        \"ad\": \"a\",\r\n"
            "        \"engelli\": false,\r\n        \"indirme\": 5,\r\n        \"yukleme\": 0\r\n      }\r\n    },\r\n"
            "    \"Bos\": {}\r\n  }\r\n}");
  ProfilDeposu depo(dosya_);
  EXPECT_EQ(depo.al("Toplantı")["b"]["engelli"], true);
  EXPECT_EQ(depo.al("Bos"), Json::object());
  EXPECT_EQ(depo.al("yok"), Json::object());
}

#ifndef _WIN32
// A profile saved while keys still folded letter case applies to the same programs as before.
TEST_F(Profiller, EskiHarfKatlanmisAnahtarlarGuncellenir) {
  test::dosya_yaz(dosya_, R"({"profiller": {"Gece": {
  "\\x\\fetch": {"yol": "/x/Fetch", "ad": "Fetch", "engelli": true, "indirme": 0, "yukleme": 0},
  "<gizli>": {"yol": null, "ad": "Gizli", "engelli": false, "indirme": 5, "yukleme": 0},
  "\\x\\tool": {"yol": "/x/tool", "ad": "tool", "engelli": false, "indirme": 7, "yukleme": 0}}}})");
  const ProfilDeposu depo(dosya_);
  const Json gece = depo.al("Gece");
  std::vector<std::string> anahtarlar;
  for (const auto& [anahtar, kural] : gece.items()) anahtarlar.push_back(anahtar);
  EXPECT_EQ(anahtarlar, (std::vector<std::string>{"\\x\\Fetch", "<gizli>", "\\x\\tool"}));
  EXPECT_EQ(gece.at("\\x\\Fetch").at("engelli"), true);
}
#endif

TEST_F(Profiller, BuyukKucukHarfAyri) {
  ProfilDeposu depo(dosya_);
  ASSERT_TRUE(depo.yaz("Oyun", kurallar_({Kural("a", {}, {}, true)})));
  EXPECT_TRUE(depo.var_mi("Oyun"));
  EXPECT_FALSE(depo.var_mi("oyun"));
  EXPECT_EQ(depo.al("oyun"), Json::object());
  ASSERT_TRUE(depo.yaz("oyun", {}));
  EXPECT_EQ(depo.adlar().size(), 2u);
}

TEST_F(Profiller, AdlarTamKatlamayaGoreSirali) {
  ProfilDeposu depo(dosya_);
  for (const char* ad : {"gamma", "beta", "Alpha", "oyun", "Oyun"}) ASSERT_TRUE(depo.yaz(ad, {}));
  EXPECT_EQ(depo.adlar(), (std::vector<std::string>{"Alpha", "beta", "gamma", "oyun", "Oyun"}));

  ProfilDeposu ikinci(klasor_ / "ikinci.json");
  // Full folding: İ becomes i + U+0307 (after "iy"), ß becomes "ss" (tied with "SSa", table order).
  for (const char* ad : {"j", "\u0130x", "ix", "Iy", "\u00DFa", "SSa", "ssb"}) ASSERT_TRUE(ikinci.yaz(ad, {}));
  EXPECT_EQ(ikinci.adlar(), (std::vector<std::string>{"ix", "Iy", "\u0130x", "j", "\u00DFa", "SSa", "ssb"}));
}

TEST_F(Profiller, EnCokYirmiYeniAd) {
  ProfilDeposu depo(dosya_);
  for (int i = 0; i < EN_COK_PROFIL; ++i) ASSERT_TRUE(depo.yaz("p" + std::to_string(i), {}));
  const auto onceki = test::dosya_oku(dosya_);
  EXPECT_FALSE(depo.yaz("p20", {}));
  EXPECT_FALSE(depo.var_mi("p20"));
  EXPECT_EQ(test::dosya_oku(dosya_), onceki);
  EXPECT_TRUE(depo.yaz("p5", kurallar_({Kural("a", {}, {}, true)})));
  const auto metin = test::dosya_oku(dosya_);
  EXPECT_LT(metin.find("\"p4\""), metin.find("\"p5\""));
  EXPECT_LT(metin.find("\"p5\""), metin.find("\"p6\""));
  EXPECT_FALSE(depo.yaz(" bosluklu", {}));
}

TEST_F(Profiller, YirmiBesProfilTamYuklenir) {
  Json profiller = Json::object();
  for (int i = 0; i < 25; ++i) profiller["p" + std::to_string(i)] = Json::object();
  Json belge = Json::object();
  belge["profiller"] = profiller;
  test::dosya_yaz(dosya_, json_dosyasi::metne_cevir(belge));
  ProfilDeposu depo(dosya_);
  EXPECT_EQ(depo.adlar().size(), 25u);
  EXPECT_FALSE(depo.yaz("yeni", {}));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(depo.sil("p" + std::to_string(i)));
  EXPECT_FALSE(depo.yaz("yeni", {}));
  ASSERT_TRUE(depo.sil("p5"));
  EXPECT_TRUE(depo.yaz("yeni", {}));
}

TEST_F(Profiller, SilYoksaYazmaz) {
  ProfilDeposu depo(dosya_);
  ASSERT_TRUE(depo.yaz("a", {}));
  std::filesystem::remove(dosya_);
  EXPECT_FALSE(depo.sil("b"));
  EXPECT_FALSE(std::filesystem::exists(dosya_));
  EXPECT_TRUE(depo.sil("a"));
  EXPECT_EQ(test::dosya_oku(dosya_), "{\r\n  \"profiller\": {}\r\n}");
}

TEST_F(Profiller, SekilHatalariSessiz) {
  struct Durum {
    const char* icerik;
    std::vector<std::string> adlar;
  };
  const Durum durumlar[] = {
      {R"({"profiller": []})", {}},
      {R"({"baska": 1})", {}},
      {R"({"profiller": {"": {}, "A": 5, "B": {"k": {"herhangi": [1]}}, " C": {}}, "surum": 3})", {"B"}},
  };
  for (const auto& d : durumlar) {
    test::dosya_yaz(dosya_, d.icerik);
    std::filesystem::remove(bozuk());
    ProfilDeposu depo(dosya_);
    EXPECT_EQ(depo.adlar(), d.adlar) << d.icerik;
    EXPECT_TRUE(std::filesystem::exists(dosya_));
  }
  EXPECT_EQ(gunluk().find("profil dosyasi"), std::string::npos);
  ProfilDeposu depo(dosya_);
  EXPECT_EQ(depo.al("B")["k"]["herhangi"], Json::array({1}));  // rule objects pass unchecked
  ASSERT_TRUE(depo.kaydet_dosya());
  EXPECT_EQ(test::dosya_oku(dosya_).find("surum"), std::string::npos);
}

TEST_F(Profiller, OkunamayanDosyaKenaraKonurVeKaybolmaz) {
  struct Durum {
    std::string icerik;
    std::string satir;
  };
  const auto okunamadi = [](const char* tur, const std::string& icerik) {
    return std::string("profil dosyasi okunamadi istisna=") + tur + " bayt=" + std::to_string(icerik.size()) +
           (icerik.empty() ? " sinif=bos" : " sinif=bicim");
  };
  const std::string bom = "\xEF\xBB\xBF{\"profiller\": {}}";
  const std::string utf8 = "{\"profiller\": {\"\xff\": {}}}";
  const std::string yarim = "{\"profiller\": {";
  // Passed through and written back, this grew to hundreds of megabytes.
  const std::string derin = "{\"profiller\": {\"p\": {\"k\": " + test::ic_ice_dizi(10000) + "}}}";
  const std::string buyuk = "{}" + std::string(json_dosyasi::EN_BUYUK_VERI - 1, ' ');  // one byte over the cap
  const Durum durumlar[] = {
      {derin, okunamadi("sozdizimi_hatasi", derin)},
      {"", okunamadi("sozdizimi_hatasi", "")},
      {bom, okunamadi("sozdizimi_hatasi", bom)},
      {utf8, okunamadi("kodlama_hatasi", utf8)},
      {yarim, okunamadi("sozdizimi_hatasi", yarim)},
      {"[]", "profil dosyasi beklenmeyen bicimde"},
      {buyuk, okunamadi("boyut_siniri", buyuk)},
  };
  for (const auto& d : durumlar) {
    test::dosya_yaz(dosya_, d.icerik);
    std::filesystem::remove(bozuk());
    ProfilDeposu depo(dosya_);
    EXPECT_TRUE(depo.adlar().empty());
    EXPECT_NE(gunluk().find(" W " + d.satir + "\r\n"), std::string::npos) << d.satir;
    ASSERT_TRUE(depo.yaz("yeni", {}));
    EXPECT_TRUE(test::dosya_oku(bozuk()) == d.icerik) << d.satir;  // set aside before the write replaced it
  }
  EXPECT_EQ(gunluk().find(klasor_.string()), std::string::npos);
}

TEST_F(Profiller, KenaraKonamayanDosyaUzerineYazilmaz) {
  test::dosya_yaz(dosya_, "{bozuk");
  yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi a) {
    if (a == yollar::YazmaAdimi::kenara) throw std::system_error(EBUSY, std::generic_category(), "deneme");
  });
  ProfilDeposu depo(dosya_);
  EXPECT_FALSE(depo.yaz("yeni", {}));
  yollar::yazma_kancasi_ayarla(nullptr);
  EXPECT_EQ(test::dosya_oku(dosya_), "{bozuk");
  EXPECT_FALSE(depo.var_mi("yeni"));  // nothing the file does not hold
  EXPECT_TRUE(depo.yaz("yeni", {}));  // the next write sets it aside first
  EXPECT_EQ(test::dosya_oku(bozuk()), "{bozuk");
  EXPECT_TRUE(ProfilDeposu(dosya_).var_mi("yeni"));
}

// A failed save changes nothing: the table holds what the file holds, and the caller gets the
// error.
TEST_F(Profiller, YazmaHatasiYanlisVeTabloDegismez) {
  ProfilDeposu depo(dosya_);
  ASSERT_TRUE(depo.yaz("eski", {}));
  const auto onceki = test::dosya_oku(dosya_);
  yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi a) {
    if (a == yollar::YazmaAdimi::tasi) throw std::system_error(EACCES, std::generic_category());
  });
  std::error_code hata;
  EXPECT_FALSE(depo.yaz("yeni", {}, &hata));
  EXPECT_EQ(hata, std::errc::permission_denied);
  EXPECT_FALSE(depo.var_mi("yeni"));
  // Overwriting a name keeps the old profile too.
  EXPECT_FALSE(depo.yaz("eski", kurallar_({Kural("a", "/a", "", false, 5)})));
  EXPECT_EQ(depo.al("eski"), Json::object());
  EXPECT_EQ(test::dosya_oku(dosya_), onceki);
  EXPECT_NE(gunluk().find(" W profil dosyasi yazilamadi kod=13\r\n"), std::string::npos);
  // A delete that cannot be written keeps the profile, as the file does.
  EXPECT_FALSE(depo.sil("eski"));
  EXPECT_TRUE(depo.var_mi("eski"));
  EXPECT_EQ(test::dosya_oku(dosya_), onceki);
  yollar::yazma_kancasi_ayarla(nullptr);
  EXPECT_EQ(ProfilDeposu(dosya_).adlar(), depo.adlar());
  EXPECT_TRUE(depo.sil("eski"));
  EXPECT_TRUE(ProfilDeposu(dosya_).adlar().empty());
}

// The line carries the errno number on every OS, whatever numbering the failing call used.
TEST_F(Profiller, YazmaHatasiTasinabilirNumarayiYazar) {
#ifdef _WIN32
  constexpr int ERISIM_YOK = 5, DISK_DOLU = 112, PAYLASIM = 32;  // Win32 codes
#else
  constexpr int ERISIM_YOK = EACCES, DISK_DOLU = ENOSPC, PAYLASIM = EBUSY;
#endif
  const struct Durum {
    std::error_code hata;
    std::string kod;
  } durumlar[] = {
      {{EACCES, std::generic_category()}, "13"},
      {{ERISIM_YOK, std::system_category()}, "13"},
      {{DISK_DOLU, std::system_category()}, "28"},
#ifdef _WIN32
      {{PAYLASIM, std::system_category()}, "13"},
      {{1392, std::system_category()}, "?"},  // ERROR_FILE_CORRUPT: no errno counterpart
#else
      {{PAYLASIM, std::system_category()}, "16"},
#endif
      {std::make_error_code(std::io_errc::stream), "?"},
  };
  ProfilDeposu depo(dosya_);
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.hata.message());
    yollar::yazma_kancasi_ayarla([h = d.hata](yollar::YazmaAdimi a) {
      if (a == yollar::YazmaAdimi::tasi) throw std::system_error(h);
    });
    const auto once = gunluk().size();
    EXPECT_FALSE(depo.yaz("yeni", {}));
    const std::string yeni = gunluk().substr(once);
    EXPECT_TRUE(yeni.ends_with(" W profil dosyasi yazilamadi kod=" + d.kod + "\r\n")) << yeni;
    EXPECT_EQ(yeni.find('\n'), yeni.size() - 1) << yeni;
  }
  yollar::yazma_kancasi_ayarla(nullptr);
}

TEST_F(Profiller, UtfOlmayanYolTabloyuDegistirmez) {
  ProfilDeposu depo(dosya_);
  ASSERT_TRUE(depo.yaz("eski", kurallar_({Kural("a", "/opt/a", "", true)})));
  const auto onceki = test::dosya_oku(dosya_);
  const auto bozuk_kurallar = kurallar_({Kural("b", "/opt/\xff/b", "", true)});
  for (const char* ad : {"yeni", "eski"}) {
    EXPECT_THROW(depo.yaz(ad, bozuk_kurallar), nlohmann::json::type_error) << ad;
    EXPECT_EQ(depo.adlar(), std::vector<std::string>{"eski"});
    EXPECT_EQ(depo.al("eski").size(), 1u);
    EXPECT_TRUE(depo.al("eski").contains("a"));
    EXPECT_EQ(test::dosya_oku(dosya_), onceki);
  }
  ASSERT_TRUE(depo.yaz("yeni", kurallar_({Kural("c", "/opt/c", "", true)})));
  EXPECT_TRUE(ProfilDeposu(dosya_).var_mi("yeni"));
}

TEST_F(Profiller, VarsayilanYol) {
  ProfilDeposu depo;
  EXPECT_EQ(depo.dosya(), yollar::profiller_dosyasi());
}

}  // namespace
}  // namespace norvasta::profiller
