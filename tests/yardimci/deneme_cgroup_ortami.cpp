// Linked into the tests that run the packet backend for real: the whole test process (and every
// process it starts, the program under test among them) runs in a cgroup of its own, and the
// backend's kernel programs attach there, so they see only the test's processes.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "norvasta/platform/linux/nfq/cekirdek/cekirdek_programi.h"
#include "tests/yardimci/deneme_cgroup.h"

namespace {

namespace cp = norvasta::platform::nfq::cekirdek_programi;

class CgroupOrtami : public ::testing::Environment {
 public:
  void SetUp() override {
    if (norvasta::test::DenemeCgroup::kurulamaz_mi()) return;
    try {
      grup_ = std::make_unique<norvasta::test::DenemeCgroup>();
    } catch (const std::exception&) {
      return;
    }
    cp::cgroup_ayarla(grup_->yol());
    ::setenv(cp::CGROUP_DEGISKENI, grup_->yol().c_str(), 1);
  }
  void TearDown() override { grup_.reset(); }

 private:
  std::unique_ptr<norvasta::test::DenemeCgroup> grup_;
};

[[maybe_unused]] const auto* const kayit = ::testing::AddGlobalTestEnvironment(new CgroupOrtami);

}  // namespace
