// Windows: the registry's AppsUseLightTheme, read again when the system announces a colour
// set change (WM_SETTINGCHANGE with "ImmersiveColorSet"); the build from RtlGetVersion.
#include <windows.h>

#include <cwchar>
#include <optional>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include "norvasta/arayuz/telmirex_tema/sema_kaynagi.h"
#include "norvasta/arayuz/telmirex_tema/sistem_bilgisi.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"

namespace norvasta::arayuz::telmirex_tema {
namespace {

std::optional<DWORD> acik_tema_degeri() {
  DWORD deger = 0;
  DWORD boyut = sizeof(deger);
  const LSTATUS s =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &deger, &boyut);
  if (s != ERROR_SUCCESS) return std::nullopt;
  return deger;
}

tema::RenkSemasi oku() {
  if (const auto d = acik_tema_degeri()) return *d == 0 ? tema::RenkSemasi::Koyu : tema::RenkSemasi::Acik;
  return tema::paletin_semasi();
}

class KayitDefteriKaynagi final : public tema::SemaKaynagi, public QAbstractNativeEventFilter {
 public:
  KayitDefteriKaynagi() : sema_(oku()) { QCoreApplication::instance()->installNativeEventFilter(this); }
  ~KayitDefteriKaynagi() override {
    if (auto* u = QCoreApplication::instance()) u->removeNativeEventFilter(this);
  }
  tema::RenkSemasi renk_semasi() const override { return sema_; }

  bool nativeEventFilter(const QByteArray& tur, void* mesaj, qintptr*) override {
    if (tur != "windows_generic_MSG") return false;
    const MSG* m = static_cast<const MSG*>(mesaj);
    if (m->message != WM_SETTINGCHANGE || m->lParam == 0) return false;
    if (std::wcscmp(reinterpret_cast<const wchar_t*>(m->lParam), L"ImmersiveColorSet") != 0) return false;
    try {
      sema_ = oku();
      emit renk_semasi_degisti(sema_);
    } catch (...) {
      tema::hata_bildir(std::current_exception());
    }
    return false;
  }

 private:
  tema::RenkSemasi sema_;
};

}  // namespace

namespace tema {
std::unique_ptr<SemaKaynagi> sistem_sema_kaynagi() { return std::make_unique<KayitDefteriKaynagi>(); }
}  // namespace tema

namespace sistem_bilgisi {

QString ad() { return QStringLiteral("Windows"); }

// RtlGetVersion reports the real build whatever the manifest says.
int windows_derlemesi() {
  using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return 0;
  const auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (fn == nullptr) return 0;
  RTL_OSVERSIONINFOW bilgi{};
  bilgi.dwOSVersionInfoSize = sizeof(bilgi);
  if (fn(&bilgi) != 0) return 0;
  return static_cast<int>(bilgi.dwBuildNumber);
}

}  // namespace sistem_bilgisi
}  // namespace norvasta::arayuz::telmirex_tema
