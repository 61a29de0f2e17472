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
#include "norvasta/platform/linux/nfq/cekirdek/cekirdek_programi.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"
#include "norvasta/platform/linux/nfq/nfq_surucu.h"
#include "norvasta/platform/yol.h"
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

  // The engine over the real backend, started.
  static std::unique_ptr<motor::Motor> motor_baslat(kurallar::KuralDeposu& depo) {
    motor::Motor::Secenekler secenekler;
    secenekler.surucu = std::make_shared<platform::nfq::NfqSurucu>();
    auto m = std::make_unique<motor::Motor>(depo, std::move(secenekler));
    m->basla();
    return m;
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
  // Neither its datagrams nor the question after them reach the server: no answer comes. Its
  // connect is refused outright where the kernel knows the socket's program; elsewhere it sends.
  const auto udp_olcum = test::akisi_oku(udp);
  EXPECT_TRUE(udp_olcum.udp_gonderilen > 0 || (udp_olcum.udp_gonderilen == -1 && udp_olcum.kod != 0))
      << "the blocked program neither sent nor was refused";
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

  // The flag's run, beside this one (seeing the cgroup tree, as a run on the machine does): the
  // table is cleared and what enforced it taken down.
  auto temizle = ag->baslat(
      ag->istemci(), test::ozel_run_ile(test::yeni_klasor("calisma"), {NORVASTA_PROGRAM, "--kurallari-temizle"}), true);
  ASSERT_EQ(temizle.bekle(60s), std::optional<int>(0));
  EXPECT_TRUE(bizim_kurallarimiz().empty());
  auto sonra = indir(kopya_, "indir", 3);
  EXPECT_TRUE(sonra->artar(Saat::now() - 1s)) << "still blocked after the rules were cleared";
  baslat();
  EXPECT_FALSE(engelli_mi(kopya_));
}

// A block left by a run that ended before its rules file said unblocked (a limit stays stored):
// the next start's repair takes it down, and the program gets through again.
TEST_F(GuvenlikDuvariUctanUca, KalanEngelBaslangicOnarimindaKalkar) {
  ASSERT_TRUE(engelle(kopya_).tamam);
  uygulayici_ayarla(nullptr);
  kurallar::KuralDeposu depo(test::yeni_klasor("kalan") / "kurallar.json");
  depo.yaz(
      kurallar::Kural(cekirdek::uygulama::Uygulama(kopya_, "nfq_trafik").anahtar(), kopya_, "", false, 1 << 20, 0));

  baslat();
  ASSERT_TRUE(engelli_mi(kopya_));
  motor::Motor::Secenekler secenekler;
  secenekler.surucu = std::make_shared<platform::nfq::NfqSurucu>();
  motor::Motor m(depo, secenekler);
  EXPECT_TRUE(m.kurallari_senkronla().empty());
  EXPECT_FALSE(engelli_mi(kopya_));
  auto sonra = indir(kopya_, "indir", 3);
  EXPECT_TRUE(sonra->artar(Saat::now() - 1s)) << "the left-over block still holds after the start";
  m.durdur();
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

// A rule on a link holds the program it leads to (the table keeps the link); a program whose file
// is replaced while it runs is still the program at that path: its connection open at the block
// and the new ones it opens after are cut.
TEST_F(GuvenlikDuvariUctanUca, BagVeDegistirilenDosyaEngellenir) {
  const auto bag = test::yeni_klasor("bag") / "program";
  std::filesystem::create_symlink(kopya_, bag);
  ASSERT_TRUE(engelle(bag.string()).tamam);
  EXPECT_TRUE(engelli_mi(bag.string()));
  auto bagdan = indir(kopya_, "indir", 3);
  EXPECT_FALSE(bagdan->artar(Saat::now() - 1s, 2s)) << "the program a blocked link leads to got through";
  ASSERT_TRUE(kaldir(bag.string()).tamam);

  // Five short downloads in turn, each on a new connection.
  auto kisa = indir(kopya_, "kisa", 1500);
  ASSERT_TRUE(kisa->artar(Saat::now()));
  const std::string yeni = kopya_ + ".yeni";
  std::filesystem::copy_file(test::trafik_programi(), yeni);
  std::filesystem::rename(yeni, kopya_);
  const auto an = Saat::now();
  ASSERT_TRUE(engelle(kopya_).tamam);
  // Past the next connection's start (each follows 100 ms after the last one's 1.5 s).
  while (Saat::now() < an + 3500ms) std::this_thread::sleep_for(20ms);
  EXPECT_LE(kisa->son_artis(), an + 1s) << "the program whose file was replaced still carries data";

  // Replaced again while blocked, with the engine running (it hears of each program started): a
  // process started from the path now is refused too.
  kurallar::KuralDeposu depo(test::yeni_klasor("bag_kural") / "kurallar.json");
  auto m = motor_baslat(depo);
  // Its flow thread hears of programs started from the moment the flows open before it are filed.
  ASSERT_TRUE(m->izleyici().hazir_bekle(30s));
  std::filesystem::copy_file(test::trafik_programi(), yeni);
  std::filesystem::rename(yeni, kopya_);
  auto sonraki = indir(kopya_, "indir", 3);
  EXPECT_FALSE(sonraki->artar(Saat::now() - 1s, 2s)) << "a program started from the replaced file got through";
  EXPECT_EQ(sonraki->bayt(), 0);
  m->durdur();
}

// Two copies of the traffic program whose file names are not UTF-8 and differ only in those
// bytes: the block (by the path's text, as the window hands it on) refuses the one and lets the
// other by; a limit on the one's key holds it to its rate while the other runs free.
TEST_F(GuvenlikDuvariUctanUca, Utf8OlmayanAdliProgramEngellenirVeSinirlanir) {
  const auto klasor = test::yeni_klasor("bayt");
  const std::string bir = (klasor / "bad\xff\xfeutf8").string();
  const std::string iki = (klasor / "bad\xff\xfdutf8").string();
  for (const std::string& b : {bir, iki}) {
    std::filesystem::copy_file(test::trafik_programi(), b);
    std::filesystem::permissions(b, std::filesystem::perms::owner_all);
  }
  const std::string bir_metni = platform::yol::yol_metni(bir);
  const std::string iki_metni = platform::yol::yol_metni(iki);
  const std::string bir_anahtari = cekirdek::uygulama::Uygulama(bir_metni, "bad").anahtar();
  ASSERT_NE(bir_anahtari, cekirdek::uygulama::Uygulama(iki_metni, "bad").anahtar());

  const Sonuc s = engelle(bir_metni);
  ASSERT_TRUE(s.tamam) << s.mesaj.toStdString();
  EXPECT_FALSE(engelli_mi(iki_metni));
  auto engelli = indir(bir, "indir", 3);
  auto serbest = indir(iki, "indir", 3);
  EXPECT_TRUE(serbest->artar(Saat::now() - 1s)) << "the other program was refused too";
  EXPECT_FALSE(engelli->artar(Saat::now() - 1s, 2s)) << "the blocked program got through";
  EXPECT_EQ(engelli->bayt(), 0);
  ASSERT_TRUE(kaldir(bir_metni).tamam);
  EXPECT_TRUE(indir(bir, "indir", 2)->artar(Saat::now() - 1s)) << "no traffic after the unblock";

  constexpr std::int64_t LIMIT = 200 * 1024;
  kurallar::KuralDeposu depo(test::yeni_klasor("bayt_kural") / "kurallar.json");
  auto m = motor_baslat(depo);
  m->limit_ayarla(bir_anahtari, LIMIT, 0);
  auto sinirli =
      ag->baslat(ag->istemci(), {bir, "istemci", test::AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU, "indir", "6"});
  const double sinirli_hiz = test::akisi_oku(sinirli).hiz(1500, 5500);
  auto diger =
      ag->baslat(ag->istemci(), {iki, "istemci", test::AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU, "indir", "2"});
  const double diger_hiz = test::akisi_oku(diger).hiz(500, 1900);
  RecordProperty("sinirli_bayt_sn", std::to_string(static_cast<long long>(sinirli_hiz)));
  RecordProperty("diger_bayt_sn", std::to_string(static_cast<long long>(diger_hiz)));
  EXPECT_GT(sinirli_hiz, 0.0);
  EXPECT_LT(sinirli_hiz, 1.5 * LIMIT) << "the limit did not hold the program";
  EXPECT_GT(diger_hiz, 10.0 * LIMIT) << "the limit held the other program too";
  m->durdur();
  EXPECT_EQ(m->hata(), std::nullopt);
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

// Counting beside a block: program A is blocked (by a rule, or cut off by its quota) and its new
// connections keep being refused, the engine sniffs or diverts (a limit on a third program C,
// which downloads meanwhile), and program B, with no rule, moves its bytes over TCP or UDP to a
// server of its own. The bytes counted for B match the host's own counters of B's traffic (filter
// rules on B's server port, after every rule of ours) within 0.5%. The rules of every part stand
// in their one order.
struct SayimDurumu {
  const char* ad;
  bool kota;    // A cut off by its quota rather than blocked by a rule
  bool divert;  // a limit on C
  bool udp;     // B's traffic
};

class EngelYanindaSayim : public GuvenlikDuvariUctanUca, public ::testing::WithParamInterface<SayimDurumu> {
 protected:
  static constexpr const char* B_PORTU = "8082";
  static constexpr const char* ETIKET = "sayim-b";

  // The host's counters of B's traffic: bytes of the filter rules that match it, both directions.
  static long long ana_sayac() {
    long long toplam = 0;
    for (const char* zincir : {"INPUT", "OUTPUT"}) {
      const auto sonuc = platform::nfq::calistir({"iptables", "-w", "5", "-nvxL", zincir});
      std::istringstream satirlar(sonuc.cikti);
      for (std::string satir; std::getline(satirlar, satir);) {
        if (satir.find(ETIKET) == std::string::npos) continue;
        std::istringstream ss(satir);
        long long paket = 0, bayt = 0;
        ss >> paket >> bayt;
        toplam += bayt;
      }
    }
    return toplam;
  }
  std::vector<std::vector<std::string>> sayim_kurallari(const char* protokol) const {
    return {{"INPUT", "-p", protokol, "-s", test::AgAlani::SUNUCU_ADRES, "--sport", B_PORTU},
            {"OUTPUT", "-p", protokol, "-d", test::AgAlani::SUNUCU_ADRES, "--dport", B_PORTU}};
  }
  static void kural(const char* islem, std::vector<std::string> k) {
    std::vector<std::string> argv{"iptables", "-w", "5", islem};
    argv.insert(argv.end(), k.begin(), k.end());
    argv.insert(argv.end(), {"-m", "comment", "--comment", ETIKET});
    ASSERT_EQ(platform::nfq::calistir(argv).kod, 0);
  }

  // Our rules of a mangle chain, by label, from the top: each part's own place.
  static std::vector<std::string> bizimkiler(const char* zincir) {
    std::vector<std::string> sonuc;
    const auto liste = platform::nfq::calistir({"iptables", "-w", "5", "-t", "mangle", "-S", zincir});
    std::istringstream satirlar(liste.cikti);
    bool ilk = true;
    for (std::string satir; std::getline(satirlar, satir);) {
      if (satir.rfind("-A ", 0) != 0) continue;
      const bool engel = satir.find("norvasta-engel-") != std::string::npos;
      const bool motor = satir.find("norvasta-nfq-") != std::string::npos;
      if (engel || motor) sonuc.push_back(std::string(engel ? "engel" : "motor") + (ilk ? "@1" : ""));
      ilk = false;
    }
    return sonuc;
  }
};

TEST_P(EngelYanindaSayim, BaskaProgramTamSayilir) {
  const SayimDurumu d = GetParam();
  const std::string b_yolu = (test::yeni_klasor("b") / "nfq_trafik").string();
  std::filesystem::copy_file(test::trafik_programi(), b_yolu);
  std::filesystem::permissions(b_yolu, std::filesystem::perms::owner_all);
  const std::string b_anahtari = cekirdek::uygulama::Uygulama(b_yolu, "nfq_trafik").anahtar();
  const std::string c_anahtari = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
  // A rate every build's sniffing keeps up with.
  ASSERT_EQ(ag->komut(ag->sunucu(), {"tc", "qdisc", "add", "dev", ag->sunucu_arayuzu(), "root", "tbf", "rate",
                                     "100mbit", "burst", "256kb", "latency", "200ms"}),
            0);
  auto b_sunucu = ag->baslat(ag->sunucu(), {test::trafik_programi(), "sunucu", test::AgAlani::SUNUCU_ADRES, B_PORTU, "60"});
  ASSERT_EQ(b_sunucu.satir(10s).value_or(""), "hazir");

  auto surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo(test::yeni_klasor("sayim") / "kurallar.json");
  motor::Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  motor::Motor m(depo, secenekler);
  m.basla();
  if (d.divert) m.limit_ayarla(c_anahtari, 200 * 1024, 0);
  if (d.kota) {
    ASSERT_TRUE(m.gecici_engel(kopya_, true).tamam);
  } else {
    ASSERT_TRUE(engelle(kopya_).tamam);
  }
  ASSERT_TRUE(engelli_mi(kopya_));
  // The mode the engine reports, its handle open (the mode flag alone reads "sniff" before
  // anything is open).
  const auto hazir = [&] { return m.aktif_divert() == d.divert && (d.divert || surucu->olcum().grup.load() >= 0); };
  const auto son = Saat::now() + 10s;
  while (!hazir() && Saat::now() < son) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(hazir()) << "the engine did not report its mode";

  if (platform::nfq::cekirdek_programi::ortak()) {
    // The kernel programs refuse and count: only a limit's queue rules, at the top.
    EXPECT_EQ(bizimkiler("PREROUTING"), std::vector<std::string>{});
    EXPECT_EQ(bizimkiler("POSTROUTING"), std::vector<std::string>{});
    for (const char* zincir : {"INPUT", "OUTPUT"}) {
      const auto kurallar = bizimkiler(zincir);
      EXPECT_EQ(std::count(kurallar.begin(), kurallar.end(), "engel"), 0) << zincir;
      if (d.divert) {
        ASSERT_FALSE(kurallar.empty()) << zincir;
        EXPECT_EQ(kurallar.front(), "motor@1") << zincir;
      } else {
        EXPECT_TRUE(kurallar.empty()) << zincir;
      }
    }
  } else {
    // Each part in its place: the drops alone at the top of their chains, the engine at the top
    // of INPUT and OUTPUT, the block queue below it.
    EXPECT_EQ(bizimkiler("PREROUTING"), (std::vector<std::string>{"engel@1"}));
    EXPECT_EQ(bizimkiler("POSTROUTING"), (std::vector<std::string>{"engel@1"}));
    for (const char* zincir : {"INPUT", "OUTPUT"}) {
      const auto kurallar = bizimkiler(zincir);
      ASSERT_FALSE(kurallar.empty()) << zincir;
      EXPECT_EQ(kurallar.front(), "motor@1") << zincir;
      EXPECT_EQ(std::count(kurallar.begin(), kurallar.end(), "engel"), 2) << zincir;
      EXPECT_TRUE(std::is_sorted(kurallar.begin() + 1, kurallar.end(), std::greater<>()))
          << zincir << ": engine rules below the block queue";
    }
  }

  for (auto& k : sayim_kurallari(d.udp ? "udp" : "tcp")) ASSERT_NO_FATAL_FAILURE(kural("-I", k));
  auto a = ag->baslat(ag->istemci(), {kopya_, "istemci", test::AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU,
                                      d.udp ? "udp" : "indir", "4"});
  std::optional<test::Surec> c;
  if (d.divert) {
    c.emplace(ag->baslat(ag->istemci(), {test::trafik_programi(), "istemci", test::AgAlani::SUNUCU_ADRES,
                                         test::SUNUCU_PORTU, "indir", "4"}));
  }
  auto b = ag->baslat(ag->istemci(), {b_yolu, "istemci", test::AgAlani::SUNUCU_ADRES, B_PORTU, d.udp ? "udp" : "indir", "3"});
  const auto olcum = test::akisi_oku(b);
  EXPECT_EQ(olcum.kod, 0);
  if (d.udp) {
    EXPECT_GT(olcum.udp_alinan, 0);
  } else {
    EXPECT_GT(olcum.toplam, 1 << 20);
  }
  const auto b_sayilan = [&] {
    for (const auto& [k, satir] : m.sayac().anlik()) {
      if (k == b_anahtari) return satir.toplam_indirme + satir.toplam_yukleme;
    }
    return std::int64_t{0};
  };
  // The server's last segments still come after the client has gone: the host's count settles.
  long long ana = ana_sayac();
  for (auto dur = Saat::now() + 5s; Saat::now() < dur;) {
    std::this_thread::sleep_for(500ms);
    const long long simdi = ana_sayac();
    if (simdi == ana) break;
    ana = simdi;
  }
  // The counts of flows let pass arrive within a reading or two.
  std::int64_t sayilan = b_sayilan();
  for (auto dur = Saat::now() + 5s; Saat::now() < dur; std::this_thread::sleep_for(100ms)) {
    sayilan = b_sayilan();
    if (std::llabs(sayilan - ana) <= ana / 200) break;
  }
  RecordProperty("ana_sayac", std::to_string(ana));
  RecordProperty("sayilan", std::to_string(sayilan));
  EXPECT_GT(ana, 0);
  EXPECT_NEAR(static_cast<double>(sayilan), static_cast<double>(ana), ana * 0.005);
  for (auto& k : sayim_kurallari(d.udp ? "udp" : "tcp")) ASSERT_NO_FATAL_FAILURE(kural("-D", k));
  m.durdur();
  EXPECT_EQ(m.hata(), std::nullopt);
  if (d.kota) m.gecici_engel(kopya_, false);
}

INSTANTIATE_TEST_SUITE_P(
    Durumlar, EngelYanindaSayim,
    ::testing::Values(SayimDurumu{"kural_dinleme_tcp", false, false, false}, SayimDurumu{"kural_dinleme_udp", false, false, true},
                      SayimDurumu{"kural_divert_tcp", false, true, false}, SayimDurumu{"kural_divert_udp", false, true, true},
                      SayimDurumu{"kota_dinleme_tcp", true, false, false}, SayimDurumu{"kota_dinleme_udp", true, false, true},
                      SayimDurumu{"kota_divert_tcp", true, true, false}, SayimDurumu{"kota_divert_udp", true, true, true}),
    [](const ::testing::TestParamInfo<SayimDurumu>& i) { return std::string(i.param.ad); });

}  // namespace
}  // namespace norvasta::sistem::guvenlik_duvari
