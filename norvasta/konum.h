#pragma once
// How the program is being run and where its executable lives (for the logon task's command).

#include <filesystem>
#include <string>
#include <string_view>

namespace norvasta::konum {

// True inside the built program; fixed by the build.
bool derlenmis_mi();

// Absolute path of the running executable as the OS knows it. Never fails: when the OS cannot
// tell, logs one warning (with the OS error code, never the path) and returns the path the
// process was started with.
std::string exe_yolu();

// The folder holding the executable, beside which its data files lie. Made from the UTF-8 path,
// never through the narrow (on Windows the ANSI code page) form.
std::filesystem::path exe_klasoru();
// The folder part of a UTF-8 executable path, as exe_klasoru makes it.
std::filesystem::path klasoru(std::string_view exe_utf8);

// Records the start path (argv[0]) that serves as the fallback; called once by main.
void baslangic_yolu_ayarla(std::string_view yol);

}  // namespace norvasta::konum
