/*
 * Checks the names and version the settings module derives, and how it reads and rewrites its JSON
 * file. A missing, broken or non-object file reads as an empty object, and a switch missing from
 * it counts as on. A write changes one key, keeps the others and replaces the file as a whole.
 * Some tests expect no file or folder at the start, so each needs a fresh data directory.
 */
#include "norvasta/ayarlar.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta {
namespace {

using json_dosyasi::Json;

TEST(Ayarlar, KimlikTuretilenAdlar) {
  EXPECT_EQ(ayarlar::firewall_onek(), "Norvasta -");
  EXPECT_EQ(ayarlar::gorev_adi(), "Norvasta Otomatik Baslat");
  EXPECT_EQ(ayarlar::SURUM, "1.0.4");
}

// Missing parts become 0 and a fifth is dropped, so "2.1" gives 2, 1, 0, 0. An empty or
// non-numeric part throws.
TEST(Ayarlar, SurumDortlu) {
  EXPECT_EQ(ayarlar::surum_dortlu(), (std::array<int, 4>{1, 0, 4, 0}));
  EXPECT_EQ(ayarlar::surum_dortlu("2.1"), (std::array<int, 4>{2, 1, 0, 0}));
  EXPECT_EQ(ayarlar::surum_dortlu("1.2.3.4.5"), (std::array<int, 4>{1, 2, 3, 4}));
  EXPECT_THROW(ayarlar::surum_dortlu("1.x.3"), std::invalid_argument);
  EXPECT_THROW(ayarlar::surum_dortlu("1..3"), std::invalid_argument);
}

TEST(Ayarlar, DosyaYoksaBos) {
  EXPECT_TRUE(ayarlar::ayarlari_oku().empty());
  const auto a = ayarlar::ayarlari_oku();
  EXPECT_TRUE(ayarlar::anahtar_acik_mi(a, "limitler_acik"));
  EXPECT_TRUE(ayarlar::anahtar_acik_mi(a, "engeller_acik"));
}

TEST(Ayarlar, BozukVeNesneOlmayanDosyalarBos) {
  yollar::veri_dizinini_hazirla();
  // The object behind a byte order mark is refused too, although the rest of it is valid JSON.
  const std::string icerikler[] = {"[1]", "5", "null", "", "\xEF\xBB\xBF{\"a\": 1}", "{\"a\": ", "\"x\""};
  for (const auto& icerik : icerikler) {
    test::dosya_yaz(yollar::ayarlar_dosyasi(), icerik);
    EXPECT_TRUE(ayarlar::ayarlari_oku().empty()) << icerik;
  }
}

// Zero, an empty string and null switch a key off, while "no" is on because it is not empty. A
// null thus differs from a missing key, which is on.
TEST(Ayarlar, AnahtarlarDogrulukDegeriyle) {
  yollar::veri_dizinini_hazirla();
  test::dosya_yaz(yollar::ayarlar_dosyasi(),
                  "{\"limitler_acik\": 0, \"engeller_acik\": \"\", \"panel_acik\": null, \"a\": 1, \"b\": \"no\"}");
  const auto a = ayarlar::ayarlari_oku();
  EXPECT_FALSE(ayarlar::anahtar_acik_mi(a, "limitler_acik"));
  EXPECT_FALSE(ayarlar::anahtar_acik_mi(a, "engeller_acik"));
  EXPECT_FALSE(ayarlar::anahtar_acik_mi(a, "panel_acik"));
  EXPECT_TRUE(ayarlar::anahtar_acik_mi(a, "a"));
  EXPECT_TRUE(ayarlar::anahtar_acik_mi(a, "b"));
}

TEST(Ayarlar, BirAnahtarYazmakDigerleriniKorur) {
  yollar::veri_dizinini_hazirla();
  test::dosya_yaz(yollar::ayarlar_dosyasi(), "{\"panel_acik\": false}");
  ayarlar::ayar_yaz("birim", "mb");
  EXPECT_EQ(test::dosya_oku(yollar::ayarlar_dosyasi()), "{\r\n  \"panel_acik\": false,\r\n  \"birim\": \"mb\"\r\n}");
  ayarlar::ayar_yaz("panel_acik", true);
  // A changed key keeps its place; only a new one goes to the end.
  EXPECT_EQ(test::dosya_oku(yollar::ayarlar_dosyasi()), "{\r\n  \"panel_acik\": true,\r\n  \"birim\": \"mb\"\r\n}");
  EXPECT_FALSE(std::filesystem::exists(yollar::ayarlar_dosyasi().string() + ".yeni"));
}

TEST(Ayarlar, KlasorYoksaOlusturur) {
  ASSERT_FALSE(std::filesystem::exists(yollar::veri_dizini()));
  ayarlar::ayar_yaz("dil", "tr");
  EXPECT_EQ(ayarlar::ayarlari_oku()["dil"], "tr");
}

TEST(Ayarlar, BozukDosyayaYazmakYalnizYeniAnahtariBirakir) {
  yollar::veri_dizinini_hazirla();
  test::dosya_yaz(yollar::ayarlar_dosyasi(), "[1, 2]");
  ayarlar::ayar_yaz("dil", "de");
  EXPECT_EQ(test::dosya_oku(yollar::ayarlar_dosyasi()), "{\r\n  \"dil\": \"de\"\r\n}");
}

TEST(Ayarlar, YazmaHatasiEskiDosyayiKorur) {
  ayarlar::ayar_yaz("dil", "tr");
  yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi a) {
    if (a == yollar::YazmaAdimi::tasi) throw std::system_error(EBUSY, std::generic_category(), "deneme");
  });
  EXPECT_THROW(ayarlar::ayar_yaz("dil", "fr"), std::system_error);
  // The hook outlives the call, so it must be cleared or later writes would fail as well.
  yollar::yazma_kancasi_ayarla(nullptr);
  EXPECT_EQ(ayarlar::ayarlari_oku()["dil"], "tr");
}

}  // namespace
}  // namespace norvasta
