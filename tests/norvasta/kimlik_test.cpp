#include "norvasta/kimlik.h"

#include <gtest/gtest.h>

#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta {
namespace {

TEST(Kimlik, SabitlerVeWindowsKaynaklari) {
  EXPECT_EQ(SURUM, "1.0.4");
  EXPECT_EQ(UYGULAMA_ADI, "Norvasta");
  EXPECT_EQ(SAGLAYICI, "Telmirex");
  const std::string uretilen = NORVASTA_URETILEN;
  const auto rc = test::dosya_oku(uretilen + "/norvasta.rc");
  EXPECT_NE(rc.find("FILEVERSION 1,0,4,0"), std::string::npos);
  EXPECT_NE(rc.find("VALUE \"FileVersion\", \"1.0.4.0\""), std::string::npos);
  EXPECT_NE(rc.find("VALUE \"ProductVersion\", \"1.0.4.0\""), std::string::npos);
  EXPECT_NE(rc.find("VALUE \"OriginalFilename\", \"Norvasta.exe\""), std::string::npos);
  EXPECT_NE(rc.find("VALUE \"FileDescription\", \"Per-application bandwidth limiter\""), std::string::npos);
  const auto manifest = test::dosya_oku(uretilen + "/norvasta.exe.manifest");
  EXPECT_NE(manifest.find("level=\"requireAdministrator\" uiAccess=\"false\""), std::string::npos);
  EXPECT_NE(manifest.find("<longPathAware"), std::string::npos);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  std::size_t os = 0;
  for (auto i = manifest.find("supportedOS"); i != std::string::npos; i = manifest.find("supportedOS", i + 1)) ++os;
  EXPECT_EQ(os, 5u);
}

// The configured support address; a build for another address sets NORVASTA_DESTEK_EPOSTA.
TEST(Kimlik, VarsayilanDestekAdresi) { EXPECT_EQ(DESTEK_EPOSTA, "destek@norvasta.example"); }

}  // namespace
}  // namespace norvasta
