#include "norvasta/platform/arac.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "tests/yardimci/gecici_veri.h"

namespace norvasta::platform::arac {
namespace {

using namespace std::chrono_literals;

TEST(KomutSatiri, CRuntimeKurallari) {
  struct Durum {
    std::vector<std::string> argumanlar;
    std::string beklenen;
  };
  const std::vector<Durum> durumlar = {
      {{"netsh", "advfirewall"}, "netsh advfirewall"},
      {{""}, "\"\""},
      {{"a b"}, "\"a b\""},
      {{"a\tb"}, "\"a\tb\""},
      {{"name=Norvasta - app.exe [0a1b2c3d]"}, "\"name=Norvasta - app.exe [0a1b2c3d]\""},
      {{"program=C:\\Program Files\\x.exe"}, "\"program=C:\\Program Files\\x.exe\""},
      // Backslashes not before a quote stay as they are.
      {{"C:\\a\\b"}, "C:\\a\\b"},
      // A quote is escaped; backslashes before it are doubled.
      {{"a\"b"}, "a\\\"b"},
      {{"a\\\"b"}, "a\\\\\\\"b"},
      // The task command: quotes inside, blanks inside.
      {{"/tr", "\"C:\\Program Files\\N\\n.exe\""}, "/tr \"\\\"C:\\Program Files\\N\\n.exe\\\"\""},
      {{"\"C:\\x.exe\""}, "\\\"C:\\x.exe\\\""},
      // Trailing backslashes are doubled only before the closing quote of an enclosed argument.
      {{"C:\\dir\\"}, "C:\\dir\\"},
      {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},
      {{"a", "", "b"}, "a \"\" b"},
  };
  for (const Durum& d : durumlar) EXPECT_EQ(komut_satiri(d.argumanlar), d.beklenen) << d.beklenen;
}

TEST(MetneCoz, SatirSonlariVeBozukBaytlar) {
  EXPECT_EQ(metne_coz("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(metne_coz("\r\r\n"), "\n\n");
  EXPECT_EQ(metne_coz("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(metne_coz("x\xffy"), "x\xef\xbf\xbdy");
  EXPECT_EQ(metne_coz(""), "");
}

TEST(AracYolu, HepBirKlasordenAlinir) {
  klasor_ayarla(std::nullopt);
  EXPECT_TRUE(yol("netsh").is_absolute());
  klasor_ayarla(std::filesystem::path("/tmp/araclar"));
  EXPECT_EQ(yol("netsh"), std::filesystem::path("/tmp/araclar/netsh"));
  klasor_ayarla(std::nullopt);
}

// Runs the system's own small tools from /bin.
class Calistir : public ::testing::Test {
 protected:
  void SetUp() override { klasor_ayarla(std::filesystem::path("/bin")); }
  void TearDown() override { klasor_ayarla(std::nullopt); }
};

TEST_F(Calistir, CiktiVeHataAyriYakalanirCikisKoduDoner) {
  const Sonuc s = calistir("sh", {"-c", "printf out; printf err >&2; exit 3"}, 20s);
  EXPECT_TRUE(s.calisti());
  EXPECT_EQ(s.cikis_kodu, 3);
  EXPECT_EQ(s.cikti, "out");
  EXPECT_EQ(s.hata_ciktisi, "err");
}

TEST_F(Calistir, ArgumanlarKabugaGitmez) {
  const Sonuc s = calistir("echo", {"a; echo b", "$HOME", "`id`"}, 20s);
  EXPECT_EQ(s.cikis_kodu, 0);
  EXPECT_EQ(s.cikti, "a; echo b $HOME `id`\n");
}

// Nothing of the starter's environment reaches a tool that runs as root.
TEST_F(Calistir, OrtamSabitVeKucuktur) {
  ::setenv("NORVASTA_GIZLI", "sir", 1);
  ::setenv("LD_LIBRARY_PATH", "/tmp/kotu", 1);
  const Sonuc s = calistir("env", {}, 20s);
  ::unsetenv("NORVASTA_GIZLI");
  ::unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(s.cikis_kodu, 0);
  EXPECT_EQ(s.cikti, "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\nLC_ALL=C\n");
}

TEST_F(Calistir, GirdiBosAygittir) {
  const Sonuc s = calistir("cat", {}, 20s);
  EXPECT_TRUE(s.calisti());
  EXPECT_EQ(s.cikis_kodu, 0);
  EXPECT_EQ(s.cikti, "");
}

TEST_F(Calistir, BuyukCiktiTumuylaGelir) {
  const Sonuc s = calistir("sh", {"-c", "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2"}, 20s);
  EXPECT_EQ(s.cikti.size(), 300000u);
  EXPECT_EQ(s.hata_ciktisi.size(), 200000u);
}

TEST_F(Calistir, BaslatilamayanAracHataTuruVeErrnoVerir) {
  const Sonuc s = calistir("olmayan-arac-xyz", {}, 20s);
  EXPECT_FALSE(s.calisti());
  EXPECT_EQ(s.hata, HataTuru::baslatilamadi);
  EXPECT_EQ(s.cikis_kodu, 1);
  ASSERT_TRUE(s.errno_kodu.has_value());
  EXPECT_EQ(*s.errno_kodu, ENOENT);
  EXPECT_FALSE(s.win_kodu.has_value());
  EXPECT_FALSE(s.hata_metni.empty());
  EXPECT_EQ(s.hata_metni.find("olmayan"), std::string::npos);
}

bool surec_yasiyor(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string satir;
  if (!std::getline(f, satir)) return false;
  const auto kapa = satir.rfind(')');
  return kapa != std::string::npos && kapa + 2 < satir.size() && satir[kapa + 2] != 'Z';
}

TEST_F(Calistir, ZamanAsimindaAracVeBaslattiklariOldurulur) {
  const auto dosya = test::yeni_klasor("zaman") / "pid";
  // The time-out must outlast the shell's start and its write of the pid, even on a loaded
  // machine: a kill before the write leaves nothing to check.
  const Sonuc s = calistir("sh", {"-c", "sleep 60 & echo $! > " + dosya.string() + "; wait"}, 3s);
  EXPECT_EQ(s.hata, HataTuru::zaman_asimi);
  EXPECT_EQ(s.cikis_kodu, 1);
  EXPECT_FALSE(s.errno_kodu.has_value());
  EXPECT_FALSE(s.win_kodu.has_value());
  const pid_t torun = std::stoi(test::dosya_oku(dosya));
  // SIGKILL is delivered at once, but the orphan is reaped by whoever adopts it.
  for (int i = 0; i < 500 && surec_yasiyor(torun); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(surec_yasiyor(torun));
}

TEST_F(Calistir, BitenAracinArtakCocuguBeklenmez) {
  // The tool ends at once but leaves a child holding its output open.
  const Sonuc s = calistir("sh", {"-c", "sleep 2 & echo bitti"}, 20s);
  EXPECT_TRUE(s.calisti());
  EXPECT_EQ(s.cikis_kodu, 0);
  EXPECT_EQ(s.cikti, "bitti\n");
}

TEST_F(Calistir, AyniAndaBirdenCokAracCalisir) {
  std::vector<std::thread> isler;
  std::vector<Sonuc> sonuclar(4);
  for (int i = 0; i < 4; ++i) {
    isler.emplace_back([&sonuclar, i] { sonuclar[i] = calistir("echo", {std::to_string(i)}, 20s); });
  }
  for (auto& t : isler) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sonuclar[i].cikti, std::to_string(i) + "\n");
}

}  // namespace
}  // namespace norvasta::platform::arac
