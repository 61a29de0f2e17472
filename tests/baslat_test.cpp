// The built program, run as a child process.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/derleme_yollari.h"

namespace {

struct Sonuc {
  int kod;
  std::string cikti;
};

// Runs the program; with kok, its data folder lies there instead of this process's folder.
// With hata_akisi the result holds standard error instead of standard output.
Sonuc calistir(const std::string& argumanlar, const std::filesystem::path& kok = {}, const std::string& on_ek = {},
               bool hata_akisi = false) {
  const std::string ortam = kok.empty() ? std::string() : "ProgramData='" + kok.string() + "' ";
  const std::string yonlendirme = hata_akisi ? " </dev/null 2>&1 >/dev/null" : " </dev/null 2>/dev/null";
  const std::string komut = on_ek + ortam + std::string(NORVASTA_PROGRAM) + " " + argumanlar + yonlendirme;
  FILE* p = ::popen(komut.c_str(), "r");
  std::string cikti;
  std::array<char, 256> tampon{};
  while (std::fgets(tampon.data(), tampon.size(), p) != nullptr) cikti += tampon.data();
  const int durum = ::pclose(p);
  return {WIFEXITED(durum) ? WEXITSTATUS(durum) : -1, cikti};
}

TEST(Baslat, SurumYazarVeGunlugeYazmaz) {
  const auto s = calistir("--surum");
  EXPECT_EQ(s.kod, 0);
  EXPECT_EQ(s.cikti, "1.0.4\n");
  EXPECT_FALSE(std::filesystem::exists(norvasta::test::gecici_kok() / "Norvasta" / "norvasta.log"));
}

TEST(Baslat, BayrakCalismalariVeriKlasoruVeCokmeDosyasiBirakir) {
  struct Durum {
    std::string argumanlar;
    int kod;
    std::string cikti;
    bool gunluk;
  };
  // The tools of the services layer do not exist here: the firewall clean-up counts nothing and
  // still succeeds; the logon task cannot be created.
  const Durum durumlar[] = {
      {"--surum", 0, "1.0.4\n", false},
      {"--surum --baslangici-kur", 0, "1.0.4\n", false},
      {"--kurallari-temizle --baslangici-kur", 0, "", true},
  };
  for (const auto& d : durumlar) {
    const auto kok = norvasta::test::yeni_klasor("bayrak");
    const auto s = calistir(d.argumanlar, kok);
    EXPECT_EQ(s.kod, d.kod) << d.argumanlar;
    EXPECT_EQ(s.cikti, d.cikti) << d.argumanlar;
    EXPECT_TRUE(std::filesystem::is_regular_file(kok / "Norvasta" / "cokme.log")) << d.argumanlar;
    EXPECT_EQ(std::filesystem::exists(kok / "Norvasta" / "norvasta.log"), d.gunluk) << d.argumanlar;
  }
}

TEST(Baslat, KuralTemizligiGunlugeYazar) {
  const auto kok = norvasta::test::yeni_klasor("temizlik");
  EXPECT_EQ(calistir("--kurallari-temizle --baslangici-kur", kok).kod, 0);
  const std::string gunluk = norvasta::test::dosya_oku(kok / "Norvasta" / "norvasta.log");
  const auto a = gunluk.find(" I kurulum kural temizligi sayi=0\r\n");
  const auto b = gunluk.find(" I kurulum komutu=--kurallari-temizle sonuc=tamam\r\n");
  const auto c = gunluk.find(" I cikis sebep=kurulum\r\n");
  ASSERT_NE(a, std::string::npos) << gunluk;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(c, std::string::npos);
}

#ifdef NORVASTA_PENCERELI
// Without a display the platform plugin ends the process: one clear line, exit code 1, and no
// crash report.
TEST(Baslat, EkranYoksaTekSatirVeKod1) {
  const auto kok = norvasta::test::yeni_klasor("ekran");
  const auto s = calistir("", kok, "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ", true);
  EXPECT_EQ(s.kod, 1);
  // The text comes from the language files beside the executable, not the bare key.
  EXPECT_NE(s.cikti.find("Norvasta"), std::string::npos) << s.cikti;
  EXPECT_EQ(s.cikti.find("main.ekran_yok"), std::string::npos) << s.cikti;
  ASSERT_FALSE(s.cikti.empty());
  EXPECT_EQ(s.cikti.find('\n'), s.cikti.size() - 1) << s.cikti;
  EXPECT_EQ(norvasta::test::dosya_oku(kok / "Norvasta" / "cokme.log"), "");
}
#endif

}  // namespace
