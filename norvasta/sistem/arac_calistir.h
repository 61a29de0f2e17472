#pragma once
// How the services layer runs a Windows tool: one child process per run through the platform's
// tool runner, output decoded to text, and the warning lines that name only the sub-command, the
// codes and the error's kind (never a rule name, a path or the tool's output).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "norvasta/platform/arac.h"

namespace norvasta::sistem::arac_calistir {

inline constexpr std::chrono::milliseconds ZAMAN_ASIMI{20000};

struct Cikti {
  int kod = 0;    // exit code; 1 when the tool did not run
  QString metin;  // standard output followed by standard error, or the failure's message
  bool calisti = true;
};

// Runs `arac` with `argumanlar`. A nonzero exit is logged as "<onek> alt=%s kod=%s" when
// kod_uyarisi is true; a tool that could not run or timed out always as
// "<onek> alt=%s istisna=%s win=%s errno=%s". Never throws for the tool. kodlama: how the tool is
// asked to write (platform::arac::calistir); its text is read as it was written.
Cikti calistir(std::string_view arac, std::string_view onek, std::string_view alt_komut,
               const std::vector<std::string>& argumanlar, bool kod_uyarisi = true,
               platform::arac::Kodlama kodlama = platform::arac::Kodlama::sistem);

// False for a path that must not reach a tool's command line: a double quote, a control
// character, or a wildcard or redirection character (none of them can be in a Windows path).
bool yol_guvenli_mi(std::string_view yol);

// Test seam: a shorter time-out for every run; std::nullopt restores ZAMAN_ASIMI.
void zaman_asimi_ayarla(std::optional<std::chrono::milliseconds> sure);

}  // namespace norvasta::sistem::arac_calistir
