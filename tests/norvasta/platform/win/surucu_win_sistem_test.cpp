// The readiness check, the flow tracker and the engine over the Windows binding and the stand-in
// driver library, which refuses what the real library refuses.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "norvasta/ceviri.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/platform/win/surucu_win.h"
#include "norvasta/sistem/akis_izleyici.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/windivert_yukle.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/platform/win/sahte_surucu_denetimi.h"
#include "tests/norvasta/sistem/sahte_surec_bilgisi.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta {
namespace {

namespace ps = platform::paket_surucusu;
namespace wy = sistem::windivert_yukle;
using ceviri::D;
using std::chrono::milliseconds;
using test::BelgeAdresi;
using test::SahteSurucuDenetimi;

constexpr int NETWORK = 0;
constexpr int FLOW = 2;
const std::string TARAYICI = "C:\\Programlar\\Tarayici\\tarayici.exe";

// How many lines of the record contain `parca`.
int say(const std::string& kayit, const std::string& parca) {
  int n = 0;
  for (auto i = kayit.find(parca); i != std::string::npos; i = kayit.find(parca, i + 1)) ++n;
  return n;
}

// How many calls of the record the library refused (" !" and the code; the filter's own "!" is
// not one).
int reddedilen(const std::string& kayit) {
  int n = 0;
  for (auto i = kayit.find(" !"); i != std::string::npos; i = kayit.find(" !", i + 1)) {
    n += i + 2 < kayit.size() && kayit[i + 2] >= '0' && kayit[i + 2] <= '9' ? 1 : 0;
  }
  return n;
}

BelgeAdresi ag_adresi(bool giden) {
  BelgeAdresi a = test::bos_adres();
  a.katman = NETWORK;
  a.giden = giden ? 1 : 0;
  a.ag.arayuz = 3;
  return a;
}

BelgeAdresi akis_adresi(std::uint8_t olay, std::uint8_t protokol, std::uint16_t port, std::uint32_t pid) {
  BelgeAdresi a = test::bos_adres();
  a.katman = FLOW;
  a.olay = olay;
  a.koklandi = 1;
  a.giden = 1;
  a.akis.pid = pid;
  a.akis.yerel_port = port;
  a.akis.protokol = protokol;
  return a;
}

// ---- the readiness check ----

class Hazirlik : public ::testing::Test {
 protected:
  Hazirlik() {
    wy::yonetici_kancasi_ayarla([] { return true; });
  }
  ~Hazirlik() override {
    wy::yonetici_kancasi_ayarla(nullptr);
    wy::surucu_kancasi_ayarla(nullptr);
  }
  void kutuphane(const wchar_t* dosya) {
    const auto yol = test::testler_klasoru() / dosya;
    wy::surucu_kancasi_ayarla([yol] { return platform::win::kutuphaneden_yukle(yol); });
  }
};

// The strict library is ready and tells its version on the trial handle; a 1.x one is too old
// before any handle is opened; one lacking an operation and a missing one do not load.
TEST_F(Hazirlik, KatiEskiEksikVeYokKutuphane) {
  SahteSurucuDenetimi guncel;
  SahteSurucuDenetimi eski(L"sahte_surucu_eski.dll");
  ASSERT_TRUE(guncel.hazir() && eski.hazir());
  guncel.kayit();
  eski.kayit();

  kutuphane(L"sahte_surucu.dll");
  sistem::Sonuc s = wy::durum();
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("surucu.hazir", {{"surum", "2.2"}}));
  EXPECT_EQ(guncel.kayit(), "open false 0 0 5\ngetparam 3\ngetparam 4\nshutdown 1\nclose\n");

  kutuphane(L"sahte_surucu_eski.dll");
  s = wy::durum();
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("surucu.baglayici_eski"));
  EXPECT_EQ(eski.kayit(), "");  // not even an open

  // A missing library is named beside the program; one that does not load otherwise gives the
  // load error's own text.
  kutuphane(L"yok.dll");
  s = wy::durum();
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, wy::windows_hatasi(wy::Adim::kutuphane, ERROR_MOD_NOT_FOUND).value());
  kutuphane(L"sahte_surucu_eksik.dll");
  std::string hata;
  try {
    platform::win::kutuphaneden_yukle(test::testler_klasoru() / L"sahte_surucu_eksik.dll");
  } catch (const ps::PaketSurucusuHatasi& e) {
    hata = e.what();
  }
  ASSERT_FALSE(hata.empty());
  s = wy::durum();
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("surucu.baglayici_yok", {{"hata", hata}}));

  // A driver that does not answer the trial open: a text to act on for the codes a user can
  // act on, else its own error; nothing left open.
  kutuphane(L"sahte_surucu.dll");
  for (const DWORD kod : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{577}, DWORD{654}, DWORD{1275}, DWORD{1753}}) {
    SCOPED_TRACE(kod);
    guncel.ac_hatasi(kod);
    s = wy::durum();
    EXPECT_FALSE(s.tamam);
    EXPECT_EQ(s.mesaj, wy::windows_hatasi(wy::Adim::acilis, static_cast<int>(kod)).value());
  }
  hata.clear();
  guncel.ac_hatasi(ERROR_ACCESS_DENIED);
  try {
    platform::win::kutuphaneden_yukle(guncel.yol())->ac("false", ps::Katman::NETWORK, ps::SNIFF | ps::RECV_ONLY);
  } catch (const ps::PaketSurucusuHatasi& e) {
    hata = e.what();
  }
  ASSERT_FALSE(hata.empty());
  guncel.ac_hatasi(ERROR_ACCESS_DENIED);
  s = wy::durum();
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("surucu.yuklenemedi", {{"hata", hata}}));
  EXPECT_EQ(guncel.acik(NETWORK), 0);
}

// ---- the flow tracker and the engine ----

class StandIn : public ::testing::Test {
 protected:
  StandIn() {
    bilgi->surec_ekle(88, "tarayici.exe", TARAYICI);
    saat->t = 1000.0;
  }
  void SetUp() override {
    ASSERT_TRUE(d.hazir());
    d.kayit();
    surucu = platform::win::kutuphaneden_yukle(
        d.yol(), [t = tablolar](int p, int a, void* tampon, DWORD* boy) { return (*t)(p, a, tampon, boy); });
  }
  ~StandIn() override {
    if (motor) motor->durdur();
  }

  sistem::motor::Motor& kur() {
    sistem::motor::Motor::Secenekler s;
    s.surucu = surucu;
    s.bilgi = bilgi;
    s.saat = saat;
    s.hata_beklemesi = milliseconds(60000);  // a pause would show as a missing reopen
    s.tarama_sn = 3600;
    motor = std::make_unique<sistem::motor::Motor>(depo, std::move(s));
    return *motor;
  }
  std::string anahtar() const { return yollar::yol_anahtari(TARAYICI); }
  // The engine waits in a receive on its n-th NETWORK handle, with nothing left to read.
  bool bekliyor(int acilis) {
    return SahteSurucuDenetimi::bekle([&] {
      kayit();
      if (acilislar < acilis || d.bekleyen(NETWORK) != 1 || d.kuyrukta(NETWORK) != 0 || d.acik(NETWORK) != 1) {
        return false;
      }
      // What happened between the record's reading and the counts (an old handle's close) is in it.
      kayit();
      return true;
    });
  }
  // Reads the record, keeping what it shows of the NETWORK opens.
  std::string kayit() {
    const std::string k = d.kayit();
    acilislar += say(k, "open (not loopback) and !impostor 0 0 ");
    birikmis += k;
    return k;
  }
  bool kayit_bekle(const std::string& parca, int adet) {
    return SahteSurucuDenetimi::bekle([&] {
      kayit();
      return say(birikmis, parca) >= adet;
    });
  }
  void sahip_ol(std::uint8_t protokol, std::uint16_t port) {
    d.ekle(FLOW, {}, akis_adresi(1, protokol, port, 88));
    ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] { return motor->izleyici().uygulama_bul(protokol, port) != nullptr; }));
  }

  SahteSurucuDenetimi d;
  std::shared_ptr<test::SahteTablolar> tablolar = std::make_shared<test::SahteTablolar>();
  std::shared_ptr<ps::PaketSurucusu> surucu;
  std::filesystem::path klasor = test::yeni_klasor(
      std::string("win_motor_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  kurallar::KuralDeposu depo{klasor / "kurallar.json"};
  std::shared_ptr<test::SahteBilgi> bilgi = std::make_shared<test::SahteBilgi>();
  std::shared_ptr<test::ElSaati> saat = std::make_shared<test::ElSaati>();
  std::unique_ptr<sistem::motor::Motor> motor;
  int acilislar = 0;
  std::string birikmis;
};

TEST_F(StandIn, AkisIzleyiciOlaylariEslerVeBaskaIsParcacigindanKapanir) {
  sistem::akis_izleyici::AkisIzleyici::Secenekler s;
  s.surucu = surucu;
  s.bilgi = bilgi;
  s.saat = saat;
  sistem::akis_izleyici::AkisIzleyici izleyici(s);
  izleyici.start();
  ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] { return d.bekleyen(FLOW) == 1; }));
  d.ekle(FLOW, {}, akis_adresi(1, 6, 50000, 88));
  d.ekle(FLOW, {}, akis_adresi(1, 17, 5353, 88));
  ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] { return izleyici.uygulama_bul(17, 5353) != nullptr; }));
  const auto u = izleyici.uygulama_bul(6, 50000);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->anahtar(), anahtar());
  EXPECT_EQ(izleyici.uygulama_bul(6, 5353), nullptr);

  // Closed from this thread while its receive blocks: the thread ends without an error.
  ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] { return d.bekleyen(FLOW) == 1 && d.kuyrukta(FLOW) == 0; }));
  izleyici.durdur();
  EXPECT_TRUE(izleyici.bekle(milliseconds(5000)));
  EXPECT_FALSE(izleyici.hata().has_value());
  const std::string k = d.kayit();
  EXPECT_EQ(say(k, "open true 2 0 5\n"), 1) << k;
  EXPECT_EQ(say(k, "close\n"), 1) << k;
  EXPECT_EQ(reddedilen(k), 0) << k;  // the library refused nothing
}

// Sniff mode counts and sends nothing; a limit switches to divert mode (the queue parameters in
// the library's ranges), where packets go back unchanged and delayed ones leave on the old handle
// before it closes; removing the limit switches back; a stop while the receive blocks is bounded.
TEST_F(StandIn, MotorSayarModDegistirirVeKapanir) {
  auto& m = kur();
  m.basla();
  ASSERT_TRUE(kayit_bekle("open (not loopback) and !impostor 0 0 5\n", 1));
  ASSERT_TRUE(bekliyor(1));
  sahip_ol(6, 50000);
  const auto gelen = platform::sanal_surucu::ipv4_paket(6, 443, 50000, 100);
  const auto giden = platform::sanal_surucu::ipv6_paket(6, 50000, 443, 60);
  d.ekle(NETWORK, gelen, ag_adresi(false));
  d.ekle(NETWORK, giden, ag_adresi(true));
  ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] { return m.islenen_paket() >= 2; }));
  ASSERT_TRUE(bekliyor(1));
  auto satirlar = m.sayac().anlik();
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_EQ(satirlar[0].first, anahtar());
  EXPECT_EQ(satirlar[0].second.toplam_indirme, static_cast<std::int64_t>(gelen.size()));
  EXPECT_EQ(satirlar[0].second.toplam_yukleme, static_cast<std::int64_t>(giden.size()));
  EXPECT_EQ(say(kayit(), "send"), 0);

  // Sniff to divert: the sniffing handle closes, the new one gets its parameters.
  m.limit_ayarla(anahtar(), 0, 1000);
  ASSERT_TRUE(kayit_bekle("open (not loopback) and !impostor 0 0 0\n", 1));
  ASSERT_TRUE(bekliyor(2));
  EXPECT_EQ(d.son_parametre(NETWORK, 0), 8192u);
  EXPECT_EQ(d.son_parametre(NETWORK, 1), 2048u);
  EXPECT_TRUE(m.aktif_divert());

  // 240-byte packets at 1000 B/s on a clock that stands still: the first leaves at once, two wait.
  const auto paket = platform::sanal_surucu::ipv4_paket(6, 50000, 443, 200);
  for (int i = 0; i < 3; ++i) d.ekle(NETWORK, paket, ag_adresi(true));
  ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] { return m.islenen_paket() >= 5; }));
  ASSERT_TRUE(bekliyor(2));
  ASSERT_EQ(m.sekillendirici().kuyruk.bekleyen(), 2);
  ASSERT_TRUE(kayit_bekle("send", 1));

  // Divert to sniff: the two delayed packets leave on the divert handle, then it closes.
  kayit();
  const std::size_t bas = birikmis.size();
  m.limit_ayarla(anahtar(), 0, 0);
  ASSERT_TRUE(kayit_bekle("open (not loopback) and !impostor 0 0 5\n", 2));
  ASSERT_TRUE(bekliyor(3));
  EXPECT_FALSE(m.aktif_divert());
  EXPECT_EQ(m.sekillendirici().kuyruk.bekleyen(), 0);
  const std::string gecis = birikmis.substr(bas);
  const auto ilk_kapanis = gecis.find("close\n");
  ASSERT_NE(ilk_kapanis, std::string::npos) << gecis;
  EXPECT_EQ(say(gecis.substr(0, ilk_kapanis), "send 45"), 2) << gecis;
  EXPECT_EQ(say(gecis.substr(ilk_kapanis), "send"), 0) << gecis;

  // A delayed send after the handles are gone never reaches the library; the stop is bounded and
  // closes the blocked handle once.
  m.durdur();
  EXPECT_TRUE(m.bekle(milliseconds(0)));
  EXPECT_THROW(m._gonder(sistem::motor::Paket(paket, ps::Adres{})), ps::KapaliTutamakHatasi);
  kayit();
  EXPECT_FALSE(m.hata().has_value());
  EXPECT_EQ(reddedilen(birikmis), 0) << birikmis;  // the library refused nothing
  EXPECT_EQ(say(birikmis, "open"), say(birikmis, "close\n")) << birikmis;
  EXPECT_EQ(d.acik(NETWORK) + d.acik(FLOW), 0);
}

// A send the driver refuses for that one packet (1232 for an impostor, 87 for a packet the stack
// will not take) costs that packet: the handle stays open, the error indicator stays out, the
// health record counts the loss, and the next packet goes back.
TEST_F(StandIn, BirPaketinGonderilemeyisiTutamagiAcikBirakir) {
  auto& m = kur();
  m.limit_ayarla(anahtar(), 0, 1000);
  m.basla();
  ASSERT_TRUE(kayit_bekle("open (not loopback) and !impostor 0 0 0\n", 1));
  ASSERT_TRUE(bekliyor(1));
  sahip_ol(6, 50000);
  for (const DWORD kod : {DWORD{ERROR_HOST_UNREACHABLE}, DWORD{ERROR_INVALID_PARAMETER}}) {
    d.gonderme_hatasi(kod, 1);
    d.ekle(NETWORK, platform::sanal_surucu::ipv4_paket(1, 0, 0, 8), ag_adresi(false));  // ICMP
    ASSERT_TRUE(kayit_bekle(" !" + std::to_string(kod) + "\n", 1));
  }
  d.ekle(NETWORK, platform::sanal_surucu::ipv4_paket(6, 443, 50000, 100), ag_adresi(false));
  ASSERT_TRUE(kayit_bekle("send 45", 1));
  ASSERT_TRUE(bekliyor(1));
  EXPECT_EQ(say(birikmis, " !1232\n"), 1) << birikmis;
  EXPECT_EQ(say(birikmis, " !87\n"), 1) << birikmis;
  EXPECT_EQ(m.saglik().gonderilemeyen, 2);
  EXPECT_EQ(acilislar, 1);
  EXPECT_EQ(say(birikmis, "shutdown"), 0) << birikmis;
  EXPECT_FALSE(m.hata().has_value());
}

// A connection older than the program brings no FLOW event: its owner comes from the IP Helper
// table, asked by the flow's ends while its first packet waits, so a limited program is shaped
// from that packet on. 240-byte packets at 1000 B/s on a clock that stands still: the first
// leaves at once, the next two wait.
TEST_F(StandIn, OlaysizAkisTablodanSahiplenirVeIlkPakettenSekillenir) {
  MIB_TCPROW_OWNER_PID satir{};
  satir.dwState = MIB_TCP_STATE_ESTAB;
  satir.dwLocalAddr = 0x0200000A;  // 10.0.0.2, the test packets' source
  satir.dwLocalPort = test::ag_sirasi(50000);
  satir.dwRemoteAddr = 0x22D8B85D;  // 93.184.216.34
  satir.dwRemotePort = test::ag_sirasi(443);
  satir.dwOwningPid = 88;
  tablolar->tcp4 = {satir};
  auto& m = kur();
  m.limit_ayarla(anahtar(), 0, 1000);
  m.basla();
  ASSERT_TRUE(bekliyor(1));
  const auto paket = platform::sanal_surucu::ipv4_paket(6, 50000, 443, 200);
  for (int i = 0; i < 3; ++i) d.ekle(NETWORK, paket, ag_adresi(true));
  ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] { return m.islenen_paket() >= 3; }));
  ASSERT_TRUE(bekliyor(1));
  EXPECT_EQ(m.sekillendirici().kuyruk.bekleyen(), 2);
  kayit();
  EXPECT_EQ(say(birikmis, "send 45"), 1) << birikmis;
  const auto u = m.izleyici().uygulama_bul(6, 50000);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->anahtar(), anahtar());
  const auto satirlar = m.sayac().anlik();
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_EQ(satirlar[0].second.toplam_yukleme, 3 * static_cast<std::int64_t>(paket.size()));
}

// A process id the system gave to another program, with another creation time, names the new
// program at once, within the cache's life.
TEST_F(StandIn, YenidenVerilenPidYeniProgramiAdlandirir) {
  auto& m = kur();
  bilgi->baslangic_ayarla(88, 1000);
  m.basla();
  sahip_ol(6, 50000);
  EXPECT_EQ(m.izleyici().uygulama_bul(6, 50000)->anahtar(), anahtar());
  const std::string oyun = "C:\\Oyunlar\\oyun.exe";
  bilgi->surec_ekle(88, "oyun.exe", oyun);
  bilgi->baslangic_ayarla(88, 2000);
  saat->t = saat->t + 5.0;
  sahip_ol(6, 50001);
  EXPECT_EQ(m.izleyici().uygulama_bul(6, 50001)->anahtar(), yollar::yol_anahtari(oyun));
}

// A switch with packets in the driver's queue for the old divert handle loses none: the close
// shuts its receive side, the receive hands out the first (sent back at once), the take-down
// drains the rest and sends them back before the handle goes.
TEST_F(StandIn, ModDegisimindeSurucuKuyrugundakilerKaybolmaz) {
  auto& m = kur();
  m.limit_ayarla(anahtar(), 0, 1000);
  m.basla();
  ASSERT_TRUE(kayit_bekle("open (not loopback) and !impostor 0 0 0\n", 1));
  ASSERT_TRUE(bekliyor(1));
  kayit();
  const std::size_t bas = birikmis.size();
  d.tut(NETWORK, true);
  for (std::uint8_t i = 0; i < 3; ++i) {
    d.ekle(NETWORK, platform::sanal_surucu::ipv4_paket(6, 443, static_cast<std::uint16_t>(40000 + i), 10),
           ag_adresi(false));
  }
  m.limit_ayarla(anahtar(), 0, 0);
  ASSERT_TRUE(kayit_bekle("open (not loopback) and !impostor 0 0 5\n", 1));
  ASSERT_TRUE(kayit_bekle("close\n", 1));
  d.tut(NETWORK, false);
  ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] {
    kayit();
    return d.kuyrukta(NETWORK) == 0;
  }));
  const std::string gecis = birikmis.substr(bas);
  const auto kapanis = gecis.find("close\n");
  EXPECT_EQ(say(gecis.substr(0, kapanis), "send 45"), 3) << gecis;
  EXPECT_EQ(reddedilen(gecis), 0) << gecis;
  EXPECT_FALSE(m.hata().has_value());
}

}  // namespace
}  // namespace norvasta
