#pragma once
// Linux only: the file manager's program. The program runs as root, so it is started by its
// absolute path, never looked up through the search path. The test seam is
// surec::dosya_yoneticisi_ayarla (empty: this path again).

#include "norvasta/platform/surec.h"

namespace norvasta::platform::surec {

inline constexpr const char* DOSYA_YONETICISI = "/usr/bin/xdg-open";

}  // namespace norvasta::platform::surec
