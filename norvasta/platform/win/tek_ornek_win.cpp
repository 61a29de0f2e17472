#include "norvasta/platform/tek_ornek.h"

#include <optional>
#include <string>

#include "norvasta/platform/win/win_ic.h"

#include <sddl.h>

namespace norvasta::platform::tek_ornek {

namespace {

// The private-namespace calls, looked up at run time: a system without them (Wine has none)
// still starts.
struct AdAlani {
  decltype(&::CreateBoundaryDescriptorW) sinir_olustur = nullptr;
  decltype(&::AddSIDToBoundaryDescriptor) sid_ekle = nullptr;
  decltype(&::DeleteBoundaryDescriptor) sinir_sil = nullptr;
  decltype(&::CreatePrivateNamespaceW) olustur = nullptr;
  decltype(&::OpenPrivateNamespaceW) ac = nullptr;

  bool var() const { return sinir_olustur && sid_ekle && sinir_sil && olustur && ac; }
};

template <typename T>
void bul(HMODULE m, const char* ad, T& islev) {
  if (m != nullptr) islev = reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(m, ad)));
}

AdAlani ad_alani_islevleri() {
  AdAlani a;
  const HMODULE k = ::GetModuleHandleW(L"kernel32.dll");
  bul(k, "CreateBoundaryDescriptorW", a.sinir_olustur);
  bul(k, "AddSIDToBoundaryDescriptor", a.sid_ekle);
  bul(k, "DeleteBoundaryDescriptor", a.sinir_sil);
  bul(k, "CreatePrivateNamespaceW", a.olustur);
  bul(k, "OpenPrivateNamespaceW", a.ac);
  return a;
}

// The object's own name: what follows the last "\" ("Global\Norvasta" gives "Norvasta").
std::wstring kisa_ad(std::string_view ad) {
  const auto p = ad.rfind('\\');
  return win::genis(p == std::string_view::npos ? ad : ad.substr(p + 1));
}

// Opens (or creates) the private namespace `kisa` bound to the Administrators group: only a
// process with that group in force in its token (an elevated one) may create or open it, so no
// other user, and no program of the user's without elevation, can make the lock's name first. Its
// handle is never closed: the namespace lives as long as an instance holds it. The mutex's name
// in it, or nullopt with the error in kod.
std::optional<std::wstring> ozel_ad(const AdAlani& a, const std::wstring& kisa, DWORD& kod) {
  HANDLE sinir = a.sinir_olustur(kisa.c_str(), 0);
  if (sinir == nullptr) {
    kod = ::GetLastError();
    return std::nullopt;
  }
  struct SinirSil {
    const AdAlani& a;
    HANDLE& h;
    ~SinirSil() { a.sinir_sil(h); }
  } sil{a, sinir};
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD boy = sizeof sid;
  if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &boy) || !a.sid_ekle(&sinir, sid)) {
    kod = ::GetLastError();
    return std::nullopt;
  }
  // The namespace itself is the Administrators' and the system's alone.
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;BA)(A;;GA;;;SY)", SDDL_REVISION_1, &sd,
                                                              nullptr)) {
    kod = ::GetLastError();
    return std::nullopt;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  HANDLE alan = a.olustur(&sa, sinir, kisa.c_str());
  kod = ::GetLastError();
  ::LocalFree(sd);
  if (alan == nullptr && kod == ERROR_ALREADY_EXISTS) {
    alan = a.ac(sinir, kisa.c_str());
    kod = ::GetLastError();
  }
  if (alan == nullptr) return std::nullopt;
  return kisa + L"\\" + kisa;
}

}  // namespace

// A named mutex: the system drops it when the last handle goes, however the process ends. The
// handle is never closed and, with no inherit flag, no child gets it. It lives in a private
// namespace of the Administrators where the system has them; elsewhere under `ad` itself.
Sonuc kilitle(std::string_view ad, const std::filesystem::path&, std::error_code* hata) {
  static const AdAlani alan = ad_alani_islevleri();
  std::wstring g = win::genis(ad);
  if (alan.var()) {
    DWORD kod = 0;
    const auto ozel = ozel_ad(alan, kisa_ad(ad), kod);
    if (!ozel) {
      if (hata != nullptr) *hata = {static_cast<int>(kod), std::system_category()};
      return Sonuc::olusturulamadi;
    }
    g = *ozel;
  }
  HANDLE h = ::CreateMutexW(nullptr, FALSE, g.c_str());
  const DWORD kod = ::GetLastError();
  if (h == nullptr) {
    // Made by an instance of another user, so this one may not even open it.
    if (kod == ERROR_ACCESS_DENIED) return Sonuc::baskasinda;
    if (hata != nullptr) *hata = {static_cast<int>(kod), std::system_category()};
    return Sonuc::olusturulamadi;
  }
  if (kod == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(h);
    return Sonuc::baskasinda;
  }
  return Sonuc::alindi;
}

}  // namespace norvasta::platform::tek_ornek
