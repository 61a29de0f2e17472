#include "norvasta/platform/win/guvenlik_win.h"

#include <aclapi.h>
#include <sddl.h>

#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::win {
namespace {

bool yonetim_mi(PSID sid) {
  return ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid);
}

constexpr ACCESS_MASK YAZMA_HAKLARI = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                      FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL | MAXIMUM_ALLOWED;

}  // namespace

GuvenlikTanimi yonetici_tanimi() {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1,
                                                              &sd, nullptr)) {
    hata_at("ConvertStringSecurityDescriptorToSecurityDescriptorW");
  }
  return GuvenlikTanimi(sd);
}

KlasorDurumu klasor_denetle(const std::filesystem::path& klasor) noexcept {
  PSID sahip = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD rc =
      ::GetNamedSecurityInfoW(klasor.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &sahip, nullptr, &dacl, nullptr, &sd);
  if (rc != ERROR_SUCCESS) return KlasorDurumu::okunamadi;
  const GuvenlikTanimi tutucu(sd);
  if (sahip == nullptr || !yonetim_mi(sahip)) return KlasorDurumu::baska_sahip;
  // No DACL at all grants everyone everything.
  if (dacl == nullptr) return KlasorDurumu::baskasi_yazar;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ham = nullptr;
    if (!::GetAce(dacl, i, &ham)) return KlasorDurumu::okunamadi;
    const auto* baslik = static_cast<const ACE_HEADER*>(ham);
    if (baslik->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(ham);
    auto* sid = const_cast<PSID>(static_cast<const void*>(&ace->SidStart));
    if (yonetim_mi(sid)) continue;
    // CREATOR OWNER only ever names whoever creates a file, and that is us.
    if ((baslik->AceFlags & INHERIT_ONLY_ACE) != 0 && ::IsWellKnownSid(sid, WinCreatorOwnerSid)) continue;
    if ((ace->Mask & YAZMA_HAKLARI) != 0) return KlasorDurumu::baskasi_yazar;
  }
  return KlasorDurumu::guvenli;
}

}  // namespace norvasta::platform::win
