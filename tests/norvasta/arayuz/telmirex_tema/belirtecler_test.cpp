/*
 * Pins the light and dark colour sets and the theme's constants to exact values, so a changed
 * colour or size must be changed here as well. One table of field pointers and expected strings
 * drives the value test over both sets, and the contrast test turns some of the same tokens into
 * luminance ratios. Many of the remaining checks are static_assert, so a mismatch there stops the
 * build instead of failing a run. The tests share no mutable state and can run in any order.
 */
#include "norvasta/arayuz/telmirex_tema/belirtecler.h"

#include <cmath>
#include <string_view>
#include <type_traits>

#include <gtest/gtest.h>

#include "norvasta/arayuz/telmirex_tema/telmirex_tema.h"

namespace {

namespace tt = norvasta::arayuz::telmirex_tema;
using tt::belirtecler::ACIK;
using tt::belirtecler::Belirtecler;
using tt::belirtecler::KOYU;

struct Alan {
  const char* ad;
  // A pointer to member lets one row read the same field from either set, through set->*a.uye.
  const std::string_view Belirtecler::*uye;
  const char* acik;
  const char* koyu;
};

const Alan ALANLAR[] = {
    {"vurgu", &Belirtecler::vurgu, "#3A7BFD", "#8AB4FF"},
    {"vurgu_dolgu", &Belirtecler::vurgu_dolgu, "#2B62D9", "#8AB4FF"},
    {"vurgu_dolgu_metin", &Belirtecler::vurgu_dolgu_metin, "#FFFFFF", "#0B1017"},
    {"vurgu_acik", &Belirtecler::vurgu_acik, "#EAF1FF", "#16233A"},
    {"metin", &Belirtecler::metin, "#0F141B", "#EEF2F7"},
    {"metin_soluk", &Belirtecler::metin_soluk, "#566171", "#9AA7B6"},
    {"zemin", &Belirtecler::zemin, "#FFFFFF", "#0B1017"},
    {"zemin_alt", &Belirtecler::zemin_alt, "#F5F7FA", "#121923"},
    {"cizgi", &Belirtecler::cizgi, "#E2E7EE", "#253041"},
    {"olumlu", &Belirtecler::olumlu, "#1A7F4B", "#4CC38A"},
    {"uyari", &Belirtecler::uyari, "#9A5B00", "#F0B34A"},
    {"olumsuz", &Belirtecler::olumsuz, "#B4232A", "#FF7B80"},
};

// WCAG 2 relative luminance and contrast ratio.
double parlaklik(std::string_view onaltilik) {
  const QColor c = Belirtecler::renk(onaltilik);
  const auto kanal = [](int v) {
    const double s = v / 255.0;
    // 10 / 255 is about 0.0392 and stays on the linear branch; 11 / 255 is about 0.0431 and takes
    // the power curve.
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so #FFFFFF gives 1 and #000000 gives 0.
  return 0.2126 * kanal(c.red()) + 0.7152 * kanal(c.green()) + 0.0722 * kanal(c.blue());
}

double karsitlik(std::string_view a, std::string_view b) {
  const double la = parlaklik(a), lb = parlaklik(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Belirtecler, IkiSetinDegerleriUpperCaseVeOpak) {
  // Every field is listed here, so a field added or reordered shows up as a size mismatch.
  static_assert(sizeof(Belirtecler) == std::size(ALANLAR) * sizeof(std::string_view));
  for (const auto& a : ALANLAR) {
    for (const auto& [set, beklenen] : {std::pair{&ACIK, a.acik}, std::pair{&KOYU, a.koyu}}) {
      const std::string_view deger = set->*a.uye;
      // Compares characters, not pointers, so a lowercase hex digit in a token fails here.
      EXPECT_EQ(deger, beklenen) << a.ad;
      EXPECT_EQ(deger.size(), 7u) << a.ad;
      const QColor c = Belirtecler::renk(deger);
      EXPECT_TRUE(c.isValid()) << a.ad;
      EXPECT_EQ(c.alpha(), 255) << a.ad;
      // QColor::name() returns lowercase digits, hence toUpper() before the round trip is
      // compared.
      EXPECT_EQ(c.name(QColor::HexRgb).toUpper(), QString::fromLatin1(beklenen)) << a.ad;
    }
  }
}

TEST(Belirtecler, DegerNesnesi) {
  static_assert(!std::is_copy_assignable_v<Belirtecler>, "fields never change after construction");
  // Values are matched to fields by position, so this list must follow the order in which
  // Belirtecler takes them.
  constexpr Belirtecler kopya{ACIK.vurgu,       ACIK.vurgu_dolgu, ACIK.vurgu_dolgu_metin, ACIK.vurgu_acik, ACIK.metin,
                              ACIK.metin_soluk, ACIK.zemin,       ACIK.zemin_alt,         ACIK.cizgi,      ACIK.olumlu,
                              ACIK.uyari,       ACIK.olumsuz};
  static_assert(kopya == ACIK);
  static_assert(!(ACIK == KOYU));
  // Equalities the table relies on.
  static_assert(KOYU.vurgu == KOYU.vurgu_dolgu);
  static_assert(ACIK.vurgu_dolgu_metin == ACIK.zemin && KOYU.vurgu_dolgu_metin == KOYU.zemin);
}

TEST(Belirtecler, KarsitlikCiftleri) {
  for (const Belirtecler* b : {&ACIK, &KOYU}) {
    // In the light set white on #2B62D9 gives about 1.05 / 0.193 = 5.4, while white on #3A7BFD,
    // checked after the loop, gives about 1.05 / 0.272 = 3.9.
    EXPECT_GE(karsitlik(b->vurgu_dolgu_metin, b->vurgu_dolgu), 4.5);
    EXPECT_GE(karsitlik(b->metin_soluk, b->zemin), 3.0);
    EXPECT_GE(karsitlik(b->metin_soluk, b->zemin_alt), 3.0);
  }
  // The thin accent is not enough for text on a fill in the light set.
  EXPECT_LT(karsitlik(ACIK.vurgu_dolgu_metin, ACIK.vurgu), 4.5);
}

TEST(Belirtecler, Sabitler) {
  using namespace tt::belirtecler;
  static_assert(BOSLUKLAR == std::array<int, 6>{4, 8, 12, 16, 24, 32});
  // Ties each named constant to its slot, so the array and the names cannot drift apart.
  static_assert(BOSLUKLAR == std::array<int, 6>{BOSLUK_4, BOSLUK_8, BOSLUK_12, BOSLUK_16, BOSLUK_24, BOSLUK_32});
  static_assert(!PUNTO_GOVDE.has_value());
  static_assert(YARICAP_KONTROL == 4 && YARICAP_PANEL == 8);
  static_assert(PUNTO_ALT_BASLIK == 11 && KALIN_ALT_BASLIK && PUNTO_BASLIK == 14 && KALIN_BASLIK);
  static_assert(ANIMASYON_SURE_MAKS_MS == 200);
  static_assert(tt::SURUM == "1.2.1");
}

TEST(Belirtecler, PaketinGenelAdlari) {
  const std::array<std::string_view, 12> beklenen{"SURUM",
                                                  "ACIK",
                                                  "KOYU",
                                                  "Belirtecler",
                                                  "uygula",
                                                  "etkin_belirtecler",
                                                  "secilecek_stil",
                                                  "tema_degisti_sinyali",
                                                  "simge",
                                                  "Kart",
                                                  "IstatistikKutusu",
                                                  "BirincilDugme"};
  // Array equality is ordered, so moving a name fails just as removing one does.
  EXPECT_EQ(tt::GENEL_ADLAR, beklenen);
  // The names reach through the package namespace.
  [[maybe_unused]] const tt::Belirtecler& b = tt::ACIK;
  // Nothing is called. Taking the address into auto* compiles only while the name refers to a
  // single function, so adding an overload breaks the build here.
  [[maybe_unused]] auto* u = &tt::uygula;
  [[maybe_unused]] auto* e = &tt::etkin_belirtecler;
  [[maybe_unused]] auto* s = &tt::secilecek_stil;
  [[maybe_unused]] auto* t = &tt::tema_degisti_sinyali;
}

}  // namespace
