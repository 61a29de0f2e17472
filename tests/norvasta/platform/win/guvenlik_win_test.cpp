#include "norvasta/platform/win/guvenlik_win.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "norvasta/platform/dosya.h"
#include "norvasta/platform/win/win_ic.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/wine.h"

namespace norvasta::platform::win {
namespace {

// A security descriptor from its text form, with its owner and access list.
struct Tanim {
  GuvenlikTanimi sd;
  PSID sahip = nullptr;
  PACL dacl = nullptr;
};

Tanim tanim(const std::wstring& sddl) {
  Tanim t;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    ADD_FAILURE() << "SDDL not taken: " << dar(sddl);
    return t;
  }
  t.sd.reset(sd);
  BOOL varsayilan = FALSE;
  ::GetSecurityDescriptorOwner(sd, &t.sahip, &varsayilan);
  BOOL var = FALSE;
  ::GetSecurityDescriptorDacl(sd, &var, &t.dacl, &varsayilan);
  return t;
}

// The running user of the table (any user SID will do: the decision is given it).
const std::wstring BEN = L"S-1-5-21-1111-2222-3333-1001";
const std::wstring BASKASI = L"S-1-5-21-1111-2222-3333-1002";
// ProgramData's own entries as a folder made in it inherits them: SYSTEM and Administrators full,
// CREATOR OWNER full on what is made inside, Users read, and Users create files and folders.
const std::wstring PROGRAMDATA_MIRASI =
    L"(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)(A;OICIID;0x1200a9;;;BU)(A;CIID;0x116;;;BU)";

TEST(KlasorKarari, SahipVeErisimListesindenKarar) {
  struct Durum {
    const char* ad;
    std::wstring sddl;
    KlasorDurumu beklenen;
  };
  const std::vector<Durum> durumlar = {
      {"the program's own", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", KlasorDurumu::guvenli},
      {"SYSTEM's, admins only", L"O:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", KlasorDurumu::guvenli},
      {"the running user's own", L"O:" + BEN + L"D:P(A;OICI;FA;;;" + BEN + L")", KlasorDurumu::guvenli},
      {"inherited read for Users only", L"O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)", KlasorDurumu::guvenli},
      {"a deny entry grants nothing", L"O:BAD:P(A;OICI;FA;;;BA)(D;;FW;;;WD)", KlasorDurumu::guvenli},
      {"made by admins under ProgramData", L"O:BAD:AI" + PROGRAMDATA_MIRASI, KlasorDurumu::devralinabilir},
      {"made by SYSTEM under ProgramData", L"O:SYD:AI" + PROGRAMDATA_MIRASI, KlasorDurumu::devralinabilir},
      {"made by another user", L"O:" + BASKASI + L"D:AI" + PROGRAMDATA_MIRASI, KlasorDurumu::baska_sahip},
      {"owned by Users", L"O:BUD:P(A;OICI;FA;;;BA)", KlasorDurumu::baska_sahip},
      {"explicit write for everyone", L"O:BAD:P(A;OICI;FA;;;BA)(A;;FW;;;WD)", KlasorDurumu::baskasi_yazar},
      {"explicit write beside inherited", L"O:BAD:AI" + PROGRAMDATA_MIRASI + L"(A;OICI;0x116;;;AU)",
       KlasorDurumu::baskasi_yazar},
      {"explicit write for what is made inside", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;FA;;;BU)",
       KlasorDurumu::baskasi_yazar},
      {"explicit full control for another user", L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + BASKASI + L")",
       KlasorDurumu::baskasi_yazar},
      // Its owner could give the rights back at any time: not taken over.
      {"the running user's with inherited writes", L"O:" + BEN + L"D:AI" + PROGRAMDATA_MIRASI,
       KlasorDurumu::baskasi_yazar},
  };
  PSID ben = nullptr;
  ASSERT_TRUE(::ConvertStringSidToSidW(BEN.c_str(), &ben));
  const GuvenlikTanimi ben_tutucu(ben);
  for (const Durum& d : durumlar) {
    const Tanim t = tanim(d.sddl);
    ASSERT_NE(t.sahip, nullptr) << d.ad;
    EXPECT_EQ(klasor_karari(t.sahip, t.dacl, ben), d.beklenen) << d.ad;
  }
  // No access list at all grants everyone everything.
  const Tanim yonetim = tanim(L"O:BAD:P(A;OICI;FA;;;BA)");
  EXPECT_EQ(klasor_karari(yonetim.sahip, nullptr, ben), KlasorDurumu::baskasi_yazar);
  // Without a known running user only administrators own a trusted folder.
  const Tanim kendi = tanim(L"O:" + BEN + L"D:P(A;OICI;FA;;;" + BEN + L")");
  EXPECT_EQ(klasor_karari(kendi.sahip, kendi.dacl, nullptr), KlasorDurumu::baska_sahip);
}

// A folder made with this text form as its own security.
std::filesystem::path klasor_yap(const std::filesystem::path& yol, const std::wstring& sddl) {
  const Tanim t = tanim(sddl);
  SECURITY_ATTRIBUTES sa{sizeof sa, t.sd.get(), FALSE};
  EXPECT_TRUE(::CreateDirectoryW(yol.c_str(), &sa)) << ::GetLastError();
  return yol;
}

std::wstring sddl_metni(const std::filesystem::path& yol, SECURITY_INFORMATION ne) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(yol.c_str(), SE_FILE_OBJECT, ne, nullptr, nullptr, nullptr, nullptr, &sd) !=
      ERROR_SUCCESS)
    return L"?";
  const GuvenlikTanimi tutucu(sd);
  wchar_t* metin = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, ne, &metin, nullptr)) return L"?";
  std::wstring sonuc(metin);
  ::LocalFree(metin);
  return sonuc;
}

// The whole path on a real folder: made by the administrators with ProgramData's inherited
// entries, taken over with the program's own protected list, then trusted.
TEST(KlasorDevral, ProgramDataMirasiylaYapilanKlasorAlinir) {
  const auto kok = test::yeni_klasor("devral");
  const auto klasor = klasor_yap(kok / L"Norvasta", L"O:BAD:AI" + PROGRAMDATA_MIRASI);
  test::dosya_yaz(klasor / "kurallar.json", "{}");
  const std::wstring yapilan = sddl_metni(klasor, DACL_SECURITY_INFORMATION);
  if (test::wine_altinda() && yapilan.find(L"ID;") == std::wstring::npos) {
    GTEST_SKIP() << "Wine keeps no access list of a folder's own (it shows one made from the file mode): "
                 << dar(yapilan);
  }
  ASSERT_EQ(klasor_denetle(klasor), KlasorDurumu::devralinabilir) << dar(sddl_metni(klasor, DACL_SECURITY_INFORMATION));
  EXPECT_EQ(dosya::klasor_guveni(klasor), dosya::KlasorGuveni::devralinabilir);

  ASSERT_TRUE(dosya::klasoru_devral(klasor));
  EXPECT_EQ(dosya::klasor_guveni(klasor), dosya::KlasorGuveni::guvenli);
  EXPECT_EQ(sddl_metni(klasor, DACL_SECURITY_INFORMATION), L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)");
}

void ayricalik_ac(const wchar_t* ad) {
  HANDLE jeton = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &jeton)) return;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (::LookupPrivilegeValueW(nullptr, ad, &tp.Privileges[0].Luid))
    ::AdjustTokenPrivileges(jeton, FALSE, &tp, sizeof tp, nullptr, nullptr);
  ::CloseHandle(jeton);
}

// Anything inside owned by someone else was planted while others could write: refused, and the
// folder is left as it was.
TEST(KlasorDevral, BaskasininDosyasiVarsaReddedilir) {
  const auto kok = test::yeni_klasor("devral-yabanci");
  const auto klasor = klasor_yap(kok / L"Norvasta", L"O:BAD:AI" + PROGRAMDATA_MIRASI);
  const auto dosya_yolu = klasor / L"norvasta.log";
  test::dosya_yaz(dosya_yolu, "x");
  PSID baskasi = nullptr;
  ASSERT_TRUE(::ConvertStringSidToSidW(BASKASI.c_str(), &baskasi));
  const GuvenlikTanimi tutucu(baskasi);
  ayricalik_ac(SE_RESTORE_NAME);
  const DWORD rc = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(dosya_yolu.c_str()), SE_FILE_OBJECT,
                                           OWNER_SECURITY_INFORMATION, baskasi, nullptr, nullptr, nullptr);
  // Another user as owner takes the restore privilege (an elevated administrator holds it).
  if (rc == ERROR_INVALID_OWNER) GTEST_SKIP() << "no restore privilege to give a file another owner";
  ASSERT_EQ(rc, static_cast<DWORD>(ERROR_SUCCESS));
  const std::wstring sahip = sddl_metni(dosya_yolu, OWNER_SECURITY_INFORMATION);
  if (test::wine_altinda() && sahip != L"O:" + BASKASI) {
    GTEST_SKIP() << "Wine keeps no owner of a file's own: " << dar(sahip);
  }
  const std::wstring once = sddl_metni(klasor, DACL_SECURITY_INFORMATION);
  EXPECT_FALSE(dosya::klasoru_devral(klasor));
  EXPECT_EQ(sddl_metni(klasor, DACL_SECURITY_INFORMATION), once);
}

}  // namespace
}  // namespace norvasta::platform::win
