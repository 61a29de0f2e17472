#include "norvasta/gunluk.h"

#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "norvasta/platform/surec.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta {
namespace {

std::vector<std::string> satirlar(const std::string& metin) {
  std::vector<std::string> s;
  std::size_t bas = 0;
  while (bas < metin.size()) {
    auto son = metin.find("\r\n", bas);
    if (son == std::string::npos) son = metin.size();
    s.push_back(metin.substr(bas, son - bas));
    bas = son + 2;
  }
  return s;
}

TEST(Bicimle, AlanlarDoldurulur) {
  using gunluk::bicimle;
  EXPECT_EQ(bicimle("cikis sebep=%s", {"tepsi_menusu"}), "cikis sebep=tepsi_menusu");
  EXPECT_EQ(bicimle("fw.engelle kod=%d kural=%d", {1, 3}), "fw.engelle kod=1 kural=3");
  EXPECT_EQ(bicimle("oran=%s %%", {2.5}), "oran=2.5 %");
  EXPECT_EQ(bicimle("eksik=%s %d", {7}), "eksik=7 %d");
  EXPECT_EQ(bicimle("b=%s", {true}), "b=True");
  EXPECT_EQ(bicimle("d=%d", {2.9}), "d=2");
  EXPECT_EQ(bicimle("r=%s", {1.0}), "r=1.0");
}

TEST(Gunluk, SatirDuzeni) {
  gunluk::kur().bilgi("cikis sebep=%s", "deneme");
  gunluk::g().uyari("bir uyari kod=%d", 5);
  gunluk::g().hata("bir hata");
  gunluk::g().kritik("kritik");
  gunluk::g().hata_ayikla("gorunmez");
  const auto s = satirlar(test::dosya_oku(yollar::gunluk_dosyasi()));
  ASSERT_EQ(s.size(), 4u);
  // "YYYY-mm-dd HH:MM:SS I message"
  ASSERT_GE(s[0].size(), 22u);
  EXPECT_EQ(s[0][4], '-');
  EXPECT_EQ(s[0][10], ' ');
  EXPECT_EQ(s[0][13], ':');
  EXPECT_EQ(s[0].substr(19), " I cikis sebep=deneme");
  EXPECT_EQ(s[1].substr(19), " W bir uyari kod=5");
  EXPECT_EQ(s[2].substr(19), " E bir hata");
  EXPECT_EQ(s[3].substr(19), " C kritik");
  EXPECT_EQ(test::dosya_oku(yollar::gunluk_dosyasi()).back(), '\n');
}

TEST(Gunluk, KurIkinciKezAyniGunluk) {
  auto& a = gunluk::kur();
  auto& b = gunluk::kur();
  auto& c = gunluk::g();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(&a, &c);
  c.bilgi("tek");
  EXPECT_EQ(satirlar(test::dosya_oku(yollar::gunluk_dosyasi())).size(), 1u);
}

TEST(Gunluk, EskiDosyayaEklenir) {
  yollar::veri_dizinini_hazirla();
  test::dosya_yaz(yollar::gunluk_dosyasi(), "eski satir\r\n");
  gunluk::g().bilgi("yeni");
  const auto s = satirlar(test::dosya_oku(yollar::gunluk_dosyasi()));
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0], "eski satir");
}

TEST(Gunluk, CokSatirliMesaj) {
  gunluk::g().hata("yakalanmamis hata\nTraceback\n  satir");
  const auto s = satirlar(test::dosya_oku(yollar::gunluk_dosyasi()));
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].substr(19), " E yakalanmamis hata");
  EXPECT_EQ(s[1], "Traceback");
  EXPECT_EQ(s[2], "  satir");
}

TEST(Gunluk, YazilamayanKlasordeSessizceAtar) {
  // A plain file where the data folder should be: set-up falls back to discarding.
  test::dosya_yaz(test::gecici_kok() / "Norvasta", "engel");
  auto& g = gunluk::kur();
  EXPECT_TRUE(g.atiyor_mu());
  EXPECT_NO_THROW(g.bilgi("kaybolur"));
  EXPECT_TRUE(gunluk::kur().atiyor_mu());
}

#ifndef _WIN32  // a Windows data folder is kept safe by its access list instead
TEST(Gunluk, BaglantiUzerindenYazmaz) {
  const auto k = test::yeni_klasor("baglanti");
  test::dosya_yaz(k / "disari", "degismez");
  std::filesystem::create_symlink(k / "disari", k / "norvasta.log");
  ::testing::internal::CaptureStderr();
  {
    gunluk::Gunluk g(k / "norvasta.log");
    g.bilgi("gitmez");
    g.bilgi("bu da gitmez");
  }
  const std::string hata = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(test::dosya_oku(k / "disari"), "degismez");
  // Said once, and without the path.
  EXPECT_EQ(hata, "Norvasta: the log file is a symbolic link, which is not followed: nothing is logged\n");
}

// A FIFO in the log's place would hold the first record until someone reads it.
TEST(Gunluk, DuzenliOlmayanDosyayaYazmaz) {
  const auto k = test::yeni_klasor("fifo");
  ASSERT_EQ(::mkfifo((k / "norvasta.log").c_str(), 0600), 0);
  gunluk::Gunluk g(k / "norvasta.log");
  EXPECT_TRUE(g.atiyor_mu());
  g.bilgi("gitmez");
}
#endif

class DondurmeTest : public ::testing::Test {
 protected:
  std::filesystem::path klasor = test::yeni_klasor("gunluk");
  std::filesystem::path dosya = klasor / "norvasta.log";
  std::string ek(const char* son) { return dosya.string() + son; }
};

TEST_F(DondurmeTest, SinirdaDondurur) {
  // Live file at 80 bytes; a 20-byte line would bring it to 100, the limit.
  test::dosya_yaz(dosya, std::string(78, 'a') + "\r\n");
  test::dosya_yaz(ek(".1"), "bir");
  test::dosya_yaz(ek(".2"), "iki");
  {
    gunluk::Gunluk g(dosya, 100);
    g.bilgi("x");  // 24 characters: 80 + 24 >= 100
  }
  EXPECT_EQ(test::dosya_oku(ek(".1")), std::string(78, 'a') + "\r\n");
  EXPECT_EQ(test::dosya_oku(ek(".2")), "bir");
  EXPECT_EQ(satirlar(test::dosya_oku(dosya)).size(), 1u);
}

TEST_F(DondurmeTest, SinirAltindaDondurmez) {
  // The line "YYYY-mm-dd HH:MM:SS I x" is 23 characters, 24 with its line end counted as one.
  test::dosya_yaz(dosya, std::string(74, 'a') + "\r\n");  // 76 bytes: 76 + 24 = 100, rotates
  {
    gunluk::Gunluk g(dosya, 100);
    g.bilgi("x");
  }
  EXPECT_TRUE(std::filesystem::exists(ek(".1")));
  std::filesystem::remove(ek(".1"));
  test::dosya_yaz(dosya, std::string(73, 'a') + "\r\n");  // 75 bytes: 99, stays
  {
    gunluk::Gunluk g(dosya, 100);
    g.bilgi("x");
  }
  EXPECT_FALSE(std::filesystem::exists(ek(".1")));
}

TEST_F(DondurmeTest, BosDosyaHicDondurulmez) {
  gunluk::Gunluk g(dosya, 10);
  g.bilgi("%s", std::string(50, 'u'));
  EXPECT_FALSE(std::filesystem::exists(ek(".1")));
  g.bilgi("ikinci");
  EXPECT_TRUE(std::filesystem::exists(ek(".1")));
  EXPECT_FALSE(std::filesystem::exists(ek(".2")));
}

TEST_F(DondurmeTest, UcDosyadanFazlasiOlmaz) {
  gunluk::Gunluk g(dosya, 200);
  for (int i = 0; i < 100; ++i) g.bilgi("satir sayi=%d", i);
  EXPECT_TRUE(std::filesystem::exists(ek(".2")));
  EXPECT_FALSE(std::filesystem::exists(ek(".3")));
  EXPECT_LE(std::filesystem::file_size(dosya), 200u);
}

// Both rotated names blocked (non-empty folders cannot be renamed over): each record that
// would need the rotation is lost, the live file stays below its limit, and the rotation is
// tried again at the next record, so it resumes once the names are free.
TEST_F(DondurmeTest, DonemeyinceKayitDusurulur) {
  for (const char* son : {".1", ".2"}) {
    std::filesystem::create_directories(ek(son) + "/dolu");
  }
  gunluk::Gunluk g(dosya, 200);
  for (int i = 0; i < 100; ++i) g.bilgi("satir sayi=%d", i);
  EXPECT_LT(std::filesystem::file_size(dosya), 200u);
  const std::string once = test::dosya_oku(dosya);
  std::filesystem::remove_all(ek(".1"));
  std::filesystem::remove_all(ek(".2"));
  g.bilgi("sonra");
  EXPECT_EQ(test::dosya_oku(ek(".1")), once);
  EXPECT_NE(test::dosya_oku(dosya).find("sonra"), std::string::npos);
}

TEST(Gunluk, IkiIsParcacigiKarismaz) {
  auto& g = gunluk::g();
  auto yaz = [&](char c) {
    for (int i = 0; i < 500; ++i) g.bilgi("%s", std::string(40, c));
  };
  std::thread a(yaz, 'a');
  std::thread b(yaz, 'b');
  a.join();
  b.join();
  const auto s = satirlar(test::dosya_oku(yollar::gunluk_dosyasi()));
  ASSERT_EQ(s.size(), 1000u);
  for (const auto& satir : s) {
    const auto mesaj = satir.substr(22);
    EXPECT_TRUE(mesaj == std::string(40, 'a') || mesaj == std::string(40, 'b')) << satir;
  }
}

TEST(Gunluk, KlasoruAcKlasoruOlusturur) {
  // A missing file manager is fine: the folder is still made and nothing is logged. A real one
  // (explorer.exe) would outlive the test holding its output.
  platform::surec::dosya_yoneticisi_ayarla(test::yeni_klasor("yonetici") / "yok.exe");
  EXPECT_FALSE(gunluk::klasoru_ac());
  platform::surec::dosya_yoneticisi_ayarla({});
  EXPECT_TRUE(std::filesystem::is_directory(yollar::veri_dizini()));
  EXPECT_FALSE(std::filesystem::exists(yollar::gunluk_dosyasi()));
}

}  // namespace
}  // namespace norvasta
