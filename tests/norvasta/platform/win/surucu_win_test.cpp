#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/paket_surucusu.h"
#include "norvasta/platform/win/surucu_win.h"
#include "tests/norvasta/platform/win/sahte_surucu_denetimi.h"

namespace norvasta::platform {
namespace {

namespace ps = paket_surucusu;
using test::BelgeAdresi;
using test::bos_adres;
using test::ag_sirasi;
using test::SahteSurucuDenetimi;
using test::SahteTablolar;

// The documented places of the members the binding reads and writes.
static_assert(offsetof(BelgeAdresi, zaman) == 0);
static_assert(offsetof(BelgeAdresi, ag.arayuz) == 16 && offsetof(BelgeAdresi, ag.alt_arayuz) == 20);
static_assert(offsetof(BelgeAdresi, akis.uc) == 16 && offsetof(BelgeAdresi, akis.ust_uc) == 24);
static_assert(offsetof(BelgeAdresi, akis.pid) == 32);
static_assert(offsetof(BelgeAdresi, akis.yerel_adres) == 36 && offsetof(BelgeAdresi, akis.uzak_adres) == 52);
static_assert(offsetof(BelgeAdresi, akis.yerel_port) == 68 && offsetof(BelgeAdresi, akis.uzak_port) == 70);
static_assert(offsetof(BelgeAdresi, akis.protokol) == 72);

constexpr int NETWORK = 0;
constexpr int FLOW = 2;

// The flag word as the bit fields put it, read back by hand: layer in bits 0-7, event in 8-15,
// then sniffed, outbound, loopback, impostor, IPv6 and the three checksum bits from bit 16 up.
std::uint32_t bayrak_sozcugu(const BelgeAdresi& a) {
  std::uint32_t s = 0;
  std::memcpy(&s, reinterpret_cast<const unsigned char*>(&a) + 8, 4);
  return s;
}

// A receive on another thread: true once it fails because the handle was closed under it.
std::future<bool> kapanana_kadar_al(ps::Tutamak& t, std::vector<std::uint8_t>& tampon) {
  return std::async(std::launch::async, [&t, &tampon] {
    ps::Adres b;
    try {
      t.al(tampon, b);
    } catch (const ps::KapaliTutamakHatasi&) {
      return true;
    }
    return false;
  });
}

class SahteSurucu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(d_.hazir());
    d_.kayit();
    surucu_ = win::kutuphaneden_yukle(d_.yol());
  }

  SahteSurucuDenetimi d_;
  std::shared_ptr<ps::PaketSurucusu> surucu_;
};

TEST_F(SahteSurucu, AcParametreAlGonderKapatUctanUca) {
  auto t = surucu_->ac("not loopback", ps::Katman::NETWORK, 0);
  t->parametre_ayarla(ps::Parametre::QUEUE_LEN, 8192);
  t->parametre_ayarla(ps::Parametre::QUEUE_TIME, 2048);
  // Impostors (packets injected as if from elsewhere) are left out, as the driver advises.
  EXPECT_EQ(d_.kayit(), "open (not loopback) and !impostor 0 0 0\nparam 0 8192\nparam 1 2048\n");
  EXPECT_EQ(d_.son_parametre(NETWORK, 0), 8192u);
  EXPECT_EQ(d_.son_parametre(NETWORK, 1), 2048u);

  BelgeAdresi adres = bos_adres();
  adres.giden = 1;
  adres.ipv6 = 1;
  adres.ag.arayuz = 7;
  adres.ag.alt_arayuz = 9;
  const std::vector<std::uint8_t> paket = {0x60, 1, 2, 3, 4};
  d_.ekle(NETWORK, paket, adres);

  std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
  ps::Adres a;
  ASSERT_EQ(t->al(tampon, a), paket.size());
  EXPECT_TRUE(std::equal(paket.begin(), paket.end(), tampon.begin()));
  EXPECT_TRUE(a.giden);
  EXPECT_TRUE(a.ipv6);
  EXPECT_EQ(a.katman, ps::Katman::NETWORK);

  // Sent back with the bytes and the address it came with.
  t->gonder(std::span<const std::uint8_t>(tampon.data(), paket.size()), a);
  EXPECT_EQ(d_.kayit(),
            "recv\ngot 5\nsend 6001020304 0000120000000000"
            "0700000009000000\n");

  // A receive blocked on the handle fails at once when another thread closes it: the close shuts
  // the receive side only, and the handle goes at the take-down.
  auto alma = kapanana_kadar_al(*t, tampon);
  ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] { return d_.bekleyen(NETWORK) > 0; }));
  t->kapat();
  ASSERT_EQ(alma.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(alma.get());
  EXPECT_THROW(t->kapat(), ps::KapaliTutamakHatasi);
  EXPECT_THROW(t->gonder(paket, a), ps::KapaliTutamakHatasi);
  EXPECT_EQ(d_.kayit(), "recv\nshutdown 1\n");  // one close reached the library
  t->bitir();
  EXPECT_EQ(d_.kayit(), "recv\nclose\n");  // the driver had nothing more for it
}

// The binding against the documented address layout: every bit of the flag word and the members
// of the NETWORK and FLOW data, read as the documentation places them, and a NETWORK address
// written back with every member a send uses kept.
TEST_F(SahteSurucu, AdresKaydiBelgedekiYerlesimle) {
  struct Ornek {
    const char* ad;
    void (*kur)(BelgeAdresi&);
    bool giden;
    bool ipv6;
  };
  const Ornek ornekler[] = {
      {"none", [](BelgeAdresi&) {}, false, false},
      {"outbound", [](BelgeAdresi& a) { a.giden = 1; }, true, false},
      {"ipv6", [](BelgeAdresi& a) { a.ipv6 = 1; }, false, true},
      {"sniffed", [](BelgeAdresi& a) { a.koklandi = 1; }, false, false},
      {"loopback", [](BelgeAdresi& a) { a.geri_donus = 1; }, false, false},
      {"impostor", [](BelgeAdresi& a) { a.sahte = 1; }, false, false},
      {"checksums", [](BelgeAdresi& a) { a.ip_saglama = a.tcp_saglama = a.udp_saglama = 1; }, false, false},
      {"all",
       [](BelgeAdresi& a) {
         a.giden = a.ipv6 = a.koklandi = a.geri_donus = a.sahte = 1;
         a.ip_saglama = a.tcp_saglama = a.udp_saglama = 1;
       },
       true, true},
  };
  auto t = surucu_->ac("not loopback", ps::Katman::NETWORK, 0);
  std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
  for (const Ornek& o : ornekler) {
    SCOPED_TRACE(o.ad);
    BelgeAdresi gelen = bos_adres();
    gelen.zaman = 0x1122334455667788;
    gelen.katman = NETWORK;
    o.kur(gelen);
    gelen.ag.arayuz = 0xA1B2C3D4;
    gelen.ag.alt_arayuz = 0x01020304;
    const std::vector<std::uint8_t> paket = {0x45, 0, 0, 20};
    d_.kayit();
    d_.ekle(NETWORK, paket, gelen);
    ps::Adres a;
    ASSERT_EQ(t->al(tampon, a), paket.size());
    EXPECT_EQ(a.giden, o.giden);
    EXPECT_EQ(a.ipv6, o.ipv6);
    t->gonder(std::span<const std::uint8_t>(tampon.data(), paket.size()), a);
    // The stand-in records bytes 8 to 24 of the address it was given: the flag word, the reserved
    // word and the NETWORK data.
    const std::string k = d_.kayit();
    const auto son = k.rfind(' ');
    ASSERT_NE(son, std::string::npos) << k;
    const std::string onaltilik = k.substr(son + 1, 32);
    BelgeAdresi giden = bos_adres();
    for (std::size_t i = 0; i < 16; ++i) {
      reinterpret_cast<unsigned char*>(&giden)[8 + i] =
          static_cast<unsigned char>(std::stoul(onaltilik.substr(2 * i, 2), nullptr, 16));
    }
    EXPECT_EQ(bayrak_sozcugu(giden), bayrak_sozcugu(gelen));
    EXPECT_EQ(giden.giden, gelen.giden);
    EXPECT_EQ(giden.sahte, gelen.sahte);
    EXPECT_EQ(giden.ip_saglama, gelen.ip_saglama);
    EXPECT_EQ(giden.tcp_saglama, gelen.tcp_saglama);
    EXPECT_EQ(giden.udp_saglama, gelen.udp_saglama);
    EXPECT_EQ(giden.ag.arayuz, gelen.ag.arayuz);
    EXPECT_EQ(giden.ag.alt_arayuz, gelen.ag.alt_arayuz);
  }
  t->kapat();
}

TEST_F(SahteSurucu, AkisOlayiBelgedekiYerlesimle) {
  struct Ornek {
    std::uint8_t olay;
    std::uint8_t protokol;
    std::uint16_t port;
    std::uint32_t pid;
    bool giden;
    bool ipv6;
  };
  const Ornek ornekler[] = {
      {1, 6, 443, 4321, true, false},
      {2, 17, 53, 8, false, true},
      {1, 6, 65535, 0xFFFFFFF0u, false, false},
      {2, 17, 1, 1, true, true},
  };
  auto t = surucu_->ac("true", ps::Katman::FLOW, ps::SNIFF | ps::RECV_ONLY);
  // The handle's own receiver thread starts receiving at once.
  EXPECT_EQ(d_.kayit().rfind("open true 2 0 5\n", 0), 0u);
  std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
  for (const Ornek& o : ornekler) {
    SCOPED_TRACE(::testing::Message() << int(o.olay) << " " << int(o.protokol) << " " << o.port);
    BelgeAdresi adres = bos_adres();
    adres.katman = FLOW;
    adres.olay = o.olay;
    adres.koklandi = 1;
    adres.giden = o.giden ? 1 : 0;
    adres.ipv6 = o.ipv6 ? 1 : 0;
    adres.akis.uc = ~0ull;
    adres.akis.ust_uc = ~0ull;
    adres.akis.pid = o.pid;
    adres.akis.yerel_adres[3] = 0x0100007F;
    adres.akis.uzak_adres[3] = 0xFFFFFFFF;
    adres.akis.yerel_port = o.port;
    adres.akis.uzak_port = 0xFFFF;
    adres.akis.protokol = o.protokol;
    d_.ekle(FLOW, {}, adres);
    ps::Adres a;
    EXPECT_EQ(t->al(tampon, a), 0u);
    EXPECT_EQ(a.katman, ps::Katman::FLOW);
    EXPECT_EQ(a.olay, o.olay);
    EXPECT_EQ(a.protokol, o.protokol);
    EXPECT_EQ(a.yerel_port, o.port);
    EXPECT_EQ(a.pid, o.pid);
    EXPECT_EQ(a.giden, o.giden);
    EXPECT_EQ(a.ipv6, o.ipv6);
  }
  // The library refuses a send on a receive-only handle as the real one does.
  ps::Adres a;
  try {
    t->gonder(std::vector<std::uint8_t>{0x45, 0, 0, 20}, a);
    ADD_FAILURE() << "sent";
  } catch (const ps::PaketSurucusuHatasi& e) {
    EXPECT_EQ(e.kod(), static_cast<int>(ERROR_INVALID_PARAMETER));
  }
  t->kapat();
}

// What the library refuses, it refuses with ERROR_INVALID_PARAMETER; the handles the program opens
// all pass.
TEST_F(SahteSurucu, KutuphaneninReddettikleriGecersizParametre) {
  using Ac = HANDLE (*)(const char*, int, std::int16_t, std::uint64_t);
  using Param = BOOL (*)(HANDLE, int, std::uint64_t);
  using ParamOku = BOOL (*)(HANDLE, int, std::uint64_t*);
  HMODULE m = ::GetModuleHandleW(d_.yol().c_str());
  ASSERT_NE(m, nullptr);
  const auto ac = reinterpret_cast<Ac>(reinterpret_cast<void*>(::GetProcAddress(m, "WinDivertOpen")));
  const auto param = reinterpret_cast<Param>(reinterpret_cast<void*>(::GetProcAddress(m, "WinDivertSetParam")));
  const auto oku = reinterpret_cast<ParamOku>(reinterpret_cast<void*>(::GetProcAddress(m, "WinDivertGetParam")));
  const auto kapat = reinterpret_cast<BOOL (*)(HANDLE)>(
      reinterpret_cast<void*>(::GetProcAddress(m, "WinDivertClose")));
  ASSERT_TRUE(ac && param && oku && kapat);

  struct Acilis {
    const char* filtre;
    int katman;
    std::int16_t oncelik;
    std::uint64_t bayraklar;
    bool gecerli;
  };
  const Acilis acilislar[] = {
      {"not loopback", NETWORK, 0, 0, true},
      {"not loopback", NETWORK, 0, 0x5, true},
      {"true", FLOW, 0, 0x5, true},
      {"false", NETWORK, 0, 0x5, true},
      {"true", FLOW, 0, 0, false},    // FLOW needs SNIFF and RECV_ONLY
      {"true", FLOW, 0, 0x1, false},  // SNIFF alone
      {"true", FLOW, 0, 0x4, false},  // RECV_ONLY alone
      {"true", 3, 0, 0, false},       // SOCKET needs RECV_ONLY
      {"true", 3, 0, 0x4, true},
      {"true", 4, 0, 0x4, false},  // REFLECT needs SNIFF and RECV_ONLY
      {"true", 5, 0, 0x5, false},  // no such layer
      {"true", -1, 0, 0x5, false},
      {"not loopback", NETWORK, 30000, 0, true},
      {"not loopback", NETWORK, -30000, 0, true},
      {"not loopback", NETWORK, 30001, 0, false},
      {"not loopback", NETWORK, -30001, 0, false},
      {"not loopback", NETWORK, 0, 0x3, false},    // SNIFF and DROP
      {"not loopback", NETWORK, 0, 0xC, false},    // RECV_ONLY and SEND_ONLY
      {"not loopback", NETWORK, 0, 0x40, false},   // an unknown flag
      {"not loopback and", NETWORK, 0, 0, false},  // a filter it cannot read
  };
  for (const Acilis& o : acilislar) {
    SCOPED_TRACE(::testing::Message() << o.filtre << " " << o.katman << " " << o.oncelik << " " << o.bayraklar);
    ::SetLastError(0);
    HANDLE h = ac(o.filtre, o.katman, o.oncelik, o.bayraklar);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, o.gecerli);
    if (h == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    } else {
      kapat(h);
    }
  }

  struct Parametre {
    int ad;
    std::uint64_t deger;
    bool gecerli;
  };
  const Parametre parametreler[] = {
      {0, 32, true},        {0, 16384, true},   {0, 31, false},    {0, 16385, false},
      {1, 100, true},       {1, 16000, true},   {1, 99, false},    {1, 16001, false},
      {2, 65535, true},     {2, 33554432, true}, {2, 65534, false}, {2, 33554433, false},
      {3, 2, false},        {4, 2, false},  // the version parameters are read-only
      {5, 0, false},
  };
  HANDLE h = ac("not loopback", NETWORK, 0, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  for (const Parametre& p : parametreler) {
    SCOPED_TRACE(::testing::Message() << p.ad << " " << p.deger);
    ::SetLastError(0);
    EXPECT_EQ(param(h, p.ad, p.deger) != FALSE, p.gecerli);
    if (!p.gecerli) {
      EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
  }
  std::uint64_t ana = 0;
  std::uint64_t ara = 0;
  EXPECT_TRUE(oku(h, 3, &ana) && oku(h, 4, &ara));
  EXPECT_EQ(ana, 2u);
  EXPECT_EQ(ara, 2u);
  EXPECT_FALSE(oku(h, 5, &ana));
  kapat(h);
  // A closed handle is no handle.
  EXPECT_FALSE(param(h, 0, 100));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SahteSurucu, AcmaHatasiSisteminMetniVeKoduyla) {
  d_.ac_hatasi(ERROR_ACCESS_DENIED);
  try {
    surucu_->ac("false", ps::Katman::NETWORK, ps::SNIFF | ps::RECV_ONLY);
    FAIL() << "acildi";
  } catch (const ps::PaketSurucusuHatasi& e) {
    EXPECT_EQ(e.kod(), static_cast<int>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(std::string(e.what()).empty());
  }
}

// The version comes from the library itself: the read-only parameters of an open handle, never a
// version resource (the real library has none).
TEST_F(SahteSurucu, SurumAcikTutamaktanOkunur) {
  EXPECT_TRUE(surucu_->akis_katmani_var_mi());
  EXPECT_FALSE(surucu_->surum().has_value());
  DWORD bos = 0;
  EXPECT_EQ(::GetFileVersionInfoSizeW(d_.yol().c_str(), &bos), 0u);
  auto t = surucu_->ac("false", ps::Katman::NETWORK, ps::SNIFF | ps::RECV_ONLY);
  d_.kayit();
  EXPECT_EQ(t->surum(), "2.2");
  EXPECT_EQ(d_.kayit(), "getparam 3\ngetparam 4\n");
  t->kapat();
  EXPECT_FALSE(t->surum().has_value());
  EXPECT_EQ(d_.kayit(), "shutdown 1\n");  // nothing asked of a closed handle
}

// A send the driver refuses for that one packet (1232: an impostor's loop guard; 87: a packet the
// stack will not take) is that packet's loss: PaketKaybiHatasi, and the handle sends on. A code
// that means the handle is gone stays the handle's failure.
TEST_F(SahteSurucu, BirPaketinGonderilemeyisiTutamagiKapatmaz) {
  auto t = surucu_->ac("not loopback", ps::Katman::NETWORK, 0);
  const std::vector<std::uint8_t> paket = {0x45, 0, 0, 20};
  ps::Adres a;
  struct Ornek {
    DWORD kod;
    bool paketin;
  };
  for (const Ornek o : {Ornek{ERROR_HOST_UNREACHABLE, true}, Ornek{ERROR_INVALID_PARAMETER, true},
                        Ornek{ERROR_INVALID_HANDLE, false}, Ornek{ERROR_OPERATION_ABORTED, false}}) {
    SCOPED_TRACE(o.kod);
    d_.gonderme_hatasi(o.kod, 1);
    try {
      t->gonder(paket, a);
      ADD_FAILURE() << "sent";
    } catch (const ps::PaketKaybiHatasi& e) {
      EXPECT_TRUE(o.paketin);
      EXPECT_EQ(e.kod(), static_cast<int>(o.kod));
    } catch (const ps::PaketSurucusuHatasi& e) {
      EXPECT_FALSE(o.paketin);
      EXPECT_EQ(e.kod(), static_cast<int>(o.kod));
    }
    EXPECT_NO_THROW(t->gonder(paket, a));
  }
  EXPECT_FALSE(t->kapali_mi());
  EXPECT_EQ(d_.acik(NETWORK), 1);
}

// The clean close: kapat shuts the receive side and wakes the receive, which hands out what the
// driver queued; a packet handed out as the close comes goes back at once, one the program still
// holds leaves after the close, and the take-down sends back everything the driver still held
// before the handle goes. Nothing is lost.
TEST_F(SahteSurucu, KapanisKuyruktakiPaketleriGeriVerir) {
  auto t = surucu_->ac("not loopback", ps::Katman::NETWORK, 0);
  d_.kayit();
  d_.tut(NETWORK, true);  // a busy packet thread: the driver's queue fills meanwhile
  BelgeAdresi adres = bos_adres();
  adres.giden = 1;
  adres.ag.arayuz = 5;
  for (std::uint8_t i = 1; i <= 3; ++i) d_.ekle(NETWORK, {0x45, i}, adres);
  std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
  auto alma = kapanana_kadar_al(*t, tampon);
  ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] { return d_.bekleyen(NETWORK) > 0; }));
  t->kapat();
  ASSERT_EQ(alma.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(alma.get());
  const std::vector<std::uint8_t> tutulan = {0x45, 9};
  t->kapanirken_gonder(tutulan, ps::Adres{});
  t->bitir();
  EXPECT_THROW(t->kapanirken_gonder(tutulan, ps::Adres{}), ps::KapaliTutamakHatasi);
  d_.tut(NETWORK, false);
  const std::string k = d_.kayit();
  EXPECT_EQ(k,
            "recv\nshutdown 1\ngot 2\nsend 4501 00000200000000000500000000000000\n"
            "send 4509 00000000000000000000000000000000\n"
            "recv\ngot 2\nsend 4502 00000200000000000500000000000000\n"
            "recv\ngot 2\nsend 4503 00000200000000000500000000000000\n"
            "recv\nclose\n");
  EXPECT_EQ(d_.kuyrukta(NETWORK), 0);
  EXPECT_EQ(d_.acik(NETWORK), 0);
}

// A flow that brought no FLOW event gets its owner from the tables, asked by its ends: TCP by both
// ends (another connection of the same local port is not it), UDP by its port on a socket bound
// to every address of the other family. The answer is an established flow, handed out before the
// question is answered; the flow's own event, coming late, is not handed out twice, its close is;
// a flow whose row leaves the tables without an event of its own is reported closed.
TEST_F(SahteSurucu, OlaysizAkisinSahibiTablolardan) {
  auto tablolar = std::make_shared<SahteTablolar>();
  MIB_TCPROW_OWNER_PID baska{};
  baska.dwState = MIB_TCP_STATE_ESTAB;
  baska.dwLocalAddr = 0x0200000A;  // 10.0.0.2
  baska.dwLocalPort = ag_sirasi(50000);
  baska.dwRemoteAddr = 0x08080808;
  baska.dwRemotePort = ag_sirasi(443);
  baska.dwOwningPid = 66;
  MIB_TCPROW_OWNER_PID satir = baska;
  satir.dwRemoteAddr = 0x22D8B85D;  // 93.184.216.34
  satir.dwOwningPid = 77;
  tablolar->tcp4 = {baska, satir};
  MIB_UDP6ROW_OWNER_PID udp{};
  udp.dwLocalPort = ag_sirasi(5353);
  udp.dwOwningPid = 78;
  tablolar->udp6 = {udp};
  auto surucu = win::kutuphaneden_yukle(
      d_.yol(), [tablolar](int p, int a, void* t, DWORD* b) { return (*tablolar)(p, a, t, b); });
  auto t = surucu->ac("true", ps::Katman::FLOW, ps::SNIFF | ps::RECV_ONLY);

  std::mutex kilit;
  std::vector<ps::Adres> olaylar;
  std::thread okuyucu([&] {
    std::vector<std::uint8_t> bos;
    try {
      for (;;) {
        ps::Adres a;
        t->al(bos, a);
        std::lock_guard l(kilit);
        olaylar.push_back(a);
      }
    } catch (const ps::KapaliTutamakHatasi&) {
    }
  });
  const auto gorulen = [&] {
    std::lock_guard l(kilit);
    return olaylar;
  };

  ps::AkisUclari uclar;
  uclar.protokol = 6;
  uclar.yerel = {10, 0, 0, 2};
  uclar.uzak = {93, 184, 216, 34};
  uclar.yerel_port = 50000;
  uclar.uzak_port = 443;
  EXPECT_TRUE(t->sahip_sor_bekle(uclar, std::chrono::seconds(5)));
  auto o = gorulen();
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].olay, ps::AKIS_KURULDU);
  EXPECT_EQ(o[0].protokol, 6);
  EXPECT_EQ(o[0].yerel_port, 50000);
  EXPECT_EQ(o[0].pid, 77u);

  EXPECT_TRUE(t->tazele_bekle(17, 5353, std::chrono::seconds(5)));
  o = gorulen();
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[1].protokol, 17);
  EXPECT_EQ(o[1].pid, 78u);

  // Nothing in the tables: answered, nothing reported.
  uclar.yerel_port = 50001;
  EXPECT_TRUE(t->sahip_sor_bekle(uclar, std::chrono::seconds(5)));
  EXPECT_EQ(gorulen().size(), 2u);

  BelgeAdresi olay = bos_adres();
  olay.katman = FLOW;
  olay.olay = 1;
  olay.akis.pid = 77;
  olay.akis.yerel_port = 50000;
  olay.akis.protokol = 6;
  d_.ekle(FLOW, {}, olay);
  olay.olay = 2;
  d_.ekle(FLOW, {}, olay);
  ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] { return gorulen().size() == 3; }));
  EXPECT_EQ(gorulen()[2].olay, ps::AKIS_SILINDI);

  // The UDP socket, older than the handle, brings no close of its own: once its row is gone, the
  // next reading of the tables reports it closed.
  {
    std::lock_guard l(tablolar->kilit);
    tablolar->udp6.clear();
  }
  ASSERT_TRUE(SahteSurucuDenetimi::bekle([&] { return gorulen().size() == 4; }));
  o = gorulen();
  EXPECT_EQ(o[3].olay, ps::AKIS_SILINDI);
  EXPECT_EQ(o[3].protokol, 17);
  EXPECT_EQ(o[3].yerel_port, 5353);
  EXPECT_EQ(o[3].pid, 78u);

  t->kapat();
  okuyucu.join();
  t->bitir();
  EXPECT_EQ(d_.acik(FLOW), 0);
}

TEST(SurucuKutuphanesi, EksikEskiVeYokKutuphaneler) {
  const auto k = test::testler_klasoru();
  try {
    win::kutuphaneden_yukle(k / L"yok.dll");
    FAIL() << "yuklendi";
  } catch (const ps::PaketSurucusuHatasi& e) {
    EXPECT_EQ(std::string(e.what()).rfind("yok.dll: ", 0), 0u) << e.what();
  }
  try {
    win::kutuphaneden_yukle(k / L"sahte_surucu_eksik.dll");
    FAIL() << "yuklendi";
  } catch (const ps::PaketSurucusuHatasi& e) {
    EXPECT_NE(std::string(e.what()).find("WinDivertSetParam"), std::string::npos) << e.what();
  }
  // A 1.x library has every name but WinDivertShutdown: it declares no FLOW layer and is never
  // called, not even to open (its receive would write its address over the length).
  SahteSurucuDenetimi eski(L"sahte_surucu_eski.dll");
  ASSERT_TRUE(eski.hazir());
  eski.kayit();
  const auto b = win::kutuphaneden_yukle(eski.yol());
  EXPECT_FALSE(b->akis_katmani_var_mi());
  EXPECT_FALSE(b->surum().has_value());
  EXPECT_THROW(b->ac("false", ps::Katman::NETWORK, ps::SNIFF | ps::RECV_ONLY), ps::PaketSurucusuHatasi);
  EXPECT_EQ(eski.kayit(), "");
  // Nothing beside the test program: the system binding fails to load, the program's binding
  // fails at its first open instead.
  EXPECT_EQ(win::surucu_kutuphanesi(), k / L"WinDivert.dll");
  EXPECT_THROW(ps::sistem_surucusu(), ps::PaketSurucusuHatasi);
  auto g = gercek_surucu();
  ASSERT_TRUE(g);
  EXPECT_THROW(g->ac("false", ps::Katman::NETWORK, ps::SNIFF | ps::RECV_ONLY), ps::PaketSurucusuHatasi);
}

}  // namespace
}  // namespace norvasta::platform
