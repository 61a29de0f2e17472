#include "norvasta/kurallar.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "norvasta/gunluk.h"
#include "norvasta/kullanim_deposu.h"
#include "norvasta/platform/harf.h"
#include "norvasta/profiller.h"
#include "norvasta/platform/yol.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::kurallar {
namespace {

using cekirdek::zamanlama::Aralik;

Json js(const char* metin) {
  auto j = json_dosyasi::ayristir(metin);
  if (!j) throw std::runtime_error("test JSON");
  return *j;
}

TEST(Kural, YalnizAnahtar) {
  const Kural k("c:\\oyun\\oyun.exe");
  EXPECT_EQ(k.yol, std::nullopt);
  EXPECT_EQ(k.ad, "c:\\oyun\\oyun.exe");
  EXPECT_FALSE(k.engelli);
  EXPECT_EQ(k.indirme + k.yukleme + k.kota_bayt + k.kota_yavas + k.kota_uyari, 0);
  EXPECT_EQ(k.kota_donem, "gunluk");
  EXPECT_EQ(k.kota_eylem, "kes");
  EXPECT_TRUE(k.zamanlama.empty());
  EXPECT_TRUE(k.bos_mu());
  EXPECT_EQ(json_dosyasi::metne_cevir(k.sozluk()),
            "{\r\n  \"yol\": null,\r\n  \"ad\": \"c:\\\\oyun\\\\oyun.exe\",\r\n  \"engelli\": false,\r\n"
            "  \"indirme\": 0,\r\n  \"yukleme\": 0\r\n}");
}

TEST(Kural, AdYoldanGelir) {
  struct Durum {
    std::optional<std::string> yol;
    std::string ad;
    std::string beklenen;
  };
  const Durum durumlar[] = {
      {"C:\\Oyunlar\\Oyun.exe", "", "Oyun.exe"}, {"C:/Araclar/x.exe", "", "x.exe"},
      {"D:tek.exe", "", "tek.exe"},             {"C:\\Oyunlar\\", "", ""},
      {"yalniz.exe", "", "yalniz.exe"},          {"", "", "anahtar"},
      {std::nullopt, "", "anahtar"},             {"C:\\a\\b.exe", "Benim adim", "Benim adim"},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(Kural("anahtar", d.yol, d.ad).ad, d.beklenen) << d.yol.value_or("<yok>");
  }
}

TEST(Kural, DonemVeEylemYalnizBilinenMetinler) {
  EXPECT_EQ(Kural("a", {}, {}, false, 0, 0, 0, "haftalik").kota_donem, "gunluk");
  EXPECT_EQ(Kural("a", {}, {}, false, 0, 0, 0, "aylik").kota_donem, "aylik");
  EXPECT_EQ(Kural("a", {}, {}, false, 0, 0, 0, "gunluk", "Kes").kota_eylem, "kes");
  EXPECT_EQ(Kural("a", {}, {}, false, 0, 0, 0, "gunluk", "yavaslat").kota_eylem, "yavaslat");
  const auto k = Kural::sozlukten("a", js(R"({"kota_donem": 7, "kota_eylem": ["kes"]})"));
  EXPECT_EQ(k.kota_donem, "gunluk");
  EXPECT_EQ(k.kota_eylem, "kes");
}

TEST(Kural, TamSayiKurali) {
  constexpr auto EN_KUCUK = std::numeric_limits<std::int64_t>::min();
  constexpr auto EN_BUYUK = std::numeric_limits<std::int64_t>::max();
  const std::pair<const char*, std::int64_t> iyiler[] = {
      {"null", 0},          {"false", 0},           {"true", 1},        {"0", 0},
      {"1500.9", 1500},     {"-3.5", -3},           {"\"2048\"", 2048}, {"\" -12 \"", -12},
      {"\"+7\"", 7},        {"\"\"", 0},            {"[]", 0},          {"{}", 0},
      {"-250", -250},       {"9223372036854775807", EN_BUYUK},          {"\"-9223372036854775808\"", EN_KUCUK},
      {"-9223372036854775808", EN_KUCUK},           {"-9.223372036854775808e18", EN_KUCUK},
  };
  for (const auto& [metin, beklenen] : iyiler) EXPECT_EQ(tam_sayiya(js(metin)), beklenen) << metin;

  // Out of 64 bits: an error, never a wrapped value.
  const char* deger_hatalari[] = {"\"abc\"",  "\"1500.9\"", "\"12a\"",   "\"-\"",
                                  "\"9223372036854775808\"",  "\"-9223372036854775809\"",
                                  "18446744073709551615",     "9.3e18",    "1e300", "-1e19"};
  for (const char* metin : deger_hatalari) EXPECT_THROW(tam_sayiya(js(metin)), DegerHatasi) << metin;
  for (const char* metin : {"[1]", "{\"a\": 1}"}) EXPECT_THROW(tam_sayiya(js(metin)), TurHatasi) << metin;
}

TEST(Kural, SozluktenHataTurleri) {
  const char* tur_hatalari[] = {
      "[]", "5", "null", "\"kural\"", R"({"bilinmeyen": 1})", R"({"anahtar": "a"})", R"({"indirme": [1]})",
      R"({"zamanlama": true})", R"({"zamanlama": 3})", R"({"yol": 5})", R"({"ad": 5})", R"({"kota_bayt": {"x": 1}})",
  };
  for (const char* metin : tur_hatalari) EXPECT_THROW(Kural::sozlukten("a", js(metin)), TurHatasi) << metin;
  for (const char* metin : {R"({"indirme": "abc"})", R"({"kota_uyari": "5.5"})", R"({"yukleme": 1e40})"}) {
    EXPECT_THROW(Kural::sozlukten("a", js(metin)), DegerHatasi) << metin;
  }
}

TEST(Kural, SozluktenAlanlar) {
  const auto k = Kural::sozlukten(
      "c:\\x.exe", js(R"({"yol": "C:\\x.exe", "ad": "", "engelli": "false", "indirme": 1500.9, "yukleme": "2048",
                          "kota_bayt": true, "kota_yavas": null,
                          "zamanlama": [{"gunler": 1, "baslangic": 0, "bitis": 60},
                                        {"gunler": 1, "baslangic": 0, "bitis": 2000}]})"));
  EXPECT_EQ(k.yol, "C:\\x.exe");
  EXPECT_EQ(k.ad, "x.exe");
  EXPECT_TRUE(k.engelli);  // the text "false" is a true value
  EXPECT_EQ(k.indirme, 1500);
  EXPECT_EQ(k.yukleme, 2048);
  EXPECT_EQ(k.kota_bayt, 1);
  EXPECT_EQ(k.kota_yavas, 0);
  EXPECT_EQ(k.zamanlama, Araliklar{Aralik(1, 0, 60)});
  EXPECT_EQ(Kural::sozlukten("b", js("{}")), Kural("b"));
  EXPECT_EQ(Kural::sozlukten("b", js(R"({"ad": 0})")).ad, "b");
}

TEST(Kural, KotaVeZamanlamaSaklanmaBicimi) {
  Kural kota("a");
  kota.kota_bayt = 1;
  EXPECT_FALSE(kota.bos_mu());
  EXPECT_TRUE(kota.kotali_mi());
  EXPECT_EQ(kota.sozluk().size(), 10u);
  EXPECT_TRUE(kota.sozluk().contains("kota_uyari"));

  // A quota turned off drops its other quota values.
  const Kural kapali("a", {}, {}, false, 100, 0, 0, "aylik", "yavaslat", 1000, 80);
  EXPECT_FALSE(kapali.sozluk().contains("kota_eylem"));
  const auto geri = Kural::sozlukten("a", kapali.sozluk());
  EXPECT_EQ(geri.kota_eylem, "kes");
  EXPECT_EQ(geri.kota_donem, "gunluk");
  EXPECT_EQ(geri.kota_yavas, 0);

  const Kural zamanli("a", {}, {}, false, 0, 0, 0, "gunluk", "kes", 0, 0, js(R"([{"gunler": 3, "baslangic": 60, "bitis": 120}])"));
  EXPECT_TRUE(zamanli.bos_mu());
  EXPECT_TRUE(zamanli.zamanli_mi());
  EXPECT_EQ(zamanli.sozluk()["zamanlama"], cekirdek::zamanlama::listeye(zamanli.zamanlama));

  // A negative limit is stored unchanged and makes the rule non-empty.
  EXPECT_FALSE(Kural("a", {}, {}, false, -5).bos_mu());
  EXPECT_THROW(Kural("a", {}, {}, false, 0, 0, 0, "gunluk", "kes", 0, 0, Json(true)), TurHatasi);
}

TEST(Kural, TamSaklanmaBicimiBaytBayt) {
  const Kural k("c:\\oyunlar\\çay.exe", "C:\\Oyunlar\\Çay.exe", "", true, 1024, 2048, 5000000, "aylik", "yavaslat",
                512, 80, js(R"([{"gunler": 31, "baslangic": 540, "bitis": 1020}])"));
  EXPECT_EQ(json_dosyasi::metne_cevir(k.sozluk()),
            "{\r\n  \"yol\": \"C:\\\\Oyunlar\\\\Çay.exe\",\r\n  \"ad\": \"Çay.exe\",\r\n  \"engelli\": true,\r\n"
            "  \"indirme\": 1024,\r\n  \"yukleme\": 2048,\r\n  \"zamanlama\": [\r\n    {\r\n      \"gunler\": 31,\r\n"
            "      \"baslangic\": 540,\r\n      \"bitis\": 1020\r\n    }\r\n  ],\r\n  \"kota_bayt\": 5000000,\r\n"
            "  \"kota_donem\": \"aylik\",\r\n  \"kota_eylem\": \"yavaslat\",\r\n  \"kota_yavas\": 512,\r\n"
            "  \"kota_uyari\": 80\r\n}");
  EXPECT_EQ(Kural::sozlukten(k.anahtar, k.sozluk()), k);
}

TEST(Kural, Sayimlar) {
  EXPECT_EQ(sayimlar(std::span<const Kural>()), Sayimlar{});
  const std::vector<Kural> kurallar{
      Kural("a", {}, {}, true, 10, 0, 100),
      Kural("b", {}, {}, false, 0, 10, 100),
      Kural("c", {}, {}, false, 0, 0, 100),
  };
  EXPECT_EQ(sayimlar(kurallar), (Sayimlar{3, 1, 1, 2}));
  KuralHaritasi harita;
  for (const auto& k : kurallar) harita.emplace(k.anahtar, Kural(k));
  harita.emplace("d", Kural("d"));
  EXPECT_EQ(sayimlar(harita), (Sayimlar{4, 1, 1, 2}));
}

// ---- store ----

class Depo : public ::testing::Test {
 protected:
  void SetUp() override {
    klasor_ = test::yeni_klasor("kurallar");
    dosya_ = klasor_ / "kurallar.json";
  }
  void TearDown() override { yollar::yazma_kancasi_ayarla(nullptr); }
  std::string bozuk_yolu() const { return dosya_.string() + ".bozuk"; }

  std::filesystem::path klasor_;
  std::filesystem::path dosya_;
};

Kural limitli(const std::string& anahtar, std::int64_t indirme = 100) {
  return Kural(anahtar, {}, {}, false, indirme);
}

TEST_F(Depo, DosyaYokBosVeYazmaz) {
  KuralDeposu depo(dosya_);
  EXPECT_TRUE(depo.hepsi().empty());
  EXPECT_EQ(depo.al("x"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dosya_));
  test::dosya_yaz(dosya_, "{}");
  EXPECT_TRUE(KuralDeposu(dosya_).hepsi().empty());
}

// The store counts and answers emptiness on its own map, which follows every write and removal.
TEST_F(Depo, SayimlarVeBosYazmayiVeSilmeyiIzler) {
  KuralDeposu depo(dosya_);
  EXPECT_TRUE(depo.bos());
  EXPECT_EQ(depo.sayimlar(), Sayimlar{});
  depo.yaz(Kural("a", {}, {}, true, 10, 0, 100));
  depo.yaz(Kural("b", {}, {}, false, 0, 10, 100));
  depo.yaz(Kural("c", {}, {}, false, 0, 0, 100));
  EXPECT_FALSE(depo.bos());
  EXPECT_EQ(depo.sayimlar(), (Sayimlar{3, 1, 1, 2}));
  EXPECT_EQ(depo.sayimlar(), sayimlar(depo.hepsi()));
  depo.sil("a");
  EXPECT_EQ(depo.sayimlar(), (Sayimlar{2, 0, 1, 2}));
  depo.yaz(Kural("b"));  // an empty rule removes its key
  depo.sil("c");
  EXPECT_TRUE(depo.bos());
  EXPECT_EQ(depo.sayimlar(), Sayimlar{});
}

TEST_F(Depo, BozukDosyaKenaraKonur) {
  const char* bozuklar[] = {
      "", "\xEF\xBB\xBF{}", "{\"a\": {\"ad\": \"\xff\"}}", "{\"a\": {", "[]", "5", "{\"a\": 5}",
      "{\"a\": {\"indirme\": \"abc\"}}", "{\"a\": {\"bilinmeyen\": 1}}", "{\"a\": {\"anahtar\": \"a\"}}",
      "{\"a\": {\"indirme\": 1e30}}", "{\"a\": {\"zamanlama\": true}}",
  };
  std::vector<std::string> icerikler(std::begin(bozuklar), std::end(bozuklar));
  // Nesting this deep crashed every start when the schedule was copied.
  icerikler.push_back("{\"a\": {\"zamanlama\": " + test::ic_ice_dizi(80000) + "}}");
  // One byte over the size cap, otherwise a valid file.
  const std::string cok_buyuk = "{}" + std::string(json_dosyasi::EN_BUYUK_VERI - 1, ' ');
  icerikler.push_back(cok_buyuk);
  for (const std::string& icerik : icerikler) {
    test::dosya_yaz(dosya_, icerik);
    std::filesystem::remove(bozuk_yolu());
    try {
      KuralDeposu depo(dosya_);
      ADD_FAILURE() << "no error for " << icerik;
    } catch (const KuralDosyasiBozuk& e) {
      const std::string beklenen = "Kural dosyasi okunamadi, " + dosya_.string() + ".bozuk olarak saklandi: ";
      EXPECT_EQ(std::string(e.what()).substr(0, beklenen.size()), beklenen) << icerik;
      EXPECT_GT(std::string(e.what()).size(), beklenen.size()) << icerik;
      EXPECT_TRUE(e.yedeklendi());
      EXPECT_EQ(e.ek(), ".bozuk");
      // Too large is its own reason, not a read error with a made-up number.
      EXPECT_EQ(e.neden() == KuralDosyasiBozuk::Neden::cok_buyuk, icerik.size() == cok_buyuk.size()) << icerik.size();
    }
    EXPECT_FALSE(std::filesystem::exists(dosya_)) << icerik;
    EXPECT_TRUE(test::dosya_oku(bozuk_yolu()) == icerik) << icerik.size();
    EXPECT_TRUE(KuralDeposu(dosya_).hepsi().empty()) << icerik;
  }
}

#ifndef _WIN32
// A key in use keeps its own rule: the folded entry of the same path then stays under its old
// key, and nothing is moved onto a rule that is already there.
TEST_F(Depo, EskiAnahtarVarOlanKuraliEzmez) {
  test::dosya_yaz(dosya_, R"({
  "\\x\\fetch": {"yol": "/x/Fetch", "indirme": 1},
  "\\x\\Fetch": {"yol": "/x/Fetch", "indirme": 2},
  "\\y\\bin": {"yol": "/y/Bin", "indirme": 3}})");
  const KuralDeposu depo(dosya_);
  EXPECT_EQ(depo.al("\\x\\fetch")->indirme, 1);
  EXPECT_EQ(depo.al("\\x\\Fetch")->indirme, 2);
  EXPECT_EQ(depo.al("\\y\\Bin")->indirme, 3);
  EXPECT_EQ(depo.tasinan_anahtarlar(), (AnahtarTasimalari{{"\\y\\bin", "\\y\\Bin"}}));
  // Nothing is written until a change.
  EXPECT_NE(test::dosya_oku(dosya_).find("\\\\y\\\\bin"), std::string::npos);
}
#endif

TEST_F(Depo, KenaraKonamazsaGunlugeYazar) {
  test::dosya_yaz(dosya_, "{");
  yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi a) {
    if (a == yollar::YazmaAdimi::kenara) throw std::system_error(EBUSY, std::generic_category(), "deneme");
  });
  struct Kaldir {
    ~Kaldir() { yollar::yazma_kancasi_ayarla(nullptr); }
  } const kaldir;
  EXPECT_THROW(KuralDeposu{dosya_}, KuralDosyasiBozuk);
  try {
    KuralDeposu depo(dosya_);
  } catch (const KuralDosyasiBozuk& e) {
    // Not reported as set aside: the file is still in its place.
    EXPECT_NE(std::string(e.what()).find(".bozuk olarak saklanamadi: "), std::string::npos) << e.what();
    EXPECT_FALSE(e.yedeklendi());
  }
  EXPECT_EQ(test::dosya_oku(dosya_), "{");
  const auto gunluk = test::dosya_oku(yollar::gunluk_dosyasi());
  EXPECT_NE(gunluk.find(" E kurallar yedeklenemedi istisna=system_error\r\n"), std::string::npos) << gunluk;
  EXPECT_EQ(gunluk.find(klasor_.string()), std::string::npos);
}

TEST_F(Depo, SiraKorunurVeDosyaBaytBayt) {
  {
    KuralDeposu depo(dosya_);
    depo.yaz(limitli("b"));
    depo.yaz(limitli("a"));
    depo.yaz(limitli("c"));
    depo.yaz(limitli("b", 500));  // keeps its place
    EXPECT_EQ(depo.al("b")->indirme, 500);
    depo.sil("a");
    depo.yaz(limitli("a"));  // removed and stored again: to the end
    std::vector<std::string> sira;
    for (const auto& [anahtar, kural] : depo.hepsi()) sira.push_back(anahtar);
    EXPECT_EQ(sira, (std::vector<std::string>{"b", "c", "a"}));
  }
  const auto metin = test::dosya_oku(dosya_);
  EXPECT_EQ(metin.substr(0, 70), "{\r\n  \"b\": {\r\n    \"yol\": null,\r\n    \"ad\": \"b\",\r\n    \"engelli\": false,\r\n");
  EXPECT_LT(metin.find("\"b\""), metin.find("\"c\""));
  EXPECT_LT(metin.find("\"c\""), metin.find("\"a\""));
  EXPECT_NE(metin.back(), '\n');
  // Read back and written again: the same bytes.
  {
    KuralDeposu depo(dosya_);
    depo.sil("yok");
  }
  EXPECT_EQ(test::dosya_oku(dosya_), metin);
}

TEST_F(Depo, DosyaSirasiVeEksikAlanlar) {
  test::dosya_yaz(dosya_, "{\"z\": {\"indirme\": 5},\n\"a\": {\"engelli\": 1, \"yol\": \"C:\\\\a.exe\"}, \"m\": {}}");
  KuralDeposu depo(dosya_);
  std::vector<std::string> sira;
  for (const auto& [anahtar, kural] : depo.hepsi()) sira.push_back(anahtar);
  EXPECT_EQ(sira, (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(depo.al("a")->ad, "a.exe");
  EXPECT_TRUE(depo.al("m")->bos_mu());  // loaded like any other; only yaz drops empty rules
  EXPECT_EQ(test::dosya_oku(dosya_).substr(0, 8), "{\"z\": {\"");  // loading never rewrites
}

TEST_F(Depo, BosKuralAnahtariKaldirir) {
  KuralDeposu depo(dosya_);
  depo.yaz(limitli("a"));
  Kural yalniz_zamanli("a", {}, {}, false, 0, 0, 0, "gunluk", "kes", 0, 0,
                       js(R"([{"gunler": 1, "baslangic": 0, "bitis": 60}])"));
  depo.yaz(yalniz_zamanli);
  EXPECT_EQ(depo.al("a"), std::nullopt);
  EXPECT_EQ(test::dosya_oku(dosya_), "{}");
  std::filesystem::remove(dosya_);
  depo.sil("yok");  // rewritten also when nothing changed
  EXPECT_EQ(test::dosya_oku(dosya_), "{}");
}

TEST_F(Depo, KapaliKotaYenidenBaslayincaVarsayilan) {
  {
    KuralDeposu depo(dosya_);
    depo.yaz(Kural("a", {}, {}, false, 100, 0, 0, "aylik", "yavaslat", 1000, 80));
  }
  const auto k = KuralDeposu(dosya_).al("a");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->kota_donem, "gunluk");
  EXPECT_EQ(k->kota_eylem, "kes");
  EXPECT_EQ(k->kota_yavas, 0);
  EXPECT_EQ(k->kota_uyari, 0);
}

TEST_F(Depo, KopyalarVerir) {
  KuralDeposu depo(dosya_);
  depo.yaz(limitli("a"));
  auto kopya = depo.al("a");
  kopya->indirme = 999;
  auto hepsi = depo.hepsi();
  hepsi.at("a").engelli = true;
  EXPECT_EQ(depo.al("a")->indirme, 100);
  EXPECT_FALSE(depo.al("a")->engelli);
  depo.yaz(*kopya);
  EXPECT_EQ(depo.al("a")->indirme, 999);
}

// A save that fails at any step leaves the file, the map and the shared copy as they were, so
// what the window shows is what the next start loads.
TEST_F(Depo, YarimKalanKayitDepoyuVeDosyayiKorur) {
  KuralDeposu depo(dosya_);
  depo.yaz(limitli("a"));
  depo.yaz(limitli("c"));
  const auto onceki = test::dosya_oku(dosya_);
  const auto harita = depo.hepsi();
  struct Degisim {
    const char* ad;
    std::function<void()> yap;
  };
  const std::vector<Degisim> degisimler{
      {"new key", [&] { depo.yaz(limitli("b")); }},
      {"changed key", [&] { depo.yaz(limitli("a", 999)); }},
      {"emptied key", [&] { depo.yaz(Kural("a")); }},
      {"removed key", [&] { depo.sil("c"); }},
      {"all removed", [&] { depo.hepsini_sil(); }},
  };
  using yollar::YazmaAdimi;
  for (const auto& d : degisimler) {
    for (auto adim : {YazmaAdimi::klasor, YazmaAdimi::ac, YazmaAdimi::yaz, YazmaAdimi::diske, YazmaAdimi::kapat,
                      YazmaAdimi::tasi}) {
      SCOPED_TRACE(::testing::Message() << d.ad << " step " << static_cast<int>(adim));
      const auto anlik = depo.anlik();
      yollar::yazma_kancasi_ayarla([adim](YazmaAdimi a) {
        if (a == adim) throw std::system_error(std::make_error_code(std::errc::no_space_on_device));
      });
      EXPECT_THROW(d.yap(), std::system_error);
      yollar::yazma_kancasi_ayarla(nullptr);
      EXPECT_EQ(test::dosya_oku(dosya_), onceki);
      EXPECT_EQ(depo.hepsi(), harita);
      EXPECT_EQ(depo.anlik(), anlik) << "the shared copy is not made again";
      EXPECT_EQ(depo.sayimlar().kutu, 2);
    }
  }
  // Each change goes through once the disk takes it again.
  depo.yaz(limitli("b"));
  depo.sil("a");
  EXPECT_EQ(KuralDeposu(dosya_).hepsi(), depo.hepsi());
  depo.hepsini_sil();
  EXPECT_TRUE(depo.bos());
  EXPECT_EQ(test::dosya_oku(dosya_), "{}");
}

// Linux reports paths as raw bytes. Such a rule stayed in the map and failed every later save.
TEST_F(Depo, UtfOlmayanYolHaritayaGirmez) {
  KuralDeposu depo(dosya_);
  depo.yaz(limitli("a"));
  const auto onceki = test::dosya_oku(dosya_);
  const std::string bozuk_yol = "/opt/\xff\xfe/oyun";
  const Kural bozuklar[] = {
      Kural(bozuk_yol, bozuk_yol, "oyun", false, 100),
      Kural("temiz", bozuk_yol, "oyun", false, 100),
      Kural("temiz", "/opt/oyun", "\xc3", true),
  };
  for (const auto& k : bozuklar) {
    EXPECT_THROW(depo.yaz(k), nlohmann::json::type_error) << k.anahtar;
    EXPECT_EQ(depo.hepsi().size(), 1u);
    EXPECT_EQ(test::dosya_oku(dosya_), onceki);
  }
  depo.yaz(limitli("b"));
  EXPECT_TRUE(KuralDeposu(dosya_).al("b").has_value());
}

// A path that is not UTF-8 is stored as its text (platform::yol): two such programs that differ
// only in those bytes stay two rules, and each reads back as the same path and key.
TEST_F(Depo, Utf8OlmayanYolMetniyleSaklanirVeGeriOkunur) {
  const std::string baytlar[] = {"/opt/bad\xff/oyun", "/opt/bad\xfe/oyun"};
  {
    KuralDeposu depo(dosya_);
    for (const std::string& b : baytlar) {
      const std::string yol = platform::yol::yol_metni(b);
      depo.yaz(Kural(yollar::yol_anahtari(yol), yol, "oyun", true, 100));
    }
  }
  EXPECT_TRUE(platform::harf::gecerli_utf8(test::dosya_oku(dosya_)));
  const KuralDeposu depo(dosya_);
  ASSERT_EQ(depo.hepsi().size(), 2u);
  for (const std::string& b : baytlar) {
    const auto k = depo.al(yollar::yol_anahtari(b));
    ASSERT_TRUE(k.has_value()) << "no rule under the key of the bytes";
    ASSERT_TRUE(k->yol.has_value());
    EXPECT_EQ(platform::yol::yol_baytlari(*k->yol), b);
    EXPECT_TRUE(k->engelli);
    EXPECT_EQ(k->indirme, 100);
  }
}

TEST_F(Depo, VeriKlasoruSilinmisseOlusturur) {
  const auto dosya = yollar::veri_dizini() / "kurallar.json";
  std::filesystem::remove_all(yollar::veri_dizini());
  KuralDeposu depo;
  EXPECT_EQ(depo.dosya(), yollar::kurallar_dosyasi());
  depo.yaz(limitli("a"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dosya));
}

TEST_F(Depo, OkurlarVeYazarAyniAnda) {
  KuralDeposu depo(dosya_);
  std::atomic<bool> bitti{false};
  std::vector<std::thread> okurlar;
  for (int i = 0; i < 3; ++i) {
    okurlar.emplace_back([&] {
      while (!bitti.load()) {
        for (const auto& [anahtar, kural] : depo.hepsi()) {
          // A reader sees a rule either before or after a change, never half of one.
          EXPECT_EQ(kural.indirme, kural.yukleme);
        }
        (void)depo.al("k1");
      }
    });
  }
  for (std::int64_t n = 1; n <= 40; ++n) depo.yaz(Kural("k" + std::to_string(n % 4), {}, {}, false, n, n));
  bitti = true;
  for (auto& t : okurlar) t.join();
  EXPECT_EQ(depo.hepsi().size(), 4u);
}

}  // namespace
}  // namespace norvasta::kurallar

namespace norvasta::kurallar {
namespace {

// A profiles file holding `kurallar` as the profile "P", as the profile store reads it back.
Json profil_olarak_oku(const std::filesystem::path& klasor, const Json& kurallar) {
  Json belge = Json::object();
  belge["profiller"]["P"] = kurallar;
  const auto dosya = klasor / "profiller.json";
  test::dosya_yaz(dosya, json_dosyasi::metne_cevir(belge));
  return profiller::ProfilDeposu(dosya).al("P");
}

// A usage file with 700 bytes under `anahtar`, its records moved as the rule store moved its
// rules: the stored form afterwards.
Json kullanim_tasinmis(const std::filesystem::path& klasor, const std::string& anahtar, const KuralDeposu& depo) {
  Json kullanim = Json::object();
  kullanim["tip"] = "gunluk";
  kullanim["kayitlar"][anahtar] = Json{{"donem", "2026-09-28"}, {"bayt", 700}};
  const auto dosya = klasor / "kullanim.json";
  test::dosya_yaz(dosya, json_dosyasi::metne_cevir(kullanim));
  kullanim_deposu::KullanimDeposu kd(dosya);
  kd.anahtarlari_tasi(depo.tasinan_anahtarlar(), depo.ayrilan_anahtarlar());
  return kd.kullanim().sozluk();
}

// A rules file, a profile and a usage file of the keys this program wrote before are read under
// today's keys with nothing lost; two entries that are one program's now both stay (the second
// under its old key), and the log says what was done.
TEST_F(Depo, EskiAnahtarlarYenidenAnahtarlanirHicbirSeyKaybolmaz) {
#ifdef _WIN32
  // Before: "İsmail" and "ismail" were one key, the long-path prefix another.
  const std::string eski = "c:\\ismail\\x.exe", yol = "C:\\İsmail\\x.exe", yeni = "c:\\İsmail\\x.exe";
  const std::string ikinci_eski = "\\\\?\\c:\\a\\y.exe", ikinci_yol = "\\\\?\\C:\\a\\y.exe", ikinci_yeni = "c:\\a\\y.exe";
#else
  // Before: "\" was read as a separator.
  const std::string eski = "\\x\\back\\slash", yol = "/x/back\\slash", yeni = "\\x\\back\uEF5Cslash";
  const std::string ikinci_eski = "\\y\\bin", ikinci_yol = "/y/Bin", ikinci_yeni = "\\y\\Bin";
#endif
  const auto kayit = [](const std::string& y, std::int64_t indirme) { return Kural("-", y, "", false, indirme).sozluk(); };
  Json belge = Json::object();
  belge[eski] = kayit(yol, 20000);
  belge[ikinci_eski] = kayit(ikinci_yol, 300);
  belge["<gizli>"] = Kural("<gizli>", {}, "Gizli", true).sozluk();
  test::dosya_yaz(dosya_, json_dosyasi::metne_cevir(belge));
  gunluk::g();
  const auto gunluk_metni = [] { return test::dosya_oku(yollar::gunluk_dosyasi()); };
  const auto bas = gunluk_metni().size();
  KuralDeposu depo(dosya_);
  EXPECT_EQ(depo.al(yeni)->indirme, 20000);
  EXPECT_EQ(depo.al(ikinci_yeni)->indirme, 300);
  EXPECT_TRUE(depo.al("<gizli>")->engelli);
  EXPECT_EQ(depo.hepsi().size(), 3u);
  EXPECT_EQ(depo.tasinan_anahtarlar().at(eski), yeni);
  EXPECT_NE(gunluk_metni().find("kurallar anahtar tasindi sayi=", bas), std::string::npos);

  // Two programs now: the other path gets its own rule with its own limit.
#ifndef _WIN32
  depo.yaz(Kural(yollar::yol_anahtari("/x/back/slash"), "/x/back/slash", "", false, 5000));
  EXPECT_EQ(KuralDeposu(dosya_).al(yeni)->indirme, 20000);
  EXPECT_EQ(KuralDeposu(dosya_).al(yollar::yol_anahtari("/x/back/slash"))->indirme, 5000);
#endif

  // An entry already under today's key keeps it, and the old one stays under its old key.
  Json ikisi = Json::object();
  ikisi[yeni] = kayit(yol, 1);
  ikisi[eski] = kayit(yol, 2);
  test::dosya_yaz(dosya_, json_dosyasi::metne_cevir(ikisi));
  const auto bas2 = gunluk_metni().size();
  const KuralDeposu ikili(dosya_);
  EXPECT_EQ(ikili.al(yeni)->indirme, 1);
  EXPECT_EQ(ikili.al(eski)->indirme, 2);
  EXPECT_NE(gunluk_metni().find("W kurallar anahtar birlesti eski_anahtarda=1\r\n", bas2), std::string::npos);

  // A profile is re-keyed the same way, entry by entry.
  const Json profil = profil_olarak_oku(klasor_, belge);
  EXPECT_EQ(profil[yeni]["indirme"], 20000);
  EXPECT_EQ(profil[ikinci_yeni]["indirme"], 300);
  EXPECT_EQ(profil.size(), 3u);

  // Usage follows the rules' moves; a record whose new key has one stays under its old key.
  const Json veri = kullanim_tasinmis(klasor_, eski, depo);
  EXPECT_EQ(veri["kayitlar"][yeni]["bayt"], 700);
  EXPECT_FALSE(veri["kayitlar"].contains(eski));
}

// One stored key that stood for two programs (the earlier key folded letters that names keep
// apart today): the entry moves to its own program's key, and the other program, where its file
// exists, keeps the same setting under the old key, with its usage; the log says so.
TEST_F(Depo, IkiProgramaAyrilanAnahtarIkisindeDeKalir) {
#ifdef _WIN32
  const auto kok = klasor_ / "programlar";
  const std::string ad = "\xc4\xb0smail", oteki_ad = "Ismail";  // İsmail and Ismail were one key
#else
  // The old key folded the whole path, so the folder's own names hold no capitals here.
  const auto kok = std::filesystem::temp_directory_path() / ("norvasta-ayrilma-" + std::to_string(::getpid()));
  struct Sil {
    std::filesystem::path p;
    ~Sil() {
      std::error_code h;
      std::filesystem::remove_all(p, h);
    }
  } sil{kok};
  const std::string ad = "Fetch", oteki_ad = "fetch";  // the folded key of two Linux names
#endif
  for (const std::string& a : {ad, oteki_ad}) {
    std::filesystem::create_directories(kok / platform::yol::utf8_yol(a));
    test::dosya_yaz(kok / platform::yol::utf8_yol(a) / "x.exe", "x");
  }
  const std::string yol = platform::yol::utf8_metni(kok / platform::yol::utf8_yol(ad) / "x.exe");
  const std::string oteki = platform::yol::utf8_metni(kok / platform::yol::utf8_yol(oteki_ad) / "x.exe");
  const std::string eski = yollar::eski_anahtarlar(yol).front();
  const std::string yeni = yollar::yol_anahtari(yol);
  if (yollar::yol_anahtari(oteki) != eski) GTEST_SKIP() << "the test folder's own name holds capitals";
  ASSERT_NE(eski, yeni);
  const auto oteki_yolu = yollar::ayrilan_yol(eski, yol);
  ASSERT_TRUE(oteki_yolu.has_value());
  EXPECT_EQ(yollar::yol_anahtari(*oteki_yolu), eski);
  // Without the other file there is nothing to keep it for.
  EXPECT_EQ(yollar::ayrilan_yol(eski, platform::yol::utf8_metni(kok / "yok" / "x.exe")), std::nullopt);

  Json belge = Json::object();
  belge[eski] = Kural("-", yol, "x.exe", false, 20000, 300).sozluk();
  belge["<gizli>"] = Kural("<gizli>", {}, "Gizli", true).sozluk();
  test::dosya_yaz(dosya_, json_dosyasi::metne_cevir(belge));
  gunluk::g();
  const auto bas = test::dosya_oku(yollar::gunluk_dosyasi()).size();
  KuralDeposu depo(dosya_);
  ASSERT_EQ(depo.hepsi().size(), 3u);
  EXPECT_EQ(depo.al(yeni)->indirme, 20000);
  EXPECT_EQ(depo.al(yeni)->yol, yol);
  EXPECT_EQ(depo.al(eski)->indirme, 20000);
  EXPECT_EQ(depo.al(eski)->yukleme, 300);
  EXPECT_EQ(yollar::yol_anahtari(depo.al(eski)->yol.value()), eski);
  EXPECT_EQ(depo.ayrilan_anahtarlar(), std::set<std::string>{eski});
  const std::string gunluk_sonrasi = test::dosya_oku(yollar::gunluk_dosyasi()).substr(bas);
  EXPECT_NE(gunluk_sonrasi.find("W kurallar anahtar ayrildi iki_programa=1\r\n"), std::string::npos);
  // The log names no path.
  EXPECT_EQ(gunluk_sonrasi.find(oteki_ad), std::string::npos);

  // Saved and loaded again, both stay where they are.
  depo.yaz(*depo.al("<gizli>"));
  const KuralDeposu ikinci(dosya_);
  EXPECT_EQ(ikinci.hepsi().size(), 3u);
  EXPECT_TRUE(ikinci.tasinan_anahtarlar().empty());

  // Both programs keep the usage the one key counted.
  const Json veri = kullanim_tasinmis(klasor_, eski, depo);
  EXPECT_EQ(veri["kayitlar"][yeni]["bayt"], 700);
  EXPECT_EQ(veri["kayitlar"][eski]["bayt"], 700);

  // A profile keeps both too.
  const Json profil = profil_olarak_oku(klasor_, belge);
  EXPECT_EQ(profil[yeni]["indirme"], 20000);
  EXPECT_EQ(profil[eski]["indirme"], 20000);
}

}  // namespace
}  // namespace norvasta::kurallar
