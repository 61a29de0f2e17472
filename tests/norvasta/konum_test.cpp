#include "norvasta/konum.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace norvasta {
namespace {

TEST(Konum, CalisanDosyaMutlakYol) {
  EXPECT_TRUE(konum::derlenmis_mi());
  const auto yol = konum::exe_yolu();
  EXPECT_EQ(yol.front(), '/');
  char tampon[4096];
  const auto n = ::readlink("/proc/self/exe", tampon, sizeof tampon);
  ASSERT_GT(n, 0);
  EXPECT_EQ(yol, std::string(tampon, static_cast<std::size_t>(n)));
}

}  // namespace
}  // namespace norvasta
