#pragma once
// Start at logon. On Windows one Task Scheduler task (run level highest), written with schtasks.
// On Linux an autostart entry of the desktop user who started the program (through sudo or
// pkexec) that starts it through pkexec, so the system asks for the administrator's password at
// sign-in, as for any program that needs root. Nothing is stored by the program: every question
// goes to the task or the entry. Each call blocks for up to 20 s: call it on the background worker
// or the installer's thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "norvasta/sistem/sonuc.h"

namespace norvasta::sistem::otomatik_baslat {

// The task's command: the running executable's path in double quotes, no arguments.
std::string baslatma_komutu();

// The task definition the tool is given on Windows (UTF-8 here; written to its file as UTF-16):
// a logon trigger of `kullanici` (the OS's identity of the user), run as that user at the highest
// level, `komut` as the program, no time limit, started and kept on battery, one instance at a time.
std::string gorev_tanimi(std::string_view komut, std::string_view kullanici);

// Start at logon is on for this executable. A failed query (or a tool that could not run)
// answers false.
bool acik_mi();

// Turns it on, replacing an existing task or entry. On Windows the task comes from a definition
// written to a new file in the data folder for the tool's one run and removed whatever it gives.
Sonuc ac();

// Turns it off; when it is already off that counts as success, a query that could not run does
// not.
Sonuc kapat();

// Test seam: where the task command's executable path comes from (empty: the running one).
void exe_kaynagi_ayarla(std::function<std::string()> kaynak);

// Which body does the work: the Task Scheduler, or the desktop user's autostart entry (Linux only).
enum class Govde { schtasks, xdg };
// Test seam: std::nullopt restores this system's body.
void govde_ayarla(std::optional<Govde> govde);

}  // namespace norvasta::sistem::otomatik_baslat
