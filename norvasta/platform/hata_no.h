#pragma once
// The POSIX error number (errno) of a system error, the same on every OS: logs carry it, so a
// line from Windows reads like one from Linux (13 for a refused access on both).

#include <optional>
#include <system_error>

namespace norvasta::platform::hata_no {

// The errno-style number of the error; std::nullopt when it carries none (no error, or a kind
// that is not a system error).
std::optional<int> errno_numarasi(const std::error_code& hata);

// The errno number a Windows error code of file access stands for; std::nullopt for one without
// a counterpart. A pure function, so it answers the same on every OS.
std::optional<int> windows_karsiligi(unsigned long kod);

}  // namespace norvasta::platform::hata_no
