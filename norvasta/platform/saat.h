#pragma once
// The wall clock's local time, as the OS's time zone has it.

#include <ctime>
#ifdef _WIN32
#include <optional>
#include <string>
#endif

namespace norvasta::platform::saat {

// Breaks zaman down in the local time zone; false when the OS cannot represent it.
bool yerel(std::time_t zaman, std::tm& sonuc) noexcept;

#ifdef _WIN32
// The instant of a local wall-clock time (the first of a repeated hour); false when the zone or
// the time cannot be read. For tests, as the C runtime's mktime knows only US rules.
bool yerelden(const std::tm& yerel, std::time_t& sonuc) noexcept;

// Test seam: the zone by its system key name ("W. Europe Standard Time"); none: the system's
// own. False when the system has no such zone.
bool dilim_ayarla(const std::optional<std::string>& anahtar);
#endif

}  // namespace norvasta::platform::saat
