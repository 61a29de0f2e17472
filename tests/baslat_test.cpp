// The built program, run as a child process.
#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include "tests/yardimci/gecici_veri.h"

namespace {

struct Sonuc {
  int kod;
  std::string cikti;
};

Sonuc calistir(const std::string& argumanlar) {
  const std::string komut = std::string(NORVASTA_PROGRAM) + " " + argumanlar + " </dev/null 2>/dev/null";
  FILE* p = ::popen(komut.c_str(), "r");
  std::string cikti;
  std::array<char, 256> tampon{};
  while (std::fgets(tampon.data(), tampon.size(), p) != nullptr) cikti += tampon.data();
  const int durum = ::pclose(p);
  return {WIFEXITED(durum) ? WEXITSTATUS(durum) : -1, cikti};
}

TEST(Baslat, SurumYazarVeGunlugeYazmaz) {
  const auto s = calistir("--surum");
  EXPECT_EQ(s.kod, 0);
  EXPECT_EQ(s.cikti, "1.0.4\n");
  EXPECT_FALSE(std::filesystem::exists(norvasta::test::gecici_kok() / "Norvasta" / "norvasta.log"));
}

}  // namespace
