#include "norvasta/sistem/motor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "norvasta/ceviri.h"
#include "norvasta/platform/sanal_surucu.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/sahte_surec_bilgisi.h"

namespace {

using namespace norvasta::sistem::motor;
namespace ps = norvasta::platform::paket_surucusu;
namespace sv = norvasta::platform::sanal_surucu;
using norvasta::ceviri::D;
using norvasta::kurallar::KuralDeposu;
using norvasta::sistem::Sonuc;

struct LimitTest : ::testing::Test {
  KuralDeposu depo{norvasta::test::yeni_klasor("limit") / "kurallar.json"};
  std::shared_ptr<sv::SanalSurucu> surucu = std::make_shared<sv::SanalSurucu>();
  std::atomic<int> istek{0};  // mode-switch requests
  std::unique_ptr<Motor> motor;

  LimitTest() {
    Motor::Secenekler s;
    s.surucu = surucu;
    s.bilgi = std::make_shared<norvasta::test::SahteSurecBilgisi>();
    s.tarama_sn = 3600;
    s.hata_beklemesi = std::chrono::milliseconds(60000);  // a failure would show as a missing reopen
    s.mod_kancasi = [this] { ++istek; };
    motor = std::make_unique<Motor>(depo, std::move(s));
  }
  ~LimitTest() override { motor->durdur(); }
};

TEST_F(LimitTest, SettingTheLimitsSwitchToItsStateAnswersEmptyAndRequestsNothing) {
  motor->limit_ayarla("a", 100, 0);
  istek = 0;
  const Sonuc s = motor->limitleri_duraklat(true);
  EXPECT_TRUE(s.tamam);
  EXPECT_TRUE(s.mesaj.isEmpty());
  EXPECT_EQ(istek, 0);
}

TEST_F(LimitTest, TheSwitchMatrix) {
  // Switch off: the first limit reaches the shaper and asks for no switch.
  EXPECT_EQ(motor->limitleri_duraklat(false).mesaj, D("salter.limit_kapali"));
  EXPECT_EQ(istek, 0);  // no limit yet: sniff either way
  motor->limit_ayarla("a", 100, 0);
  EXPECT_EQ(istek, 0);
  EXPECT_EQ(motor->sekillendirici().limitler().size(), 1u);
  EXPECT_FALSE(motor->limit_gerekli_mi());
  // On again: exactly one switch, to divert.
  const Sonuc ac = motor->limitleri_duraklat(true);
  EXPECT_TRUE(ac.tamam);
  EXPECT_EQ(ac.mesaj, D("salter.limit_acik"));
  EXPECT_EQ(istek, 1);
  EXPECT_TRUE(motor->limit_gerekli_mi());
  // A second limited application, a change of one, then the first removed: no switch.
  motor->limit_ayarla("b", 0, 50);
  motor->limit_ayarla("b", 0, 70);
  motor->limit_ayarla("a", 0, 0);
  EXPECT_EQ(istek, 1);
  // The last limit removed: back to sniff.
  motor->limit_ayarla("b", 0, 0);
  EXPECT_EQ(istek, 2);
  EXPECT_FALSE(motor->limit_gerekli_mi());
  // Off while a limit exists: one switch, to sniff.
  motor->limit_ayarla("c", 10, 10);
  EXPECT_EQ(istek, 3);
  motor->limitleri_duraklat(false);
  EXPECT_EQ(istek, 4);
}

TEST_F(LimitTest, ANegativeLimitCountsAsNone) {
  motor->limit_ayarla("a", -5, 10);
  EXPECT_EQ(motor->sekillendirici().limitler().at("a"), (std::pair<std::int64_t, std::int64_t>{0, 10}));
  motor->limit_ayarla("a", -1, -1);
  EXPECT_TRUE(motor->sekillendirici().limitler().empty());
}

TEST_F(LimitTest, AfterStopLimitsAndTheSwitchDoNothing) {
  motor->basla();
  motor->durdur();
  istek = 0;
  motor->limit_ayarla("a", 100, 0);
  EXPECT_TRUE(motor->sekillendirici().limitler().empty());
  EXPECT_FALSE(motor->limitleri_duraklat(false).tamam);
  EXPECT_TRUE(motor->limitler_acik());
  EXPECT_EQ(istek, 0);
}

// The UI thread (switch and turns) and the worker (rule commands) change limits at once, under
// traffic: the handle ends in the mode of the final state, with no failure on the way.
TEST_F(LimitTest, ChangesFromTwoThreadsEndInTheRightMode) {
  motor->basla();
  ASSERT_TRUE(surucu->alici_bekle(ps::Katman::NETWORK));
  std::atomic<bool> dur{false};
  std::thread trafik([&] {
    while (!dur) {
      surucu->paket_ekle(sv::ipv4_paket(6, 1, 2), true);
      std::this_thread::yield();
      if (surucu->kuyrukta(ps::Katman::NETWORK) > 64) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::thread isci([&] {
    for (int i = 0; i <= 40; ++i) motor->limit_ayarla("a", i % 2 == 0 ? 1000 : 0, 0);  // ends limited
  });
  std::thread arayuz([&] {
    for (int i = 0; i <= 40; ++i) {
      motor->limitleri_duraklat(i % 3 != 1);
      motor->limit_ayarla("b", 0, i % 2 == 0 ? 0 : 500);  // ends without a limit
    }
    motor->limitleri_duraklat(true);
  });
  isci.join();
  arayuz.join();
  dur = true;
  trafik.join();
  ASSERT_TRUE(motor->limit_gerekli_mi());
  const bool yerlesti = surucu->bekle([&] {
    const auto w = surucu->son_tutamak(ps::Katman::NETWORK);
    return motor->aktif_divert() && w && w->bayraklar() == 0u && surucu->bekleyen_alici(ps::Katman::NETWORK) == 1;
  });
  const auto w = surucu->son_tutamak(ps::Katman::NETWORK);
  ASSERT_TRUE(yerlesti) << "divert=" << motor->aktif_divert() << " bayrak=" << (w ? w->bayraklar() : 99)
                        << " alici=" << surucu->bekleyen_alici(ps::Katman::NETWORK)
                        << " kuyrukta=" << surucu->kuyrukta(ps::Katman::NETWORK) << " hata=" << motor->hata().value_or("-")
                        << " acilis=" << surucu->acilislar().size();
  EXPECT_FALSE(motor->hata().has_value());
}

}  // namespace
