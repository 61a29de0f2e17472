// Crash hooks: the fault writer in child processes that really crash, the error hooks in-process.
#include "norvasta/cokme.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/derleme_yollari.h"

extern char** environ;

namespace {

using norvasta::test::dosya_oku;
using ::testing::HasSubstr;
using ::testing::Not;

struct Cikis {
  bool sinyalle = false;
  int kod = -1;
};

// Runs the helper with ProgramData pointing at kok; its output streams go to /dev/null.
Cikis yardimci(const std::filesystem::path& kok, const std::string& kip) {
  std::vector<std::string> ortam_metni;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).rfind("ProgramData=", 0) != 0) ortam_metni.emplace_back(*e);
  }
  ortam_metni.push_back("ProgramData=" + kok.string());
  std::vector<char*> ortam;
  for (auto& s : ortam_metni) ortam.push_back(s.data());
  ortam.push_back(nullptr);
  std::string program = COKME_YARDIMCI;
  std::string arguman = kip;
  char* argv[] = {program.data(), arguman.data(), nullptr};
  posix_spawn_file_actions_t eylemler;
  posix_spawn_file_actions_init(&eylemler);
  posix_spawn_file_actions_addopen(&eylemler, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&eylemler, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &eylemler, nullptr, argv, ortam.data());
  posix_spawn_file_actions_destroy(&eylemler);
  if (rc != 0) return {};
  int durum = 0;
  ::waitpid(pid, &durum, 0);
  if (WIFSIGNALED(durum)) return {true, WTERMSIG(durum)};
  return {false, WIFEXITED(durum) ? WEXITSTATUS(durum) : -1};
}

std::filesystem::path cokme_log(const std::filesystem::path& kok) { return kok / "Norvasta" / "cokme.log"; }
std::filesystem::path gunluk(const std::filesystem::path& kok) { return kok / "Norvasta" / "norvasta.log"; }

TEST(CokmeYazici, TemizCalismaBosDosyaBirakirVeDegistirmez) {
  const auto kok = norvasta::test::yeni_klasor("temiz");
  EXPECT_EQ(yardimci(kok, "bos").kod, 0);
  ASSERT_TRUE(std::filesystem::exists(cokme_log(kok)));
  EXPECT_EQ(std::filesystem::file_size(cokme_log(kok)), 0u);
  // The hooks alone do not set the log up.
  EXPECT_FALSE(std::filesystem::exists(gunluk(kok)));
  EXPECT_EQ(yardimci(kok, "bos").kod, 0);
  EXPECT_EQ(std::filesystem::file_size(cokme_log(kok)), 0u);
}

TEST(CokmeYazici, GercekCokmelerRaporEklerVeIkinciCalismaArkayaYazar) {
  const auto kok = norvasta::test::yeni_klasor("cokus");
  const auto ilk = yardimci(kok, "bos-isaretci");
  EXPECT_NE(ilk.kod, 0);
  const std::string birinci = dosya_oku(cokme_log(kok));
  EXPECT_THAT(birinci, HasSubstr("Fatal fault: Segmentation fault (SIGSEGV)\n"));
  EXPECT_THAT(birinci, HasSubstr("Current thread "));
  EXPECT_THAT(birinci, HasSubstr("(most recent call first):\n"));
  // At least one frame line below the header, modules by file name only.
  EXPECT_GT(birinci.size(), birinci.find("(most recent call first):\n") + 30);
  EXPECT_THAT(birinci, HasSubstr("cokme_yardimci("));
  EXPECT_THAT(birinci, Not(HasSubstr("/"))) << birinci;

  const auto ikinci = yardimci(kok, "abort");
  EXPECT_NE(ikinci.kod, 0);
  const std::string hepsi = dosya_oku(cokme_log(kok));
  ASSERT_GT(hepsi.size(), birinci.size());
  EXPECT_EQ(hepsi.substr(0, birinci.size()), birinci);
  EXPECT_THAT(hepsi.substr(birinci.size()), HasSubstr("Fatal fault: Aborted (SIGABRT)\n"));
  EXPECT_EQ(yardimci(kok, "bos").kod, 0);
  EXPECT_EQ(dosya_oku(cokme_log(kok)), hepsi);
}

TEST(CokmeYazici, HerThreadinYiginiYazilir) {
  const auto kok = norvasta::test::yeni_klasor("iki");
  yardimci(kok, "iki-thread");
  const std::string rapor = dosya_oku(cokme_log(kok));
  EXPECT_THAT(rapor, HasSubstr("Current thread "));
  // The waiting thread answers with its stack (a thread that blocks the request, such as a
  // sanitizer's own, is listed as not available).
  bool yigini_var = false;
  for (auto i = rapor.find("\nThread "); i != std::string::npos; i = rapor.find("\nThread ", i + 1)) {
    const auto satir = rapor.substr(i + 1, rapor.find('\n', i + 1) - i - 1);
    yigini_var = yigini_var || satir.ends_with(" (most recent call first):");
  }
  EXPECT_TRUE(yigini_var) << rapor;
}

TEST(CokmeYazici, ThreaddenKacanIstisnaGunlugeVeCokmeDosyasina) {
  const auto kok = norvasta::test::yeni_klasor("sonlandir");
  EXPECT_NE(yardimci(kok, "thread-istisnasi").kod, 0);
  const std::string satirlar = dosya_oku(gunluk(kok));
  EXPECT_THAT(satirlar, HasSubstr(" E yakalanmamis istisna nereden=thread tur=std::runtime_error\r\n"));
  EXPECT_THAT(satirlar, Not(HasSubstr("thread sonu")));
  EXPECT_THAT(dosya_oku(cokme_log(kok)), HasSubstr("Fatal fault: Aborted (SIGABRT)"));
}

TEST(CokmeYazici, AcilamayanDosyaUyariVerirVeCalismaSurer) {
  const auto kok = norvasta::test::yeni_klasor("acilamaz");
  std::filesystem::create_directories(cokme_log(kok));  // a folder in the file's place
  EXPECT_EQ(yardimci(kok, "bos").kod, 0);
  EXPECT_THAT(dosya_oku(gunluk(kok)), HasSubstr(" W cokme dosyasi acilamadi kod=21\r\n"));
}

TEST(CokmeYazici, OlusturulamayanVeriKlasoruBaslangiciDurdurmaz) {
  const auto kok = norvasta::test::yeni_klasor("klasorsuz");
  norvasta::test::dosya_yaz(kok / "dosya", "x");
  EXPECT_EQ(yardimci(kok / "dosya", "bos").kod, 0);
  // An error that escapes a thread still reaches the hook (whose log now discards).
  const auto c = yardimci(kok / "dosya", "thread-istisnasi");
  EXPECT_TRUE(c.sinyalle);
  EXPECT_EQ(c.kod, SIGABRT);
}

// In-process: the error hooks write through the log of this test process.
std::string gunluk_metni() { return dosya_oku(norvasta::yollar::gunluk_dosyasi()); }

TEST(CokmeKancalari, ThreadKancasiTekSatirYazarStderrSessiz) {
  const auto once = gunluk_metni().size();
  ::testing::internal::CaptureStderr();
  std::thread([] {
    try {
      throw std::runtime_error("/gizli/yol/kullanici.txt");
    } catch (...) {
      norvasta::cokme::thread_kancasi(std::current_exception());
    }
  }).join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  const std::string yeni = gunluk_metni().substr(once);
  EXPECT_THAT(yeni, HasSubstr(" E yakalanmamis istisna nereden=thread tur=std::runtime_error\r\n  #0 "));
  EXPECT_THAT(yeni, Not(HasSubstr("gizli")));
  // The report names modules by their file name only, never a folder.
  EXPECT_THAT(yeni, Not(HasSubstr("/")));
  EXPECT_EQ(yeni.substr(yeni.size() - 20), "std::runtime_error\r\n");
}

constexpr int FIRLATMA_SATIRI = __LINE__ + 2;
[[gnu::noinline]] void firlatan() {
  throw std::runtime_error("derin");
}
[[gnu::noinline]] void arada() {
  firlatan();
  asm volatile("");  // keeps the call from becoming a tail call
}

// An escaped error is reported where it was thrown, not where the hook caught it.
TEST(CokmeKancalari, RaporFirlatildigiYeriGosterir) {
  std::exception_ptr hata;
  try {
    arada();
  } catch (...) {
    hata = std::current_exception();
  }
  const std::string r = norvasta::cokme::rapor(hata);
  // A sanitizer's interceptor of the runtime's allocation may stand above the throw site.
  std::string ilk = r.substr(0, r.find('\n'));
  for (std::size_t bas = 0; ilk.find("__cxa_") != std::string::npos && bas < r.size();) {
    bas = r.find('\n', bas) + 1;
    if (bas == 0) break;
    ilk = r.substr(bas, r.find('\n', bas) - bas);
  }
  EXPECT_THAT(ilk, HasSubstr("(cokme_test.cpp:" + std::to_string(FIRLATMA_SATIRI) + ")")) << r;
  EXPECT_THAT(r, Not(HasSubstr("/"))) << r;
  // Rethrown, it is the same error with the same report.
  try {
    std::rethrow_exception(hata);
  } catch (...) {
    EXPECT_EQ(norvasta::cokme::rapor(std::current_exception()), r);
  }
}

TEST(CokmeKancalari, AnaKancaGunlugeVeStderraYazar) {
  const auto once = gunluk_metni().size();
  ::testing::internal::CaptureStderr();
  norvasta::cokme::ana_kanca(std::make_exception_ptr(std::logic_error("ayrinti")));
  const std::string hata_akisi = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(hata_akisi, HasSubstr("std::logic_error: ayrinti\n"));
  const std::string yeni = gunluk_metni().substr(once);
  EXPECT_THAT(yeni, HasSubstr(" E yakalanmamis istisna nereden=ana tur=std::logic_error\r\n"));
  EXPECT_THAT(yeni, Not(HasSubstr("ayrinti")));
}

TEST(CokmeKancalari, TurAdlariVeSistemHatasininKodu) {
  struct Durum {
    std::exception_ptr hata;
    std::string tur;
    std::string son;
  };
  const std::vector<Durum> durumlar = {
      {std::make_exception_ptr(std::system_error(13, std::generic_category(), "/yol")), "std::system_error",
       "std::system_error kod=13"},
      {std::make_exception_ptr(std::filesystem::filesystem_error("x", std::make_error_code(std::errc::io_error))),
       "std::filesystem::__cxx11::filesystem_error", "kod=5"},
      {std::make_exception_ptr(42), "int", "int"},
      {nullptr, "?", "?"},
  };
  for (const auto& d : durumlar) {
    const std::string r = norvasta::cokme::rapor(d.hata);
    EXPECT_EQ(r.substr(r.size() - d.son.size()), d.son) << d.tur;
    EXPECT_THAT(r, Not(HasSubstr("/yol")));
  }
  const auto once = gunluk_metni().size();
  norvasta::cokme::yakalanmamis(norvasta::cokme::THREAD, durumlar[2].hata);
  EXPECT_THAT(gunluk_metni().substr(once), HasSubstr("nereden=thread tur=int\r\n"));
}

}  // namespace
