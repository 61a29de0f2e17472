#pragma once
// Test support (Linux): tests that start the program as its own process start it through the
// ozel_kilit helper, which gives it a single-instance lock folder of its own (see ozel_kilit.cpp);
// and the machine's own lock, held the way a running copy holds it.

#include <string>
#include <vector>

namespace norvasta::test {

// Where the program keeps its single-instance lock, and the lock file in it.
inline constexpr const char* MAKINE_KILIT_KLASORU = "/run/Norvasta";
inline constexpr const char* MAKINE_KILIT_DOSYASI = "/run/Norvasta/Global_Norvasta.kilit";

// argv run through the helper.
std::vector<std::string> ozel_kilitle(std::vector<std::string> argv);

// Holds the machine's single-instance lock for its lifetime, as a running copy of the program
// does (folder and file made as the program makes them when missing). tutuluyor() is true when
// this process holds it, or another process did already.
class MakineKilidi {
 public:
  MakineKilidi();
  ~MakineKilidi();
  MakineKilidi(const MakineKilidi&) = delete;
  MakineKilidi& operator=(const MakineKilidi&) = delete;
  bool tutuluyor() const { return tutuluyor_; }
  // This process holds it (not another one, which may let it go at any time).
  bool kendisi() const { return kendisi_; }

 private:
  int fd_ = -1;
  bool tutuluyor_ = false;
  bool kendisi_ = false;
};

// Whether a new taker would find the machine's lock held (a lock of its own open file, refused).
bool makine_kilidi_tutuluyor_mu();

}  // namespace norvasta::test
