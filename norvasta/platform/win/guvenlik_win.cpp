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

// The running user may own and write its own folder, as on Linux; an elevated token's owner is
// Administrators anyway.
bool kendimiz_mi(PSID sid) {
  HANDLE jeton = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &jeton)) return false;
  alignas(TOKEN_USER) unsigned char tampon[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD boy = 0;
  const bool tamam = ::GetTokenInformation(jeton, TokenUser, tampon, sizeof(tampon), &boy) != 0;
  ::CloseHandle(jeton);
  return tamam && ::EqualSid(reinterpret_cast<TOKEN_USER*>(tampon)->User.Sid, sid);
}

bool guvenilir_mi(PSID sid) { return yonetim_mi(sid) || kendimiz_mi(sid); }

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
  if (sahip == nullptr || !guvenilir_mi(sahip)) return KlasorDurumu::baska_sahip;
  // No DACL at all grants everyone everything.
  if (dacl == nullptr) return KlasorDurumu::baskasi_yazar;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ham = nullptr;
    if (!::GetAce(dacl, i, &ham)) return KlasorDurumu::okunamadi;
    const auto* baslik = static_cast<const ACE_HEADER*>(ham);
    if (baslik->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(ham);
    auto* sid = const_cast<PSID>(static_cast<const void*>(&ace->SidStart));
    if (guvenilir_mi(sid)) continue;
    // CREATOR OWNER only ever names whoever creates a file, and that is us.
    if ((baslik->AceFlags & INHERIT_ONLY_ACE) != 0 && ::IsWellKnownSid(sid, WinCreatorOwnerSid)) continue;
    if ((ace->Mask & YAZMA_HAKLARI) != 0) return KlasorDurumu::baskasi_yazar;
  }
  return KlasorDurumu::guvenli;
}

}  // namespace norvasta::platform::win
