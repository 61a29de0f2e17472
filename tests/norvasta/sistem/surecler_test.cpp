/*
 * Drives the process scanner through an in-memory process facility and a clock that the tests set
 * by hand, so that scans and the age of the service table are exact. Most tests call tara() on the
 * test's own thread: they plant processes, sockets and services, scan, then compare the published
 * tables, which are looked up by path key. Another group starts the scanner's thread and follows
 * it through a hook that counts scans. The last test uses the machine's real facility with a
 * loopback connection. Published tables change only through a scan, so a test that alters the
 * planted data must scan again before it reads.
 */
#include "norvasta/sistem/surecler.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "norvasta/platform/surec.h"
#include "norvasta/platform/surec_bilgisi.h"
#include "norvasta/gunluk.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/wine.h"
#include "tests/yardimci/sahte_surec_bilgisi.h"

namespace norvasta::sistem::surecler {
namespace {

namespace sb = platform::surec_bilgisi;
using test::SahteSurecBilgisi;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string A_YOL = "C:\\Apps\\app.exe";
// The scanner's tables are keyed by this normalised form and not by the path as written, so
// lookups must go through the same function.
const std::string A = yollar::yol_anahtari(A_YOL);
const std::string B_YOL = "C:\\Windows\\svchost.exe";
const std::string B = yollar::yol_anahtari(B_YOL);

// Builds one socket record. The protocol is derived from the type so that the two can't disagree,
// and the address family keeps its default, which the IPv6 test overrides. An absent owner or
// remote end stands for a record that the scanner has to leave out.
sb::Soket soket(std::optional<std::uint32_t> sahip, int tur, std::optional<sb::Uc> uzak, std::string durum) {
  sb::Soket s;
  s.tur = tur;
  s.protokol = tur == sb::TUR_AKIS ? sb::PROTOKOL_TCP : sb::PROTOKOL_UDP;
  s.sahip = sahip;
  s.uzak = std::move(uzak);
  s.durum = std::move(durum);
  return s;
}

SahteSurecBilgisi::HizmetKaydi hizmet(std::string ad, std::string gorunen, std::vector<std::uint32_t> pidler,
                                      SahteSurecBilgisi::Sorgu sorgu = SahteSurecBilgisi::Sorgu::tamam) {
  // The counter gives each record a third text of its own (h0, h1, ...), so records stay distinct
  // even when two services have equal or empty names. It runs on across tests, so no test may rely
  // on a particular value.
  static int sayac = 0;
  return {{std::move(ad), std::move(gorunen), "h" + std::to_string(sayac++)}, std::move(pidler), sorgu};
}

class Tarayici : public ::testing::Test {
 protected:
  // The scanner is built from secenekler(), which copies bilgi_ and captures this to read saat_.
  // Both must therefore be declared before iz_, because members are initialised in declaration
  // order. The processes can be planted afterwards, since nothing is read until a scan.
  Tarayici() : bilgi_(std::make_shared<SahteSurecBilgisi>()), iz_(secenekler()) {
    bilgi_->surecler_ayarla({
        {10, "app.exe", A_YOL},
        // The same file, written differently, under another name: one entry, the lower pid's texts.
        {12, "baska", "C:/Apps/./x/../app.exe"},
        {20, "", B_YOL},                  // no name: the file name of the path
        {30, "gizli.exe", std::nullopt},  // path cannot be read
        {31, "bos.exe", std::string()},   // empty path
        {40, std::nullopt, "C:\\Tools\\t.exe"},
    });
  }

  SurecIzleyici::Secenekler secenekler() {
    SurecIzleyici::Secenekler s;
    s.bilgi = bilgi_;
    // The clock is read through the fixture at each call, so assigning saat_ in a test takes
    // effect at the next scan.
    s.saat = [this] { return saat_.load(); };
    return s;
  }

  std::shared_ptr<SahteSurecBilgisi> bilgi_;
  std::atomic<double> saat_{100.0};
  SurecIzleyici iz_;
};

TEST_F(Tarayici, YoluOkunanHerProgramBirKezListelenir) {
  EXPECT_THAT(iz_.uygulamalar(), IsEmpty());
  iz_.tara(true);
  const Uygulamalar u = iz_.uygulamalar();
  // Six processes give three entries: pids 10 and 12 share one key, 20 and 40 have their own, and
  // 30 and 31 drop out for want of a path.
  ASSERT_EQ(u.size(), 3u);
  EXPECT_EQ(u.at(A), (UygulamaKaydi{"app.exe", A_YOL}));
  EXPECT_EQ(u.at(B), (UygulamaKaydi{"svchost.exe", B_YOL}));
  // With no name in the path's favour, the entry falls back on the last part of the path, as it
  // does for the empty name of pid 20.
  EXPECT_EQ(u.at(yollar::yol_anahtari("C:\\Tools\\t.exe")).ad, "t.exe");
  EXPECT_FALSE(iz_.hata().has_value());
}

TEST_F(Tarayici, BaglantilarYalnizcaIstenirkenVeUzagiOlanlar) {
  bilgi_->soketler_ayarla({
      soket(10, sb::TUR_AKIS, sb::Uc{"93.184.216.34", 443}, "ESTABLISHED"),
      soket(10, sb::TUR_AKIS, std::nullopt, "LISTEN"), soket(0, sb::TUR_AKIS, sb::Uc{"1.1.1.1", 80}, "TIME_WAIT"),
      soket(std::nullopt, sb::TUR_AKIS, sb::Uc{"1.1.1.1", 81}, "ESTABLISHED"),
      soket(30, sb::TUR_AKIS, sb::Uc{"1.1.1.1", 82}, "ESTABLISHED"),  // owner without a path
      soket(99, sb::TUR_AKIS, sb::Uc{"1.1.1.1", 83}, "ESTABLISHED"),  // started after the process pass
      soket(12, sb::TUR_VERI_BIRIMI, sb::Uc{"2001:db8::1", 53}, "NONE"),
      soket(12, sb::TUR_VERI_BIRIMI, std::nullopt, "NONE"),
      soket(10, sb::TUR_AKIS, sb::Uc{"93.184.216.34", 443}, "ESTABLISHED"),  // an equal record stays
  });
  iz_.tara(true);
  EXPECT_THAT(iz_.baglantilar(A), IsEmpty());
  // With collection off the socket table isn't even queried, so the planted records cost nothing
  // until someone asks for them.
  EXPECT_EQ(bilgi_->soket_cagrisi(), 0);

  iz_.baglantilari_topla(true);
  iz_.tara();
  // The connections of pids 10 and 12 are merged under the one path, in the order of the socket
  // table and not grouped by process. An IPv6 address is joined to its port without brackets, so
  // 2001:db8::1 and 53 give "2001:db8::1:53".
  EXPECT_THAT(iz_.baglantilar(A), ElementsAre(BaglantiUclusu{"TCP", "93.184.216.34:443", "ESTABLISHED"},
                                              BaglantiUclusu{"UDP", "2001:db8::1:53", "NONE"},
                                              BaglantiUclusu{"TCP", "93.184.216.34:443", "ESTABLISHED"}));
  EXPECT_THAT(iz_.baglantilar(B), IsEmpty());
  EXPECT_THAT(iz_.baglantilar("yok"), IsEmpty());

  // Switching collection off takes effect at the next scan, which publishes an empty table without
  // another query: the call count stays at 1.
  iz_.baglantilari_topla(false);
  iz_.tara();
  EXPECT_THAT(iz_.baglantilar(A), IsEmpty());
  EXPECT_EQ(bilgi_->soket_cagrisi(), 1);
}

TEST_F(Tarayici, HizmetlerIlkTaramadaOkunmazSiraliVeSuzgecli) {
  using S = SahteSurecBilgisi::Sorgu;
  bilgi_->hizmetler_ayarla({
      hizmet("Dnscache", "DNS Client", {20}), hizmet("Dhcp", "DHCP Client", {20}),
      hizmet("kucuk", "", {20}),            // no display name: the service name
      hizmet("", "", {20}),                 // no name at all
      hizmet("Durmus", "Stopped One", {}),  // not running
      hizmet("Sifir", "Zero Pid", {0}), hizmet("Red", "Denied", {20}, S::erisim_reddi),
      hizmet("Gitti", "Gone", {20}, S::surec_yok), hizmet("Bozuk", "Broken", {20}, S::sistem_hatasi),
      hizmet("Zeta", "Zeta", {10}), hizmet("Iki", "Ikisi", {10, 12}),  // two processes of one file: listed once
      hizmet("Yabanci", "Foreign", {30}),                              // a process without a path
  });
  iz_.tara(true);
  // The clock stands at 100 s, so a read would already be due; it is the argument true that makes
  // this scan skip the services.
  EXPECT_EQ(bilgi_->hizmet_cagrisi(), 0);
  EXPECT_THAT(iz_.hizmetler(B), IsEmpty());

  iz_.tara();
  // The planted order is DNS before DHCP, so this also proves the sorting; "kucuk" comes last
  // because lower case sorts after upper case. The three services whose query fails are dropped
  // one by one and don't spoil the rest of the list.
  EXPECT_THAT(iz_.hizmetler(B), ElementsAre("DHCP Client", "DNS Client", "kucuk"));
  EXPECT_THAT(iz_.hizmetler(A), ElementsAre("Ikisi", "Zeta"));
  EXPECT_THAT(iz_.hizmetler("yok"), IsEmpty());
}

TEST_F(Tarayici, HizmetlerOtuzSaniyeDenSonraYenidenOkunur) {
  bilgi_->hizmetler_ayarla({hizmet("Dnscache", "DNS Client", {20})});
  iz_.tara();  // 100 s past the clock's origin: due
  ASSERT_EQ(bilgi_->hizmet_cagrisi(), 1);
  // The service stops and its process ends: the old table stays until the next read.
  bilgi_->hizmetler_ayarla({});
  // Process 20 goes away as well, to show that the service table is kept by path and doesn't
  // depend on the current process list.
  bilgi_->surecler_ayarla({{10, "app.exe", A_YOL}});
  saat_ = 130.0;  // exactly 30 s: not yet
  iz_.tara();
  EXPECT_EQ(bilgi_->hizmet_cagrisi(), 1);
  // The two tables may differ for a while: B still has its service although it has already left
  // the application list.
  EXPECT_THAT(iz_.hizmetler(B), ElementsAre("DNS Client"));
  EXPECT_FALSE(iz_.uygulamalar().contains(B));
  // The age is now 130.5 - 100 = 30.5 s. The comparison is strict, so the first moment past 30 s
  // makes the read due.
  saat_ = 130.5;
  iz_.tara();
  EXPECT_EQ(bilgi_->hizmet_cagrisi(), 2);
  EXPECT_THAT(iz_.hizmetler(B), IsEmpty());
}

TEST_F(Tarayici, SaatinBaslangicinaYakinHizmetOkunmaz) {
  bilgi_->hizmetler_ayarla({hizmet("Dnscache", "DNS Client", {20})});
  // Before any read the last one counts as made at clock value 0, so the age here is 30 - 0 = 30
  // s, which is not yet past the limit. At 30.25 it is.
  saat_ = 30.0;
  iz_.tara();
  EXPECT_EQ(bilgi_->hizmet_cagrisi(), 0);
  saat_ = 30.25;
  iz_.tara();
  EXPECT_THAT(iz_.hizmetler(B), ElementsAre("DNS Client"));
}

TEST_F(Tarayici, BozukHizmetListesiTablolariKorurSonrakiTaramadaDenenir) {
  bilgi_->hizmetler_ayarla({hizmet("Dnscache", "DNS Client", {20})});
  iz_.baglantilari_topla(true);
  bilgi_->soketler_ayarla({soket(10, sb::TUR_AKIS, sb::Uc{"10.0.0.1", 22}, "ESTABLISHED")});
  iz_.tara();
  // Kept for comparison, so that the failed scan below can be shown to leave the whole table as it
  // was and not just its size.
  const Uygulamalar once = iz_.uygulamalar();

  bilgi_->hizmet_listesi_bozuk(true);
  // Processes and sockets are emptied together with the broken service list. If the scan published
  // its parts one at a time, the empty tables would show up in the checks below.
  bilgi_->surecler_ayarla({});
  bilgi_->soketler_ayarla({});
  // 100 s after the last read, so the service list is due and its failure is reached.
  saat_ = 200.0;
  iz_.tara();
  ASSERT_TRUE(iz_.hata().has_value());
  EXPECT_TRUE(iz_.hata()->starts_with("system_error: ")) << *iz_.hata();
  // The scan fails whole: its process and connection results are not published either.
  EXPECT_EQ(iz_.uygulamalar(), once);
  EXPECT_THAT(iz_.hizmetler(B), ElementsAre("DNS Client"));
  EXPECT_EQ(iz_.baglantilar(A).size(), 1u);

  bilgi_->hizmet_listesi_bozuk(false);
  saat_ = 202.0;  // 2 s later the read is still due
  iz_.tara();
  EXPECT_FALSE(iz_.hata().has_value());
  // One good read at 100 s, one failed at 200 s and one good at 202 s. Had the failure counted as
  // a read, its age would be just 2 s and the third call would not have happened.
  EXPECT_EQ(bilgi_->hizmet_cagrisi(), 3);
  EXPECT_THAT(iz_.uygulamalar(), IsEmpty());
  EXPECT_THAT(iz_.hizmetler(B), IsEmpty());
}

TEST_F(Tarayici, BozukSurecListesiVeSoketTablosuTaramayiBirakir) {
  iz_.tara(true);
  bilgi_->surec_listesi_bozuk(true);
  iz_.tara(true);
  EXPECT_TRUE(iz_.hata().has_value());
  EXPECT_EQ(iz_.uygulamalar().size(), 3u);
  bilgi_->surec_listesi_bozuk(false);
  bilgi_->soket_tablosu_bozuk(true);
  // Collection has to be on here, because a scan with it off doesn't query the socket table and so
  // wouldn't meet the fault.
  iz_.baglantilari_topla(true);
  iz_.tara(true);
  EXPECT_TRUE(iz_.hata().has_value());
  bilgi_->soket_tablosu_bozuk(false);
  iz_.tara(true);
  EXPECT_FALSE(iz_.hata().has_value());
}

// A table that cannot be read (here the IPv6 ones, as on a machine without IPv6) drops only its
// own connections, logged once per table; the scan and every other table stand.
TEST_F(Tarayici, OkunamayanTabloYalnizKendiBaglantilariniDusurur) {
  // Works on a copy of the record, so the plain soket() helper can serve both address families.
  auto v6 = [](sb::Soket s) {
    s.aile = 6;
    return s;
  };
  bilgi_->soketler_ayarla({
      soket(10, sb::TUR_AKIS, sb::Uc{"93.184.216.34", 443}, "ESTABLISHED"),
      v6(soket(10, sb::TUR_AKIS, sb::Uc{"2001:db8::2", 443}, "ESTABLISHED")),
      soket(10, sb::TUR_VERI_BIRIMI, sb::Uc{"1.1.1.1", 53}, "NONE"),
      v6(soket(10, sb::TUR_VERI_BIRIMI, sb::Uc{"2001:db8::1", 53}, "NONE")),
  });
  bilgi_->hizmetler_ayarla({hizmet("Dnscache", "DNS Client", {20})});
  const auto gunluk_yolu = yollar::gunluk_dosyasi();
  // The log may not exist before the first line is written, so a missing file reads as empty text.
  auto gunluk = [&] { return std::filesystem::exists(gunluk_yolu) ? test::dosya_oku(gunluk_yolu) : std::string(); };
  // Other tests may have written to the same log. Remembering its size here lets the checks look
  // just at what this test appends.
  const std::size_t bas = gunluk().size();
  bilgi_->tablo_okunamasin(sb::PROTOKOL_TCP, 6, 50);
  bilgi_->tablo_okunamasin(sb::PROTOKOL_UDP, 6, 50);
  iz_.baglantilari_topla(true);
  saat_ = 200.0;
  iz_.tara();
  // The second scan meets the same two unreadable tables again; without it the test couldn't tell
  // one log line per table from one per scan.
  iz_.tara();
  EXPECT_FALSE(iz_.hata().has_value());
  EXPECT_EQ(iz_.uygulamalar().size(), 3u);
  EXPECT_THAT(iz_.hizmetler(B), ElementsAre("DNS Client"));
  // Both IPv4 records survive and both IPv6 ones are gone, so the loss is confined to a single
  // protocol and family pair.
  EXPECT_THAT(iz_.baglantilar(A), ElementsAre(BaglantiUclusu{"TCP", "93.184.216.34:443", "ESTABLISHED"},
                                              BaglantiUclusu{"UDP", "1.1.1.1:53", "NONE"}));
  std::string yeni = gunluk().substr(bas);
  EXPECT_EQ(std::count(yeni.begin(), yeni.end(), '\n'), 2) << yeni;
  EXPECT_THAT(yeni, HasSubstr("surec soket tablosu okunamadi tablo=tcp6 kod=50"));
  EXPECT_THAT(yeni, HasSubstr("surec soket tablosu okunamadi tablo=udp6 kod=50"));

  // Readable again: its connections are back; failing again is not logged again.
  bilgi_->tablo_okunamasin(sb::PROTOKOL_TCP, 6, 0);
  iz_.tara();
  // Two IPv4 connections plus the TCP one over IPv6 make three; the UDP table over IPv6 is still
  // unreadable.
  EXPECT_EQ(iz_.baglantilar(A).size(), 3u);
  bilgi_->tablo_okunamasin(sb::PROTOKOL_TCP, 6, 50);
  iz_.tara();
  EXPECT_EQ(iz_.baglantilar(A).size(), 2u);
  yeni = gunluk().substr(bas);
  EXPECT_EQ(std::count(yeni.begin(), yeni.end(), '\n'), 2) << yeni;
}

// The thread: first scan without services, then one every period; readers copy while it runs.
class TarayiciIsParcacigi : public Tarayici {
 protected:
  // Blocks until the hook has counted at least this many scans. The time limit turns a stuck
  // scanner into a failure instead of a hang. A failed ASSERT here leaves just this helper, so the
  // calling test carries on.
  void bekle_tarama(int adet) {
    std::unique_lock k(kilit_);
    ASSERT_TRUE(sinyal_.wait_for(k, std::chrono::seconds(20), [&] { return tarama_ >= adet; }));
  }
  SurecIzleyici::Secenekler hizli() {
    SurecIzleyici::Secenekler s = secenekler();
    s.tarama_sn = 0.001;
    // Runs on the scanner's thread once a scan's results are published, so a test that has waited
    // for a count may read the tables. The count changes under the lock that the waiting side
    // holds while it checks, so no wake-up is lost.
    s.tarama_sonrasi = [this] {
      std::lock_guard k(kilit_);
      ++tarama_;
      sinyal_.notify_all();
    };
    return s;
  }
  std::mutex kilit_;
  std::condition_variable sinyal_;
  int tarama_ = 0;
};

TEST_F(TarayiciIsParcacigi, IlkTaramaHizmetsizSonrakilerHizmetli) {
  bilgi_->hizmetler_ayarla({hizmet("Dnscache", "DNS Client", {20})});
  // A local scanner is used because the fixture's iz_ has neither the short period nor the hook.
  // It is destroyed before the fixture's members, which its callbacks use.
  SurecIzleyici iz(hizli());
  iz.start();
  bekle_tarama(1);
  EXPECT_EQ(iz.uygulamalar().size(), 3u);
  // The clock hasn't moved from 100 s, yet the second scan reads the services: the first one
  // skipped them without marking them as read.
  bekle_tarama(2);
  EXPECT_THAT(iz.hizmetler(B), ElementsAre("DNS Client"));
  iz.durdur();
  EXPECT_TRUE(iz.bekle(std::chrono::seconds(20)));
}

TEST_F(TarayiciIsParcacigi, OkuyucularTaramayleAyniAnda) {
  bilgi_->hizmetler_ayarla({hizmet("Dnscache", "DNS Client", {20})});
  bilgi_->soketler_ayarla({soket(10, sb::TUR_AKIS, sb::Uc{"10.0.0.1", 22}, "ESTABLISHED")});
  SurecIzleyici iz(hizli());
  iz.start();
  std::atomic<bool> bitti{false};
  // Changes the scanner's inputs while it runs. Each round moves the clock 31 s, past the 30 s
  // limit, so that service reads keep falling due; collection is on in every second round and the
  // service list is broken in every third.
  std::thread degistiren([&] {
    for (int i = 0; !bitti; ++i) {
      iz.baglantilari_topla(i % 2 == 0);
      saat_ = saat_ + 31.0;
      bilgi_->hizmet_listesi_bozuk(i % 3 == 0);
    }
  });
  // Read while the scanner publishes, until it has published a few times.
  for (;;) {
    const Uygulamalar u = iz.uygulamalar();
    // Empty is what a reader sees before the first publication. Any other size than three would
    // mean that a reader had caught a table half built.
    EXPECT_TRUE(u.empty() || u.size() == 3u);
    EXPECT_LE(iz.hizmetler(B).size(), 1u);
    EXPECT_LE(iz.baglantilar(A).size(), 1u);
    if (const auto h = iz.hata()) {
      EXPECT_TRUE(h->starts_with("system_error: ")) << *h;
    }
    // The counter belongs to the hook's thread too, so it is read under the lock. The guard ends
    // with each round, which lets the hook get in between two reads.
    std::lock_guard k(kilit_);
    if (tarama_ >= 20) break;
  }
  // The flag must be set before the join, as the changing thread loops until it sees it. That
  // thread also uses iz, so it has to end before iz is destroyed.
  bitti = true;
  degistiren.join();
  iz.durdur();
  EXPECT_TRUE(iz.bekle(std::chrono::seconds(20)));
}

TEST_F(TarayiciIsParcacigi, TaramaSirasindaDurmaIstegiYayimlatirSonraBiter) {
  std::mutex m;
  std::condition_variable cv;
  bool icinde = false;
  bool birak = false;
  std::atomic<int> cagri{0};
  SurecIzleyici::Secenekler s = hizli();
  // Replaces the fixture's clock to gain a foothold inside a scan. The objects it captures by
  // reference are declared before iz, so they outlive the scanner that calls it.
  s.saat = [&] {
    // The second scan waits at its start until the test has asked for the stop.
    if (++cagri == 2) {
      std::unique_lock k(m);
      icinde = true;
      cv.notify_all();
      cv.wait(k, [&] { return birak; });
    }
    return 100.0;
  };
  SurecIzleyici iz(std::move(s));
  iz.start();
  {
    // Once this wait succeeds the second scan is known to be held at its clock read, so the steps
    // that follow happen while it is in progress.
    std::unique_lock k(m);
    ASSERT_TRUE(cv.wait_for(k, std::chrono::seconds(20), [&] { return icinde; }));
  }
  // The held scan hasn't read the processes yet, so it will find this single one. The first scan
  // published three, which makes the size of 1 below proof that the second scan published after
  // the stop request.
  bilgi_->surecler_ayarla({{10, "app.exe", A_YOL}});
  iz.durdur();  // returns at once, the scan still in progress
  {
    std::lock_guard k(m);
    // Set under the mutex so that the change can't slip between the waiting thread's check and its
    // sleep.
    birak = true;
  }
  cv.notify_all();
  EXPECT_TRUE(iz.bekle(std::chrono::seconds(20)));
  EXPECT_EQ(iz.uygulamalar().size(), 1u);
  // The thread has ended, so the counter can be read without the lock. Two scans and two clock
  // reads show that no third scan began after the stop.
  EXPECT_EQ(tarama_, 2);
  EXPECT_EQ(cagri.load(), 2);
}

TEST_F(TarayiciIsParcacigi, DurmusOlsaBileIlkTaramaYapilir) {
  // The stop comes before the start. The thread still makes its one scan, so readers get a table,
  // and then ends without a second.
  SurecIzleyici iz(hizli());
  iz.durdur();
  iz.start();
  EXPECT_TRUE(iz.bekle(std::chrono::seconds(20)));
  EXPECT_EQ(tarama_, 1);
  EXPECT_EQ(iz.uygulamalar().size(), 3u);
}

// A thread that ends on an error leaves the same log line as every other thread.
TEST_F(TarayiciIsParcacigi, HataylaBitenThreadGunlugeYazar) {
  SurecIzleyici::Secenekler s = secenekler();
  // The exception leaves the hook on the scanner's own thread. It must not bring the process down:
  // the thread ends without durdur(), bekle() reports that, and the error can be read through
  // hata().
  s.tarama_sonrasi = [] { throw std::runtime_error("tarama sonu"); };
  SurecIzleyici iz(s);
  iz.start();
  EXPECT_TRUE(iz.bekle(std::chrono::seconds(20)));
  EXPECT_TRUE(iz.hata().has_value());
  const auto gunluk = norvasta::test::dosya_oku(norvasta::yollar::gunluk_dosyasi());
  EXPECT_THAT(gunluk, HasSubstr(" E yakalanmamis istisna nereden=thread tur=std::runtime_error\r\n"));
}

#ifdef _WIN32
using SureclerSoketi = SOCKET;
void surecler_soketi_kapat(SureclerSoketi s) { ::closesocket(s); }
#else
using SureclerSoketi = int;
void surecler_soketi_kapat(SureclerSoketi s) { ::close(s); }
#endif

// Against this machine's own process facility: its own process, and a connection it opens.
TEST(TarayiciGercek, KendiSurecimVeBaglantim) {
#ifdef _WIN32
  WSADATA wsa{};
  ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &wsa), 0);
#endif
  const SureclerSoketi dinleyen = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the system picks a free one; a fixed port could clash with
  // another program.
  sockaddr_in adres{};
  adres.sin_family = AF_INET;
  adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(dinleyen, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);
  // The client's connect succeeds without an accept, since the system completes the handshake for
  // a queued connection.
  ASSERT_EQ(::listen(dinleyen, 1), 0);
  // The call below writes the chosen port into adres. Both the client's connect and the expected
  // text further down depend on it.
  socklen_t n = sizeof adres;
  ::getsockname(dinleyen, reinterpret_cast<sockaddr*>(&adres), &n);
  const SureclerSoketi istemci = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(istemci, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);

  int kod = 0;
  const auto exe = platform::surec::calisan_dosya(&kod);
  ASSERT_TRUE(exe.has_value());
  const std::string anahtar = yollar::yol_anahtari(*exe);

#ifdef _WIN32
  if (test::wine_altinda()) {
    const auto soketler = sb::olustur()->soketler();
    // Looks for the record whose remote port is the listener's and whose owner is absent or 0. The
    // scanner can't assign such a record to a program, so the final check couldn't hold.
    const bool sahipsiz = std::any_of(soketler.begin(), soketler.end(), [&](const sb::Soket& k) {
      return k.uzak && k.uzak->port == ntohs(adres.sin_port) && k.sahip.value_or(0) == 0;
    });
    if (sahipsiz) {
      // The skip returns from the test, so the sockets have to be closed here and not at the end.
      surecler_soketi_kapat(istemci);
      surecler_soketi_kapat(dinleyen);
      ::WSACleanup();
      GTEST_SKIP() << "Wine's connection table lists the connection with owning process 0: it maps no host "
                      "socket to a Windows process";
    }
  }
#endif
  SurecIzleyici iz;
  iz.baglantilari_topla(true);
  iz.tara();
  EXPECT_FALSE(iz.hata().has_value()) << iz.hata().value_or("");
  EXPECT_TRUE(iz.uygulamalar().contains(anahtar));
  const std::string uzak = "127.0.0.1:" + std::to_string(ntohs(adres.sin_port));
  // The client's end has the listener's port as its remote port, so that is the record to look
  // for. Contains is used because the process may hold other connections as well.
  EXPECT_THAT(iz.baglantilar(anahtar), ::testing::Contains(BaglantiUclusu{"TCP", uzak, "ESTABLISHED"}));
  surecler_soketi_kapat(istemci);
  surecler_soketi_kapat(dinleyen);
#ifdef _WIN32
  ::WSACleanup();
#endif
}

}  // namespace
}  // namespace norvasta::sistem::surecler
