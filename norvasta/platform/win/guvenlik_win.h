#pragma once
// The data folder's access rules on Windows: SYSTEM and Administrators full control, Users read,
// nothing inherited; an existing folder checked before the program trusts it, and one that an
// installer or an older copy made under ProgramData taken over.

#include <windows.h>

#include <filesystem>
#include <memory>

namespace norvasta::platform::win {

struct YerelSerbest {
  void operator()(void* p) const { ::LocalFree(p); }
};
using GuvenlikTanimi = std::unique_ptr<void, YerelSerbest>;

// Protected (no inherited entries): full control for Administrators and SYSTEM, read for Users,
// inherited by everything created inside. Throws std::system_error.
GuvenlikTanimi yonetici_tanimi();

enum class KlasorDurumu {
  guvenli,
  devralinabilir,  // owned by Administrators or SYSTEM; others may write only through entries
                   // inherited from the folder above (ProgramData's own)
  baska_sahip,     // owned by someone other than Administrators, SYSTEM or the running user
  baskasi_yazar,   // an entry of its own (not inherited) grants write to anyone else
  okunamadi,       // the folder's security could not be read
};

// The decision from the owner and the access list alone (no file access; `kendimiz` is the
// running user's SID, who may own the folder too). No access list at all grants everyone
// everything. Never throws.
KlasorDurumu klasor_karari(PSID sahip, const ACL* dacl, PSID kendimiz) noexcept;

// Reads the folder's owner and access list and decides with the running user. Never throws.
KlasorDurumu klasor_denetle(const std::filesystem::path& klasor) noexcept;

// Takes over a folder klasor_denetle answers devralinabilir for: refuses (false, nothing changed)
// when anything inside is owned by someone other than Administrators, SYSTEM or the running user
// (planted while others could write); else gives it yonetici_tanimi's access list and checks the
// contents again. Throws std::system_error when the folder cannot be examined or changed (not
// elevated, for one).
bool klasoru_devral(const std::filesystem::path& klasor);

}  // namespace norvasta::platform::win
