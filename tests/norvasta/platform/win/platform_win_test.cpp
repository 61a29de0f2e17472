#include <aclapi.h>
#include <sddl.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "norvasta/platform/arac.h"
#include "norvasta/platform/cokme.h"
#include "norvasta/platform/dosya.h"
#include "norvasta/platform/is_parcacigi.h"
#include "norvasta/platform/ortam.h"
#include "norvasta/platform/saat.h"
#include "norvasta/platform/surec.h"
#include "norvasta/platform/surec_bilgisi.h"
#include "norvasta/platform/tek_ornek.h"
#include "norvasta/platform/win/guvenlik_win.h"
#include "norvasta/platform/win/surec_bilgisi_win.h"
#include "norvasta/platform/win/win_ic.h"
#include "norvasta/platform/yol.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/wine.h"

namespace norvasta::platform {
namespace {

// This test binary's file name as Windows reports it (the binary holds several test files).
std::string kendi_adi() {
  wchar_t tampon[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, tampon, MAX_PATH);
  return std::filesystem::path(std::wstring(tampon, n)).filename().string();
}

using namespace std::chrono_literals;

std::filesystem::path testler_klasoru() {
  int kod = 0;
  return yol::utf8_yol(*surec::calisan_dosya(&kod)).parent_path();
}

// Runs the helper program through the tool runner, as netsh and schtasks are run.
arac::Sonuc yardimci(const std::vector<std::string>& argumanlar, std::chrono::milliseconds sure = 30s) {
  arac::klasor_ayarla(testler_klasoru());
  auto s = arac::calistir("win_yardimci", argumanlar, sure);
  arac::klasor_ayarla(std::nullopt);
  return s;
}

TEST(OrtamWin, YokIleBosAyri) {
  test::ortam_ayarla("NorvastaDeneme", "deger \xC3\xA7");
  EXPECT_EQ(ortam::oku("NORVASTADENEME"), "deger \xC3\xA7");
  test::ortam_ayarla("NorvastaBos", "");
  EXPECT_EQ(ortam::oku("NorvastaBos"), "");
  test::ortam_sil("NorvastaBos");
  EXPECT_EQ(ortam::oku("NorvastaBos"), std::nullopt);
  EXPECT_EQ(ortam::varsayilan_program_verisi(), "C:\\ProgramData");
}

TEST(SurecWin, CalisanDosyaSurumYoneticiVeSaat) {
  int kod = -1;
  const auto yol = surec::calisan_dosya(&kod);
  ASSERT_TRUE(yol);
  EXPECT_TRUE(yol->ends_with("\\" + kendi_adi())) << *yol;
  EXPECT_EQ(yol->substr(1, 2), ":\\");
  EXPECT_EQ(surec::isletim_sistemi_surumu().rfind("Windows ", 0), 0u);
  EXPECT_NO_THROW(surec::yonetici_mi());
  std::tm t{};
  ASSERT_TRUE(saat::yerel(86400 * 365, t));
  EXPECT_EQ(t.tm_year, 71);
  is_parcacigi::ad_ver("deneme-is-parcacigi");
}

// The shell's identity reads back as set (the process had none before).
TEST(SurecWin, UygulamaKimligiAyarlanir) {
  EXPECT_EQ(surec::uygulama_kimligi(), std::nullopt);
  surec::uygulama_kimligini_ayarla("Telmirex.Norvasta");
  if (test::wine_altinda()) GTEST_SKIP() << "Wine's shell accepts the identity but keeps none to read back";
  EXPECT_EQ(surec::uygulama_kimligi(), "Telmirex.Norvasta");
}

TEST(DosyaWin, YerineKoyVarOlanDosyaninUzerine) {
  const auto k = test::yeni_klasor("yerine");
  test::dosya_yaz(k / "hedef", "eski");
  {
    dosya::YazmaDosyasi d(k / "hedef.tmp");
    d.yaz("yeni");
    d.diske_yaz();
    d.kapat();
  }
  dosya::yerine_koy(k / "hedef.tmp", k / "hedef");
  EXPECT_EQ(test::dosya_oku(k / "hedef"), "yeni");
  EXPECT_FALSE(std::filesystem::exists(k / "hedef.tmp"));

  // The log's append file, and a name outside the ANSI code page.
  const auto gunluk = k / yol::utf8_yol("g\xC3\xBCnl\xC3\xBCk \xE2\x82\xAC.log");
  const int fd = dosya::ekleme_ac(gunluk);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(dosya::ekle(fd, "a\r\n"));
  EXPECT_TRUE(dosya::ekle(fd, "b\r\n"));
  EXPECT_EQ(dosya::boyut(fd), 6);
  dosya::kapat(fd);
  EXPECT_EQ(test::dosya_oku(gunluk), "a\r\nb\r\n");
}

std::wstring sddl(const std::filesystem::path& p) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(p.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &sd) != ERROR_SUCCESS) {
    return L"?";
  }
  wchar_t* metin = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &metin,
                                                         nullptr);
  std::wstring s = metin != nullptr ? metin : L"?";
  ::LocalFree(metin);
  ::LocalFree(sd);
  return s;
}

TEST(DosyaWin, VeriKlasoruYoneticilerVeSistemeKullanicilaraOkuma) {
  const auto k = test::yeni_klasor("acl") / "a" / "Norvasta";
  dosya::klasor_olustur(k);
  dosya::klasor_olustur(k);
  // Wine keeps no access list of its own on a folder (it shows one made from the file mode), so
  // the list is checked where the file system keeps it.
  const auto liste = sddl(k);
  if (!test::wine_altinda() || liste.rfind(L"D:P", 0) == 0) {
    EXPECT_EQ(liste, L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)");
  }
  test::dosya_yaz(k / "dosya", "x");
  EXPECT_THROW(dosya::klasor_olustur(k / "dosya"), std::system_error);

  // A write grant for everyone is refused, whoever owns the folder.
  const auto acik = test::yeni_klasor("acik");
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;BA)(A;;FW;;;WD)",
                                                                     SDDL_REVISION_1, &sd, nullptr));
  BOOL var = FALSE;
  BOOL varsayilan = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(sd, &var, &dacl, &varsayilan);
  ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<wchar_t*>(acik.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    dacl, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  ::LocalFree(sd);
  const auto durum = win::klasor_denetle(acik);
  EXPECT_TRUE(durum == win::KlasorDurumu::baskasi_yazar || durum == win::KlasorDurumu::baska_sahip);
  EXPECT_EQ(win::klasor_denetle(acik / "yok"), win::KlasorDurumu::okunamadi);
}

TEST(TekOrnekWin, IkinciSurecBaskasindaGorur) {
  const std::string ad = "Global\\NorvastaDeneme-" + std::to_string(::GetCurrentProcessId());
  // No one holds it yet: a second process takes it and lets it go when it ends.
  EXPECT_EQ(yardimci({"kilit", ad}).cikis_kodu, 0);
  ASSERT_EQ(tek_ornek::kilitle(ad, {}), tek_ornek::Sonuc::alindi);
  EXPECT_EQ(tek_ornek::kilitle(ad, {}), tek_ornek::Sonuc::baskasinda);
  const auto s = yardimci({"kilit", ad});
  ASSERT_TRUE(s.calisti()) << s.hata_metni;
  EXPECT_EQ(s.cikis_kodu, 1);
}

TEST(AracWin, CiktiHataCiktisiKodVeArgumanlar) {
  const std::vector<std::string> argumanlar = {"a b", "", "x\"y", "c:\\klasor\\", "\\\\sunucu\\\"p", "\xC3\xA7"};
  std::vector<std::string> hepsi = {"yaz"};
  hepsi.insert(hepsi.end(), argumanlar.begin(), argumanlar.end());
  const auto s = yardimci(hepsi);
  ASSERT_TRUE(s.calisti()) << s.hata_metni;
  EXPECT_EQ(s.cikis_kodu, 3);
  std::string beklenen;
  // The helper's narrow arguments are in the ANSI code page: the last one is left out of the check.
  for (std::size_t i = 0; i + 1 < argumanlar.size(); ++i) beklenen += argumanlar[i] + "\r\n";
  EXPECT_EQ(s.cikti.substr(0, beklenen.size()), beklenen);
  EXPECT_EQ(s.hata_ciktisi, "hata\r\n");
  EXPECT_EQ(arac::metne_coz(s.hata_ciktisi), "hata\n");

  const auto o = yardimci({"oku"});
  EXPECT_EQ(o.cikti, "0\r\n");  // standard input is the null device
}

TEST(AracWin, OlmayanAracBaslatilamadi) {
  arac::klasor_ayarla(testler_klasoru());
  const auto s = arac::calistir("olmayan_arac", {}, 5s);
  arac::klasor_ayarla(std::nullopt);
  EXPECT_EQ(s.hata, arac::HataTuru::baslatilamadi);
  EXPECT_EQ(s.win_kodu, static_cast<long>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(s.hata_metni.empty());
  EXPECT_EQ(s.hata_metni.find("olmayan"), std::string::npos);
  // Tools come from the system folder by absolute path.
  EXPECT_EQ(arac::yol("netsh").parent_path(), win::sistem_klasoru());
}

TEST(AracWin, ZamanAsimiAraciVeCocugunuBitirir) {
  const auto pid_dosyasi = test::yeni_klasor("cocuk") / "pid";
  const auto bas = std::chrono::steady_clock::now();
  const auto s = yardimci({"cocuklu", pid_dosyasi.string()}, 3s);
  EXPECT_LT(std::chrono::steady_clock::now() - bas, 60s);
  EXPECT_EQ(s.hata, arac::HataTuru::zaman_asimi);
  EXPECT_EQ(s.hata_metni, "timed out after 3 seconds");
  DWORD pid = 0;
  std::ifstream(pid_dosyasi) >> pid;
  ASSERT_NE(pid, 0u);
  HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (h != nullptr) {
    EXPECT_EQ(::WaitForSingleObject(h, 10000), WAIT_OBJECT_0) << "the child still runs";
    ::CloseHandle(h);
  }
}

// A TCP socket of this process listening on a loopback port.
struct DinleyenSoket {
  DinleyenSoket() {
    WSADATA w;
    if (::WSAStartup(MAKEWORD(2, 2), &w) != 0) return;
    basladi = true;
    s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0) return;
    int boy = sizeof a;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &boy) == 0) port = ::ntohs(a.sin_port);
  }
  ~DinleyenSoket() {
    if (s != INVALID_SOCKET) ::closesocket(s);
    if (basladi) ::WSACleanup();
  }
  bool hazir() const { return port != 0; }
  bool basladi = false;
  SOCKET s = INVALID_SOCKET;
  std::uint16_t port = 0;
};

TEST(SurecBilgisiWin, KendiSoketiKendiPidiyle) {
  DinleyenSoket d;
  ASSERT_TRUE(d.hazir());
  const std::uint16_t port = d.port;

  auto bilgi = surec_bilgisi::olustur();
  const auto soketler = bilgi->soketler();
  const auto it = std::find_if(soketler.begin(), soketler.end(), [&](const surec_bilgisi::Soket& k) {
    return k.protokol == surec_bilgisi::PROTOKOL_TCP && k.yerel.port == port;
  });
  ASSERT_NE(it, soketler.end());
  EXPECT_EQ(it->yerel.adres, "127.0.0.1");
  EXPECT_EQ(it->aile, 4);
  EXPECT_EQ(it->durum, "LISTEN");
  EXPECT_EQ(it->uzak, std::nullopt);
  // Wine's table gives no owner where it cannot map the host's socket to a process.
  if (!test::wine_altinda() || it->sahip != 0u) {
    EXPECT_EQ(it->sahip, ::GetCurrentProcessId());
  }
}

// A table that cannot be read (the IPv6 ones of a machine without IPv6) is left out and named;
// the others are still read, the plain reading drops it without failing.
TEST(SurecBilgisiWin, OkunamayanTabloYalnizKendisiDuser) {
  DinleyenSoket d;
  ASSERT_TRUE(d.hazir());
  const std::uint16_t port = d.port;

  struct Ornek {
    int protokol;
    int aile;
    bool soket_gorunur;
  };
  for (const Ornek o : {Ornek{surec_bilgisi::PROTOKOL_TCP, 6, true}, Ornek{surec_bilgisi::PROTOKOL_UDP, 6, true},
                        Ornek{surec_bilgisi::PROTOKOL_TCP, 4, false}}) {
    SCOPED_TRACE(::testing::Message() << o.protokol << " " << o.aile);
    int sorulan = 0;
    auto bilgi = win::surec_bilgisi_olustur([&](int protokol, int aile, void* tampon, DWORD* n) -> DWORD {
      ++sorulan;
      if (protokol == o.protokol && aile == o.aile) return ERROR_NOT_SUPPORTED;
      return win::sistem_tablo_sorgusu(protokol, aile, tampon, n);
    });
    std::vector<surec_bilgisi::OkunamayanTablo> okunamayan;
    const auto soketler = bilgi->soketleri_oku(okunamayan);
    EXPECT_EQ(okunamayan, (std::vector<surec_bilgisi::OkunamayanTablo>{
                              {o.protokol, o.aile, static_cast<int>(ERROR_NOT_SUPPORTED)}}));
    const auto bizim = [&](const surec_bilgisi::Soket& k) {
      return k.protokol == surec_bilgisi::PROTOKOL_TCP && k.aile == 4 && k.yerel.port == port;
    };
    EXPECT_EQ(std::any_of(soketler.begin(), soketler.end(), bizim), o.soket_gorunur);
    EXPECT_TRUE(std::none_of(soketler.begin(), soketler.end(), [&](const surec_bilgisi::Soket& k) {
      return k.protokol == o.protokol && k.aile == o.aile;
    }));
    EXPECT_EQ(sorulan, 4);
    const auto duz = bilgi->soketler();
    EXPECT_EQ(std::any_of(duz.begin(), duz.end(), bizim), o.soket_gorunur);
  }
}

// The creation time names one process: this one's stays, a child started later has a later one.
TEST(SurecBilgisiWin, BaslangicZamaniBirSureciAdlandirir) {
  auto bilgi = surec_bilgisi::olustur();
  const auto ben = bilgi->baslangic(::GetCurrentProcessId());
  ASSERT_TRUE(ben.has_value());
  EXPECT_EQ(bilgi->baslangic(::GetCurrentProcessId()), ben);
  std::wstring satir = L"\"" + (testler_klasoru() / L"win_yardimci.exe").wstring() + L"\" bekle";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(::CreateProcessW(nullptr, satir.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  const auto onun = bilgi->baslangic(pi.dwProcessId);
  ::TerminateProcess(pi.hProcess, 0);
  ::WaitForSingleObject(pi.hProcess, 10000);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  ASSERT_TRUE(onun.has_value());
  EXPECT_GE(*onun, *ben);
}

TEST(SurecBilgisiWin, SureclerVeHizmetler) {
  auto bilgi = surec_bilgisi::olustur();
  const auto liste = bilgi->surecler();
  EXPECT_TRUE(std::is_sorted(liste.begin(), liste.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; }));
  const auto ben = bilgi->surec(::GetCurrentProcessId());
  ASSERT_TRUE(ben);
  EXPECT_EQ(ben->ad, kendi_adi());
  int kod = 0;
  EXPECT_EQ(ben->yol, surec::calisan_dosya(&kod));
  EXPECT_EQ(bilgi->surec(0xFFFFFFF0u), std::nullopt);
  // Every service comes with the process id the enumeration gave it, and its process ids are that
  // one, without asking the service again: a running one's is a process of the list.
  std::vector<surec_bilgisi::Hizmet> hizmetler;
  ASSERT_NO_THROW(hizmetler = bilgi->hizmetler());
  for (const auto& h : hizmetler) {
    SCOPED_TRACE(h.ad);
    ASSERT_TRUE(h.pid.has_value());
    const auto pidler = bilgi->hizmet_pidleri(h);
    if (*h.pid == 0) {
      EXPECT_TRUE(pidler.empty());
      continue;
    }
    EXPECT_EQ(pidler, std::vector<std::uint32_t>{*h.pid});
  }
  // A record the enumeration did not make names no process.
  EXPECT_TRUE(bilgi->hizmet_pidleri({"NorvastaOlmayanHizmet", "", "NorvastaOlmayanHizmet", std::nullopt}).empty());
  EXPECT_TRUE(bilgi->hizmet_pidleri({"Durmus", "", "Durmus", 0}).empty());
  EXPECT_EQ(bilgi->hizmet_pidleri({"Calisan", "", "Calisan", 4242}), std::vector<std::uint32_t>{4242});
}

// The crash writer in a process that really dies of the fault.
// A stack overflow leaves the faulting thread almost no stack: its report must still be written.
// Wine overflows again while dispatching that exception and never reaches the filter.
TEST(CokmeWin, OlumculHataRaporuDosyaya) {
  const std::pair<std::string, std::string> durumlar[] = {
      {"cok", "Fatal fault: Access violation (0xc0000005)"},
      {"durdur", "Fatal fault: Aborted"},
      {"tasma", "Fatal fault: Stack overflow (0xc00000fd)"},
  };
  for (const auto& [kip, baslik] : durumlar) {
    SCOPED_TRACE(kip);
    if (kip == "tasma" && test::wine_altinda()) {
      std::printf("stack overflow report not checked: Wine cannot dispatch the exception\n");
      continue;
    }
    const auto dosya = test::yeni_klasor("cokme") / "cokme.log";
    const auto s = yardimci({kip, dosya.string()});
    ASSERT_TRUE(s.calisti()) << s.hata_metni;
    EXPECT_NE(s.cikis_kodu, 0);
    const std::string rapor = test::dosya_oku(dosya);
    EXPECT_EQ(rapor.rfind(baslik, 0), 0u) << rapor;
    EXPECT_NE(rapor.find("Current thread "), std::string::npos) << rapor;
    EXPECT_NE(rapor.find("win_yardimci.exe+0x"), std::string::npos) << rapor;
  }
  EXPECT_FALSE(cokme::yigin().empty());
}

}  // namespace
}  // namespace norvasta::platform
