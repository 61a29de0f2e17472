#include "norvasta/platform/is_parcacigi.h"

#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::is_parcacigi {

void ad_ver(std::string_view ad) {
  // Looked up at run time: older Windows releases have no thread descriptions.
  using Islev = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto islev = [] {
    HMODULE k = ::GetModuleHandleW(L"kernel32.dll");
    return k == nullptr ? nullptr
                        : reinterpret_cast<Islev>(reinterpret_cast<void*>(::GetProcAddress(k, "SetThreadDescription")));
  }();
  if (islev == nullptr) return;
  const std::wstring g = win::genis(ad);
  islev(::GetCurrentThread(), g.c_str());
}

void oncelik_ver() noexcept { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL); }

}  // namespace norvasta::platform::is_parcacigi
