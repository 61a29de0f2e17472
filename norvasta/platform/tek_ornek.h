#pragma once
// The single-instance lock: a named lock whose existence alone says that an instance runs.
// It is held until the process ends (never released by the program) and is not inherited by
// child processes.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace norvasta::platform::tek_ornek {

enum class Sonuc {
  alindi,          // this process holds the lock now
  baskasinda,      // another instance holds it
  olusturulamadi,  // the system refused to make or take it (the error says why)
  // The lock file's folder cannot be trusted: whoever controls it could take or plant the lock.
  klasor_degil,       // a link or a file in its place, or on its path
  klasor_baskasinin,  // it or a parent belongs to another user
  klasor_acik,        // others have rights on it, or may change a parent
  dosya_degil,        // the lock file is a link or not a regular file
};

// Takes the lock named ad (machine-wide, whichever user runs the other instance). Where the OS
// has no named lock of its own, a lock file in klasor stands in for one: a folder of the running
// user, owner-only (created so when missing, its parent must exist), below parents no one else
// may change, so that no other user can take or plant the lock first. Anything else in the
// folder is left alone. hata, when given, receives the system's error of olusturulamadi.
// Never throws.
Sonuc kilitle(std::string_view ad, const std::filesystem::path& klasor, std::error_code* hata = nullptr);

}  // namespace norvasta::platform::tek_ornek
