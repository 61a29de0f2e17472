#pragma once
// Environment variables, looked up the way Windows does it (names are case-insensitive).

#include <optional>
#include <string>
#include <string_view>

namespace norvasta::platform::ortam {

// The variable's value; std::nullopt when absent. A variable that is set but empty is "" (present).
std::optional<std::string> oku(std::string_view ad);

}  // namespace norvasta::platform::ortam

namespace norvasta::platform::ortam {

// Where machine-wide program data lives when "ProgramData" is absent
// ("C:\ProgramData" on Windows, "/var/lib" here).
std::string varsayilan_program_verisi();

// Where programs are installed when "ProgramFiles" is absent
// ("C:\Program Files" on Windows, "/usr/bin" here).
std::string varsayilan_program_dosyalari();

}  // namespace norvasta::platform::ortam
