#include "norvasta/platform/win/guvenlik_win.h"

#include <aclapi.h>
#include <sddl.h>

#include <system_error>

#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::win {
namespace {

bool yonetim_mi(PSID sid) {
  return ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid);
}

constexpr ACCESS_MASK YAZMA_HAKLARI = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                      FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL | MAXIMUM_ALLOWED;

struct KullaniciSid {
  alignas(TOKEN_USER) unsigned char tampon[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  bool var = false;
  PSID sid() { return var ? reinterpret_cast<TOKEN_USER*>(tampon)->User.Sid : nullptr; }
};

// The running user may own and write its own folder, as on Linux; an elevated token's owner is
// Administrators anyway.
KullaniciSid kendimiz() {
  KullaniciSid k;
  HANDLE jeton = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &jeton)) return k;
  DWORD boy = 0;
  k.var = ::GetTokenInformation(jeton, TokenUser, k.tampon, sizeof(k.tampon), &boy) != 0;
  ::CloseHandle(jeton);
  return k;
}

bool guvenilir_mi(PSID sid, PSID ben) { return yonetim_mi(sid) || (ben != nullptr && ::EqualSid(ben, sid)); }

struct Sahiplik {
  PSID sahip = nullptr;
  PACL dacl = nullptr;
  GuvenlikTanimi tutucu;
  DWORD hata = ERROR_SUCCESS;
};

Sahiplik oku(const std::filesystem::path& yol) {
  Sahiplik s;
  PSECURITY_DESCRIPTOR sd = nullptr;
  s.hata = ::GetNamedSecurityInfoW(yol.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                   &s.sahip, nullptr, &s.dacl, nullptr, &sd);
  if (s.hata == ERROR_SUCCESS) s.tutucu.reset(sd);
  return s;
}

// Everything inside is owned by Administrators, SYSTEM or us. Links are not followed: what they
// point to is not inside.
bool icerik_bizim_mi(const std::filesystem::path& klasor, PSID ben) {
  std::error_code h;
  std::filesystem::recursive_directory_iterator it(klasor, std::filesystem::directory_options::none, h);
  if (h) throw std::system_error(h);
  for (const std::filesystem::recursive_directory_iterator son; it != son; it.increment(h)) {
    if (h) throw std::system_error(h);
    // A link or junction reads as what it points to: whoever made it cannot be told.
    const DWORD nitelik = ::GetFileAttributesW(it->path().c_str());
    if (nitelik == INVALID_FILE_ATTRIBUTES) hata_at("GetFileAttributesW");
    if ((nitelik & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
    const Sahiplik s = oku(it->path());
    if (s.hata != ERROR_SUCCESS) hata_at("GetNamedSecurityInfoW", s.hata);
    if (s.sahip == nullptr || !guvenilir_mi(s.sahip, ben)) return false;
  }
  if (h) throw std::system_error(h);
  return true;
}

}  // namespace

GuvenlikTanimi yonetici_tanimi() {
  PSECURITY_DESCRIPTOR sd = nullptr;
  // Users: read, list and traverse (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE); nothing that writes.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
                                                              SDDL_REVISION_1, &sd, nullptr)) {
    hata_at("ConvertStringSecurityDescriptorToSecurityDescriptorW");
  }
  return GuvenlikTanimi(sd);
}

KlasorDurumu klasor_karari(PSID sahip, const ACL* dacl, PSID ben) noexcept {
  if (sahip == nullptr || !::IsValidSid(sahip) || !guvenilir_mi(sahip, ben)) return KlasorDurumu::baska_sahip;
  if (dacl == nullptr) return KlasorDurumu::baskasi_yazar;
  bool miras_yazar = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ham = nullptr;
    if (!::GetAce(const_cast<ACL*>(dacl), i, &ham)) return KlasorDurumu::okunamadi;
    const auto* baslik = static_cast<const ACE_HEADER*>(ham);
    if (baslik->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(ham);
    auto* sid = const_cast<PSID>(static_cast<const void*>(&ace->SidStart));
    if (guvenilir_mi(sid, ben)) continue;
    // CREATOR OWNER only ever names whoever creates a file, and that is us.
    if ((baslik->AceFlags & INHERIT_ONLY_ACE) != 0 && ::IsWellKnownSid(sid, WinCreatorOwnerSid)) continue;
    if ((ace->Mask & YAZMA_HAKLARI) == 0) continue;
    // An entry the folder holds itself was put there on purpose; one inherited is ProgramData's.
    if ((baslik->AceFlags & INHERITED_ACE) == 0) return KlasorDurumu::baskasi_yazar;
    miras_yazar = true;
  }
  if (!miras_yazar) return KlasorDurumu::guvenli;
  return yonetim_mi(sahip) ? KlasorDurumu::devralinabilir : KlasorDurumu::baskasi_yazar;
}

KlasorDurumu klasor_denetle(const std::filesystem::path& klasor) noexcept {
  const Sahiplik s = oku(klasor);
  if (s.hata != ERROR_SUCCESS) return KlasorDurumu::okunamadi;
  KullaniciSid ben = kendimiz();
  return klasor_karari(s.sahip, s.dacl, ben.sid());
}

bool klasoru_devral(const std::filesystem::path& klasor) {
  KullaniciSid ben = kendimiz();
  if (!icerik_bizim_mi(klasor, ben.sid())) return false;
  const GuvenlikTanimi tanim = yonetici_tanimi();
  BOOL var = FALSE;
  BOOL varsayilan = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(tanim.get(), &var, &dacl, &varsayilan)) hata_at("GetSecurityDescriptorDacl");
  // Protected: ProgramData's entries no longer reach it; the new ones pass on to what is inside.
  const DWORD rc = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(klasor.c_str()), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, dacl, nullptr);
  if (rc != ERROR_SUCCESS) hata_at("SetNamedSecurityInfoW", rc);
  // Something planted while the check above ran is caught here.
  return icerik_bizim_mi(klasor, ben.sid());
}

}  // namespace norvasta::platform::win
