#pragma once
// Start at logon through one Task Scheduler task (run level highest), written with schtasks.
// Nothing is stored by the program: every question goes to the Task Scheduler. Each call blocks
// for up to 20 s per tool run: call it on the background worker or the installer's thread.

#include <functional>
#include <string>

#include "norvasta/sistem/sonuc.h"

namespace norvasta::sistem::otomatik_baslat {

// The task's command: the running executable's path in double quotes, no arguments.
std::string baslatma_komutu();

// The task exists. A failed query (or a tool that could not run) answers false.
bool acik_mi();

// Creates the task, or replaces an existing one.
Sonuc ac();

// Deletes the task; an absent task counts as success, a query that could not run does not.
Sonuc kapat();

// Test seam: where the task command's executable path comes from (empty: the running one).
void exe_kaynagi_ayarla(std::function<std::string()> kaynak);

}  // namespace norvasta::sistem::otomatik_baslat
