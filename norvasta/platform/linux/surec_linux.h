#pragma once
// Linux only: the file manager's program. The program runs as root, so it is started by its
// absolute path, never looked up through the search path.

#include <filesystem>

namespace norvasta::platform::surec {

inline constexpr const char* DOSYA_YONETICISI = "/usr/bin/xdg-open";

// Test seam: another absolute path for the file manager (empty: DOSYA_YONETICISI again).
void dosya_yoneticisi_ayarla(const std::filesystem::path& program);

}  // namespace norvasta::platform::surec
