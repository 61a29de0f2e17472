/*
 * Checks that an application's key is built from its path when it has one and otherwise from its
 * lower-cased name in angle brackets.
 */
#include "norvasta/cekirdek/uygulama.h"

#include <gtest/gtest.h>

#include "norvasta/yollar.h"

namespace {

using norvasta::cekirdek::uygulama::Uygulama;

TEST(UygulamaTest, AnahtarYoldanYoksaAddan) {
  const std::string yol = "C:\\Windows\\System32\\..\\System32\\svchost.EXE";
  const Uygulama yollu{yol, "svchost.exe"};
  EXPECT_EQ(yollu.anahtar(), norvasta::yollar::yol_anahtari(yol));
  EXPECT_EQ(yollu.yol(), yol);
  EXPECT_EQ(yollu.ad(), "svchost.exe");

  struct Durum {
    std::optional<std::string> yol;
    std::string ad, anahtar;
  };
  // An empty path gives a name key just as a missing one does, yet yol() still returns what was
  // passed in.
  for (const Durum& d : {Durum{std::nullopt, "System", "<system>"}, Durum{"", "Idle", "<idle>"},
                         Durum{std::nullopt, "ISTANBUL.exe", "<istanbul.exe>"}, Durum{std::nullopt, "", "<>"}}) {
    const Uygulama u{d.yol, d.ad};
    EXPECT_EQ(u.anahtar(), d.anahtar) << d.ad;
    EXPECT_EQ(u.yol(), d.yol);
  }
}

}  // namespace
