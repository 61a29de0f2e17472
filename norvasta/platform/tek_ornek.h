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

// Takes the lock named ad (machine-wide, whichever user runs the other instance). klasor is
// the program's data folder, where the OS has no named lock of its own and a lock file stands
// in for one. Never throws.
Sonuc kilitle(std::string_view ad, const std::filesystem::path& klasor);

}  // namespace norvasta::platform::tek_ornek
