#include "norvasta/json_dosyasi.h"

#include <gtest/gtest.h>

#include "tests/yardimci/gecici_veri.h"

namespace norvasta {
namespace {

using json_dosyasi::Json;

TEST(JsonDosyasi, BaytBaytCikti) {
  Json j = Json::object();
  j["panel_acik"] = false;
  j["birim"] = "mb";
  j["ad"] = "Çalışma şeması";
  j["liste"] = Json::array({1, 2});
  j["bos"] = Json::object();
  EXPECT_EQ(json_dosyasi::metne_cevir(j),
            "{\r\n  \"panel_acik\": false,\r\n  \"birim\": \"mb\",\r\n  \"ad\": \"Çalışma şeması\",\r\n"
            "  \"liste\": [\r\n    1,\r\n    2\r\n  ],\r\n  \"bos\": {}\r\n}");
}

TEST(JsonDosyasi, MetindekiSatirSonuKacisli) {
  Json j = Json::object();
  j["a"] = "x\ny";
  EXPECT_EQ(json_dosyasi::metne_cevir(j), "{\r\n  \"a\": \"x\\ny\"\r\n}");
}

TEST(JsonDosyasi, OkunamayanMetinler) {
  const std::string bozuklar[] = {"", "\xEF\xBB\xBF{}", "{\"a\": \"\xff\"}", "{\"a\": 1", "nul"};
  for (const auto& m : bozuklar) EXPECT_FALSE(json_dosyasi::ayristir(m).has_value()) << m;
  EXPECT_TRUE(json_dosyasi::ayristir("[1, 2.5]").has_value());
}

// Deeper documents are refused before anything recursive (copy, write, free) can meet them.
TEST(JsonDosyasi, DerinlikSiniri) {
  using json_dosyasi::en_derin;
  EXPECT_TRUE(json_dosyasi::ayristir(test::ic_ice_dizi(en_derin)).has_value());
  const std::string icerde = std::string(en_derin - 1, '[') + "{\"a\": 1}" + std::string(en_derin - 1, ']');
  EXPECT_TRUE(json_dosyasi::ayristir(icerde).has_value());
  const std::string derin_nesne = [] {
    std::string s;
    for (int i = 0; i < en_derin + 1; ++i) s += "{\"a\":";
    return s + "1" + std::string(en_derin + 1, '}');
  }();
  const std::string reddedilen[] = {test::ic_ice_dizi(en_derin + 1), derin_nesne, test::ic_ice_dizi(80000)};
  for (const auto& m : reddedilen) EXPECT_FALSE(json_dosyasi::ayristir(m).has_value()) << m.size();
  // Brackets inside texts, escaped quotes included, are not nesting.
  const std::string metinde = "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]";
  EXPECT_TRUE(json_dosyasi::ayristir(metinde).has_value());
  // Depth is counted at each point, not in total.
  std::string yan_yana = "[";
  for (int i = 0; i < 1000; ++i) yan_yana += (i ? "," : "") + test::ic_ice_dizi(10);
  EXPECT_TRUE(json_dosyasi::ayristir(yan_yana + "]").has_value());
}

TEST(JsonDosyasi, TamSayiVeGercekAyri) {
  auto j = *json_dosyasi::ayristir("[5, 5.0, 9223372036854775807, 18446744073709551615, \"5\"]");
  EXPECT_EQ(json_dosyasi::tam_sayi(j[0]), 5);
  EXPECT_EQ(json_dosyasi::tam_sayi(j[1]), std::nullopt);
  EXPECT_EQ(json_dosyasi::tam_sayi(j[2]), INT64_MAX);
  EXPECT_EQ(json_dosyasi::tam_sayi(j[3]), std::nullopt);
  EXPECT_EQ(json_dosyasi::tam_sayi(j[4]), std::nullopt);
}

TEST(JsonDosyasi, DogrulukDegeri) {
  const std::pair<const char*, bool> ornekler[] = {
      {"false", false}, {"null", false}, {"0", false},    {"0.0", false}, {"\"\"", false},
      {"[]", false},    {"{}", false},   {"true", true},  {"1", true},    {"\"no\"", true},
      {"\"false\"", true}, {"[0]", true}, {"{\"a\":0}", true}, {"-1", true},
  };
  for (const auto& [metin, beklenen] : ornekler) {
    EXPECT_EQ(json_dosyasi::dogruluk(*json_dosyasi::ayristir(metin)), beklenen) << metin;
  }
}

TEST(JsonDosyasi, DosyaDurumlari) {
  const auto klasor = test::yeni_klasor("json");
  EXPECT_EQ(json_dosyasi::oku(klasor / "yok.json").durum, json_dosyasi::Durum::yok);
  EXPECT_EQ(json_dosyasi::oku(klasor).durum, json_dosyasi::Durum::okunamadi);
  test::dosya_yaz(klasor / "bom.json", "\xEF\xBB\xBF{}");
  EXPECT_EQ(json_dosyasi::oku(klasor / "bom.json").durum, json_dosyasi::Durum::bozuk);
  test::dosya_yaz(klasor / "iyi.json", "{\"b\": 1, \"a\": 2}");
  auto s = json_dosyasi::oku(klasor / "iyi.json");
  ASSERT_EQ(s.durum, json_dosyasi::Durum::tamam);
  EXPECT_EQ(s.deger.begin().key(), "b");
}

}  // namespace
}  // namespace norvasta
