#include "norvasta/sistem/guvenlik_duvari.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "norvasta/ceviri.h"
#include "norvasta/json_dosyasi.h"
#include "norvasta/platform/arac.h"
#include "norvasta/platform/yol.h"
#include "norvasta/sistem/guvenlik_duvari_ic.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/sahte_arac_ortam.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta::sistem::guvenlik_duvari {
namespace {

using ceviri::D;
using nlohmann::json;
using ::testing::ElementsAre;
using Satirlar = std::vector<std::vector<std::string>>;

std::vector<std::string> netsh(std::vector<std::string> argumanlar) {
  std::vector<std::string> tam = {"netsh", "advfirewall", "firewall"};
  tam.insert(tam.end(), argumanlar.begin(), argumanlar.end());
  return tam;
}

TEST(KuralAdi, AnahtarinOzetiVeVerilenDosyaAdi) {
  struct Durum {
    std::string yol;
    std::string ad;
  };
  const std::vector<Durum> durumlar = {
      {"c:\\program files\\app\\app.exe", "Norvasta - app.exe [0609de12]"},
      // Another spelling of the same path: the same digest.
      {"c:/program files/app/./x/../app.exe", "Norvasta - app.exe [0609de12]"},
      {"c:\\program files\\\\app\\app.exe", "Norvasta - app.exe [0609de12]"},
      // Two app.exe in different folders are kept apart.
      {"c:\\a\\app.exe", "Norvasta - app.exe [b897ea77]"},
      {"c:\\b\\app.exe", "Norvasta - app.exe [9e3bde40]"},
  };
#ifdef _WIN32
  for (const Durum& d : durumlar) EXPECT_EQ(kural_adi(d.yol), d.ad) << d.yol;
  // The file name after a drive's colon.
  EXPECT_TRUE(kural_adi("C:app.exe").starts_with("Norvasta - app.exe ["));
  // An older key's name: the one the invariant lower case gave a Turkish capital I with dot.
  EXPECT_EQ(eski_kural_adlari("C:\\Ismail\\a.exe"), std::vector<std::string>{});
  const std::string ismail = kural_adi("C:\\ismail\\a.exe");
  EXPECT_EQ(eski_kural_adlari("C:\\İsmail\\a.exe"),
            std::vector<std::string>{"Norvasta - a.exe " + ismail.substr(ismail.rfind('['))});
#else
  // On Linux "\\" is a character of a name: the same digests for "/" spellings of one path.
  const auto ozet_ = [](const std::string& ad) { return ad.substr(ad.rfind('[')); };
  EXPECT_EQ(ozet_(kural_adi("/program files/app/app.exe")), ozet_(kural_adi("/program files/app/./x/../app.exe")));
  EXPECT_NE(ozet_(kural_adi("/a/app.exe")), ozet_(kural_adi("/b/app.exe")));
  EXPECT_EQ(kural_adi("/x/back\\slash").substr(0, 22), "Norvasta - back\\slash ");
  // A program whose key took a new form keeps its old rules findable by their old name.
  EXPECT_TRUE(eski_kural_adlari("/x/a.exe").empty());
  EXPECT_EQ(eski_kural_adlari("/x/Fetch").size(), 1u);  // the folded key's
  ASSERT_EQ(eski_kural_adlari("/x/back\\slash").size(), 1u);
  EXPECT_NE(eski_kural_adlari("/x/back\\slash").front(), kural_adi("/x/back\\slash"));
  (void)durumlar;
#endif
  // Letter case: one program on Windows (the file name as passed), two on Linux.
#ifdef _WIN32
  EXPECT_EQ(kural_adi("C:/Program Files/APP/APP.EXE"), "Norvasta - APP.EXE [0609de12]");
#else
  const auto ozet = [](const std::string& ad) { return ad.substr(ad.rfind('[')); };
  EXPECT_NE(ozet(kural_adi("/x/Fetch")), ozet(kural_adi("/x/fetch")));
#endif
}

TEST(SistemDosyasi, WindowsKlasorununAltindakiler) {
  test::ortam_sil("SystemRoot");
  EXPECT_TRUE(sistem_dosyasi_mi("C:\\Windows\\System32\\svchost.exe"));
  EXPECT_TRUE(sistem_dosyasi_mi("c:/windows/notepad.exe"));
  EXPECT_FALSE(sistem_dosyasi_mi("C:\\WindowsApps\\x.exe"));
  EXPECT_FALSE(sistem_dosyasi_mi("C:\\Windows"));
  EXPECT_FALSE(sistem_dosyasi_mi("D:\\Windows\\x.exe"));
  test::ortam_ayarla("SystemRoot", "D:\\Win");
  EXPECT_TRUE(sistem_dosyasi_mi("d:\\win\\x.exe"));
  EXPECT_FALSE(sistem_dosyasi_mi("C:\\Windows\\notepad.exe"));
  test::ortam_sil("SystemRoot");
}

#ifndef _WIN32
// Linux's system programs carry the machine's connectivity: the resolver, the network manager,
// the DHCP client. Under the system folders as written or once links are resolved.
TEST(SistemDosyasi, LinuxSistemProgramlari) {
  for (const char* yol : {"/usr/sbin/NetworkManager", "/sbin/dhclient", "/usr/lib/systemd/systemd-resolved",
                          "/lib/x/y", "/usr/libexec/z"}) {
    EXPECT_TRUE(sistem_dosyasi_mi(yol)) << yol;
  }
  for (const char* yol : {"/opt/oyun/oyun", "/usr/bin-x/a", "/usr/libx/a", "/home/k/usr/sbin/a"}) {
    EXPECT_FALSE(sistem_dosyasi_mi(yol)) << yol;
  }
  // A link from anywhere into them counts as what it leads to.
  const auto klasor = test::yeni_klasor("sistem");
  std::filesystem::path hedef;
  for (const char* aday : {"/usr/lib/os-release", "/usr/sbin/nologin", "/sbin/ldconfig"}) {
    if (std::filesystem::exists(aday)) hedef = aday;
  }
  if (hedef.empty()) GTEST_SKIP() << "no file under the system folders to link to";
  std::filesystem::create_symlink(hedef, klasor / "baglanti");
  EXPECT_TRUE(sistem_dosyasi_mi((klasor / "baglanti").string()));
  test::dosya_yaz(klasor / "kendi", "x");
  EXPECT_FALSE(sistem_dosyasi_mi((klasor / "kendi").string()));
}

// A program outside those folders that runs as a system service (its process in a service's
// group of the system slice) asks too; the same file run otherwise does not.
TEST(SistemDosyasi, SistemHizmetiOlarakCalisan) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a control group";
  std::filesystem::path kok;
  {
    std::ifstream baglamalar("/proc/self/mountinfo");
    for (std::string satir; kok.empty() && std::getline(baglamalar, satir);) {
      std::istringstream ss(satir);
      std::string alan, nokta;
      for (int i = 0; i < 5; ++i) ss >> (i == 4 ? nokta : alan);
      while (ss >> alan && alan != "-") {
      }
      if (ss >> alan && alan == "cgroup2") kok = nokta;
    }
  }
  if (kok.empty()) GTEST_SKIP() << "no cgroup v2 hierarchy";
  const auto klasor = test::yeni_klasor("hizmet");
  const auto program = klasor / "hizmet";
  std::filesystem::copy_file("/bin/sleep", program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const auto calistir = [&program] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(program.c_str(), "hizmet", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  };
  const auto bitir = [](pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  };
  const auto calisiyor = [&program](pid_t pid) {
    std::error_code h;
    for (int i = 0; i < 500; ++i) {
      if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", h) == program) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };

  const pid_t duz = calistir();
  ASSERT_TRUE(calisiyor(duz));
  EXPECT_FALSE(sistem_dosyasi_mi(program.string()));
  bitir(duz);

  const auto dilim = kok / "system.slice";
  std::error_code h;
  const bool dilim_bizim = std::filesystem::create_directory(dilim, h);
  const auto grup = dilim / ("norvasta-deneme-" + std::to_string(::getpid()) + ".service");
  if (!std::filesystem::create_directory(grup, h)) GTEST_SKIP() << "no service group could be made: " << h.message();
  const pid_t hizmet = calistir();
  bool tasindi = false;
  if (calisiyor(hizmet)) {
    std::ofstream surecler(grup / "cgroup.procs");
    surecler << hizmet << std::flush;
    tasindi = static_cast<bool>(surecler);
  }
  const bool sistem = tasindi && sistem_dosyasi_mi(program.string());
  bitir(hizmet);
  // An emptied group can go only once the kernel has taken the process out.
  for (int i = 0; i < 500 && !std::filesystem::remove(grup, h); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (dilim_bizim) std::filesystem::remove(dilim, h);
  // A hierarchy whose groups take no process here (one a service manager delegates elsewhere).
  if (!tasindi) GTEST_SKIP() << "the process could not be moved into the service group";
  EXPECT_TRUE(sistem);
}
#endif

class GuvenlikDuvari : public ::testing::Test {
 protected:
  GuvenlikDuvari() : arac_(SAHTE_ARAC) {}

  // `ad` is UTF-8 and may hold folders ('/').
  std::string dosya(const std::string& ad = "app.exe") {
    const auto yol = test::yeni_klasor("program") / platform::yol::utf8_yol(ad);
    std::filesystem::create_directories(yol.parent_path());
    test::dosya_yaz(yol, "x");
    return platform::yol::utf8_metni(yol);
  }

  json kural(const std::string& ad, const std::string& yon, const std::string& program,
             const std::string& etkin = "yes") {
    return {{"name", ad}, {"dir", yon}, {"action", "block"}, {"program", program}, {"enable", etkin}};
  }

  void kurallar_yaz(const std::vector<json>& kurallar) { arac_.durum_yaz({{"kurallar", kurallar}}); }

  json kurallar() { return arac_.durum().value("kurallar", json::array()); }

  // On Windows the test process leaves its console: the program has none, and a process with one
  // cannot lend its tools a console in UTF-8.
  static void konsolsuz() {
#ifdef _WIN32
    ::FreeConsole();
#endif
  }

  test::SahteAracOrtami arac_;
};

// Blanks and non-ASCII letters reach the tool intact, as one argument each.
TEST_F(GuvenlikDuvari, EngelleIkiYonuSiraylaYazar) {
  for (const char* program : {"app.exe", "A\xc4\x9f S\xc4\xb1n\xc4\xb1r\xc4\xb1/Oyun Ba\xc5\x9flat.exe"}) {
    SCOPED_TRACE(program);
    arac_.kayitlari_sil();
    const std::string yol = dosya(program);
    const std::string ad = kural_adi(yol);
    const Sonuc s = engelle(yol);
    EXPECT_TRUE(s.tamam);
    EXPECT_EQ(s.mesaj, D("fw.engellendi"));
    EXPECT_THAT(
        arac_.kayitlar(),
        ElementsAre(netsh({"show", "rule", "name=" + ad}),
                    netsh({"add", "rule", "name=" + ad, "dir=out", "action=block", "program=" + yol, "enable=yes"}),
                    netsh({"add", "rule", "name=" + ad, "dir=in", "action=block", "program=" + yol, "enable=yes"})));
    EXPECT_TRUE(engelli_mi(yol));
  }
}

TEST_F(GuvenlikDuvari, DuraklatilmisEngelKapaliYazilir) {
  const std::string yol = dosya();
  ASSERT_TRUE(engelle(yol, false).tamam);
  const json k = kurallar();
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0]["enable"], "no");
  EXPECT_EQ(k[1]["enable"], "no");
}

TEST_F(GuvenlikDuvari, OlmayanDosyaVeKlasorAracCalistirmaz) {
  for (const std::string& yol : {(test::gecici_kok() / "yok.exe").string(), test::yeni_klasor("klasor").string()}) {
    const Sonuc s = engelle(yol);
    EXPECT_FALSE(s.tamam);
    EXPECT_EQ(s.mesaj, D("fw.dosya_yok", {{"yol", yol}}));
  }
  EXPECT_TRUE(arac_.kayitlar().empty());
}

TEST_F(GuvenlikDuvari, VarOlanKuralaDokunulmaz) {
  const std::string yol = dosya();
  // One direction only, and disabled: still "in place", and left as it is.
  kurallar_yaz({kural(kural_adi(yol), "in", yol, "no")});
  const Sonuc s = engelle(yol);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("fw.engellendi"));
  EXPECT_EQ(arac_.kayitlar().size(), 1u);
  EXPECT_EQ(kurallar().size(), 1u);
  EXPECT_EQ(kurallar()[0]["enable"], "no");
}

TEST_F(GuvenlikDuvari, GelenEklenemezseGidenGeriAlinir) {
  const std::string yol = dosya();
  const std::string ad = kural_adi(yol);
  // Non-UTF-8 bytes in the tool's output are replaced, never an error.
  arac_.senaryo_ekle(
      {{"alt", "add"}, {"iceren", "dir=in"}, {"kod", 1}, {"cikti", "  \r\nReddedildi "}, {"cikti_hex", "ff0d0a"}});
  const Sonuc s = engelle(yol);
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj,
            D("fw.eklenemedi", {{"yon", D("fw.yon.gelen")}, {"ayrinti", QStringLiteral("Reddedildi \uFFFD")}}));
  const Satirlar k = arac_.kayitlar();
  ASSERT_EQ(k.size(), 5u);
  EXPECT_EQ(k[3], netsh({"show", "rule", "name=" + ad}));
  EXPECT_EQ(k[4], netsh({"delete", "rule", "name=" + ad}));
  EXPECT_TRUE(kurallar().empty());
}

TEST_F(GuvenlikDuvari, GidenEklenemezseGelenDenenmez) {
  const std::string yol = dosya();
  arac_.senaryo_ekle({{"alt", "add"}, {"kod", 1}, {"hata", "Erisim engellendi.\r\n"}});
  const Sonuc s = engelle(yol);
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("fw.eklenemedi", {{"yon", D("fw.yon.giden")}, {"ayrinti", "Erisim engellendi."}}));
  const Satirlar k = arac_.kayitlar();
  // The test, the failing outbound add, the roll-back's test; nothing to delete.
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[1][3], "add");
  EXPECT_EQ(k[1][6], "dir=out");
  EXPECT_EQ(k[2][3], "show");
}

TEST_F(GuvenlikDuvari, KaldirKuralYoksaSilmeDenemez) {
  const std::string yol = dosya();
  const Sonuc s = kaldir(yol);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("fw.engel_yok"));
  EXPECT_EQ(arac_.kayitlar().size(), 1u);
}

TEST_F(GuvenlikDuvari, KaldirDosyaSilinmisOlsaDaCalisir) {
  const std::string yol = dosya();
  ASSERT_TRUE(engelle(yol).tamam);
  std::filesystem::remove(yol);
  const Sonuc s = kaldir(yol);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("fw.acildi"));
  EXPECT_TRUE(kurallar().empty());
  EXPECT_EQ(arac_.kayitlar().back(), netsh({"delete", "rule", "name=" + kural_adi(yol)}));
}

TEST_F(GuvenlikDuvari, SilmeBasarisizsaAyrintiyla) {
  const std::string yol = dosya();
  ASSERT_TRUE(engelle(yol).tamam);
  arac_.senaryo_ekle({{"alt", "delete"}, {"kod", 1}, {"cikti", " kilitli \r\n"}});
  const Sonuc s = kaldir(yol);
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("fw.silinemedi", {{"ayrinti", "kilitli"}}));
}

// A listing in another language: labels differ, the prefix is looked for on the value side.
constexpr const char* LISTE =
    "\r\nRegelname:                            Norvasta - a.exe [11111111]\r\n"
    "----------------------------------------------------------------------\r\n"
    "Programm:                             C:\\Norvasta - kopya\\b.exe\r\n"
    "\r\nRegelname:                            Norvasta - a.exe [11111111]\r\n"
    "Richtung:                             In\r\n"
    "Regelname:                            Baska bir kural\r\n"
    "Regelname:                            Norvasta - b.exe [22222222]\r\n"
    "Norvasta - c.exe [33333333] satiri iki nokta icermez\r\n"
    "Ok.\r\n";

TEST_F(GuvenlikDuvari, ListeOnekiDegerTarafindaArarTekrarlariAtar) {
  arac_.senaryo_ekle({{"alt", "show"}, {"iceren", "name=all"}, {"kod", 0}, {"cikti", LISTE}});
  EXPECT_THAT(bizim_kurallarimiz(), ElementsAre("Norvasta - a.exe [11111111]", "Norvasta - b.exe [22222222]"));
  EXPECT_THAT(arac_.kayitlar(), ElementsAre(netsh({"show", "rule", "name=all"})));
}

TEST_F(GuvenlikDuvari, ListeGercekKurallarlaTutarli) {
  const std::string a = dosya("a.exe");
  const std::string b = dosya("b.exe");
  ASSERT_TRUE(engelle(a).tamam);
  ASSERT_TRUE(engelle(b).tamam);
  EXPECT_THAT(bizim_kurallarimiz(), ElementsAre(kural_adi(a), kural_adi(b)));
}

TEST(AdOzeti, YalnizcaOnaltilikSonEki) {
  const std::vector<std::pair<std::string, std::string>> durumlar = {
      {"Norvasta - app.exe [0609de12]", "0609de12"},
      {"Norvasta - ??.exe [0609de12]", "0609de12"},
      {"Norvasta - app.exe [0609DE12]", ""},  // never written in upper case
      {"Norvasta - app.exe[0609de12]", ""},
      {"Norvasta - app.exe [0609de1]", ""},
      {"Norvasta - app.exe [0609de12] ", ""},
      {"[0609de12]", ""},
  };
  for (const auto& [ad, ozet] : durumlar) EXPECT_EQ(ad_ozeti(ad), ozet) << ad;
}

// The tool lists names in the console's code page, where some letters do not survive; every name
// the program made is still found, switched and deleted by the sweeps over that listing.
TEST_F(GuvenlikDuvari, HerHarfliAdKonsolListesindenBulunur) {
  konsolsuz();
  const std::vector<std::string> adlar = {"\xe5\xbe\xae\xe4\xbf\xa1.exe", "app.exe", "M\xc3\xbczik.exe",
                                          "A\xc4\x9f S\xc4\xb1n\xc4\xb1r\xc4\xb1.exe"};
  std::vector<std::string> yollar;
  for (const std::string& ad : adlar) {
    yollar.push_back(dosya(ad));
    ASSERT_TRUE(engelle(yollar.back()).tamam) << ad;
  }
  // The listing is read in UTF-8: every name comes back as written.
  std::vector<std::string> beklenen;
  for (const std::string& yol : yollar) beklenen.push_back(kural_adi(yol));
  EXPECT_EQ(bizim_kurallarimiz(), beklenen);
  // In the console's own code page the same listing loses letters; the names found by their
  // digest still serve a listing that could not be set to UTF-8.
  const auto sistemde = platform::arac::calistir("netsh", {"advfirewall", "firewall", "show", "rule", "name=all"},
                                                 std::chrono::seconds(20));
  EXPECT_EQ(sistemde.kodlama, platform::arac::Kodlama::sistem);
  EXPECT_EQ(platform::arac::metne_coz(sistemde.cikti).find(kural_adi(yollar[0])), std::string::npos);

  EXPECT_EQ(kurali_olanlar(yollar), yollar);
  EXPECT_EQ(kurali_olanlar({dosya("yok.exe")}), std::vector<std::string>{});

  for (const bool etkin : {false, true}) {
    const auto [sayi, hata] = hepsini_etkinlestir(etkin, yollar);
    EXPECT_EQ(sayi, 4);
    EXPECT_FALSE(hata.has_value()) << hata->toStdString();
    const json k = kurallar();
    ASSERT_EQ(k.size(), 8u);
    for (const json& r : k) EXPECT_EQ(r["enable"], etkin ? "yes" : "no") << r["name"];
  }

  EXPECT_EQ(hepsini_temizle(yollar), 4);
  EXPECT_TRUE(kurallar().empty());
}

// A rule of a program no longer known, whose name has letters outside the console's code page
// (437 here: ASCII and a few accented letters), is found whole in the listing and deleted by the
// sweeps.
TEST_F(GuvenlikDuvari, BilinmeyenPrograminKuraliHerHarfleSilinir) {
  konsolsuz();
  const std::string ad = "Norvasta - \xc4\xb0\xc5\x9f\xc3\xa7i a\xc4\x9f\xc4\xb1 \xe5\xbe\xae.exe [1a2b3c4d]";
  const std::string program = "C:\\gone\\x.exe";
  for (const bool temizle : {true, false}) {
    SCOPED_TRACE(temizle);
    kurallar_yaz({kural(ad, "out", program), kural(ad, "in", program), kural("Baska", "out", program)});
    EXPECT_THAT(bizim_kurallarimiz(), ElementsAre(ad));
    if (temizle) {
      EXPECT_EQ(hepsini_temizle({}), 1);
    } else {
      const Temizlik t = istenmeyenleri_kaldir({}, {});
      EXPECT_EQ(t.silinen, 1);
      EXPECT_TRUE(t.hatalar.empty());
    }
    const json kalan = kurallar();
    ASSERT_EQ(kalan.size(), 1u);
    EXPECT_EQ(kalan[0]["name"], "Baska");
    EXPECT_EQ(arac_.kayitlar().back(), netsh({"delete", "rule", "name=" + ad}));
  }
}

#ifdef _WIN32
// The program itself has no console: the tool borrows the windowless one of a stand-by run, set
// to UTF-8, and the process's standard handles are as they were afterwards.
TEST_F(GuvenlikDuvari, KonsolsuzSurecteDeListeUtf8) {
  const HANDLE oncesi = ::GetStdHandle(STD_OUTPUT_HANDLE);
  konsolsuz();
  const std::string ad = "Norvasta - \xc4\xb0\xc5\x9f\xc3\xa7i.exe [1a2b3c4d]";
  kurallar_yaz({kural(ad, "out", "C:\\gone\\x.exe"), kural(ad, "in", "C:\\gone\\x.exe")});
  const auto s = platform::arac::calistir("netsh", {"advfirewall", "firewall", "show", "rule", "name=all"},
                                          std::chrono::seconds(20), platform::arac::Kodlama::utf8);
  EXPECT_EQ(s.kodlama, platform::arac::Kodlama::utf8);
  EXPECT_NE(platform::arac::metne_coz(s.cikti, s.kodlama).find(ad), std::string::npos);
  EXPECT_EQ(hepsini_temizle({}), 1);
  EXPECT_TRUE(kurallar().empty());
  EXPECT_EQ(::GetStdHandle(STD_OUTPUT_HANDLE), oncesi);
  // The stand-by runs are no runs of the tool.
  for (const auto& k : arac_.kayitlar()) EXPECT_GT(k.size(), 1u);
}
#endif

class BesKural : public GuvenlikDuvari {
 protected:
  void SetUp() override {
    std::vector<json> k;
    for (int i = 1; i <= 5; ++i) {
      adlar.push_back("Norvasta - p" + std::to_string(i) + ".exe [0000000" + std::to_string(i) + "]");
      k.push_back(kural(adlar.back(), "out", "C:\\p.exe"));
      k.push_back(kural(adlar.back(), "in", "C:\\p.exe"));
    }
    kurallar_yaz(k);
  }
  std::vector<std::string> adlar;
};

TEST_F(BesKural, UcuncuAnahtarBasarisizsaSonrakilereDokunulmaz) {
  arac_.senaryo_ekle({{"alt", "set"}, {"iceren", "name=" + adlar[2]}, {"kod", 1}, {"cikti", "\r\n olmadi \r\n"}});
  const auto [sayi, hata] = hepsini_etkinlestir(false);
  EXPECT_EQ(sayi, 2);
  EXPECT_EQ(hata, QStringLiteral("olmadi"));
  const Satirlar k = arac_.kayitlar();
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(k[1], netsh({"set", "rule", "name=" + adlar[0], "new", "enable=no"}));
  const json durum = kurallar();
  EXPECT_EQ(durum[0]["enable"], "no");
  EXPECT_EQ(durum[6]["enable"], "yes");
}

TEST_F(BesKural, HepsiAcilirSayiProgramlaridir) {
  const auto [sayi, hata] = hepsini_etkinlestir(true);
  EXPECT_EQ(sayi, 5);
  EXPECT_FALSE(hata.has_value());
}

TEST_F(BesKural, TemizlemeBasarisiziAtlayipDevamEder) {
  arac_.senaryo_ekle({{"alt", "delete"}, {"iceren", "name=" + adlar[1]}, {"kod", 1}});
  EXPECT_EQ(hepsini_temizle(), 4);
  const json kalan = kurallar();
  ASSERT_EQ(kalan.size(), 2u);
  EXPECT_EQ(kalan[0]["name"], adlar[1]);
}

TEST_F(GuvenlikDuvari, BasarisizListeHicbirSeyeDokunmaz) {
  arac_.senaryo_ekle({{"alt", "show"}, {"kod", 1}, {"cikti", LISTE}});
  EXPECT_EQ(hepsini_temizle(), 0);
  const auto [sayi, hata] = hepsini_etkinlestir(true);
  EXPECT_EQ(sayi, 0);
  EXPECT_FALSE(hata.has_value());
  EXPECT_EQ(arac_.kayitlar().size(), 2u);
}

TEST_F(GuvenlikDuvari, SifirOlmayanCikisTekUyariSatiriBirakir) {
  const std::string yol = dosya();
  const auto once = test::gunluk_boyutu();
  EXPECT_FALSE(engelli_mi(yol));
  const auto satirlar = test::yeni_gunluk_satirlari(once);
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_TRUE(satirlar[0].ends_with(" W fw alt=show kod=1")) << satirlar[0];
}

// A tool that is not there: the OS's own code for a missing file.
#ifdef _WIN32
const std::string FW_ARAC_YOK_KODLARI = "win=2 errno=-";
#else
const std::string FW_ARAC_YOK_KODLARI = "win=- errno=2";
#endif

TEST_F(GuvenlikDuvari, CalismayanAracBasariSayilmaz) {
  const std::string yol = dosya();
  ASSERT_TRUE(engelle(yol).tamam);
  arac_.kaldir("netsh");
  const auto once = test::gunluk_boyutu();

  EXPECT_FALSE(engelli_mi(yol));
  const Sonuc k = kaldir(yol);
  EXPECT_FALSE(k.tamam);
  EXPECT_NE(k.mesaj, D("fw.engel_yok"));
  const Sonuc e = engelle(dosya("b.exe"));
  EXPECT_FALSE(e.tamam);
  const auto [sayi, hata] = hepsini_etkinlestir(true);
  EXPECT_EQ(sayi, 0);
  EXPECT_TRUE(hata.has_value());
  EXPECT_EQ(hepsini_temizle(), 0);

  for (const std::string& satir : test::yeni_gunluk_satirlari(once)) {
    const bool alt_bilinen = std::ranges::any_of(
        std::vector<std::string>{"show", "add", "delete", "set"},
        [&](const std::string& alt) { return satir.find(" W fw alt=" + alt + " ") != std::string::npos; });
    EXPECT_TRUE(alt_bilinen) << satir;
    EXPECT_TRUE(satir.ends_with(" istisna=AracBaslatilamadi " + FW_ARAC_YOK_KODLARI)) << satir;
  }
}

TEST_F(GuvenlikDuvari, CalismayanAracinMesajiAyrintiOlur) {
  const std::string yol = dosya();
  arac_.kaldir("netsh");
  const Sonuc e = engelle(yol);
  const std::string metin = std::generic_category().message(ENOENT);
  EXPECT_EQ(e.mesaj, D("fw.eklenemedi", {{"yon", D("fw.yon.giden")}, {"ayrinti", metin}}));
  EXPECT_EQ(kaldir(yol).mesaj, D("fw.silinemedi", {{"ayrinti", metin}}));
}

TEST(GuvenlikDuvariZamanAsimi, AsilanAracOldurulurUyariYazilir) {
  test::SahteAracOrtami arac(SAHTE_ARAC, std::chrono::milliseconds(300));
  arac.senaryo_ekle({{"alt", "show"}, {"bekle_ms", 60000}, {"kod", 0}});
  const auto once = test::gunluk_boyutu();
  EXPECT_FALSE(engelli_mi("C:\\x\\app.exe"));
  const auto satirlar = test::yeni_gunluk_satirlari(once);
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_TRUE(satirlar[0].ends_with(" W fw alt=show istisna=ZamanAsimi win=- errno=-")) << satirlar[0];
}

TEST_F(GuvenlikDuvari, TehlikeliYollarHicAracCalistirmadanReddedilir) {
  const auto klasor = test::yeni_klasor("tehlikeli");
  std::vector<std::string> yollar;
  for (const char* ad :
       {"a\"b.exe", "a\rb.exe", "a\nb.exe", "a\tb.exe", "a*.exe", "a?.exe", "a<b.exe", "a>b.exe", "a|b.exe"}) {
    yollar.push_back((klasor / ad).string());
    // The file exists: the refusal is not the missing-file check.
    test::dosya_yaz(yollar.back(), "x");
  }
  yollar.push_back((klasor / "a").string() + std::string("\0b.exe", 6));
  for (const std::string& yol : yollar) {
    const Sonuc e = engelle(yol);
    EXPECT_FALSE(e.tamam);
    EXPECT_EQ(e.mesaj, D("fw.dosya_yok", {{"yol", yol}}));
    EXPECT_FALSE(kaldir(yol).tamam);
    EXPECT_FALSE(engelli_mi(yol));
  }
  EXPECT_TRUE(arac_.kayitlar().empty());
}


// The program's own table (the store on Linux), with an enforcer that records what it is given.
class KayitliUygulayici final : public platform::engel::Uygulayici {
 public:
  std::optional<std::string> ayarla(const std::vector<platform::engel::Engel>& engeller) override {
    verilen.push_back(engeller);
    return hata;
  }
  // Each set handed over, as "path:out/in" texts.
  std::vector<std::string> son() const {
    std::vector<std::string> metin;
    if (verilen.empty()) return metin;
    for (const auto& e : verilen.back()) {
      metin.push_back(e.exe_yolu + ":" + (e.giden ? "out" : "") + "/" + (e.gelen ? "in" : ""));
    }
    return metin;
  }
  std::vector<std::vector<platform::engel::Engel>> verilen;
  std::optional<std::string> hata;
};

// One entry of the block table as the file holds it (paths escaped as JSON, whatever they hold).
json engel_tablosu_kurali(const std::string& ad, const char* yon, const std::string& program, bool etkin) {
  return {{"ad", ad}, {"yon", yon}, {"program", program}, {"etkin", etkin}};
}

class EngelTablosu : public ::testing::Test {
 protected:
  EngelTablosu() : uygulayici_(std::make_shared<KayitliUygulayici>()) {
    depo_ayarla(Depo::tablo);
    yollar::veri_dizinini_hazirla();
    std::filesystem::remove(tablo::dosya());
    uygulayici_ayarla(uygulayici_);
  }
  ~EngelTablosu() override {
    uygulayici_ayarla(nullptr);
    depo_ayarla(std::nullopt);
  }

  std::string dosya(const std::string& ad = "app") {
    const auto yol = test::yeni_klasor("program") / ad;
    test::dosya_yaz(yol, "x");
    return yol.string();
  }

  json tablo_json() { return json::parse(test::dosya_oku(tablo::dosya())); }

  std::shared_ptr<KayitliUygulayici> uygulayici_;
};

TEST_F(EngelTablosu, EngelIkiYonYazarUygularVeKaldirilir) {
  const std::string yol = dosya();
  const std::string ad = kural_adi(yol);
  EXPECT_FALSE(engelli_mi(yol));
  const Sonuc s = engelle(yol);
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("fw.engellendi"));
  EXPECT_TRUE(engelli_mi(yol));
  EXPECT_EQ(
      tablo_json(),
      (json{{"kurallar", {engel_tablosu_kurali(ad, "out", yol, true), engel_tablosu_kurali(ad, "in", yol, true)}}}));
  EXPECT_THAT(uygulayici_->son(), ElementsAre(yol + ":out/in"));
  // The file is written as every data file: CR LF, no final line end.
  const std::string metin = test::dosya_oku(tablo::dosya());
  EXPECT_NE(metin.find("\r\n"), std::string::npos);
  EXPECT_NE(metin.back(), '\n');
  EXPECT_THAT(bizim_kurallarimiz(), ElementsAre(ad));

  // A second block finds the rules and leaves them as they are.
  const auto verilen = uygulayici_->verilen.size();
  EXPECT_TRUE(engelle(yol, false).tamam);
  EXPECT_EQ(tablo_json()["kurallar"][0]["etkin"], true);
  EXPECT_EQ(uygulayici_->verilen.size(), verilen);

  // An unblock works after the program's file has gone.
  std::filesystem::remove(yol);
  const Sonuc k = kaldir(yol);
  EXPECT_TRUE(k.tamam);
  EXPECT_EQ(k.mesaj, D("fw.acildi"));
  EXPECT_FALSE(engelli_mi(yol));
  EXPECT_TRUE(uygulayici_->son().empty());
  const Sonuc yine = kaldir(yol);
  EXPECT_TRUE(yine.tamam);
  EXPECT_EQ(yine.mesaj, D("fw.engel_yok"));
}

TEST_F(EngelTablosu, OlmayanDosyaVeKlasorEngellenmez) {
  const auto klasor = test::yeni_klasor("klasor");
  for (const std::string& yol : {klasor.string(), (klasor / "yok").string()}) {
    const Sonuc s = engelle(yol);
    EXPECT_FALSE(s.tamam) << yol;
    EXPECT_EQ(s.mesaj, D("fw.dosya_yok", {{"yol", yol}}));
  }
  EXPECT_FALSE(std::filesystem::exists(tablo::dosya()));
}

// Letter case makes two programs on Linux: two names, two pairs of rules, each enforced apart.
TEST_F(EngelTablosu, HarfiFarkliIkiProgramAyriKurallar) {
  const auto klasor = test::yeni_klasor("harf");
  test::dosya_yaz(klasor / "Fetch", "x");
  test::dosya_yaz(klasor / "fetch", "x");
  const std::string buyuk = (klasor / "Fetch").string();
  const std::string kucuk = (klasor / "fetch").string();
  ASSERT_TRUE(engelle(buyuk).tamam);
  EXPECT_FALSE(engelli_mi(kucuk));
  ASSERT_TRUE(engelle(kucuk).tamam);
  EXPECT_EQ(bizim_kurallarimiz().size(), 2u);
  EXPECT_THAT(uygulayici_->son(), ElementsAre(buyuk + ":out/in", kucuk + ":out/in"));
  EXPECT_TRUE(kaldir(buyuk).tamam);
  EXPECT_THAT(uygulayici_->son(), ElementsAre(kucuk + ":out/in"));
  EXPECT_THAT(kurali_olanlar({buyuk, kucuk}), ElementsAre(kucuk));
}

#ifndef _WIN32
// File names that are not UTF-8 and differ only in those bytes: two programs, each blocked by
// its own rules, the enforcer given each path's text (it matches the bytes the text stands for).
// A missing one is named with U+FFFD in the answer, never its escape characters.
TEST_F(EngelTablosu, Utf8OlmayanAdlarAyriKurallar) {
  const auto klasor = test::yeni_klasor("bayt");
  test::dosya_yaz(klasor / "bad\xff", "x");
  test::dosya_yaz(klasor / "bad\xfe", "x");
  const std::string ff = platform::yol::utf8_metni(klasor / "bad\xff");
  const std::string fe = platform::yol::utf8_metni(klasor / "bad\xfe");
  ASSERT_TRUE(engelle(ff).tamam);
  EXPECT_FALSE(engelli_mi(fe));
  ASSERT_TRUE(engelle(fe).tamam);
  EXPECT_THAT(uygulayici_->son(), ElementsAre(ff + ":out/in", fe + ":out/in"));
  EXPECT_EQ(tablo_json()["kurallar"][0]["program"], ff);
  EXPECT_TRUE(kaldir(ff).tamam);
  EXPECT_THAT(kurali_olanlar({ff, fe}), ElementsAre(fe));

  const std::string yok = platform::yol::utf8_metni(klasor / "yok\xff");
  const Sonuc s = engelle(yok);
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("fw.dosya_yok", {{"yol", platform::yol::utf8_metni(klasor) + "/yok\xef\xbf\xbd"}}));
}
#endif

// Paused blocks are kept but not enforced; switching counts programs.
TEST_F(EngelTablosu, DuraklatilanEngelTutulurAmaUygulanmaz) {
  const std::string a = dosya("a");
  const std::string b = dosya("b");
  ASSERT_TRUE(engelle(a, false).tamam);
  EXPECT_EQ(tablo_json()["kurallar"][1]["etkin"], false);
  EXPECT_TRUE(uygulayici_->son().empty());
  ASSERT_TRUE(engelle(b).tamam);
  EXPECT_THAT(uygulayici_->son(), ElementsAre(b + ":out/in"));
  EXPECT_EQ(hepsini_etkinlestir(true), (std::pair<int, std::optional<QString>>{2, std::nullopt}));
  EXPECT_THAT(uygulayici_->son(), ElementsAre(a + ":out/in", b + ":out/in"));
  EXPECT_EQ(hepsini_etkinlestir(false), (std::pair<int, std::optional<QString>>{2, std::nullopt}));
  EXPECT_TRUE(uygulayici_->son().empty());
  EXPECT_TRUE(engelli_mi(a));
}

// A block the enforcer cannot put in force is not kept: the table says what holds.
TEST_F(EngelTablosu, UygulanamayanEngelGeriAlinir) {
  const std::string a = dosya("a");
  const std::string b = dosya("b");
  ASSERT_TRUE(engelle(a).tamam);
  uygulayici_->hata = "The block rule could not be installed (iptables exit code 4): busy";
  const Sonuc s = engelle(b);
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("fw.eklenemedi", {{"yon", D("fw.yon.giden")},
                                         {"ayrinti", "The block rule could not be installed (iptables exit code 4): busy"}}));
  EXPECT_FALSE(engelli_mi(b));
  EXPECT_TRUE(engelli_mi(a));
  EXPECT_THAT(uygulayici_->son(), ElementsAre(a + ":out/in"));
  // An unblock answers as the table then stands: the rule is gone from it, whatever the enforcer said.
  const Sonuc k = kaldir(a);
  EXPECT_TRUE(k.tamam);
  EXPECT_EQ(k.mesaj, D("fw.acildi"));
  EXPECT_FALSE(engelli_mi(a));
  EXPECT_TRUE(uygulayici_->son().empty());
}

// A new enforcer (the next start) is handed the table's enabled rules at once; clearing all
// removes only names with our prefix and counts names.
TEST_F(EngelTablosu, YeniUygulayiciTabloyuAlirTemizlikOnekliAdlari) {
  const std::string a = dosya("a");
  const std::string b = dosya("b");
  const std::string el = dosya("el");
  const json icerik = {
      {"kurallar",
       {engel_tablosu_kurali(kural_adi(a), "out", a, true), engel_tablosu_kurali(kural_adi(b), "in", b, false),
        engel_tablosu_kurali("Someone else", "in", el, true)}}};
  test::dosya_yaz(tablo::dosya(), json_dosyasi::metne_cevir(json_dosyasi::Json::parse(icerik.dump())));
  auto sonraki = std::make_shared<KayitliUygulayici>();
  uygulayici_ayarla(sonraki);
  EXPECT_THAT(sonraki->son(), ElementsAre(a + ":out/", el + ":/in"));
  EXPECT_THAT(bizim_kurallarimiz(), ElementsAre(kural_adi(a), kural_adi(b)));
  EXPECT_EQ(hepsini_temizle(), 2);
  EXPECT_THAT(sonraki->son(), ElementsAre(el + ":/in"));
  EXPECT_EQ(hepsini_temizle(), 0);
  EXPECT_EQ(tablo_json()["kurallar"].size(), 1u);
}

// A table that cannot be read is never written over by a block or an unblock (it may hold the
// user's blocks); every operation says so, and clearing all starts a fresh one.
TEST_F(EngelTablosu, BozukTabloyaDokunulmaz) {
  const std::string yol = dosya();
  const std::string ad = kural_adi(yol);
  const std::vector<std::string> bozuklar = {
      "{",
      "\xEF\xBB\xBF{\"kurallar\": []}",
      "[]",
      R"({"kurallar": {}})",
      R"({"kurallar": [{"ad": ")" + ad + R"(", "yon": "out", "program": ")" + yol + R"(", "etkin": "yes"}]})",
      R"({"kurallar": [{"ad": ")" + ad + R"(", "yon": "both", "program": ")" + yol + R"(", "etkin": true}]})",
      R"({"kurallar": [{"ad": ")" + ad + R"(", "yon": "out", "etkin": true}]})",
  };
  const QString ayrinti = D("fw.tablo_bozuk");
  for (const std::string& metin : bozuklar) {
    SCOPED_TRACE(metin);
    test::dosya_yaz(tablo::dosya(), metin);
    uygulayici_->verilen.clear();
    uygulayici_ayarla(uygulayici_);
    EXPECT_THAT(uygulayici_->son(), ::testing::IsEmpty());
    EXPECT_FALSE(engelli_mi(yol));
    EXPECT_EQ(engelle(yol).mesaj, D("fw.eklenemedi", {{"yon", D("fw.yon.giden")}, {"ayrinti", ayrinti}}));
    const Sonuc k = kaldir(yol);
    EXPECT_FALSE(k.tamam);
    EXPECT_EQ(k.mesaj, D("fw.silinemedi", {{"ayrinti", ayrinti}}));
    EXPECT_THAT(kurali_olanlar({yol}), ElementsAre(yol));
    EXPECT_EQ(hepsini_etkinlestir(true), (std::pair<int, std::optional<QString>>{0, ayrinti}));
    EXPECT_TRUE(bizim_kurallarimiz().empty());
    EXPECT_EQ(test::dosya_oku(tablo::dosya()), metin);
    EXPECT_EQ(hepsini_temizle(), 0);
    EXPECT_EQ(tablo_json(), json::parse(R"({"kurallar": []})"));
    EXPECT_TRUE(engelle(yol).tamam);
    std::filesystem::remove(tablo::dosya());
  }
}

}  // namespace
}  // namespace norvasta::sistem::guvenlik_duvari
