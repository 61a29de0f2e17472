// The window's catch boundary: errors end the handler, not the program, and a handler that keeps
// failing does not flood the log.
#include "norvasta/arayuz/yakalama.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "norvasta/yollar.h"
#include "tests/norvasta/sistem/sahte_surec_bilgisi.h"
#include "tests/yardimci/gecici_veri.h"

namespace {

using namespace norvasta::arayuz;
using ::testing::HasSubstr;

// Runs the boundary on a clock that moves only when a test moves it, and reads the real log file
// piece by piece. Tests call yeni_satirlar once at the start to pass over lines written earlier.
class Yakalama : public ::testing::Test {
 protected:
  void SetUp() override { yakalama::saat_ayarla(saat); }
  // Takes the test clock out again, so later code does not run on a clock that stands still.
  void TearDown() override { yakalama::saat_ayarla(nullptr); }

  // The log lines written since the last call.
  std::string yeni_satirlar() {
    const std::string hepsi = norvasta::test::dosya_oku(norvasta::yollar::gunluk_dosyasi());
    // Limits the offset to the file's length, since substr throws beyond the end. If 100 bytes
    // were read and the file now has 80, the result is empty.
    std::string yeni = hepsi.substr(std::min(okunan_, hepsi.size()));
    okunan_ = hepsi.size();
    return yeni;
  }
  static std::size_t satir_sayisi(const std::string& metin) {
    std::size_t n = 0;
    // Counts by the fixed phrase of each record and not by line breaks.
    for (auto i = metin.find("yakalanmamis istisna"); i != std::string::npos;
         i = metin.find("yakalanmamis istisna", i + 1)) {
      ++n;
    }
    return n;
  }

  std::shared_ptr<norvasta::test::ElSaati> saat = std::make_shared<norvasta::test::ElSaati>();

 private:
  std::size_t okunan_ = 0;
};

TEST_F(Yakalama, TheHandlerEndsAndTheCallerGoesOn) {
  yeni_satirlar();
  int sonra = 0;
  yakalama::koru("deneme", [&] {
    throw std::runtime_error("C:\\gizli\\yol.exe");
    ++sonra;  // never reached
  });
  EXPECT_EQ(sonra, 0);
  const std::string satirlar = yeni_satirlar();
  EXPECT_THAT(satirlar, HasSubstr(" E yakalanmamis istisna nereden=ana tur=std::runtime_error"));
  EXPECT_THAT(satirlar, ::testing::Not(HasSubstr("gizli")));  // the message never reaches the log
  bool calisti = false;
  yakalama::koru("deneme", [&] { calisti = true; });
  EXPECT_TRUE(calisti);
  EXPECT_EQ(yeni_satirlar(), "");
}

TEST_F(Yakalama, TheSameErrorOfTheSameHandlerIsLoggedOnceAMinute) {
  yeni_satirlar();
  auto hata = [](const char* yer) { yakalama::koru(yer, [] { throw std::logic_error("x"); }); };
  for (int i = 0; i < 100; ++i) hata("tazele");  // a still clock: a hundred ticks in one instant
  EXPECT_EQ(satir_sayisi(yeni_satirlar()), 1u);

  // One millisecond short of the interval, so the repeat is still held back.
  saat->t = saat->t + yakalama::TEKRAR_SN - 0.001;
  hata("tazele");
  EXPECT_EQ(satir_sayisi(yeni_satirlar()), 0u);
  // Now exactly the interval since the logged line, and that is enough. It also shows that the
  // held-back call did not restart the wait.
  saat->t = saat->t + 0.001;
  hata("tazele");
  EXPECT_EQ(satir_sayisi(yeni_satirlar()), 1u);
  hata("tazele");
  EXPECT_EQ(satir_sayisi(yeni_satirlar()), 0u);  // the minute starts again from the last line
}

TEST_F(Yakalama, AnotherHandlerOrAnotherKindOfErrorIsLoggedAtOnce) {
  yeni_satirlar();
  yakalama::koru("tazele", [] { throw std::logic_error("x"); });
  yakalama::koru("_sonuc", [] { throw std::logic_error("x"); });
  yakalama::koru("tazele", [] { throw std::out_of_range("x"); });
  yakalama::koru("tazele", [] { throw std::system_error(std::make_error_code(std::errc::permission_denied)); });
  // Same handler and same type as the line before; the error code alone makes it a separate error.
  yakalama::koru("tazele", [] { throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory)); });
  // Something not derived from std::exception is caught and named too.
  yakalama::koru("tazele", [] { throw 7; });
  const std::string satirlar = yeni_satirlar();
  // Six calls that differ in handler, type or error code, all at one instant, give six lines.
  EXPECT_EQ(satir_sayisi(satirlar), 6u);
  EXPECT_THAT(satirlar, HasSubstr("tur=int"));
  // The repeats of each are held back.
  yakalama::koru("_sonuc", [] { throw std::logic_error("y"); });
  yakalama::koru("tazele", [] { throw std::system_error(std::make_error_code(std::errc::permission_denied)); });
  EXPECT_EQ(satir_sayisi(yeni_satirlar()), 0u);
}

}  // namespace
