// The built program, run as a child process.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/derleme_yollari.h"
#ifndef _WIN32
#include "tests/yardimci/ozel_kilit.h"
#endif

namespace {

struct BaslatSonucu {
  int kod;
  std::string cikti;
};

// Runs the program with `argumanlar` (split at blanks), standard input from the null device;
// with kok, its data folder lies there instead of this process's folder; `silinen` variables are
// left out of its environment. With hata_akisi the result holds standard error instead of
// standard output, read as text (a Windows program's line ends are CR LF).
BaslatSonucu baslat_calistir(const std::string& argumanlar, const std::filesystem::path& kok = {},
                             const std::vector<QString>& silinen = {}, bool hata_akisi = false) {
  QProcess p;
  auto ortam = QProcessEnvironment::systemEnvironment();
  if (!kok.empty()) ortam.insert(QStringLiteral("ProgramData"), QString::fromStdU16String(kok.u16string()));
  for (const auto& ad : silinen) ortam.remove(ad);
  p.setProcessEnvironment(ortam);
  p.setStandardInputFile(QProcess::nullDevice());
  p.setProcessChannelMode(QProcess::SeparateChannels);
  std::vector<std::string> argv{std::string(NORVASTA_PROGRAM)};
  for (const auto& a : QString::fromStdString(argumanlar).split(u' ', Qt::SkipEmptyParts)) argv.push_back(a.toStdString());
#ifndef _WIN32
  if (::geteuid() == 0 && argumanlar.find("--kurallari-temizle") != std::string::npos) {
    // As root the clean-up flag changes the kernel's state: it gets a network and a /run of its own.
    argv = norvasta::test::ozel_run_ile(norvasta::test::yeni_klasor("calisma"), argv, true);
  } else {
    // A lock folder of its own: a copy of the program running here must not hold this one.
    argv = norvasta::test::ozel_kilitle(std::move(argv));
  }
#endif
  QStringList qargv;
  for (std::size_t i = 1; i < argv.size(); ++i) qargv.push_back(QString::fromStdString(argv[i]));
  p.start(QString::fromStdString(argv.front()), qargv, QIODevice::ReadWrite | QIODevice::Text);
  // Bounded by the test's own time-out; a hung program fails the test instead of hiding.
  if (!p.waitForFinished(-1)) return {-1, {}};
  const QByteArray cikti = hata_akisi ? p.readAllStandardError() : p.readAllStandardOutput();
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, cikti.toStdString()};
}

TEST(Baslat, SurumYazarVeGunlugeYazmaz) {
  const auto s = baslat_calistir("--surum");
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
    const auto s = baslat_calistir(d.argumanlar, kok);
    EXPECT_EQ(s.kod, d.kod) << d.argumanlar;
    EXPECT_EQ(s.cikti, d.cikti) << d.argumanlar;
    EXPECT_TRUE(std::filesystem::is_regular_file(kok / "Norvasta" / "cokme.log")) << d.argumanlar;
    EXPECT_EQ(std::filesystem::exists(kok / "Norvasta" / "norvasta.log"), d.gunluk) << d.argumanlar;
  }
}

TEST(Baslat, KuralTemizligiGunlugeYazar) {
  const auto kok = norvasta::test::yeni_klasor("temizlik");
  EXPECT_EQ(baslat_calistir("--kurallari-temizle --baslangici-kur", kok).kod, 0);
  const std::string gunluk = norvasta::test::dosya_oku(kok / "Norvasta" / "norvasta.log");
  const auto a = gunluk.find(" I kurulum kural temizligi sayi=0\r\n");
  const auto b = gunluk.find(" I kurulum komutu=--kurallari-temizle sonuc=tamam\r\n");
  const auto c = gunluk.find(" I cikis sebep=kurulum\r\n");
  ASSERT_NE(a, std::string::npos) << gunluk;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(c, std::string::npos);
}

#ifndef _WIN32
// Beside a running copy (the machine's lock held, as a copy holds it) the clean-up changes
// nothing: its message on standard error, its own exit code, the rules file as it was. Started
// in this machine's own namespace: with the lock held it touches nothing of the kernel's.
TEST(Baslat, KuralTemizligiCalisanKopyaninYanindaDokunmaz) {
  const norvasta::test::MakineKilidi kilit;
  if (!kilit.tutuluyor()) GTEST_SKIP() << "the machine's lock could not be taken or seen";
  const auto kok = norvasta::test::yeni_klasor("calisirken");
  std::filesystem::create_directories(kok / "Norvasta");
  const std::string kurallar = "{\r\n  \"<x>\": {\r\n    \"engelli\": true\r\n  }\r\n}";
  norvasta::test::dosya_yaz(kok / "Norvasta" / "kurallar.json", kurallar);
  QProcess p;
  auto ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(QStringLiteral("ProgramData"), QString::fromStdString(kok.string()));
  ortam.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
  ortam.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  p.setProcessEnvironment(ortam);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(QString::fromStdString(NORVASTA_PROGRAM), {QStringLiteral("--kurallari-temizle")});
  ASSERT_TRUE(p.waitForFinished(-1));
  EXPECT_EQ(p.exitCode(), 3);
  EXPECT_EQ(p.readAllStandardError().toStdString(), "Norvasta is running: close it first.\n");
  EXPECT_EQ(norvasta::test::dosya_oku(kok / "Norvasta" / "kurallar.json"), kurallar);
  const std::string gunluk = norvasta::test::dosya_oku(kok / "Norvasta" / "norvasta.log");
  EXPECT_NE(gunluk.find(" I kurulum komutu=--kurallari-temizle sonuc=calisiyor\r\n"), std::string::npos) << gunluk;
  EXPECT_EQ(gunluk.find("kural temizligi"), std::string::npos) << gunluk;
}
#endif

#if defined(NORVASTA_PENCERELI) && !defined(_WIN32)
// Without a display (a Linux desktop's; a Windows session always has one) the platform plugin ends the process: one clear line, exit code 1, and no
// crash report.
TEST(Baslat, EkranYoksaTekSatirVeKod1) {
  const auto kok = norvasta::test::yeni_klasor("ekran");
  const auto s = baslat_calistir(
      "", kok, {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")}, true);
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
