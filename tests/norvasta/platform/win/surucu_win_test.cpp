#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/paket_surucusu.h"
#include "norvasta/platform/surec.h"
#include "norvasta/platform/win/surucu_win.h"

namespace norvasta::platform {
namespace {

namespace ps = paket_surucusu;

std::filesystem::path surucu_testler_klasoru() {
  int kod = 0;
  const auto exe = surec::calisan_dosya(&kod);
  return std::filesystem::path(std::u8string(exe->begin(), exe->end())).parent_path();
}

// The stand-in library, loaded once more by the test for its control operations.
class SahteSurucu : public ::testing::Test {
 protected:
  void SetUp() override {
    yol_ = surucu_testler_klasoru() / L"sahte_surucu.dll";
    modul_ = ::LoadLibraryW(yol_.c_str());
    ASSERT_NE(modul_, nullptr);
    ekle_ = reinterpret_cast<decltype(ekle_)>(reinterpret_cast<void*>(::GetProcAddress(modul_, "Sahte_Ekle")));
    ac_hatasi_ =
        reinterpret_cast<decltype(ac_hatasi_)>(reinterpret_cast<void*>(::GetProcAddress(modul_, "Sahte_AcHatasi")));
    kayit_ = reinterpret_cast<decltype(kayit_)>(reinterpret_cast<void*>(::GetProcAddress(modul_, "Sahte_Kayit")));
    bekleyen_ =
        reinterpret_cast<decltype(bekleyen_)>(reinterpret_cast<void*>(::GetProcAddress(modul_, "Sahte_Bekleyen")));
    ASSERT_TRUE(ekle_ && ac_hatasi_ && kayit_ && bekleyen_);
    kayit();
    surucu_ = win::kutuphaneden_yukle(yol_);
  }
  void TearDown() override {
    surucu_.reset();
    if (modul_ != nullptr) ::FreeLibrary(modul_);
  }

  std::string kayit() {
    std::vector<char> t(1 << 16);
    kayit_(t.data(), static_cast<UINT>(t.size()));
    return t.data();
  }

  bool alici_bekle() {
    for (int i = 0; i < 5000; ++i) {
      if (bekleyen_() > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::filesystem::path yol_;
  HMODULE modul_ = nullptr;
  void (*ekle_)(int, const void*, UINT, const void*) = nullptr;
  void (*ac_hatasi_)(DWORD) = nullptr;
  void (*kayit_)(char*, UINT) = nullptr;
  int (*bekleyen_)() = nullptr;
  std::shared_ptr<ps::PaketSurucusu> surucu_;
};

TEST_F(SahteSurucu, AcParametreAlGonderKapatUctanUca) {
  auto t = surucu_->ac("not loopback", ps::Katman::NETWORK, 0);
  t->parametre_ayarla(ps::Parametre::QUEUE_LEN, 8192);
  t->parametre_ayarla(ps::Parametre::QUEUE_TIME, 2048);
  EXPECT_EQ(kayit(), "open not loopback 0 0 0\nparam 0 8192\nparam 1 2048\n");

  // Outbound and IPv6 bits in the flag word, interface indexes 7 and 9 after it.
  unsigned char adres[80]{};
  const std::uint32_t bayrak = (1u << 17) | (1u << 20);
  std::memcpy(adres + 8, &bayrak, 4);
  const std::uint32_t arayuz[2] = {7, 9};
  std::memcpy(adres + 16, arayuz, 8);
  const std::vector<std::uint8_t> paket = {0x60, 1, 2, 3, 4};
  ekle_(0, paket.data(), static_cast<UINT>(paket.size()), adres);

  std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
  ps::Adres a;
  ASSERT_EQ(t->al(tampon, a), paket.size());
  EXPECT_TRUE(std::equal(paket.begin(), paket.end(), tampon.begin()));
  EXPECT_TRUE(a.giden);
  EXPECT_TRUE(a.ipv6);
  EXPECT_EQ(a.katman, ps::Katman::NETWORK);

  // Sent back with the bytes and the address it came with.
  t->gonder(std::span<const std::uint8_t>(tampon.data(), paket.size()), a);
  EXPECT_EQ(kayit(),
            "recv 5\nsend 6001020304 0000120000000000"
            "0700000009000000\n");

  // A receive blocked on the handle fails at once when another thread closes it.
  auto alma = std::async(std::launch::async, [&] {
    ps::Adres b;
    try {
      t->al(tampon, b);
    } catch (const ps::KapaliTutamakHatasi&) {
      return true;
    }
    return false;
  });
  ASSERT_TRUE(alici_bekle());
  t->kapat();
  ASSERT_EQ(alma.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(alma.get());
  EXPECT_THROW(t->kapat(), ps::KapaliTutamakHatasi);
  EXPECT_THROW(t->gonder(paket, a), ps::KapaliTutamakHatasi);
  EXPECT_EQ(kayit(), "close\n");  // one close reached the library
}

TEST_F(SahteSurucu, AkisOlayiVeSadeceAlanTutamak) {
  auto t = surucu_->ac("true", ps::Katman::FLOW, ps::SNIFF | ps::RECV_ONLY);
  unsigned char adres[80]{};
  const std::uint32_t bayrak = 2 | (1u << 8) | (1u << 17);  // layer FLOW, event 1, outbound
  std::memcpy(adres + 8, &bayrak, 4);
  const std::uint32_t pid = 4321;
  std::memcpy(adres + 32, &pid, 4);
  const std::uint16_t port = 443;
  std::memcpy(adres + 68, &port, 2);
  adres[72] = 6;
  ekle_(2, nullptr, 0, adres);

  std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
  ps::Adres a;
  EXPECT_EQ(t->al(tampon, a), 0u);
  EXPECT_EQ(a.katman, ps::Katman::FLOW);
  EXPECT_EQ(a.olay, ps::AKIS_KURULDU);
  EXPECT_EQ(a.protokol, 6);
  EXPECT_EQ(a.yerel_port, 443);
  EXPECT_EQ(a.pid, 4321u);
  EXPECT_TRUE(a.giden);
  EXPECT_EQ(kayit(), "open true 2 0 5\nrecv 0\n");
  // The library refuses a send on a receive-only handle; that reaches us as a driver error.
  EXPECT_THROW(t->gonder(tampon, a), ps::PaketSurucusuHatasi);
  t->kapat();
}

TEST_F(SahteSurucu, AcmaHatasiSisteminMetniVeKoduyla) {
  ac_hatasi_(ERROR_ACCESS_DENIED);
  try {
    surucu_->ac("false", ps::Katman::NETWORK, ps::SNIFF | ps::RECV_ONLY);
    FAIL() << "acildi";
  } catch (const ps::PaketSurucusuHatasi& e) {
    EXPECT_EQ(e.kod(), static_cast<int>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(std::string(e.what()).empty());
  }
}

TEST(SurucuKutuphanesi, EksikKutuphaneVeEksikIslemHazirlikHatasi) {
  const auto k = surucu_testler_klasoru();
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
  // The version and the FLOW layer come from the library's own version resource.
  const auto guncel = win::kutuphaneden_yukle(k / L"sahte_surucu.dll");
  EXPECT_EQ(guncel->surum(), "2.2.2");
  EXPECT_TRUE(guncel->akis_katmani_var_mi());
  const auto eski = win::kutuphaneden_yukle(k / L"sahte_surucu_eski.dll");
  EXPECT_EQ(eski->surum(), "1.4.3");
  EXPECT_FALSE(eski->akis_katmani_var_mi());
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
