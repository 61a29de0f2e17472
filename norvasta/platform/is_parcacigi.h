#pragma once
// Naming the calling thread, so debuggers and system tools show which thread is which.

#include <string_view>

namespace norvasta::platform::is_parcacigi {

// Names the calling thread (cut to what the OS keeps: 15 bytes here). Never fails.
void ad_ver(std::string_view ad);

}  // namespace norvasta::platform::is_parcacigi
