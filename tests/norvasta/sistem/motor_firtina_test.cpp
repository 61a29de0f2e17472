// Limits while other programs open new connections by the hundred, with a block in force, end to
// end as root inside two network namespaces that the test creates and removes. The storm and the
// blocked program are copies of the traffic program at paths of their own; the original is the
// limited program.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/linux/nfq/nfq_surucu.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/guvenlik_duvari_ic.h"
#include "norvasta/sistem/motor.h"
#include "tests/yardimci/ag_deneyi.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::sistem::motor {
namespace {

using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

constexpr std::int64_t LIMIT = 1 << 20;

std::string kopyala(const char* klasor) {
  const std::string yol = (test::yeni_klasor(klasor) / "nfq_trafik").string();
  std::filesystem::copy_file(test::trafik_programi(), yol);
  std::filesystem::permissions(yol, std::filesystem::perms::owner_all);
  return yol;
}

class MotorFirtina : public test::AgDeneyi {
 protected:
  void SetUp() override {
    test::AgDeneyi::SetUp();
    if (IsSkipped()) return;
    guvenlik_duvari::depo_ayarla(guvenlik_duvari::Depo::tablo);
    std::filesystem::remove(guvenlik_duvari::tablo::dosya());
    engelli_ = kopyala("firtina_engelli");
    firtina_ = kopyala("firtina");
    auto u = platform::gercek_engel_uygulayici();
    ASSERT_NE(u, nullptr);
    guvenlik_duvari::uygulayici_ayarla(std::move(u));
    ASSERT_TRUE(guvenlik_duvari::engelle(engelli_).tamam);
    depo_.emplace(test::yeni_klasor("motor_firtina") / "kurallar.json");
    Motor::Secenekler secenekler;
    secenekler.surucu = surucu_;
    m_.emplace(*depo_, secenekler);
    m_->limit_ayarla(anahtar_, LIMIT, 0);
    m_->basla();
    const auto son = Saat::now() + 10s;
    while (!m_->aktif_divert() && Saat::now() < son) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(m_->aktif_divert());
  }
  void TearDown() override {
    if (m_) {
      m_->durdur();
      EXPECT_EQ(m_->hata(), std::nullopt);
      m_.reset();
    }
    if (!IsSkipped()) {
      guvenlik_duvari::uygulayici_ayarla(nullptr);
      guvenlik_duvari::depo_ayarla(std::nullopt);
    }
    test::AgDeneyi::TearDown();
  }

  const std::string anahtar_ = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  std::string engelli_;
  std::string firtina_;
  std::shared_ptr<platform::nfq::NfqSurucu> surucu_ = std::make_shared<platform::nfq::NfqSurucu>();
  std::optional<kurallar::KuralDeposu> depo_;
  std::optional<Motor> m_;
};

// Downloads of the limited program one after another while the storm runs: none passes the limit
// (a flow attributed to a storm connection, or marked to skip the queue, runs at the link's rate).
// The rate is what passed the queue, counted by a host rule after ours from a second into each
// download: after a drop the receiving TCP holds what passed until the hole is filled, up to the
// queue's half second later, so what the application reads just after that second may have
// passed before it.
TEST_F(MotorFirtina, SinirliIndirmelerFirtinadaLimitiAsmaz) {
  constexpr int INDIRME = 10;
  constexpr long long BAYT = 3 * LIMIT;
  // Few ports and no time-wait in the client's namespace: the downloads land on ports the storm
  // left moments ago far more often than over the whole range.
  for (const char* ayar : {"net.ipv4.ip_local_port_range=40000 40999", "net.ipv4.tcp_max_tw_buckets=0"}) {
    ASSERT_EQ(ag->komut(ag->istemci(), {"sysctl", "-q", "-w", ayar}), 0) << ayar;
  }
  const std::vector<std::string> ev{"INPUT", "-p", "tcp", "--sport", test::SUNUCU_PORTU};
  test::ev_kurali("-A", ev);
  auto f_sunucu = test::sunucu_baslat(*ag, ag->sunucu(), test::AgAlani::SUNUCU_ADRES, test::FIRTINA_PORTU);
  auto f = test::firtina_baslat(*ag, firtina_, 100, 100);
  std::this_thread::sleep_for(1s);
  double en_yuksek = 0.0, en_yuksek_okunan = 0.0;
  int asan = 0;
  for (int i = 0; i < INDIRME; ++i) {
    const auto dusen_once = surucu_->olcum().dusen.load();
    auto indir = istemci_baslat("bayt", static_cast<int>(BAYT));
    // Until half a second before the end at the limit: a download that ends before then ran past it.
    std::int64_t gecen[2] = {-1, -1};
    Saat::time_point an[2];
    test::AkisOlcumu pencerede;
    const bool aralik = test::aralikta_oku(
        indir, 1000, 2500,
        [&](bool son) {
          const auto once = Saat::now();
          gecen[son] = test::sayac_kurali("INPUT", true);
          an[son] = once + (Saat::now() - once) / 2;
        },
        &pencerede);
    auto o = pencerede.toplam > 0 ? test::AkisOlcumu{} : akisi_oku(indir);
    o.ornekler.insert(o.ornekler.begin(), pencerede.ornekler.begin(), pencerede.ornekler.end());
    o.toplam += pencerede.toplam;
    o.yerel_port = pencerede.yerel_port;
    const double okunan_hiz = o.sona_kadar_hiz(1000);
    const double hiz = aralik ? static_cast<double>(gecen[1] - gecen[0]) /
                                    std::chrono::duration<double>(an[1] - an[0]).count()
                              : okunan_hiz;
    en_yuksek = std::max(en_yuksek, hiz);
    en_yuksek_okunan = std::max(en_yuksek_okunan, okunan_hiz);
    if (!aralik || hiz > LIMIT * 1.10) ++asan;
    const auto neden = [&] {
      std::ostringstream s;
      s << "download " << i << " on local port " << o.yerel_port << ": IP bytes per second passed the queue "
        << static_cast<long long>(hiz) << ", the application read " << static_cast<long long>(okunan_hiz)
        << " from 1 s to its end, packets dropped " << surucu_->olcum().dusen.load() - dusen_once;
      return s.str();
    };
    ASSERT_TRUE(aralik) << neden() << "; it ended before 2.5 s";
    ASSERT_GE(o.toplam, BAYT) << "download " << i;
    EXPECT_LE(hiz, LIMIT * 1.10) << neden();
  }
  RecordProperty("en_yuksek_hiz", std::to_string(static_cast<long long>(en_yuksek)));
  RecordProperty("en_yuksek_okunan_hiz", std::to_string(static_cast<long long>(en_yuksek_okunan)));
  RecordProperty("asan", std::to_string(asan));
  const auto [yapilan, hata] = test::firtina_sonu(f);
  RecordProperty("firtina_baglanti", std::to_string(yapilan));
  // The storm ran all along, and none of its connections failed.
  EXPECT_GT(yapilan, 100LL * INDIRME);
  EXPECT_EQ(hata, 0);
  test::ev_kurali("-D", ev);
}

// Limits switched off while a limited download runs, then on again: from a tick or two after the
// switch on, the download is held at its limit again. Held is what passed the queue, counted by a
// host rule after ours from a second after the switch on (what the application reads then may
// have passed before it: the receiving TCP holds data behind a drop).
TEST_F(MotorFirtina, LimitlerYenidenAcilincaSurenIndirmeSinirlanir) {
  const std::vector<std::string> ev{"INPUT", "-p", "tcp", "--sport", test::SUNUCU_PORTU};
  test::ev_kurali("-A", ev);
  auto indir = istemci_baslat("indir", 9);
  // The reports read before the switch on.
  test::AkisOlcumu once;
  long long ms = 0, bayt = 0;
  const auto ana_kadar = [&](long long hedef) {
    for (std::optional<std::string> satir; (satir = indir.satir(5s));) {
      if (std::sscanf(satir->c_str(), "t %lld %lld", &ms, &bayt) != 2) continue;
      once.ornekler.emplace_back(ms, bayt);
      if (ms >= hedef) return true;
    }
    return false;
  };
  ASSERT_TRUE(ana_kadar(1500));
  ASSERT_TRUE(m_->limitleri_duraklat(false).tamam);
  ASSERT_TRUE(ana_kadar(3000));
  ASSERT_TRUE(m_->limitleri_duraklat(true).tamam);
  const long long acildi_ms = ms;
  // Until half a second before the end.
  std::int64_t gecen[2] = {-1, -1};
  Saat::time_point an[2];
  test::AkisOlcumu sonra;
  ASSERT_TRUE(test::aralikta_oku(
      indir, acildi_ms + 1000, 8500,
      [&](bool son) {
        const auto t = Saat::now();
        gecen[son] = test::sayac_kurali("INPUT", true);
        an[son] = t + (Saat::now() - t) / 2;
      },
      &sonra));
  const auto kalan = akisi_oku(indir);
  sonra.ornekler.insert(sonra.ornekler.end(), kalan.ornekler.begin(), kalan.ornekler.end());
  // Off, it ran free (the switch did take the limit off).
  EXPECT_GT(once.hiz(1500 + 500, 3000), 5.0 * LIMIT);
  const double hiz = static_cast<double>(gecen[1] - gecen[0]) / std::chrono::duration<double>(an[1] - an[0]).count();
  const double okunan = sonra.hiz(acildi_ms + 1000, 8500);
  RecordProperty("hiz_bayt_sn", std::to_string(static_cast<long long>(hiz)));
  EXPECT_LE(hiz, LIMIT * 1.10) << "the application read " << static_cast<long long>(okunan) << " bytes/s meanwhile";
  EXPECT_GE(hiz, LIMIT * 0.80) << "the application read " << static_cast<long long>(okunan) << " bytes/s meanwhile";
  test::ev_kurali("-D", ev);
}

}  // namespace
}  // namespace norvasta::sistem::motor
