#pragma once
// Inside the start-at-logon task: the two bodies and what they share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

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
inline constexpr const char* SH = "/bin/sh";
// Where distributions put the service that answers pkexec.
inline constexpr const char* POLKITD[] = {"/usr/lib/polkit-1/polkitd", "/usr/libexec/polkitd",
                                          "/usr/lib/polkit/polkitd"};

// The entry's file name in the autostart folder.
std::string dosya_adi();

// What the entry's shell runs: pkexec, then env with the signing-in session's display and its
// authority file (read at sign-in, so another display or another authority file of a later
// session is the one used), then the executable, whose path's text (platform::yol::yol_metni) is
// written as the file's real bytes, quoted for the shell. A byte that is not UTF-8 is written as
// an octal escape of printf, so the entry itself stays UTF-8 as entries must.
std::string betik(std::string_view exe);

// The whole entry for an executable: its command is the shell running betik(exe).
std::string girdi_metni(std::string_view exe);

// One argument as an entry's Exec value holds it: quoted when it holds a reserved character,
// field-code percents doubled, then escaped as a string value.
std::string exec_argumani(std::string_view arguman);

// The arguments an Exec value stands for; std::nullopt when a quote is left open.
std::optional<std::vector<std::string>> exec_argumanlari(std::string_view deger);

// The entry's command starts exe: the shell form girdi_metni writes, or an earlier form (through
// pkexec and env, or directly) with no arguments.
bool exe_adiyla_mi(std::string_view girdi, std::string_view exe);

// What is missing for the entry to raise the program at sign-in (pkexec set up to raise, and the
// service that answers it): the message, or std::nullopt when nothing is.
std::optional<QString> eksik();
// Test seam: other places for pkexec and its service (std::nullopt: the system's).
void yukseltici_ayarla(std::optional<std::string> pkexec, std::optional<std::string> polkitd);

bool acik_mi();
Sonuc ac();
Sonuc kapat();

}  // namespace xdg

}  // namespace norvasta::sistem::otomatik_baslat::ic
