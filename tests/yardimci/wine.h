#pragma once
// Whether a Windows test runs under Wine: some of Wine's system answers are stubs, and the tests
// that meet one skip there only, never on Windows itself.
#ifdef _WIN32
#include <windows.h>

namespace norvasta::test {

inline bool wine_altinda() {
  HMODULE nt = ::GetModuleHandleW(L"ntdll.dll");
  return nt != nullptr && ::GetProcAddress(nt, "wine_get_version") != nullptr;
}

}  // namespace norvasta::test
#endif
