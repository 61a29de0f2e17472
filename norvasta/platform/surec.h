#pragma once
// Facts about the running process and the machine, and opening a folder in the file manager.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace norvasta::platform::surec {

// Absolute path of the running executable; std::nullopt with *hata_kodu set (OS error
// number, 0 when the query itself could not be made) when the OS cannot tell.
std::optional<std::string> calisan_dosya(int* hata_kodu);

// True when the process runs elevated (root on Linux).
bool yonetici_mi();

// The running user as the OS's own records name it: the SID text of the process token's user on
// Windows ("S-1-5-21-..."), the numeric user id on Linux. std::nullopt when the OS cannot tell.
std::optional<std::string> kullanici_kimligi();

// The OS build, for the log's opening line (no user data).
std::string isletim_sistemi_surumu();

// Starts the file manager on a folder and does not wait for it. False when it cannot start.
bool klasoru_ac(const std::filesystem::path& klasor);

// Starts the file manager on the folder holding a file, with that file selected; does not wait.
// False when it cannot start. The file manager is started by its absolute path, never through
// the search path: the program runs elevated.
bool dosyayi_goster(const std::filesystem::path& dosya);

// Sets the process's explicit application identity for the shell (taskbar grouping, tray
// notifications), looked up at run time and skipped where the OS lacks it; nothing on Linux.
// Never fails.
void uygulama_kimligini_ayarla(std::string_view kimlik) noexcept;

// The identity uygulama_kimligini_ayarla set, as the OS reports it; none where there is none.
std::optional<std::string> uygulama_kimligi();

// A program without a console of its own (Windows' GUI subsystem) started from a console writes
// nothing there: where the standard output goes nowhere, it is pointed at the console of the
// process that started the program. A standard output that is redirected stays as it is; nothing
// on Linux, where the standard output is always the starter's. Never fails.
void ust_konsola_baglan() noexcept;

// Test seam: the file manager's executable (empty: the system's own).
void dosya_yoneticisi_ayarla(const std::filesystem::path& exe);

}  // namespace norvasta::platform::surec
