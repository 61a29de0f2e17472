#include "norvasta/platform/cikis_sinyali.h"

namespace norvasta::platform::cikis_sinyali {

// Shutdown and logout reach a windowed program as messages its toolkit handles.
int kur() { return -1; }
bool oku(int) noexcept { return false; }

}  // namespace norvasta::platform::cikis_sinyali
