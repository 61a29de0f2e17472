#pragma once
// Colour tokens and the spacing, radius, type and motion constants of the theme. Plain
// constants, readable from any thread.

#include <array>
#include <optional>
#include <string_view>

#include <QColor>
#include <QLatin1String>

namespace norvasta::arayuz::telmirex_tema::belirtecler {

// One colour token set: twelve #RRGGBB texts, fixed at construction. They stay texts because
// style sheets and SVG recolouring insert them verbatim; renk() gives the colour.
struct Belirtecler {
  const std::string_view vurgu;
  const std::string_view vurgu_dolgu;
  const std::string_view vurgu_dolgu_metin;
  const std::string_view vurgu_acik;
  const std::string_view metin;
  const std::string_view metin_soluk;
  const std::string_view zemin;
  const std::string_view zemin_alt;
  const std::string_view cizgi;
  const std::string_view olumlu;
  const std::string_view uyari;
  const std::string_view olumsuz;

  // The colour of one field's text: Belirtecler::renk(b.metin).
  static QColor renk(std::string_view alan) { return QColor(yazi(alan)); }
  // The field's text as Qt text, for style sheets and SVG.
  static QLatin1String yazi(std::string_view alan) {
    return QLatin1String(alan.data(), static_cast<qsizetype>(alan.size()));
  }

  friend constexpr bool operator==(const Belirtecler&, const Belirtecler&) = default;
};

inline constexpr Belirtecler ACIK{
    .vurgu = "#3A7BFD",
    .vurgu_dolgu = "#2B62D9",
    .vurgu_dolgu_metin = "#FFFFFF",
    .vurgu_acik = "#EAF1FF",
    .metin = "#0F141B",
    .metin_soluk = "#566171",
    .zemin = "#FFFFFF",
    .zemin_alt = "#F5F7FA",
    .cizgi = "#E2E7EE",
    .olumlu = "#1A7F4B",
    .uyari = "#9A5B00",
    .olumsuz = "#B4232A",
};

inline constexpr Belirtecler KOYU{
    .vurgu = "#8AB4FF",
    .vurgu_dolgu = "#8AB4FF",
    .vurgu_dolgu_metin = "#0B1017",
    .vurgu_acik = "#16233A",
    .metin = "#EEF2F7",
    .metin_soluk = "#9AA7B6",
    .zemin = "#0B1017",
    .zemin_alt = "#121923",
    .cizgi = "#253041",
    .olumlu = "#4CC38A",
    .uyari = "#F0B34A",
    .olumsuz = "#FF7B80",
};

// Spacing scale in pixels.
inline constexpr int BOSLUK_4 = 4;
inline constexpr int BOSLUK_8 = 8;
inline constexpr int BOSLUK_12 = 12;
inline constexpr int BOSLUK_16 = 16;
inline constexpr int BOSLUK_24 = 24;
inline constexpr int BOSLUK_32 = 32;
inline constexpr std::array<int, 6> BOSLUKLAR{BOSLUK_4, BOSLUK_8, BOSLUK_12, BOSLUK_16, BOSLUK_24, BOSLUK_32};

// Corner radii in pixels.
inline constexpr int YARICAP_KONTROL = 4;
inline constexpr int YARICAP_PANEL = 8;

// Type scale: body text keeps the widget's own size, so it has no value.
inline constexpr std::optional<int> PUNTO_GOVDE{};
inline constexpr int PUNTO_ALT_BASLIK = 11;
inline constexpr bool KALIN_ALT_BASLIK = true;
inline constexpr int PUNTO_BASLIK = 14;
inline constexpr bool KALIN_BASLIK = true;

inline constexpr int ANIMASYON_SURE_MAKS_MS = 200;

}  // namespace norvasta::arayuz::telmirex_tema::belirtecler
