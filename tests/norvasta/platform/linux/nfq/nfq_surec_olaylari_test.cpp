// The kernel's process events as the blocks read them: a child's fork, its program and its end,
// each before the child could do anything after it.

#include "norvasta/platform/linux/nfq/nfq_surec_olaylari.h"

#include <chrono>
#include <exception>
#include <memory>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace norvasta::platform::nfq {
namespace {

TEST(SurecOlaylari, CocugunCatalProgramVeSonuSirasiyla) {
  std::unique_ptr<SurecOlaylari> olaylar;
  try {
    olaylar = std::make_unique<SurecOlaylari>();
  } catch (const std::exception& e) {
    GTEST_SKIP() << e.what();
  }
  const pid_t cocuk = ::fork();
  if (cocuk == 0) {
    ::execl("/bin/true", "true", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(cocuk, 0);
  int durum = 0;
  ASSERT_EQ(::waitpid(cocuk, &durum, 0), cocuk);
  // By the time the child has been reaped, its events are all queued.
  std::vector<SurecOlayi::Tur> turler;
  const auto pid = static_cast<std::uint32_t>(cocuk);
  EXPECT_TRUE(olaylar->oku([&](const SurecOlayi& o) {
    if (o.pid != pid) return;
    turler.push_back(o.tur);
    if (o.tur == SurecOlayi::Tur::catal) {
      EXPECT_EQ(o.ebeveyn, static_cast<std::uint32_t>(::getpid()));
    }
  }));
  EXPECT_EQ(turler, (std::vector<SurecOlayi::Tur>{SurecOlayi::Tur::catal, SurecOlayi::Tur::calistirdi,
                                                   SurecOlayi::Tur::bitti}));
  // Nothing more waits: a second read hands over nothing of the child's.
  bool baska = false;
  olaylar->oku([&](const SurecOlayi& o) { baska = baska || o.pid == pid; });
  EXPECT_FALSE(baska);
}

}  // namespace
}  // namespace norvasta::platform::nfq
