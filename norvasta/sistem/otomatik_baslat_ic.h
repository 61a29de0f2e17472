#pragma once
// Inside the start-at-logon task: the two bodies and what they share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norvasta/sistem/sonuc.h"

namespace norvasta::sistem::otomatik_baslat::ic {

// The executable that start at logon runs: the test seam's, else the running one.
std::string exe();

namespace schtasks {
bool acik_mi();
Sonuc ac();
Sonuc kapat();
}  // namespace schtasks

namespace xdg {

inline constexpr const char* PKEXEC = "/usr/bin/pkexec";
inline constexpr const char* ENV = "/usr/bin/env";

// The entry's file name in the autostart folder.
std::string dosya_adi();

// The whole entry for an executable: its command runs the executable through pkexec and env,
// which hands it the display variables given ("AD=deger").
std::string girdi_metni(std::string_view exe, const std::vector<std::string>& ortam);

// One argument as an entry's Exec value holds it: quoted when it holds a reserved character,
// field-code percents doubled, then escaped as a string value.
std::string exec_argumani(std::string_view arguman);

// The arguments an Exec value stands for; std::nullopt when a quote is left open.
std::optional<std::vector<std::string>> exec_argumanlari(std::string_view deger);

// The entry's command starts exe (through pkexec and env, or directly) with no arguments.
bool exe_adiyla_mi(std::string_view girdi, std::string_view exe);

bool acik_mi();
Sonuc ac();
Sonuc kapat();

}  // namespace xdg

}  // namespace norvasta::sistem::otomatik_baslat::ic
