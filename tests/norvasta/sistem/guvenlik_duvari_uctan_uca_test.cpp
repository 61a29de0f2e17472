// Blocks kept by the program itself, end to end, as root, inside two network namespaces that the
// test creates and removes; traffic only between their own veth addresses. The blocked program
// is a copy of the traffic program at a path of its own; the original is "another program".

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/kota.h"
#include "norvasta/kullanim_deposu.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/linux/nfq_surucu.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/guvenlik_duvari_ic.h"
#include "norvasta/sistem/motor.h"
#include "tests/yardimci/ag_deneyi.h"
#include "tests/yardimci/derleme_yollari.h"
#include "tests/yardimci/gecici_veri.h"

#ifndef NORVASTA_PROGRAM
#error "NORVASTA_PROGRAM must name the program"
#endif

namespace norvasta::sistem::guvenlik_duvari {
namespace {

using namespace std::chrono_literals;
using Saat = std::chrono::steady_clock;

constexpr const char* IC_PORT = "8081";

// Reads a traffic client's reports on a thread of its own: when its byte count last grew.
class Izleyici {
 public:
  explicit Izleyici(test::Surec surec) : surec_(std::move(surec)), is_([this] { oku(); }) {}
  ~Izleyici() {
    dur_ = true;
    is_.join();
  }

  // Waits until the count has grown after `sonra` (true), or until the wait is over.
  bool artar(Saat::time_point sonra, std::chrono::milliseconds bekleme = 5s) {
    const auto son = Saat::now() + bekleme;
    while (Saat::now() < son) {
      if (son_artis() > sonra) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  Saat::time_point son_artis() {
    std::lock_guard<std::mutex> l(kilit_);
    return son_artis_;
  }
  long long bayt() {
    std::lock_guard<std::mutex> l(kilit_);
    return bayt_;
  }

 private:
  void oku() {
    while (!dur_) {
      const auto satir = surec_.satir(100ms);
      if (!satir) {
        if (surec_.bekle(0ms)) return;
        continue;
      }
      std::istringstream ss(*satir);
      std::string tur;
      long long ms = 0, bayt = 0;
      ss >> tur >> ms >> bayt;
      if (tur != "t" && tur != "son") continue;
      std::lock_guard<std::mutex> l(kilit_);
      if (bayt > bayt_) {
        bayt_ = bayt;
        son_artis_ = Saat::now();
      }
    }
  }

  test::Surec surec_;
  std::mutex kilit_;
  long long bayt_ = 0;
  Saat::time_point son_artis_{};
  std::atomic<bool> dur_{false};
  std::thread is_;
};

class GuvenlikDuvariUctanUca : public test::AgDeneyi {
 protected:
  void SetUp() override {
    test::AgDeneyi::SetUp();
    if (IsSkipped()) return;
    depo_ayarla(Depo::tablo);
    std::filesystem::remove(tablo::dosya());
    // The blocked program: the traffic program under a path of its own.
    kopya_ = (test::yeni_klasor("engelli") / "nfq_trafik").string();
    std::filesystem::copy_file(test::trafik_programi(), kopya_);
    std::filesystem::permissions(kopya_, std::filesystem::perms::owner_all);
    once_ = kural_listesi();
    baslat();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      uygulayici_ayarla(nullptr);
      EXPECT_EQ(kural_listesi(), once_) << "the block rules stay behind";
      depo_ayarla(std::nullopt);
    }
    test::AgDeneyi::TearDown();
  }

  // A start of the program: its enforcer, handed the table at once.
  void baslat() {
    auto u = platform::gercek_engel_uygulayici();
    ASSERT_NE(u, nullptr);
    uygulayici_ayarla(std::move(u));
  }

  // A download by `program` from the server, for sure_sn seconds.
  std::unique_ptr<Izleyici> indir(const std::string& program, const std::string& mod = "indir", int sure_sn = 20) {
    auto s = ag->baslat(ag->istemci(), {program, "istemci", test::AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU, mod,
                                        std::to_string(sure_sn)});
    return std::make_unique<Izleyici>(std::move(s));
  }

  // No growth from one second after `an` for another second: the traffic has stopped.
  static void durdu(Izleyici& iz, Saat::time_point an, const char* ne) {
    while (Saat::now() < an + 2s) std::this_thread::sleep_for(20ms);
    EXPECT_LE(iz.son_artis(), an + 1s) << ne << " still carries data more than 1 s after the block";
    RecordProperty(std::string("kesilme_ms_") + ne,
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::max(iz.son_artis(), an) - an)
                                      .count()));
  }

  std::string kopya_;
  std::string once_;
};

// Connections the program opens (TCP both ways and UDP) and a connection opened to it stop
// within a second of the block, new ones carry nothing; another program goes on; an unblock
// lets the program through again.
TEST_F(GuvenlikDuvariUctanUca, EngelGidenVeGelenBaglantilariKeserBaskaProgramaDokunmaz) {
  auto sunucu = ag->baslat(ag->istemci(), {kopya_, "sunucu", test::AgAlani::ISTEMCI_ADRES, IC_PORT, "110"});
  ASSERT_EQ(sunucu.satir(10s).value_or(""), "hazir");
  auto gelen = std::make_unique<Izleyici>(ag->baslat(
      ag->sunucu(), {test::trafik_programi(), "istemci", test::AgAlani::ISTEMCI_ADRES, IC_PORT, "indir", "20"}));
  auto indiren = indir(kopya_);
  auto yukleyen = indir(kopya_, "yukle");
  auto baska = indir(test::trafik_programi());
  const auto bas = Saat::now();
  for (auto* iz : {gelen.get(), indiren.get(), yukleyen.get(), baska.get()}) ASSERT_TRUE(iz->artar(bas));

  const auto an = Saat::now();
  const Sonuc s = engelle(kopya_);
  ASSERT_TRUE(s.tamam) << s.mesaj.toStdString();
  durdu(*indiren, an, "indir");
  durdu(*yukleyen, an, "yukle");
  durdu(*gelen, an, "gelen");
  EXPECT_TRUE(baska->artar(an + 1s)) << "another program's traffic stopped";

  // New connections of the program, TCP and UDP, carry nothing.
  auto yeni = indir(kopya_, "indir", 3);
  auto udp = ag->baslat(ag->istemci(),
                        {kopya_, "istemci", test::AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU, "udp", "2"});
  // Neither its datagrams nor the question after them reach the server: no answer comes.
  const auto udp_olcum = test::akisi_oku(udp);
  EXPECT_GT(udp_olcum.udp_gonderilen, 0);
  EXPECT_EQ(udp_olcum.udp_alinan, -1) << "the blocked program's datagrams were answered";
  EXPECT_FALSE(yeni->artar(an, 1s));
  EXPECT_EQ(yeni->bayt(), 0);

  ASSERT_TRUE(kaldir(kopya_).tamam);
  auto sonra = indir(kopya_, "indir", 3);
  EXPECT_TRUE(sonra->artar(Saat::now() - 1s)) << "no traffic after the unblock";
  auto udp_sonra = ag->baslat(ag->istemci(),
                              {kopya_, "istemci", test::AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU, "udp", "1"});
  EXPECT_GT(test::akisi_oku(udp_sonra).udp_alinan, 0);
}

// The block comes back within a second of the next start and holds no longer than the program
// runs; "--kurallari-temizle" removes it.
TEST_F(GuvenlikDuvariUctanUca, EngelYenidenBaslamadaDonerKuralTemizligiKaldirir) {
  ASSERT_TRUE(engelle(kopya_).tamam);
  uygulayici_ayarla(nullptr);  // the program ends: nothing holds the block
  EXPECT_EQ(kural_listesi(), once_);
  auto indiren = indir(kopya_);
  ASSERT_TRUE(indiren->artar(Saat::now()));

  const auto an = Saat::now();
  baslat();
  durdu(*indiren, an, "yeniden");
  EXPECT_TRUE(engelli_mi(kopya_));

  // The flag's run, beside this one: the table is cleared and what enforced it taken down.
  auto temizle = ag->baslat(ag->istemci(), {NORVASTA_PROGRAM, "--kurallari-temizle"});
  ASSERT_EQ(temizle.bekle(60s), std::optional<int>(0));
  EXPECT_TRUE(bizim_kurallarimiz().empty());
  auto sonra = indir(kopya_, "indir", 3);
  EXPECT_TRUE(sonra->artar(Saat::now() - 1s)) << "still blocked after the rules were cleared";
  baslat();
  EXPECT_FALSE(engelli_mi(kopya_));
}

// A "Cut off" quota, through the quota controller and the engine's block as the main window's
// tick applies them: cut once the quota is used, lifted when the period ends (a test clock).
TEST_F(GuvenlikDuvariUctanUca, KesenKotaKotadaKeserDonemSonundaKaldirir) {
  const std::string anahtar = cekirdek::uygulama::Uygulama(kopya_, "nfq_trafik").anahtar();
  constexpr std::int64_t KOTA = 3 << 20;
  auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo(test::yeni_klasor("kota") / "kurallar.json");
  depo.yaz(kurallar::Kural(anahtar, kopya_, "", false, 0, 0, KOTA, "gunluk", "kes"));
  kullanim_deposu::KullanimDeposu kullanim(test::yeni_klasor("kullanim") / "kullanim.json");
  kota::Denetleyici denetleyici(kullanim);
  motor::Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  motor::Motor m(depo, secenekler);
  m.basla();

  // Noon of a day in local time, then the next day's first second.
  std::tm gun{};
  gun.tm_year = 2026 - 1900;
  gun.tm_mon = 5;
  gun.tm_mday = 10;
  gun.tm_hour = 12;
  gun.tm_isdst = -1;
  double simdi = static_cast<double>(std::mktime(&gun));
  const auto tur = [&] {
    kota::Sayaclar sayaclar;
    for (const auto& [k, satir] : m.sayac().anlik()) sayaclar[k] = satir.toplam_indirme + satir.toplam_yukleme;
    for (const auto& d : denetleyici.degerlendir(depo.hepsi(), sayaclar, simdi).degisimler) {
      if (d.engel_degisti()) {
        EXPECT_TRUE(m.gecici_engel(d.yol, d.yeni.engelle).tamam);
      }
    }
  };
  auto indiren = indir(kopya_, "indir", 30);
  Saat::time_point kesildi{};
  const auto son = Saat::now() + 20s;
  while (Saat::now() < son && kesildi == Saat::time_point{}) {
    tur();
    if (denetleyici.etki(anahtar).engelle) kesildi = Saat::now();
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(kesildi, Saat::time_point{}) << "the quota was never reached";
  EXPECT_TRUE(engelli_mi(kopya_));
  // The ticks go on while it is cut off, as the window's do.
  while (Saat::now() < kesildi + 2s) {
    tur();
    std::this_thread::sleep_for(100ms);
  }
  durdu(*indiren, kesildi, "kota");
  tur();
  EXPECT_GE(indiren->bayt(), KOTA / 2);

  gun.tm_mday = 11;
  gun.tm_hour = 0;
  gun.tm_sec = 1;
  gun.tm_isdst = -1;
  simdi = static_cast<double>(std::mktime(&gun));
  tur();
  EXPECT_FALSE(denetleyici.etki(anahtar).engelle);
  EXPECT_FALSE(engelli_mi(kopya_));
  EXPECT_TRUE(indiren->artar(Saat::now())) << "the cut-off was not lifted at the period's end";
  m.durdur();
  EXPECT_EQ(m.hata(), std::nullopt);
}

// Another program's throughput with a block of this one in force, against no rule at all, in the
// same run: the median of three downloads each (a figure, not a bound).
TEST_F(GuvenlikDuvariUctanUca, BaskaProgramHiziOlcumu) {
  const auto hiz = [&] {
    std::vector<double> hizlar;
    for (int i = 0; i < 3; ++i) {
      auto c = test::istemci_baslat(*ag, "indir", 3);
      hizlar.push_back(test::akisi_oku(c).hiz(500, 2900));
    }
    std::sort(hizlar.begin(), hizlar.end());
    return hizlar[1];
  };
  const double serbest = hiz();
  ASSERT_TRUE(engelle(kopya_).tamam);
  auto engelli = indir(kopya_, "indir", 15);
  const double engelli_varken = hiz();
  RecordProperty("serbest_bayt_sn", std::to_string(static_cast<long long>(serbest)));
  RecordProperty("engel_varken_bayt_sn", std::to_string(static_cast<long long>(engelli_varken)));
  RecordProperty("oran", std::to_string(engelli_varken / serbest));
  EXPECT_GT(engelli_varken, 0.0);
}

}  // namespace
}  // namespace norvasta::sistem::guvenlik_duvari
