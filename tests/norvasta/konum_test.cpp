#include "norvasta/konum.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace norvasta {
namespace {

TEST(Konum, CalisanDosyaMutlakYol) {
  EXPECT_TRUE(konum::derlenmis_mi());
  const auto yol = konum::exe_yolu();
#ifdef _WIN32
  EXPECT_TRUE(yol.ends_with("\\konum_test.exe")) << yol;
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
