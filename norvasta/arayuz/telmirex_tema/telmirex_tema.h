#pragma once
// The theme package: one visual language for every window, on Qt alone. Its public names are
// the ones in GENEL_ADLAR, offered here; windows take the spacing, radius, type and motion
// constants from belirtecler.h directly.

#include <array>
#include <string_view>

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"

namespace norvasta::arayuz::telmirex_tema {

// The package's own version, apart from the program's.
inline constexpr std::string_view SURUM = "1.2.1";

using belirtecler::ACIK;
using belirtecler::Belirtecler;
using belirtecler::KOYU;
using bilesenler::BirincilDugme;
using bilesenler::IstatistikKutusu;
using bilesenler::Kart;
using simgeler::simge;
using tema::etkin_belirtecler;
using tema::secilecek_stil;
using tema::tema_degisti_sinyali;
using tema::uygula;

// The public names, in their order.
inline constexpr std::array<std::string_view, 12> GENEL_ADLAR{"SURUM",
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

}  // namespace norvasta::arayuz::telmirex_tema
