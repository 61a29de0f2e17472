#include "norvasta/sistem/akis_izleyici.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/sistem/sahte_surec_bilgisi.h"
#include "tests/yardimci/gecici_veri.h"

namespace {

using namespace norvasta::sistem::akis_izleyici;
namespace ps = norvasta::platform::paket_surucusu;
namespace sb = norvasta::platform::surec_bilgisi;
using norvasta::platform::sanal_surucu::SanalSurucu;
using norvasta::test::ElSaati;
using norvasta::test::SahteBilgi;
using std::chrono::milliseconds;

// The tracker's steps driven on the test thread, on a clock that moves only by hand.
struct Izleyici : ::testing::Test {
  std::shared_ptr<ElSaati> saat = std::make_shared<ElSaati>();
  std::shared_ptr<SahteBilgi> bilgi = std::make_shared<SahteBilgi>();
  std::shared_ptr<SanalSurucu> surucu = std::make_shared<SanalSurucu>();
  // The Windows threshold (0 Idle, 4 System): the untrusted-owner path is the same on every OS.
  AkisIzleyici izleyici{{surucu, bilgi, saat, 4}};

  Izleyici() {
    bilgi->surec_ekle(4, "System", std::nullopt);
    bilgi->surec_ekle(88, "tarayici.exe", "C:\\Programlar\\Tarayici\\tarayici.exe");
    bilgi->surec_ekle(99, "oyun.exe", "C:\\Oyun\\oyun.exe");
  }
  void olay(std::uint8_t kod, int protokol, int port, std::uint32_t pid, bool ipv6 = false) {
    ps::Adres a;
    a.katman = ps::Katman::FLOW;
    a.olay = kod;
    a.protokol = static_cast<std::uint8_t>(protokol);
    a.yerel_port = static_cast<std::uint16_t>(port);
    a.pid = pid;
    a.ipv6 = ipv6;
    izleyici._olay_isle(a);
  }
  std::string sahip(int protokol, int port) const {
    auto u = izleyici.uygulama_bul(protokol, port);
    return u ? u->ad() : "-";
  }
};

TEST_F(Izleyici, EstablishedFlowsMapTheirProtocolAndPortOnly) {
  EXPECT_EQ(sahip(6, 443), "-");
  olay(OLAY_KURULDU, 6, 443, 88);
  EXPECT_EQ(sahip(6, 443), "tarayici.exe");
  EXPECT_EQ(izleyici.uygulama_bul(6, 443)->anahtar(),
            norvasta::yollar::yol_anahtari("C:\\Programlar\\Tarayici\\tarayici.exe"));
  EXPECT_EQ(sahip(17, 443), "-");
  // An IPv6 flow on the same protocol and port shares the mapping.
  olay(OLAY_KURULDU, 6, 443, 99, true);
  EXPECT_EQ(sahip(6, 443), "oyun.exe");
  EXPECT_EQ(bilgi->tablo_okumasi(), 0);
  const auto bilinen = izleyici.bilinen_uygulamalar();
  ASSERT_EQ(bilinen.size(), 1u);
  EXPECT_EQ(metin(*bilinen.begin()->second), "Uygulama(\"oyun.exe\")");
}

TEST_F(Izleyici, UntrustedPidsAskTheSocketTableOnlyForUnmappedKeys) {
  olay(OLAY_KURULDU, 6, 443, 88);
  olay(OLAY_KURULDU, 6, 443, 4);  // mapped: stays, nothing queried
  EXPECT_EQ(sahip(6, 443), "tarayici.exe");
  EXPECT_EQ(bilgi->tablo_okumasi(), 0);
  EXPECT_EQ(bilgi->sorgu(4), 0);

  bilgi->soket_ekle(sb::TUR_AKIS, 8080, 99);
  bilgi->soket_ekle(sb::TUR_VERI_BIRIMI, 8080, 0);       // no owner: skipped
  bilgi->soket_ekle(sb::TUR_VERI_BIRIMI, 5000, 88, "");  // no local address: skipped
  olay(OLAY_KURULDU, 6, 8080, 4);
  EXPECT_EQ(sahip(6, 8080), "oyun.exe");
  olay(OLAY_KURULDU, 17, 5000, 0);  // pid 0 and no owner in the table: nothing
  EXPECT_EQ(sahip(17, 5000), "-");
  olay(OLAY_KURULDU, 17, 6000, 4);  // pid 4 and no owner: the System process itself
  EXPECT_EQ(sahip(17, 6000), "System");
  EXPECT_EQ(izleyici.uygulama_bul(17, 6000)->anahtar(), "<system>");
  EXPECT_FALSE(engellenebilir(*izleyici.uygulama_bul(17, 6000)));
  EXPECT_EQ(bilgi->tablo_okumasi(), 1);  // three reads within one second: one table
}

#ifdef _WIN32
// The platform's own threshold: Idle (0) and System (4) never own a flow, so an unmapped key is
// looked up in the socket table instead.
TEST_F(Izleyici, ThePlatformsThresholdDistrustsIdleAndSystem) {
  EXPECT_EQ(SISTEM_PID_SINIRI, 4u);
  bilgi->soket_ekle(sb::TUR_AKIS, 22, 99);
  AkisIzleyici win_izleyici{{surucu, bilgi, saat, std::nullopt}};
  win_izleyici._kurulma_olayi({6, 22}, 4);
  ASSERT_NE(win_izleyici.uygulama_bul(6, 22), nullptr);
  EXPECT_EQ(win_izleyici.uygulama_bul(6, 22)->ad(), "oyun.exe");
  EXPECT_EQ(bilgi->tablo_okumasi(), 1);
}
#else
// On Linux pid 1 (socket activation) and 2-4 are real owners; only 0 means "no owner".
TEST_F(Izleyici, ThePlatformsThresholdTrustsLowLinuxPids) {
  EXPECT_EQ(SISTEM_PID_SINIRI, 0u);
  bilgi->surec_ekle(1, "systemd", "/usr/lib/systemd/systemd");
  bilgi->soket_ekle(sb::TUR_AKIS, 22, 99);
  AkisIzleyici linux_izleyici{{surucu, bilgi, saat, std::nullopt}};
  linux_izleyici._kurulma_olayi({6, 22}, 1);
  ASSERT_NE(linux_izleyici.uygulama_bul(6, 22), nullptr);
  EXPECT_EQ(linux_izleyici.uygulama_bul(6, 22)->ad(), "systemd");
  linux_izleyici._kurulma_olayi({6, 22}, 4);  // a trusted pid replaces the mapping
  EXPECT_EQ(linux_izleyici.uygulama_bul(6, 22)->ad(), "System");
  EXPECT_EQ(bilgi->tablo_okumasi(), 0);
}
#endif

// Bytes of a key seen before its owner was known go to that owner once the key is mapped; bytes
// nobody claims within the hold time go nowhere.
TEST_F(Izleyici, BytesBeforeTheMappingAreCreditedToTheOwner) {
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> alacaklar;
  izleyici.alacak_kancasi(
      [&](const Uygulama& u, std::int64_t i, std::int64_t y) { alacaklar.emplace_back(u.ad(), i, y); });
  izleyici.bilinmeyen(6, 443, true, 1500);
  izleyici.bilinmeyen(6, 443, false, 60);
  izleyici.bilinmeyen(6, 443, true, 1500);
  izleyici.bilinmeyen(17, 53, true, 100);
  olay(OLAY_KURULDU, 6, 443, 88);
  ASSERT_EQ(alacaklar.size(), 1u);
  EXPECT_EQ(alacaklar[0], std::make_tuple(std::string("tarayici.exe"), std::int64_t{3000}, std::int64_t{60}));
  olay(OLAY_KURULDU, 6, 443, 99);  // credited once only
  EXPECT_EQ(alacaklar.size(), 1u);
  saat->t = saat->t + BEKLETME_SN;
  olay(OLAY_KAPANDI, 6, 1, 88);  // any event runs the due removals
  olay(OLAY_KURULDU, 17, 53, 99);
  EXPECT_EQ(alacaklar.size(), 1u);
  // A miss the packet thread reports after the key got its owner (it looked just before): the
  // bytes go to the owner at once instead of waiting for a claim that never comes.
  izleyici.bilinmeyen(6, 443, true, 700);
  ASSERT_EQ(alacaklar.size(), 2u);
  EXPECT_EQ(alacaklar[1], std::make_tuple(std::string("oyun.exe"), std::int64_t{700}, std::int64_t{0}));  // its latest owner
}

TEST_F(Izleyici, TheSocketTableIsReadAgainOnlyStrictlyAfterOneSecond) {
  olay(OLAY_KURULDU, 6, 1, 0);
  EXPECT_EQ(bilgi->tablo_okumasi(), 1);
  saat->t = saat->t + TABLO_TAZELEME_SN;
  olay(OLAY_KURULDU, 6, 2, 0);
  EXPECT_EQ(bilgi->tablo_okumasi(), 1);
  saat->t = saat->t + 0.001;
  olay(OLAY_KURULDU, 6, 3, 0);
  EXPECT_EQ(bilgi->tablo_okumasi(), 2);
}

TEST_F(Izleyici, ARefusedSocketTableLeavesTheEventsOwnPidUntilTheNextRefresh) {
  bilgi->soket_ekle(sb::TUR_AKIS, 8080, 99);
  bilgi->tablo_reddedilsin(true);
  olay(OLAY_KURULDU, 6, 8080, 4);
  EXPECT_EQ(sahip(6, 8080), "System");
  bilgi->tablo_reddedilsin(false);
  olay(OLAY_KURULDU, 6, 8081, 0);
  EXPECT_EQ(bilgi->tablo_okumasi(), 1);  // not retried within the second
  saat->t = saat->t + 1.5;
  olay(OLAY_KURULDU, 6, 9000, 0);
  EXPECT_EQ(bilgi->tablo_okumasi(), 2);
}

TEST_F(Izleyici, ProcessesThatCannotBeReadMapNothingAndAreAskedAgain) {
  bilgi->surec_ekle(50, "Gizli.EXE", std::nullopt);  // path denied: keyed by the name
  olay(OLAY_KURULDU, 6, 10, 50);
  ASSERT_NE(izleyici.uygulama_bul(6, 10), nullptr);
  EXPECT_FALSE(izleyici.uygulama_bul(6, 10)->yol().has_value());
  EXPECT_EQ(izleyici.uygulama_bul(6, 10)->anahtar(), "<gizli.exe>");

  olay(OLAY_KURULDU, 6, 20, 88);
  const std::vector<std::pair<std::uint32_t, SahteBilgi::Hata>> okunamayan = {
      {60, SahteBilgi::Hata::gitti}, {61, SahteBilgi::Hata::reddedildi}, {62, SahteBilgi::Hata::sistem}};
  for (const auto& [pid, hata] : okunamayan) {
    SCOPED_TRACE(pid);
    bilgi->surec_ekle(pid, "x", "C:\\x.exe", hata);
    olay(OLAY_KURULDU, 6, 20, pid);  // the older mapping of the key stays
    EXPECT_EQ(sahip(6, 20), "tarayici.exe");
    olay(OLAY_KURULDU, 6, 20, pid);
    EXPECT_EQ(bilgi->sorgu(pid), 2);  // nothing was cached
  }
  olay(OLAY_KURULDU, 6, 30, 70);  // no such process
  olay(OLAY_KURULDU, 6, 30, 70);
  EXPECT_EQ(sahip(6, 30), "-");
  EXPECT_EQ(bilgi->sorgu(70), 2);
  EXPECT_EQ(izleyici._onbellek_boyu(), 2u);  // 50 and 88
}

TEST_F(Izleyici, APidIsQueriedOncePerThirtySecondsFromItsWriting) {
  olay(OLAY_KURULDU, 6, 1, 88);
  saat->t = saat->t + PID_ONBELLEK_OMRU_SN - 0.001;
  olay(OLAY_KURULDU, 6, 2, 88);
  EXPECT_EQ(bilgi->sorgu(88), 1);
  EXPECT_EQ(izleyici.uygulama_bul(6, 1), izleyici.uygulama_bul(6, 2));  // one shared record
  saat->t = saat->t + 0.001;                                            // exactly 30.0 s after the write
  olay(OLAY_KURULDU, 6, 3, 88);
  EXPECT_EQ(bilgi->sorgu(88), 2);
  EXPECT_NE(izleyici.uygulama_bul(6, 1), izleyici.uygulama_bul(6, 3));
}

// The cache knows a process by its id and its start time: an id another program took names that
// program at once, the same process stays cached, and one whose time cannot be read any more
// (it ended, nobody took the id) still names the program it was cached for.
TEST_F(Izleyici, AReusedPidWithAnotherStartTimeNamesTheNewProgram) {
  bilgi->baslangic_ayarla(88, 111);
  olay(OLAY_KURULDU, 6, 1, 88);
  EXPECT_EQ(sahip(6, 1), "tarayici.exe");
  bilgi->surec_ekle(88, "oyun.exe", "C:\\Oyun\\oyun.exe");
  bilgi->baslangic_ayarla(88, 222);
  saat->t = saat->t + 5.0;
  olay(OLAY_KURULDU, 6, 2, 88);
  EXPECT_EQ(sahip(6, 2), "oyun.exe");
  EXPECT_EQ(bilgi->sorgu(88), 2);
  saat->t = saat->t + 24.0;
  olay(OLAY_KURULDU, 6, 3, 88);
  EXPECT_EQ(sahip(6, 3), "oyun.exe");
  EXPECT_EQ(bilgi->sorgu(88), 2);
  bilgi->baslangic_ayarla(88, std::nullopt);
  olay(OLAY_KURULDU, 6, 4, 88);
  EXPECT_EQ(sahip(6, 4), "oyun.exe");
  EXPECT_EQ(bilgi->sorgu(88), 2);
}

TEST_F(Izleyici, AFullCacheDropsItsOldestQuarterOrOnlyItsExpiredEntries) {
  for (std::uint32_t pid = 1000; pid < 1000 + PID_ONBELLEK_SINIRI; ++pid) {
    bilgi->surec_ekle(pid, "p" + std::to_string(pid), std::nullopt);
    saat->t = saat->t + 0.01;
    ASSERT_NE(izleyici._pid_uygulama(pid), nullptr);
  }
  ASSERT_EQ(izleyici._onbellek_boyu(), PID_ONBELLEK_SINIRI);
  izleyici._pid_uygulama(88);
  EXPECT_EQ(izleyici._onbellek_boyu(), PID_ONBELLEK_SINIRI - 128 + 1);
  // The 128 oldest are queried again, the 129th is still cached.
  izleyici._pid_uygulama(1000 + 127);
  izleyici._pid_uygulama(1000 + 128);
  EXPECT_EQ(bilgi->sorgu(1000 + 127), 2);
  EXPECT_EQ(bilgi->sorgu(1000 + 128), 1);
}

TEST_F(Izleyici, WithOneExpiredEntryInAFullCacheOnlyThatOneGoes) {
  bilgi->surec_ekle(999, "eski", std::nullopt);
  izleyici._pid_uygulama(999);
  saat->t = saat->t + PID_ONBELLEK_OMRU_SN;
  for (std::uint32_t pid = 1000; pid < 1000 + PID_ONBELLEK_SINIRI - 1; ++pid) {
    bilgi->surec_ekle(pid, "p", std::nullopt);
    izleyici._pid_uygulama(pid);
  }
  ASSERT_EQ(izleyici._onbellek_boyu(), PID_ONBELLEK_SINIRI);
  izleyici._pid_uygulama(88);
  EXPECT_EQ(izleyici._onbellek_boyu(), PID_ONBELLEK_SINIRI);
  izleyici._pid_uygulama(1000);
  EXPECT_EQ(bilgi->sorgu(1000), 1);
}

TEST_F(Izleyici, AClosedFlowsMappingGoesAtTheFirstEventFiveSecondsLater) {
  olay(OLAY_KURULDU, 6, 443, 88);
  olay(OLAY_KAPANDI, 6, 443, 88);
  const double kapanis = saat->t;
  saat->t = kapanis + 4.999;
  olay(OLAY_KURULDU, 17, 53, 99);  // an event of another key, before the deadline
  EXPECT_EQ(sahip(6, 443), "tarayici.exe");
  saat->t = kapanis + 60.0;  // due, but no event arrives: it stays
  EXPECT_EQ(sahip(6, 443), "tarayici.exe");
  olay(7, 6, 1, 0);  // an event of any kind carries the removal out
  EXPECT_EQ(sahip(6, 443), "-");
  EXPECT_EQ(sahip(17, 53), "oyun.exe");
  // A removal whose key has no mapping any more does nothing.
  olay(OLAY_KAPANDI, 6, 443, 88);
  saat->t = saat->t + 5.0;
  olay(7, 6, 1, 0);
  EXPECT_EQ(sahip(17, 53), "oyun.exe");
}

TEST_F(Izleyici, ThePortsOtherLiveFlowsKeepTheMappingWhenOneFlowCloses) {
  olay(OLAY_KURULDU, 6, 50000, 88);
  olay(OLAY_KAPANDI, 6, 50000, 88);
  saat->t = saat->t + 1.0;
  olay(OLAY_KURULDU, 6, 50000, 99);  // the port is used again within the wait
  saat->t = saat->t + 5.0;
  olay(7, 6, 1, 0);
  EXPECT_EQ(sahip(6, 50000), "oyun.exe");
  olay(OLAY_KAPANDI, 6, 50000, 99);
  saat->t = saat->t + 5.0;
  olay(7, 6, 1, 0);
  EXPECT_EQ(sahip(6, 50000), "-");
}

// ---- the thread, on the in-memory driver ----

struct IzleyiciThread : Izleyici {
  // Everything injected so far has been handled: the queue is empty and the thread waits again.
  bool islendi() const {
    return surucu->bekle(
        [&] { return surucu->kuyrukta(ps::Katman::FLOW) == 0 && surucu->bekleyen_alici(ps::Katman::FLOW) == 1; });
  }
};

TEST_F(IzleyiciThread, EventsFromTheDriverAndAStopWhileWaiting) {
  izleyici.start();
  surucu->akis_olayi_ekle(OLAY_KURULDU, 6, 443, 88);
  ASSERT_TRUE(islendi());
  EXPECT_EQ(sahip(6, 443), "tarayici.exe");
  const auto acilislar = surucu->acilislar();
  ASSERT_EQ(acilislar.size(), 1u);
  EXPECT_EQ(acilislar[0].filtre, "true");
  EXPECT_EQ(acilislar[0].katman, ps::Katman::FLOW);
  EXPECT_EQ(acilislar[0].bayraklar, ps::SNIFF | ps::RECV_ONLY);
  EXPECT_TRUE(surucu->parametreler().empty());

  izleyici.durdur();
  ASSERT_TRUE(izleyici.bekle(milliseconds(5000)));
  EXPECT_FALSE(izleyici.hata().has_value());
  izleyici.durdur();
  EXPECT_EQ(surucu->kapanislar().size(), 1u);
  EXPECT_EQ(sahip(6, 443), "tarayici.exe");  // the map keeps its last content
}

TEST_F(IzleyiciThread, AHandleThatCannotBeOpenedEndsTheThreadWithItsText) {
  surucu->ac_hatasi(ps::Katman::FLOW, {"The system cannot find the file specified."}, -1);
  izleyici.start();
  ASSERT_TRUE(izleyici.bekle(milliseconds(5000)));
  EXPECT_EQ(izleyici.hata(), "The system cannot find the file specified.");
  EXPECT_EQ(sahip(6, 443), "-");
  izleyici.durdur();
  EXPECT_EQ(surucu->acilislar().size(), 1u);  // never retried
}

TEST_F(IzleyiciThread, AFailedReceiveEndsTheThreadAndKeepsTheMap) {
  izleyici.start();
  surucu->akis_olayi_ekle(OLAY_KURULDU, 17, 53, 99);
  surucu->alma_hatasi_ekle(ps::Katman::FLOW, "driver failure");
  ASSERT_TRUE(izleyici.bekle(milliseconds(5000)));
  EXPECT_EQ(izleyici.hata(), "driver failure");
  EXPECT_EQ(sahip(17, 53), "oyun.exe");
  EXPECT_EQ(surucu->kapanislar().size(), 1u);  // the thread closed its handle
}

TEST_F(IzleyiciThread, AnUnexpectedErrorInAnEventEndsTheThread) {
  bilgi->surec_ekle(66, "x", std::nullopt, SahteBilgi::Hata::beklenmeyen);
  izleyici.start();
  surucu->akis_olayi_ekle(OLAY_KURULDU, 6, 1, 66);
  ASSERT_TRUE(izleyici.bekle(milliseconds(5000)));
  EXPECT_EQ(izleyici.hata(), "broken facility");
}

TEST_F(IzleyiciThread, AStopBeforeTheThreadRunsEndsItWithoutAReceive) {
  izleyici.durdur();
  izleyici.start();
  ASSERT_TRUE(izleyici.bekle(milliseconds(5000)));
  EXPECT_FALSE(izleyici.hata().has_value());
  EXPECT_EQ(surucu->kapanislar().size(), surucu->acilislar().size());
}

TEST_F(IzleyiciThread, AFailingCloseInDurdurIsLoggedByKindOnly) {
  izleyici.start();
  ASSERT_TRUE(surucu->alici_bekle(ps::Katman::FLOW));
  surucu->kapatma_hatasi("secret C:\\path", 1);
  izleyici.durdur();
  ASSERT_TRUE(izleyici.bekle(milliseconds(5000)));
  EXPECT_FALSE(izleyici.hata().has_value());
  const std::string gunluk = norvasta::test::dosya_oku(norvasta::yollar::gunluk_dosyasi());
  EXPECT_NE(gunluk.find("akis handle kapatma istisna=PaketSurucusuHatasi"), std::string::npos) << gunluk;
  EXPECT_EQ(gunluk.find("secret"), std::string::npos);
}

// ---- the packet thread's wait for a new flow's owner ----

// The in-memory driver's FLOW handle, with an answer to tazele_bekle: the test's `cevap` runs on
// the asking thread (it may inject the flow's event) and the wait ends once the tracker has taken
// everything injected.
class CevaplayanSurucu final : public ps::PaketSurucusu {
 public:
  explicit CevaplayanSurucu(std::shared_ptr<SanalSurucu> ic) : ic_(std::move(ic)) {}
  std::function<void(std::uint8_t, std::uint16_t)> cevap;
  std::atomic<int> sorulan{0};

  std::shared_ptr<ps::Tutamak> ac(std::string_view filtre, ps::Katman katman, std::uint32_t bayraklar) override {
    auto w = ic_->ac(filtre, katman, bayraklar);
    return std::make_shared<ps::Tutamak>(std::make_unique<Arka>(*this, w), w->numara(), katman, bayraklar);
  }
  bool akis_katmani_var_mi() const override { return true; }
  std::optional<std::string> surum() const override { return ic_->surum(); }

 private:
  struct Arka final : ps::TutamakArka {
    Arka(CevaplayanSurucu& s, std::shared_ptr<ps::Tutamak> w) : s_(s), w_(std::move(w)) {}
    void parametre_ayarla(ps::Parametre p, std::uint64_t d) override { w_->parametre_ayarla(p, d); }
    std::size_t al(std::span<std::uint8_t> t, ps::Adres& a) override { return w_->al(t, a); }
    void gonder(std::span<const std::uint8_t> p, const ps::Adres& a) override { w_->gonder(p, a); }
    void kapat() override { w_->kapat(); }
    bool tazele_bekle(std::uint8_t protokol, std::uint16_t port, std::chrono::microseconds) noexcept override {
      ++s_.sorulan;
      if (s_.cevap) s_.cevap(protokol, port);
      return s_.ic_->bekle([&] {
        return s_.ic_->kuyrukta(ps::Katman::FLOW) == 0 && s_.ic_->bekleyen_alici(ps::Katman::FLOW) == 1;
      });
    }
    CevaplayanSurucu& s_;
    std::shared_ptr<ps::Tutamak> w_;
  };
  std::shared_ptr<SanalSurucu> ic_;
};

struct IzleyiciSahipBekleme : ::testing::Test {
  std::shared_ptr<ElSaati> saat = std::make_shared<ElSaati>();
  std::shared_ptr<SahteBilgi> bilgi = std::make_shared<SahteBilgi>();
  std::shared_ptr<SanalSurucu> ic = std::make_shared<SanalSurucu>();
  std::shared_ptr<CevaplayanSurucu> surucu = std::make_shared<CevaplayanSurucu>(ic);
  AkisIzleyici izleyici{{surucu, bilgi, saat, 4}};

  IzleyiciSahipBekleme() {
    bilgi->surec_ekle(88, "tarayici.exe", "C:\\Programlar\\Tarayici\\tarayici.exe");
    izleyici.start();
  }
  ~IzleyiciSahipBekleme() override {
    izleyici.durdur();
    izleyici.bekle(milliseconds(5000));
  }
};

TEST_F(IzleyiciSahipBekleme, AFirstPacketWaitsForItsOwnerAndGoesOutAttributed) {
  ASSERT_TRUE(izleyici.hazir_bekle(milliseconds(5000)));
  surucu->cevap = [&](std::uint8_t protokol, std::uint16_t port) { ic->akis_olayi_ekle(OLAY_KURULDU, protokol, port, 88); };
  const UygulamaPtr u = izleyici.sahibi_bekle(6, 50000);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->ad(), "tarayici.exe");
  EXPECT_EQ(surucu->sorulan.load(), 1);
  // Known now: later packets look it up without asking.
  EXPECT_EQ(izleyici.sahibi_bekle(6, 50000), u);
  EXPECT_EQ(surucu->sorulan.load(), 1);
  EXPECT_EQ(izleyici.gec_atanan().paket, 0);
}

TEST_F(IzleyiciSahipBekleme, AKeyAskedInVainIsNotWaitedForAgainAndALateOwnerCountsAsLate) {
  ASSERT_TRUE(izleyici.hazir_bekle(milliseconds(5000)));
  EXPECT_EQ(izleyici.sahibi_bekle(17, 5353), nullptr);
  izleyici.bilinmeyen(17, 5353, true, 300);
  EXPECT_EQ(izleyici.sahibi_bekle(17, 5353), nullptr);  // no second wait while its answer is fresh
  izleyici.bilinmeyen(17, 5353, true, 200);
  EXPECT_EQ(surucu->sorulan.load(), 1);
  // The owner turns up afterwards: both packets went by unattributed.
  ic->akis_olayi_ekle(OLAY_KURULDU, 17, 5353, 88);
  ASSERT_TRUE(ic->bekle([&] { return izleyici.uygulama_bul(17, 5353) != nullptr; }));
  const auto gec = izleyici.gec_atanan();
  EXPECT_EQ(gec.paket, 2);
  EXPECT_EQ(gec.bayt, 500);
}

// A port whose flows have all closed keeps its owner for their late packets; a packet there with
// other ends (another program took the port, for another destination) is asked for by them.
struct IzleyiciKapananPort : IzleyiciSahipBekleme {
  ps::AkisUclari uclar(std::uint16_t uzak_port) const {
    ps::AkisUclari u;
    u.protokol = 6;
    u.yerel_port = 50000;
    u.uzak_port = uzak_port;
    return u;
  }
  bool islendi() const {
    return ic->bekle([&] { return ic->kuyrukta(ps::Katman::FLOW) == 0 && ic->bekleyen_alici(ps::Katman::FLOW) == 1; });
  }
  void SetUp() override {
    bilgi->surec_ekle(99, "oyun.exe", "C:\\Oyun\\oyun.exe");
    ASSERT_TRUE(izleyici.hazir_bekle(milliseconds(5000)));
    ic->akis_olayi_ekle(OLAY_KURULDU, 6, 50000, 88);
    ASSERT_TRUE(islendi());
    const auto acik = uclar(443);
    // While its flow lives the port's owner answers at once.
    ASSERT_NE(izleyici.akis_sahibi(6, 50000, &acik), nullptr);
    EXPECT_EQ(surucu->sorulan.load(), 0);
    ic->akis_olayi_ekle(OLAY_KAPANDI, 6, 50000, 88);
    ASSERT_TRUE(islendi());
  }
};

TEST_F(IzleyiciKapananPort, ANewFlowOfAnotherProgramGetsItsOwnOwner) {
  surucu->cevap = [&](std::uint8_t protokol, std::uint16_t port) { ic->akis_olayi_ekle(OLAY_KURULDU, protokol, port, 99); };
  const auto yeni = uclar(8083);
  const UygulamaPtr u = izleyici.akis_sahibi(6, 50000, &yeni);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->ad(), "oyun.exe");
  EXPECT_EQ(surucu->sorulan.load(), 1);
  // Its later packets: the port lives again, nothing more is asked.
  EXPECT_EQ(izleyici.akis_sahibi(6, 50000, &yeni), u);
  EXPECT_EQ(izleyici.uygulama_bul(6, 50000), u);
  EXPECT_EQ(surucu->sorulan.load(), 1);
}

// No live socket of a known owner: unknown rather than the closed flows' owner (which may be
// another program's, unlimited), asked for once; its bytes wait for a claim.
TEST_F(IzleyiciKapananPort, APacketWithNoOwnerOnAClosedPortIsUnknownAndAskedForOnce) {
  const auto gec = uclar(443);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(izleyici.akis_sahibi(6, 50000, &gec), nullptr);
  EXPECT_EQ(surucu->sorulan.load(), 1);
  izleyici.bilinmeyen(6, 50000, true, 300, &gec);
  // Without the packet's ends there is nothing to ask: the port's owner.
  EXPECT_NE(izleyici.akis_sahibi(6, 50000, nullptr), nullptr);
  EXPECT_EQ(surucu->sorulan.load(), 1);
  // The flow's owner turns up late: the kept bytes are its.
  ic->akis_olayi_ekle(OLAY_KURULDU, 6, 50000, 99);
  ASSERT_TRUE(islendi());
  const UygulamaPtr u = izleyici.akis_sahibi(6, 50000, &gec);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->ad(), "oyun.exe");
  EXPECT_EQ(izleyici.gec_atanan().bayt, 300);
}

}  // namespace

namespace {

// A driver that names one executable by its numbers, and counts how often it was asked.
class ProgramSurucusu final : public ps::PaketSurucusu {
 public:
  std::shared_ptr<ps::Tutamak> ac(std::string_view, ps::Katman, std::uint32_t) override {
    throw ps::PaketSurucusuHatasi("not here");
  }
  bool akis_katmani_var_mi() const override { return false; }
  std::optional<std::string> surum() const override { return std::nullopt; }
  std::optional<std::string> program_yolu(const std::array<std::uint64_t, 2>& program) const override {
    ++sorulan;
    if (program == std::array<std::uint64_t, 2>{7, 42}) return "/usr/bin/indirici";
    return std::nullopt;
  }
  mutable std::atomic<int> sorulan{0};
};

// A count whose connection (and process) is gone names its program by its executable: the
// driver's path, under the process information's name, asked for once; unknown or unnamed
// executables give no owner.
TEST_F(Izleyici, ACountNamesItsProgramByItsExecutable) {
  ProgramSurucusu program_surucusu;
  const auto u = izleyici.program_sahibi(program_surucusu, {7, 42});
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->yol(), std::optional<std::string>("/usr/bin/indirici"));
  EXPECT_EQ(u->ad(), "indirici");
  EXPECT_EQ(izleyici.program_sahibi(program_surucusu, {7, 42}), u);
  EXPECT_EQ(program_surucusu.sorulan.load(), 1);
  EXPECT_EQ(izleyici.program_sahibi(program_surucusu, {7, 43}), nullptr);
  EXPECT_EQ(izleyici.program_sahibi(program_surucusu, {0, 0}), nullptr);
  EXPECT_EQ(program_surucusu.sorulan.load(), 2);
}

}  // namespace
