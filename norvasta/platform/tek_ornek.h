#pragma once
// The single-instance lock: a named lock whose existence alone says that an instance runs.
// It is held until the process ends (never released by the program) and is not inherited by
// child processes.

#include <filesystem>
#include <string_view>

namespace norvasta::platform::tek_ornek {

enum class Sonuc {
  alindi,          // this process holds the lock now
  baskasinda,      // another instance holds it
  olusturulamadi,  // the lock could not be made for another reason
};

// Takes the lock named ad (machine-wide, whichever user runs the other instance). Where the OS
// has no named lock of its own, a lock file in klasor stands in for one: a folder of the running
// user (created owner-only when missing, its parent must exist) that no one else may change,
// below parents no one else may change either, so that no other user can take or plant the lock
// first. Never throws.
Sonuc kilitle(std::string_view ad, const std::filesystem::path& klasor);

}  // namespace norvasta::platform::tek_ornek
