/*
 * Checks the JSON layer from text to value, back to text, and from disk. The parser cases take an
 * empty optional as refusal, while the file cases read a status that tells a missing, unreadable,
 * damaged or oversized file from a good one. Member order is checked throughout, because output
 * and lookups depend on objects keeping the order in which members were added. Cases share no
 * state; those that need files make their own folder.
 */
#include "norvasta/json_dosyasi.h"

#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/yardimci/gecici_veri.h"

namespace norvasta {
namespace {

using json_dosyasi::Json;

// Compares the whole text, so indent, CRLF line ends, member order, unescaped UTF-8, the one-line
// empty object and the lack of a final line end are all fixed.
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
  // Only layout line ends become CRLF; the newline inside the value is written as a backslash and
  // n, so the data is unchanged.
  EXPECT_EQ(json_dosyasi::metne_cevir(j), "{\r\n  \"a\": \"x\\ny\"\r\n}");
}

TEST(JsonDosyasi, OkunamayanMetinler) {
  // In order: empty text, a byte order mark, a byte that is invalid in UTF-8, an unclosed object
  // and a cut-off literal.
  const std::string bozuklar[] = {"", "\xEF\xBB\xBF{}", "{\"a\": \"\xff\"}", "{\"a\": 1", "nul"};
  for (const auto& m : bozuklar) EXPECT_FALSE(json_dosyasi::ayristir(m).has_value()) << m;
  EXPECT_TRUE(json_dosyasi::ayristir("[1, 2.5]").has_value());
}

// Deeper documents are refused before anything recursive (copy, write, free) can meet them.
TEST(JsonDosyasi, DerinlikSiniri) {
  using json_dosyasi::en_derin;
  EXPECT_TRUE(json_dosyasi::ayristir(test::ic_ice_dizi(en_derin)).has_value());
  // One object inside en_derin - 1 arrays makes exactly en_derin levels, so both kinds of bracket
  // count towards one limit.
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
  // Thousands of brackets are opened here, but the nesting never goes deeper than one element plus
  // the outer array.
  for (int i = 0; i < 1000; ++i) yan_yana += (i ? "," : "") + test::ic_ice_dizi(10);
  EXPECT_TRUE(json_dosyasi::ayristir(yan_yana + "]").has_value());
}

TEST(JsonDosyasi, TamSayiVeGercekAyri) {
  // 5.0 stays a real although its value is whole, and 18446744073709551615 fits only an unsigned
  // 64-bit type, so it must give nothing rather than wrap to -1.
  auto j = *json_dosyasi::ayristir("[5, 5.0, 9223372036854775807, 18446744073709551615, \"5\"]");
  EXPECT_EQ(json_dosyasi::tam_sayi(j[0]), 5);
  EXPECT_EQ(json_dosyasi::tam_sayi(j[1]), std::nullopt);
  EXPECT_EQ(json_dosyasi::tam_sayi(j[2]), INT64_MAX);
  EXPECT_EQ(json_dosyasi::tam_sayi(j[3]), std::nullopt);
  EXPECT_EQ(json_dosyasi::tam_sayi(j[4]), std::nullopt);
}

TEST(JsonDosyasi, DogrulukDegeri) {
  // Zero, null and empty values are false. Text counts by length, not meaning, so "no" and "false"
  // are true, and [0] is true because it has an element.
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
  // A folder exists but cannot be read as a file, so it must not be reported as missing.
  EXPECT_EQ(json_dosyasi::oku(klasor).durum, json_dosyasi::Durum::okunamadi);
  test::dosya_yaz(klasor / "bom.json", "\xEF\xBB\xBF{}");
  EXPECT_EQ(json_dosyasi::oku(klasor / "bom.json").durum, json_dosyasi::Durum::bozuk);
  test::dosya_yaz(klasor / "iyi.json", "{\"b\": 1, \"a\": 2}");
  auto s = json_dosyasi::oku(klasor / "iyi.json");
  ASSERT_EQ(s.durum, json_dosyasi::Durum::tamam);
  EXPECT_EQ(s.deger.begin().key(), "b");
}

// A repeated member keeps its first place and its last value, as nlohmann's own parser does, in
// small objects (scanned) and large ones (indexed) alike.
TEST(JsonDosyasi, TekrarlananUyeIlkYerSonDeger) {
  for (const int n : {3, 40}) {
    std::string metin = "{";
    for (int i = 0; i < n; ++i) metin += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    metin += "\"k1\": \"son\", \"z\": [{\"a\": 1, \"a\": 2}]}";
    const auto deger = json_dosyasi::ayristir(metin);
    ASSERT_TRUE(deger) << n;
    // For n = 3 the members are k0, k1, k2 and z: the second k1 adds none, giving 4.
    ASSERT_EQ(deger->size(), static_cast<std::size_t>(n) + 1) << n;
    auto it = deger->begin();
    EXPECT_EQ(it.key(), "k0");
    ++it;
    EXPECT_EQ(it.key(), "k1");
    EXPECT_EQ(*it, "son");
    EXPECT_EQ((*deger)["z"].dump(), "[{\"a\":2}]");
    EXPECT_EQ(std::prev(deger->end()).key(), "z");
    // Whatever the parser builds, nlohmann's own reading of the text agrees.
    EXPECT_EQ(*deger, Json::parse(metin)) << n;
  }
}

TEST(JsonDosyasi, UyeEkleVeDizin) {
  Json nesne;
  // Names count down while values count up: u99 gets 0 and comes first, u0 gets 99 and comes last.
  // The first call also turns the null value into an object.
  for (int i = 0; i < 100; ++i) json_dosyasi::uye_ekle(nesne, "u" + std::to_string(99 - i), i);
  ASSERT_TRUE(nesne.is_object());
  EXPECT_EQ(nesne.begin().key(), "u99");
  const json_dosyasi::Dizin dizin(nesne);
  ASSERT_NE(dizin.bul("u0"), nullptr);
  EXPECT_EQ(*dizin.bul("u0"), 99);
  EXPECT_EQ(dizin.bul("u100"), nullptr);
  // An array has no member names, so "0" is not taken as a position.
  EXPECT_EQ(json_dosyasi::Dizin(Json::array({1})).bul("0"), nullptr);
}

// At the cap a file is read; one byte more and it is not read beyond it.
TEST(JsonDosyasi, BoyutSiniri) {
  const auto klasor = test::yeni_klasor("sinir");
  constexpr std::uintmax_t SINIR = 4096;
  // Two brackets and 4094 spaces make 4096 bytes; trailing spaces are valid JSON, so size alone
  // decides the result.
  test::dosya_yaz(klasor / "tam.json", "{}" + std::string(SINIR - 2, ' '));
  test::dosya_yaz(klasor / "fazla.json", "{}" + std::string(SINIR - 1, ' '));
  EXPECT_EQ(json_dosyasi::oku(klasor / "tam.json", SINIR).durum, json_dosyasi::Durum::tamam);
  EXPECT_EQ(json_dosyasi::oku(klasor / "fazla.json", SINIR).durum, json_dosyasi::Durum::cok_buyuk);
  EXPECT_EQ(json_dosyasi::oku(klasor / "fazla.json", SINIR + 1).durum, json_dosyasi::Durum::tamam);
#ifndef _WIN32
  // A device is no file: it is not read at all, so an endless one cannot fill the memory.
  EXPECT_EQ(json_dosyasi::metin_oku("/dev/zero", SINIR).durum, json_dosyasi::Durum::yok);
#endif
  // 20 MiB is 20,971,520 bytes, about 209 for each rule.
  EXPECT_GE(json_dosyasi::EN_BUYUK_VERI, std::uintmax_t{20} << 20);  // 100,000 rules
}

}  // namespace
}  // namespace norvasta
