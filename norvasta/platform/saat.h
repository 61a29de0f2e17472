#pragma once
// The wall clock's local time, as the OS's time zone has it.

#include <ctime>

namespace norvasta::platform::saat {

// Breaks zaman down in the local time zone; false when the OS cannot represent it.
bool yerel(std::time_t zaman, std::tm& sonuc) noexcept;

}  // namespace norvasta::platform::saat
