// The engine on the Linux packet backend, end to end, as root, inside two network namespaces
// that the test creates and removes; traffic only between their own veth addresses.

#include <thread>

#include <gtest/gtest.h>

#include "norvasta/ayarlar.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/linux/nfq_surucu.h"
#include "norvasta/sistem/motor.h"
#include "tests/yardimci/ag_deneyi.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::sistem::motor {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t LIMIT = 200 * 1024;

bool mod_bekle(const Motor& m, bool divert) {
  const auto son = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < son) {
    if (m.aktif_divert() == divert) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::int64_t indirilen(Motor& m, const std::string& anahtar) {
  for (const auto& [k, satir] : m.sayac().anlik())
    if (k == anahtar) return satir.toplam_indirme;
  return 0;
}

class MotorUctanUca : public test::AgDeneyi {};

TEST_F(MotorUctanUca, SayarSinirlarVeDururkenKurallariKaldirir) {
  const std::string once = kural_listesi();
  const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo(test::yeni_klasor("motor") / "kurallar.json");
  Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  Motor m(depo, secenekler);
  m.basla();
  ASSERT_TRUE(mod_bekle(m, false));

  // No limit: the client's bytes are counted under its executable's key, in sniff mode. The link
  // runs at a rate any build's packet thread keeps up with (sniffed copies it misses are lost).
  ASSERT_EQ(ag->komut(ag->sunucu(), {"tc", "qdisc", "add", "dev", ag->sunucu_arayuzu(), "root", "tbf", "rate", "100mbit",
                                     "burst", "256kb", "latency", "200ms"}),
            0);
  auto serbest = istemci_baslat("indir", 3);
  const auto ilk = akisi_oku(serbest);
  EXPECT_GE(indirilen(m, anahtar), ilk.toplam * 9 / 10);
  EXPECT_FALSE(m.aktif_divert());
  EXPECT_EQ(surucu->olcum().alinan.load(), 0u);

  // A download limit: divert mode, the transfer held at the limit, no packet kept too long.
  m.limit_ayarla(anahtar, LIMIT, 0);
  ASSERT_TRUE(mod_bekle(m, true));
  auto sinirli = istemci_baslat("indir", 11);
  const auto olcum = akisi_oku(sinirli);
  const double hiz = olcum.hiz(1000, 11000);
  RecordProperty("hiz_bayt_sn", std::to_string(static_cast<long long>(hiz)));
  EXPECT_NEAR(hiz, LIMIT, LIMIT * 0.10) << "payload rate over 10 s";
  EXPECT_GT(surucu->olcum().alinan.load(), 0u);
  EXPECT_LE(surucu->olcum().en_uzun_bekleme_us.load(), static_cast<std::int64_t>(ayarlar::MAKS_GECIKME_SN * 1e6) + 20000);

  // Limit removed: back to sniff mode and full speed.
  m.limit_ayarla(anahtar, 0, 0);
  ASSERT_TRUE(mod_bekle(m, false));
  auto yine = istemci_baslat("indir", 2);
  EXPECT_GT(akisi_oku(yine).hiz(500, 1900), 10.0 * LIMIT);

  m.durdur();
  EXPECT_EQ(m.hata(), std::nullopt);
  EXPECT_EQ(kural_listesi(), once);
}

}  // namespace
}  // namespace norvasta::sistem::motor
