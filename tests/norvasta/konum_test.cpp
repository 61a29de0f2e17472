#include "norvasta/konum.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <unistd.h>
#endif

namespace norvasta {
namespace {

TEST(Konum, CalisanDosyaMutlakYol) {
  EXPECT_TRUE(konum::derlenmis_mi());
  const auto yol = konum::exe_yolu();
#ifdef _WIN32
  wchar_t tampon[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, tampon, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_TRUE(yol.ends_with("\\" + std::filesystem::path(std::wstring(tampon, n)).filename().string())) << yol;
#else
  EXPECT_EQ(yol.front(), '/');
  char tampon[4096];
  const auto n = ::readlink("/proc/self/exe", tampon, sizeof tampon);
  ASSERT_GT(n, 0);
  EXPECT_EQ(yol, std::string(tampon, static_cast<std::size_t>(n)));
#endif
}

}  // namespace
}  // namespace norvasta
