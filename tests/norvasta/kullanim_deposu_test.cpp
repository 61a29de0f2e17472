#include "norvasta/kullanim_deposu.h"

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "norvasta/gunluk.h"
#include "norvasta/kurallar.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/cekirdek/test_saati.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::kullanim_deposu {
namespace {

using cekirdek::kullanim::AYLIK;
using json_dosyasi::Json;
using test::yerel_an;

std::size_t say(const std::string& metin, const std::string& parca) {
  std::size_t n = 0;
  for (auto i = metin.find(parca); i != std::string::npos; i = metin.find(parca, i + 1)) ++n;
  return n;
}

class DurgunSaat : public cekirdek::monoton_saat::Saat {
 public:
  double an = 1000.0;
  double simdi() const override { return an; }
};

class KullanimDeposuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::saat_dilimi(test::ORTA_AVRUPA);
    klasor = test::yeni_klasor("kullanim");
    dosya = klasor / "kullanim.json";
    duvar.an = yerel_an(2026, 9, 28, 12);
    gunluk::g();  // the log file exists before the mark is taken
    gunluk_basi = test::dosya_oku(yollar::gunluk_dosyasi()).size();
  }
  void TearDown() override { yollar::yazma_kancasi_ayarla({}); }

  std::unique_ptr<KullanimDeposu> depo() {
    return std::make_unique<KullanimDeposu>(dosya, monoton, duvar);
  }
  // What the log received during this test.
  std::string gunluk_metni() const { return test::dosya_oku(yollar::gunluk_dosyasi()).substr(gunluk_basi); }
  // Makes every write fail at its rename with the given error number; counts the attempts.
  void yazma_bozuk(int kod) {
    yollar::yazma_kancasi_ayarla([this, kod](yollar::YazmaAdimi adim) {
      if (adim != yollar::YazmaAdimi::tasi) return;
      ++deneme;
      throw std::system_error(kod, std::generic_category(), "rename");
    });
  }
  void yazmalari_say() {
    yollar::yazma_kancasi_ayarla([this](yollar::YazmaAdimi adim) {
      if (adim == yollar::YazmaAdimi::klasor) ++deneme;
    });
  }

  std::filesystem::path klasor, dosya;
  test::TestSaati duvar;
  std::shared_ptr<DurgunSaat> monoton = std::make_shared<DurgunSaat>();
  std::size_t gunluk_basi = 0;
  int deneme = 0;
};

TEST_F(KullanimDeposuTest, DosyaYoksaBosGunlukKitapVeIlkKayitYazar) {
  auto d = depo();
  EXPECT_EQ(d->kullanim().tip(), "gunluk");
  EXPECT_EQ(d->kullanim().sozluk()["kayitlar"], Json::object());
  EXPECT_TRUE(d->kaydet());
  EXPECT_EQ(test::dosya_oku(dosya), "{\r\n  \"tip\": \"gunluk\",\r\n  \"kayitlar\": {}\r\n}");
  EXPECT_FALSE(std::filesystem::exists(dosya.string() + ".tmp"));
  EXPECT_EQ(gunluk_metni(), "");
}

TEST_F(KullanimDeposuTest, DosyaBaytBaytYazilir) {
  auto d = depo();
  const double an = duvar.an;
  d->kullanim().guncelle("c:\\program files\\ağ\\a.exe", 0, an);
  d->kullanim().guncelle("c:\\program files\\ağ\\a.exe", 1536, an);
  d->kullanim().guncelle("<svchost>", 0, an);
  ASSERT_TRUE(d->kaydet());
  EXPECT_EQ(test::dosya_oku(dosya),
            "{\r\n"
            "  \"tip\": \"gunluk\",\r\n"
            "  \"kayitlar\": {\r\n"
            "    \"c:\\\\program files\\\\ağ\\\\a.exe\": {\r\n"
            "      \"donem\": \"2026-09-28\",\r\n"
            "      \"bayt\": 1536\r\n"
            "    },\r\n"
            "    \"<svchost>\": {\r\n"
            "      \"donem\": \"2026-09-28\",\r\n"
            "      \"bayt\": 0\r\n"
            "    }\r\n"
            "  }\r\n"
            "}");
  // Read back by a new store: the same stored form.
  const auto yeni = depo();
  EXPECT_EQ(yeni->kullanim().sozluk(), d->kullanim().sozluk());
}

#ifndef _WIN32
// Files written on Linux while keys still folded letter case: the rules come back under their
// paths' keys of today and the usage follows them, so no quota starts again from zero.
TEST_F(KullanimDeposuTest, EskiHarfKatlanmisDosyalarKayipsizOkunur) {
  const auto kurallar_dosyasi = klasor / "kurallar.json";
  test::dosya_yaz(kurallar_dosyasi, R"({
  "\\x\\fetch": {"yol": "/x/Fetch", "ad": "Fetch", "engelli": false, "indirme": 100, "yukleme": 0,
                 "kota_bayt": 5000, "kota_donem": "gunluk", "kota_eylem": "kes", "kota_yavas": 0, "kota_uyari": 0},
  "\\x\\tool": {"yol": "/x/tool", "ad": "tool", "engelli": true, "indirme": 0, "yukleme": 0},
  "<gizli>": {"yol": null, "ad": "Gizli", "engelli": false, "indirme": 5, "yukleme": 0}})");
  test::dosya_yaz(dosya, R"({"tip": "gunluk", "kayitlar": {
  "<gizli>": {"donem": "2026-09-28", "bayt": 3},
  "\\x\\fetch": {"donem": "2026-09-28", "bayt": 1200},
  "\\x\\tool": {"donem": "2026-09-28", "bayt": 9}}})");

  const kurallar::KuralDeposu kurallar(kurallar_dosyasi);
  const std::map<std::string, std::string> tasinan{{"\\x\\fetch", "\\x\\Fetch"}};
  EXPECT_EQ(kurallar.tasinan_anahtarlar(), tasinan);
  std::vector<std::string> anahtarlar;
  for (const auto& [anahtar, kural] : kurallar.hepsi()) {
    EXPECT_EQ(kural.anahtar, anahtar);
    anahtarlar.push_back(anahtar);
  }
  EXPECT_EQ(anahtarlar, (std::vector<std::string>{"\\x\\Fetch", "\\x\\tool", "<gizli>"}));
  EXPECT_EQ(kurallar.al("\\x\\Fetch")->kota_bayt, 5000);
  EXPECT_EQ(kurallar.al("\\x\\Fetch")->ad, "Fetch");

  auto d = depo();
  d->anahtarlari_tasi(kurallar.tasinan_anahtarlar());
  EXPECT_EQ(d->kullanim().toplam("\\x\\Fetch", duvar.an), 1200);
  EXPECT_EQ(d->kullanim().toplam("\\x\\fetch", duvar.an), 0);
  EXPECT_EQ(d->kullanim().toplam("\\x\\tool", duvar.an), 9);
  ASSERT_TRUE(d->kaydet(true));
  const auto kayitlar = json_dosyasi::ayristir(test::dosya_oku(dosya))->at("kayitlar");
  std::vector<std::string> sira;
  for (const auto& [anahtar, kayit] : kayitlar.items()) sira.push_back(anahtar);
  EXPECT_EQ(sira, (std::vector<std::string>{"<gizli>", "\\x\\Fetch", "\\x\\tool"}));
}

// A record already under the new key keeps it; the old one is left as it was.
TEST_F(KullanimDeposuTest, TasimaVarOlanKaydiEzmez) {
  test::dosya_yaz(dosya, R"({"tip": "gunluk", "kayitlar": {
  "\\x\\fetch": {"donem": "2026-09-28", "bayt": 1200},
  "\\x\\Fetch": {"donem": "2026-09-28", "bayt": 40}}})");
  auto d = depo();
  d->anahtarlari_tasi({{"\\x\\fetch", "\\x\\Fetch"}, {"\\yok", "\\Yok"}});
  EXPECT_EQ(d->kullanim().toplam("\\x\\Fetch", duvar.an), 40);
  EXPECT_EQ(d->kullanim().toplam("\\x\\fetch", duvar.an), 1200);
  EXPECT_EQ(d->kullanim().toplam("\\Yok", duvar.an), 0);
}
#endif

TEST_F(KullanimDeposuTest, OkunamayanDosyaBosKitapVeUyari) {
  const struct {
    std::string icerik;
    std::string satir;  // the warning expected, or empty for none
  } durumlar[] = {
      {"", "W kullanim dosyasi okunamadi istisna="},
      {"{\"tip\": ", "W kullanim dosyasi okunamadi istisna="},
      {"\xEF\xBB\xBF{\"tip\": \"aylik\", \"kayitlar\": {}}", "W kullanim dosyasi okunamadi istisna="},
      {"{\"tip\": \"aylik\", \"kayitlar\": {\"\xFF\": {\"donem\": \"x\", \"bayt\": 1}}}",
       "W kullanim dosyasi okunamadi istisna="},
      {"{\"tip\": \"aylik\", \"kayitlar\": {\"a\": " + test::ic_ice_dizi(80000) + "}}",
       "W kullanim dosyasi okunamadi istisna="},
      {"[1, 2]", "W kullanim dosyasi beklenmeyen bicimde"},
      {"42", "W kullanim dosyasi beklenmeyen bicimde"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.icerik);
    test::dosya_yaz(dosya, d.icerik);
    const auto oncesi = gunluk_metni().size();
    const auto depo_ = depo();
    EXPECT_EQ(depo_->kullanim().tip(), "gunluk");
    EXPECT_EQ(depo_->kullanim().sozluk()["kayitlar"], Json::object());
    EXPECT_EQ(say(gunluk_metni().substr(oncesi), d.satir), 1u);
    EXPECT_EQ(test::dosya_oku(dosya), d.icerik);  // loading never changes the file
  }
}

// The period's usage in a damaged file is kept beside the store when the first save replaces it.
TEST_F(KullanimDeposuTest, OkunamayanDosyaIlkKayittaBozukOlarakSaklanir) {
  const auto bozuk = klasor / "kullanim.json.bozuk";
  for (const std::string& icerik : {std::string("{\"tip\": "), std::string("[1]"),
                                   "{}" + std::string(json_dosyasi::EN_BUYUK_VERI - 1, ' ')}) {
    std::filesystem::remove(bozuk);
    test::dosya_yaz(dosya, icerik);
    const auto oncesi = gunluk_metni().size();
    const auto depo_ = depo();
    EXPECT_EQ(test::dosya_oku(dosya).size(), icerik.size());  // loading still never changes it
    EXPECT_FALSE(std::filesystem::exists(bozuk));
    EXPECT_TRUE(depo_->kaydet(true));
    EXPECT_TRUE(test::dosya_oku(bozuk) == icerik) << icerik.size();
    EXPECT_EQ(Json::parse(test::dosya_oku(dosya))["kayitlar"], Json::object());
    const auto satirlar = gunluk_metni().substr(oncesi);
    EXPECT_EQ(say(satirlar, "W kullanim dosyasi okunamadi istisna=") + say(satirlar, "W kullanim dosyasi beklenmeyen bicimde"),
              1u);
    // Set aside once: the next saves only write.
    depo_->kullanim().guncelle("/x", 5);
    EXPECT_TRUE(depo_->kaydet(true));
    EXPECT_TRUE(test::dosya_oku(bozuk) == icerik);
  }
}

// The set-aside copy cannot be made: the damaged file is not replaced either.
TEST_F(KullanimDeposuTest, KenaraKonamayanBozukDosyaUzerineYazilmaz) {
  test::dosya_yaz(dosya, "{bozuk");
  yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi a) {
    if (a == yollar::YazmaAdimi::kenara) throw std::system_error(EBUSY, std::generic_category(), "deneme");
  });
  struct Kaldir {
    ~Kaldir() { yollar::yazma_kancasi_ayarla(nullptr); }
  } const kaldir;
  const auto depo_ = depo();
  EXPECT_FALSE(depo_->kaydet(true));
  EXPECT_EQ(test::dosya_oku(dosya), "{bozuk");
  EXPECT_EQ(say(gunluk_metni(), "W kullanim dosyasi yazilamadi kod="), 1u);
}

// A large book loads whole and answers its first query (the load's speed is the benchmark's).
TEST_F(KullanimDeposuTest, YuzBinKayitYuklenirVeSorgulanir) {
  constexpr int N = 100000;
  std::string metin = "{\r\n  \"tip\": \"gunluk\",\r\n  \"kayitlar\": {";
  for (int i = 0; i < N; ++i) {
    metin += (i ? ",\r\n    \"/u/" : "\r\n    \"/u/") + std::to_string(i) + "\": {\r\n      \"donem\": \"2026-09-28\",\r\n      \"bayt\": " + std::to_string(i) + "\r\n    }";
  }
  metin += "\r\n  }\r\n}";
  test::dosya_yaz(dosya, metin);
  const auto depo_ = depo();
  EXPECT_EQ(depo_->kullanim().toplam("/u/" + std::to_string(N - 1)), N - 1);
  EXPECT_EQ(depo_->kullanim().toplam("/u/0"), 0);
  // Saved again unchanged, byte for byte, in the same order.
  EXPECT_TRUE(depo_->kaydet(true));
  EXPECT_TRUE(test::dosya_oku(dosya) == metin);
}

TEST_F(KullanimDeposuTest, KesirliBaytKaydiAtlanir) {
  test::dosya_yaz(dosya, R"({"tip": "aylik", "kayitlar": {"a": {"donem": "2026-09", "bayt": 10.0},)"
                         R"( "b": {"donem": "2026-09", "bayt": 10}}})");
  const auto d = depo();
  EXPECT_EQ(d->kullanim().tip(), "aylik");
  EXPECT_EQ(d->kullanim().sozluk()["kayitlar"], (Json{{"b", {{"donem", "2026-09"}, {"bayt", 10}}}}));
  EXPECT_EQ(gunluk_metni(), "");
}

TEST_F(KullanimDeposuTest, DosyaYerindeKlasorVarsaSessizceBos) {
  std::filesystem::create_directories(dosya);
  const auto d = depo();
  EXPECT_EQ(d->kullanim().sozluk()["kayitlar"], Json::object());
  EXPECT_EQ(gunluk_metni(), "");
}

TEST_F(KullanimDeposuTest, BosYolVarsayilanDosyayiSecer) {
  const KullanimDeposu d("");
  EXPECT_EQ(d.dosya(), yollar::kullanim_dosyasi());
}

TEST_F(KullanimDeposuTest, AltmisSaniyeSiniri) {
  auto d = depo();
  ASSERT_TRUE(d->kaydet(false, 1000.0));
  d->kullanim().guncelle("a", 0, duvar.an);
  EXPECT_FALSE(d->kaydet(false, 1001.0));
  EXPECT_FALSE(d->kaydet(false, 1059.999));
  EXPECT_TRUE(d->kaydet(false, 1060.0));  // exactly a minute passes the test
  // Unchanged after a minute: nothing written, but the minute starts again.
  yazmalari_say();
  EXPECT_FALSE(d->kaydet(false, 1120.0));
  EXPECT_EQ(deneme, 0);
  d->kullanim().guncelle("b", 0, duvar.an);
  EXPECT_FALSE(d->kaydet(false, 1179.0));
  EXPECT_TRUE(d->kaydet(false, 1180.0));
  EXPECT_EQ(deneme, 1);
}

TEST_F(KullanimDeposuTest, ZorlaKaydetDegismeyeniYazmaz) {
  auto d = depo();
  ASSERT_TRUE(d->kaydet(false, 1000.0));
  yazmalari_say();
  EXPECT_FALSE(d->kaydet(true, 1030.0));
  EXPECT_EQ(deneme, 0);
  // The unchanged forced save started a new minute.
  d->kullanim().guncelle("a", 0, duvar.an);
  EXPECT_FALSE(d->kaydet(false, 1080.0));
  EXPECT_TRUE(d->kaydet(false, 1090.0));
  d->kullanim().guncelle("b", 0, duvar.an);
  EXPECT_TRUE(d->kaydet(true, 1091.0));
}

TEST_F(KullanimDeposuTest, SaatGeriAlinincaKayitlarDurmaz) {
  // The save interval runs on the monotonic clock: the wall clock set back an hour (which
  // turns the period) does not pause the saves for an hour.
  auto d = depo();
  monoton->an = 500.0;
  d->kullanim().guncelle("a", 0, duvar.an);
  ASSERT_TRUE(d->kaydet());
  duvar.an -= 3600;
  d->kullanim().guncelle("a", 10, duvar.an);
  monoton->an = 559.0;
  EXPECT_FALSE(d->kaydet());
  monoton->an = 560.0;
  EXPECT_TRUE(d->kaydet());
  d->kullanim().guncelle("a", 20, duvar.an);
  EXPECT_TRUE(d->kaydet(true));
  EXPECT_EQ(Json::parse(test::dosya_oku(dosya))["kayitlar"]["a"]["bayt"], 20);
}

TEST_F(KullanimDeposuTest, YazmaHatasiEskiDosyayiKorurVeHemenYenidenDener) {
  auto d = depo();
  d->kullanim().guncelle("a", 0, duvar.an);
  ASSERT_TRUE(d->kaydet(false, 1000.0));
  const std::string eski = test::dosya_oku(dosya);

  d->kullanim().guncelle("a", 99, duvar.an);
  yazma_bozuk(EACCES);
  EXPECT_FALSE(d->kaydet(false, 1060.0));
  EXPECT_EQ(test::dosya_oku(dosya), eski);
  EXPECT_EQ(say(gunluk_metni(), "W kullanim dosyasi yazilamadi kod=13\r\n"), 1u);
  EXPECT_FALSE(d->kaydet(false, 1061.0));  // no minute's wait after a failure
  EXPECT_EQ(deneme, 2);

  yollar::yazma_kancasi_ayarla({});
  EXPECT_TRUE(d->kaydet(false, 1062.0));
  EXPECT_EQ(Json::parse(test::dosya_oku(dosya))["kayitlar"]["a"]["bayt"], 99);
}

TEST_F(KullanimDeposuTest, SurenYazmaHatasiGunluguDoldurmaz) {
  auto d = depo();
  d->kullanim().guncelle("a", 0, duvar.an);
  yazma_bozuk(ENOSPC);
  // The refresh tick calls once a second: two minutes of failures give one line a minute.
  for (int s = 0; s < 120; ++s) EXPECT_FALSE(d->kaydet(false, 2000.0 + s));
  EXPECT_EQ(deneme, 120);
  EXPECT_EQ(say(gunluk_metni(), "W kullanim dosyasi yazilamadi kod=28\r\n"), 2u);
  // Another error is logged at once.
  yazma_bozuk(EACCES);
  EXPECT_FALSE(d->kaydet(false, 2120.5));
  EXPECT_EQ(say(gunluk_metni(), "W kullanim dosyasi yazilamadi kod=13\r\n"), 1u);
  // After a success the same error is news again.
  yollar::yazma_kancasi_ayarla({});
  EXPECT_TRUE(d->kaydet(false, 2121.0));
  d->kullanim().guncelle("b", 0, duvar.an);
  yazma_bozuk(EACCES);
  EXPECT_FALSE(d->kaydet(true, 2122.0));
  EXPECT_EQ(say(gunluk_metni(), "W kullanim dosyasi yazilamadi kod=13\r\n"), 2u);
}

TEST_F(KullanimDeposuTest, HataNumarasiYoksaSoruIsareti) {
  auto d = depo();
  yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi adim) {
    if (adim == yollar::YazmaAdimi::yaz) throw std::system_error(std::error_code(), "yaz");
  });
  EXPECT_FALSE(d->kaydet());
  EXPECT_EQ(say(gunluk_metni(), "W kullanim dosyasi yazilamadi kod=?\r\n"), 1u);
}

TEST_F(KullanimDeposuTest, GercekKlasorYoksaErrnoGunlugeGider) {
  dosya = klasor / "olmayan" / "kullanim.json";
  auto d = depo();
  EXPECT_FALSE(d->kaydet());
  EXPECT_EQ(say(gunluk_metni(), "W kullanim dosyasi yazilamadi kod=2\r\n"), 1u);
  // The line names the code only, never the path.
  EXPECT_EQ(say(gunluk_metni(), klasor.string()), 0u);
}

TEST_F(KullanimDeposuTest, DonemTipiAyarla) {
  auto d = depo();
  d->kullanim().guncelle("a", 0, duvar.an);
  ASSERT_TRUE(d->kaydet(false, 1000.0));
  yazmalari_say();
  d->donem_tipi_ayarla("gunluk");
  EXPECT_EQ(deneme, 0);
  EXPECT_EQ(d->kullanim().sozluk()["kayitlar"].size(), 1u);

  monoton->an = 1001.0;
  d->donem_tipi_ayarla(AYLIK);
  EXPECT_EQ(deneme, 1);
  EXPECT_EQ(d->kullanim().tip(), "aylik");
  EXPECT_EQ(test::dosya_oku(dosya), "{\r\n  \"tip\": \"aylik\",\r\n  \"kayitlar\": {}\r\n}");
  // The new book uses the store's clock too.
  duvar.an = yerel_an(2026, 10, 3);
  d->kullanim().guncelle("a", 0);
  EXPECT_EQ(d->kullanim().sozluk()["kayitlar"]["a"]["donem"], "2026-10");
}

}  // namespace
}  // namespace norvasta::kullanim_deposu
