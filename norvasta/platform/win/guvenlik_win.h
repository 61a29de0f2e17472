#pragma once
// The data folder's access rules on Windows: created for Administrators and SYSTEM only, and an
// existing folder checked before the program trusts it.

#include <windows.h>

#include <filesystem>
#include <memory>

namespace norvasta::platform::win {

struct YerelSerbest {
  void operator()(void* p) const { ::LocalFree(p); }
};
using GuvenlikTanimi = std::unique_ptr<void, YerelSerbest>;

// Protected (no inherited entries): full control for Administrators and SYSTEM, inherited by
// everything created inside. Throws std::system_error.
GuvenlikTanimi yonetici_tanimi();

enum class KlasorDurumu {
  guvenli,
  baska_sahip,    // owned by someone other than Administrators or SYSTEM
  baskasi_yazar,  // an allow entry grants write to anyone else
  okunamadi,      // the folder's security could not be read
};

// Whether an existing data folder may be trusted: its owner is Administrators, SYSTEM or the
// running user, and no allow entry for any other account grants a right to write, add or change
// it. Never throws.
KlasorDurumu klasor_denetle(const std::filesystem::path& klasor) noexcept;

}  // namespace norvasta::platform::win
