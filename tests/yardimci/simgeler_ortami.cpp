// Linked into widget tests that draw interface icons: simge() reads the icons the build copied
// beside the program (a test binary lives elsewhere, so the default folder would be empty).
#include <gtest/gtest.h>

#include <QString>

#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "tests/yardimci/derleme_yollari.h"

namespace {

class SimgelerOrtami : public ::testing::Environment {
 public:
  void SetUp() override {
    norvasta::arayuz::telmirex_tema::simgeler::dizin_ayarla(QString::fromStdString(NORVASTA_SIMGELER_DIZINI));
  }
};

[[maybe_unused]] ::testing::Environment* const ortam = ::testing::AddGlobalTestEnvironment(new SimgelerOrtami);

}  // namespace
