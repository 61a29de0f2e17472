#include "norvasta/platform/saat.h"

namespace norvasta::platform::saat {

bool yerel(std::time_t zaman, std::tm& sonuc) noexcept { return ::localtime_s(&sonuc, &zaman) == 0; }

}  // namespace norvasta::platform::saat
