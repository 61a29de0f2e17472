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

// The install folder may hold any letters: the folder comes from the UTF-8 path, whatever the
// narrow code page of the OS is.
TEST(Konum, KlasorUtf8YoldanYapilir) {
  const std::string klasor = "C:/Programlar/A\xC4\x9F Kotas\xC4\xB1 \xE2\x82\xAC";
  const auto k = konum::klasoru(klasor + "/norvasta.exe");
  EXPECT_EQ(k.u16string(), u"C:/Programlar/A\u011F Kotas\u0131 \u20AC");
  const auto u8 = k.u8string();
  EXPECT_EQ(std::string(u8.begin(), u8.end()), klasor);
  EXPECT_EQ(konum::exe_klasoru(), konum::klasoru(konum::exe_yolu()));
}

}  // namespace
}  // namespace norvasta
