// Data check of the shipped help pages: one page per topic and language, strict UTF-8 without a
// BOM, headed by the topic's title in that language, text only (no HTML, no images), every link
// to a topic page or to an address of the same language file, and every command named in bold
// exactly as that language file words it.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "norvasta/ceviri.h"
#include "norvasta/json_dosyasi.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta {
namespace {

using Tablo = std::map<std::string, std::string>;

struct Konu {
  std::string_view dosya;
  std::string_view baslik_anahtari;
};

// The help window's topics: the file name a page is found by and the key of its title.
constexpr std::array<Konu, 6> KONULAR{{
    {"baslarken", "yardim.baslarken"},
    {"limit-ve-engel", "yardim.limit"},
    {"kurallar-ve-profiller", "yardim.kurallar"},
    {"kisayollar", "yardim.kisayollar"},
    {"gizlilik", "yardim.gizlilik"},
    {"sorun-giderme", "yardim.sorun"},
}};

constexpr std::string_view KISAYOL_KONUSU = "kisayollar";

std::filesystem::path veri_dizini(std::string_view alt) {
  if (const char* kaynak = std::getenv("NORVASTA_KAYNAK")) return std::filesystem::path(kaynak) / "norvasta" / alt;
  if (const char* cikti = std::getenv("NORVASTA_CIKTI")) return std::filesystem::path(cikti) / "norvasta" / alt;
  return std::filesystem::path(NORVASTA_KAYNAK_DIZINI) / "norvasta" / alt;  // run outside CTest
}

Tablo dil_tablosu(std::string_view kod) {
  const auto yol = veri_dizini("diller") / (std::string(kod) + ".json");
  Tablo tablo;
  if (!std::filesystem::is_regular_file(yol)) return tablo;
  const auto json = json_dosyasi::ayristir(test::dosya_oku(yol));
  if (!json || !json->is_object()) return tablo;
  for (const auto& [anahtar, deger] : json->items()) {
    if (deger.is_string()) tablo.emplace(anahtar, deger.get<std::string>());
  }
  return tablo;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool gecerli_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t uzunluk = 0;
    char32_t kod = 0;
    char32_t en_az = 0;
    if (b < 0x80) {
      ++i;
      continue;
    }
    if ((b & 0xE0) == 0xC0) {
      uzunluk = 2, kod = b & 0x1F, en_az = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      uzunluk = 3, kod = b & 0x0F, en_az = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      uzunluk = 4, kod = b & 0x07, en_az = 0x10000;
    } else {
      return false;
    }
    if (i + uzunluk > s.size()) return false;
    for (std::size_t j = 1; j < uzunluk; ++j) {
      const auto d = static_cast<unsigned char>(s[i + j]);
      if ((d & 0xC0) != 0x80) return false;
      kod = (kod << 6) | (d & 0x3F);
    }
    if (kod < en_az || kod > 0x10FFFF || (kod >= 0xD800 && kod <= 0xDFFF)) return false;
    i += uzunluk;
  }
  return true;
}

// The code point that starts at byte i of valid UTF-8 text, and the one that ends just before it.
char32_t kod_noktasi(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t uzunluk = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
  char32_t kod = uzunluk == 1 ? b : uzunluk == 2 ? (b & 0x1F) : uzunluk == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t j = 1; j < uzunluk && i + j < s.size(); ++j)
    kod = (kod << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
  return kod;
}

std::optional<char32_t> onceki(std::string_view s, std::size_t i) {
  if (i == 0) return std::nullopt;
  std::size_t j = i - 1;
  while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
  return kod_noktasi(s, j);
}

std::optional<char32_t> sonraki(std::string_view s, std::size_t i) {
  if (i >= s.size()) return std::nullopt;
  return kod_noktasi(s, i);
}

bool bosluk(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0xA0 || c == 0x3000 ||
         (c >= 0x2000 && c <= 0x200A);
}

// Punctuation as the Markdown reader sees it around emphasis, for the scripts the pages use.
bool noktalama(char32_t c) {
  if (c < 0x80)
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
  return (c >= 0xA1 && c <= 0xBF) || (c >= 0x2010 && c <= 0x205E) || (c >= 0x3001 && c <= 0x303F) ||
         (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
         (c >= 0xFF5B && c <= 0xFF65) || c == 0x060C || c == 0x061B || c == 0x061F || (c >= 0x066A && c <= 0x066D) ||
         c == 0x06D4 || c == 0x0964 || c == 0x0965;
}

// A "**" run opens emphasis only when left-flanking and closes it only when right-flanking;
// otherwise the reader shows the asterisks as text.
bool acabilir(std::string_view s, std::size_t i) {
  const auto sonra = sonraki(s, i + 2);
  if (!sonra || bosluk(*sonra)) return false;
  const auto once = onceki(s, i);
  return !noktalama(*sonra) || !once || bosluk(*once) || noktalama(*once);
}

bool kapatabilir(std::string_view s, std::size_t i) {
  const auto once = onceki(s, i);
  if (!once || bosluk(*once)) return false;
  const auto sonra = sonraki(s, i + 2);
  return !noktalama(*once) || !sonra || bosluk(*sonra) || noktalama(*sonra);
}

// A text of the language file as a page quotes it: the program's name in place of {ad}.
std::string adli(std::string metin) {
  const std::string yer = "{ad}";
  for (auto p = metin.find(yer); p != std::string::npos; p = metin.find(yer, p))
    metin.replace(p, yer.size(), "Norvasta");
  return metin;
}

bool konu_mu(std::string_view ad) {
  for (const auto& k : KONULAR) {
    if (k.dosya == ad) return true;
  }
  return false;
}

// Every fault of one page; empty when the page is sound. `dil` is the page's language file.
std::vector<std::string> sayfa_hatalari(const std::string& metin, const Tablo& dil, std::string_view baslik_anahtari,
                                        bool kisayol_sayfasi) {
  std::vector<std::string> hatalar;
  if (metin.rfind("\xEF\xBB\xBF", 0) == 0) hatalar.emplace_back("BOM");
  if (!gecerli_utf8(metin)) {
    hatalar.emplace_back("gecersiz UTF-8");
    return hatalar;  // the text checks below would only echo this one
  }

  const auto baslik = dil.find(std::string(baslik_anahtari));
  const std::string ilk_satir = metin.substr(0, metin.find('\n'));
  if (baslik == dil.end() || baslik->second.empty()) {
    hatalar.emplace_back("baslik anahtari yok: " + std::string(baslik_anahtari));
  } else if (ilk_satir != "# " + baslik->second) {
    hatalar.emplace_back("baslik: " + ilk_satir);
  }

  // Tags, comments and angle-bracket autolinks all open like this; a lone "<" does not.
  static const std::regex etiket(R"(<[A-Za-z/!?])");
  if (std::regex_search(metin, etiket)) hatalar.emplace_back("HTML");
  if (metin.find("![") != std::string::npos) hatalar.emplace_back("resim");
  // Reference definitions would hide link targets from the check below.
  static const std::regex tanim(R"((^|\n) {0,3}\[[^\]]+\]:)");
  if (std::regex_search(metin, tanim)) hatalar.emplace_back("baglanti tanimi");

  std::set<std::string> adresler;
  for (const auto& [anahtar, deger] : dil) {
    if (deger.rfind("https://", 0) == 0) adresler.insert(deger);
  }
  static const std::regex baglanti(R"(\]\(([^)]*)\))");
  for (auto it = std::sregex_iterator(metin.begin(), metin.end(), baglanti); it != std::sregex_iterator(); ++it) {
    const std::string hedef = (*it)[1].str();
    const bool sayfa =
        hedef.size() > 3 && hedef.ends_with(".md") && konu_mu(std::string_view(hedef).substr(0, hedef.size() - 3));
    if (!sayfa && !adresler.contains(hedef)) hatalar.emplace_back("baglanti: " + hedef);
  }
  // Outside link targets nothing may turn into a link by itself (the GitHub dialect links bare
  // web and mail addresses).
  const std::string duz = std::regex_replace(metin, baglanti, "]");
  for (const std::string_view iz : {"://", "www.", "mailto:", "@"}) {
    if (duz.find(iz) != std::string::npos) hatalar.emplace_back("kendiliginden baglanti: " + std::string(iz));
  }

  std::set<std::string> metinler;
  for (const auto& [anahtar, deger] : dil) metinler.insert(adli(deger));
  static const std::regex kalin(R"(\*\*([^*]+)\*\*)");
  for (auto it = std::sregex_iterator(metin.begin(), metin.end(), kalin); it != std::sregex_iterator(); ++it) {
    const std::string ad = (*it)[1].str();
    if (!metinler.contains(ad)) hatalar.emplace_back("dil dosyasinda yok: " + ad);
    const auto bas = static_cast<std::size_t>(it->position(0));
    const auto son = bas + static_cast<std::size_t>(it->length(0)) - 2;
    if (!acabilir(metin, bas) || !kapatabilir(metin, son)) hatalar.emplace_back("kalin yazilmaz: " + ad);
  }

  if (kisayol_sayfasi) {
    for (const std::string_view tus : {"Ctrl+N", "Ctrl+F", "F1"}) {
      // Whole keys only: "F1" must not be found inside "F10".
      const std::regex tam("(^|[^A-Za-z0-9+])" + std::regex_replace(std::string(tus), std::regex(R"(\+)"), R"(\+)") +
                           "($|[^A-Za-z0-9])");
      if (!std::regex_search(metin, tam)) hatalar.emplace_back("tus yok: " + std::string(tus));
    }
  }
  return hatalar;
}

std::string birlestir(const std::vector<std::string>& hatalar) {
  std::string s;
  for (const auto& h : hatalar) s += h + "; ";
  return s;
}

// Each fault a page can carry, planted in an otherwise sound page, is found.
TEST(YardimSayfasiDenetimi, HerKusuruBulur) {
  const Tablo dil{
      {"yardim.kisayollar", "Shortcuts"}, {"menu.yardim", "Help"},
      {"menu.yardim_iki_nokta", "Help:"}, {"menu.yardim_tirnak", "\u201cHelp\u201d"},
      {"menu.hakkinda", "About {ad}"},    {"hakkinda.gizlilik_adres", "https://norvasta.example/en/privacy"}};
  const std::string saglam =
      "# Shortcuts\n\nCtrl+N, Ctrl+F and F1 in **Help**; see **About Norvasta**, [privacy]"
      "(https://norvasta.example/en/privacy) and [this](gizlilik.md). 3 < 4.\n";
  ASSERT_EQ(birlestir(sayfa_hatalari(saglam, dil, "yardim.kisayollar", true)), "");

  struct Durum {
    std::string ad;
    std::string metin;
    std::string beklenen;
  };
  const std::vector<Durum> durumlar{
      {"BOM", "\xEF\xBB\xBF" + saglam, "BOM"},
      {"overlong", saglam + "\xC0\xAF", "gecersiz UTF-8"},
      {"surrogate", saglam + "\xED\xA0\x80", "gecersiz UTF-8"},
      {"cut sequence", saglam + "\xE2\x82", "gecersiz UTF-8"},
      {"other title", "# Keys\n" + saglam.substr(saglam.find('\n')), "baslik: # Keys"},
      {"heading not on line 1", "\n" + saglam, "baslik: "},
      {"tag", saglam + "<b>x</b>\n", "HTML"},
      {"comment", saglam + "<!-- x -->\n", "HTML"},
      {"autolink", saglam + "<https://norvasta.example/en/privacy>\n", "HTML"},
      {"image", saglam + "![](file:///etc/passwd)\n", "resim"},
      {"reference", saglam + "[x][1]\n\n[1]: https://norvasta.example/en/privacy\n", "baglanti tanimi"},
      {"unknown topic", saglam + "[x](yok.md)\n", "baglanti: yok.md"},
      {"topic without .md", saglam + "[x](gizlilik)\n", "baglanti: gizlilik"},
      {"topic in other case", saglam + "[x](GIZLILIK.md)\n", "baglanti: GIZLILIK.md"},
      {"anchor", saglam + "[x](gizlilik.md#a)\n", "baglanti: gizlilik.md#a"},
      {"folder", saglam + "[x](en/gizlilik.md)\n", "baglanti: en/gizlilik.md"},
      {"address of no language file", saglam + "[x](https://example.org/)\n", "baglanti: https://example.org/"},
      {"file address", saglam + "[x](file:///etc/passwd)\n", "baglanti: file:///etc/passwd"},
      {"bare address", saglam + "https://norvasta.example/en/privacy\n", "kendiliginden baglanti: ://"},
      {"bare mail", saglam + "destek@norvasta.example\n", "kendiliginden baglanti: @"},
      {"command not in the file", saglam + "**Hilfe**\n", "dil dosyasinda yok: Hilfe"},
      {"placeholder left in", saglam + "**About {ad}**\n", "dil dosyasinda yok: About {ad}"},
      {"closing after punctuation, before a letter", saglam + "x **Help:**y\n", "kalin yazilmaz: Help:"},
      {"opening after a letter, before punctuation", saglam + "y**\u201cHelp\u201d** x\n",
       "kalin yazilmaz: \u201cHelp\u201d"},
      {"key missing", "# Shortcuts\n\nCtrl+F and F1.\n", "tus yok: Ctrl+N"},
      {"F1 only inside F10", "# Shortcuts\n\nCtrl+N, Ctrl+F, F10.\n", "tus yok: F1"},
  };
  for (const auto& d : durumlar) {
    const auto hatalar = sayfa_hatalari(d.metin, dil, "yardim.kisayollar", true);
    EXPECT_NE(std::find(hatalar.begin(), hatalar.end(), d.beklenen), hatalar.end())
        << d.ad << ": found " << birlestir(hatalar);
  }
}

struct Sayfa {
  std::string dil;
  std::string konu;
  std::string baslik_anahtari;
};

std::vector<Sayfa> sayfalar() {
  std::vector<Sayfa> s;
  for (const auto kod : ceviri::KODLAR) {
    for (const auto& k : KONULAR) s.push_back({std::string(kod), std::string(k.dosya), std::string(k.baslik_anahtari)});
  }
  return s;
}

void PrintTo(const Sayfa& s, std::ostream* os) { *os << s.dil << "/" << s.konu << ".md"; }

class YardimSayfasi : public ::testing::TestWithParam<Sayfa> {};

// The OS paragraphs of a page: each opened by "::: linux" or "::: windows" and closed by ":::",
// one level only, every fence on a line of its own.
std::vector<std::string> cit_hatalari(const std::string& metin) {
  std::vector<std::string> hatalar;
  std::optional<std::string> acik;
  std::size_t bas = 0;
  while (bas <= metin.size()) {
    const auto son = std::min(metin.find('\n', bas), metin.size());
    const std::string satir = metin.substr(bas, son - bas);
    bas = son + 1;
    if (satir.find(":::") == std::string::npos) continue;
    if (satir == "::: linux" || satir == "::: windows") {
      if (acik) hatalar.push_back("ic ice: " + satir);
      acik = satir;
    } else if (satir == ":::") {
      if (!acik) hatalar.emplace_back("acilmadan kapanan");
      acik.reset();
    } else {
      hatalar.push_back("bilinmeyen cit: " + satir);
    }
  }
  if (acik) hatalar.push_back("kapanmadi: " + *acik);
  return hatalar;
}

TEST(YardimSayfasiDenetimi, CitleriDenetler) {
  EXPECT_EQ(birlestir(cit_hatalari("a\n::: linux\nb\n:::\n::: windows\nc\n:::\n")), "");
  EXPECT_EQ(birlestir(cit_hatalari("::: linux\n::: windows\n:::\n")), "ic ice: ::: windows; ");
  EXPECT_EQ(birlestir(cit_hatalari(":::\n")), "acilmadan kapanan; ");
  EXPECT_EQ(birlestir(cit_hatalari("::: macos\n")), "bilinmeyen cit: ::: macos; ");
  EXPECT_EQ(birlestir(cit_hatalari("::: linux\nx")), "kapanmadi: ::: linux; ");
}

// The word for a firewall in each language's pages. There is no firewall with per-program rules
// on Linux, where the program keeps and enforces its blocks itself.
const std::map<std::string, std::string, std::less<>> GUVENLIK_DUVARI{
    {"ar", "جدار"},      {"de", "irewall"},  {"en", "irewall"},        {"es", "irewall"},
    {"fr", "pare-feu"},  {"hi", "फ़ायरवॉल"},   {"pt", "irewall"},        {"ru", "брандмауэр"},
    {"tr", "uvar"},      {"zh", "防火墙"},
};

// A page as each build shows it: whole and sound, and on Linux without a word of Windows or of a
// firewall.
TEST_P(YardimSayfasi, SaglamVeDilDosyasiylaUyumlu) {
  const auto& p = GetParam();
  const auto yol = veri_dizini("yardim") / p.dil / (p.konu + ".md");
  ASSERT_TRUE(std::filesystem::is_regular_file(yol)) << yol;
  const Tablo dil = dil_tablosu(p.dil);
  ASSERT_FALSE(dil.empty()) << "language file of " << p.dil;
  const std::string ham = test::dosya_oku(yol);
  ASSERT_TRUE(gecerli_utf8(ham));
  EXPECT_EQ(birlestir(cit_hatalari(ham)), "");
  for (const std::string_view isletim : {"windows", "linux"}) {
    SCOPED_TRACE(std::string(isletim));
    const std::string metin = ceviri::isletime_gore(QString::fromStdString(ham), isletim).toStdString();
    EXPECT_EQ(birlestir(sayfa_hatalari(metin, dil, p.baslik_anahtari, p.konu == KISAYOL_KONUSU)), "");
    if (isletim == "linux") {
      EXPECT_EQ(metin.find("Windows"), std::string::npos);
      const auto duvar = GUVENLIK_DUVARI.find(p.dil);
      ASSERT_NE(duvar, GUVENLIK_DUVARI.end()) << p.dil;
      EXPECT_EQ(metin.find(duvar->second), std::string::npos) << duvar->second;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sayfalar, YardimSayfasi, ::testing::ValuesIn(sayfalar()),
                         [](const ::testing::TestParamInfo<Sayfa>& bilgi) {
                           std::string ad = bilgi.param.dil + "_" + bilgi.param.konu;
                           for (auto& c : ad) {
                             if (c == '-') c = '_';
                           }
                           return ad;
                         });

// Every language folder holds the six pages and nothing else, and there is a folder for every
// language and no other.
TEST(YardimKlasoru, DilBasinaAltiSayfa) {
  std::set<std::string> klasorler;
  for (const auto& g : std::filesystem::directory_iterator(veri_dizini("yardim"))) {
    klasorler.insert(g.path().filename().string());
    std::set<std::string> dosyalar;
    for (const auto& d : std::filesystem::directory_iterator(g.path())) dosyalar.insert(d.path().filename().string());
    std::set<std::string> beklenen;
    for (const auto& k : KONULAR) beklenen.insert(std::string(k.dosya) + ".md");
    EXPECT_EQ(dosyalar, beklenen) << g.path();
  }
  const std::set<std::string> diller(ceviri::KODLAR.begin(), ceviri::KODLAR.end());
  EXPECT_EQ(klasorler, diller);
}

}  // namespace
}  // namespace norvasta
