#pragma once
// Naming the calling thread, so debuggers and system tools show which thread is which.

#include <string_view>

namespace norvasta::platform::is_parcacigi {

// Names the calling thread (cut to what the OS keeps: 15 bytes here). Never fails.
void ad_ver(std::string_view ad);

// Runs the calling thread ahead of ordinary work: for the threads whose delay holds the machine's
// traffic or lets a short connection end before its owner is asked for. Without the right to it
// the thread stays as it was.
void oncelik_ver() noexcept;

}  // namespace norvasta::platform::is_parcacigi
