#include "norvasta/yollar.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "norvasta/platform/harf.h"
#include "norvasta/platform/yol.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta {
namespace {

// A cap far above what these writes hold.
constexpr std::uintmax_t SINIR = std::uintmax_t{1} << 20;

struct AnahtarOrnegi {
  const char* yol;
  const char* anahtar;
};

TEST(YolAnahtari, OrnekYollar) {
  const AnahtarOrnegi ornekler[] = {
      {"C:/Program Files/App/app.exe", "c:\\program files\\app\\app.exe"},
      {"C:\\Program Files\\\\App\\.\\bin\\..\\app.EXE", "c:\\program files\\app\\app.exe"},
      {"C:\\", "c:\\"},
      {"C:\\Tools\\", "c:\\tools"},
      {"C:", "c:"},
      {"C:\\..\\x", "c:\\x"},
      {"C:..\\x", "c:..\\x"},
      {"C:a\\..\\b", "c:b"},
      {"..\\a\\..\\..\\b", "..\\..\\b"},
      {"a\\..", "."},
      {".\\a", "a"},
      {"", "."},
      {"\\\\Server\\Share\\Dir\\..\\x.exe", "\\\\server\\share\\x.exe"},
      {"\\\\server\\share\\..", "\\\\server\\share\\"},
      {"//server/share/a/./b/", "\\\\server\\share\\a\\b"},
      // One file, one key: the prefixes that only lift the path-length limit are not part of it.
      {"\\\\?\\C:\\App\\x.exe", "c:\\app\\x.exe"},
      {"\\\\?\\UNC\\Srv\\Shr\\d\\..\\f.exe", "\\\\srv\\shr\\f.exe"},
      {"//?/unc/Srv/Shr/f.exe", "\\\\srv\\shr\\f.exe"},
      {"C:\\a\\...\\b", "c:\\a\\...\\b"},
      {"C:\\app.exe.", "c:\\app.exe."},
      // Beyond the basic table: a bare server, a lone root, and letters outside A-Z.
      {"\\\\server", "\\\\server"},
      {"\\..\\a", "\\a"},
      {"C:\\İÇERİ\\ÖZEL.EXE", "c:\\İçerİ\\özel.exe"},
      {"C:\\ΑΒΓ\\Ж.exe", "c:\\αβγ\\ж.exe"},
  };
  // The Windows keys are stored: they must come out the same on every OS.
  for (const auto& o : ornekler) {
    EXPECT_EQ(yollar::yol_anahtari(o.yol, yollar::HarfKurali::katla), o.anahtar) << "yol: " << o.yol;
  }
}

TEST(YolAnahtari, YazimFarklariAyniAnahtar) {
  using yollar::HarfKurali;
  EXPECT_EQ(yollar::yol_anahtari("C:/APPS//Tool/./x.EXE", HarfKurali::katla),
            yollar::yol_anahtari("c:\\apps\\tool\\x.exe", HarfKurali::katla));
  EXPECT_EQ(yollar::yol_anahtari("\\\\?\\C:\\App\\x.exe", HarfKurali::katla),
            yollar::yol_anahtari("C:\\App\\x.exe", HarfKurali::katla));
  EXPECT_EQ(yollar::yol_anahtari("/x//bin/./y/../Fetch"), yollar::yol_anahtari("/x/bin/Fetch"));
}

// Linux paths are case-sensitive: there only the normalisation applies.
TEST(YolAnahtari, HarfKorunurken) {
  using yollar::HarfKurali;
  EXPECT_EQ(yollar::yol_anahtari("/x/bin/../Fetch", HarfKurali::koru), "\\x\\Fetch");
  EXPECT_EQ(yollar::yol_anahtari("C:/İÇERİ/./a.EXE", HarfKurali::koru), "C:\\İÇERİ\\a.EXE");
  EXPECT_EQ(yollar::yol_anahtari("", HarfKurali::koru), ".");
#ifdef _WIN32
  EXPECT_EQ(yollar::yol_anahtari("C:\\App\\X.exe"), "c:\\app\\x.exe");
#else
  EXPECT_NE(yollar::yol_anahtari("/x/Fetch"), yollar::yol_anahtari("/x/fetch"));
#endif
}

TEST(YolAnahtari, GuncelAnahtar) {
#ifdef _WIN32
  EXPECT_EQ(yollar::guncel_anahtar("c:\\x\\a.exe", "C:\\x\\A.exe"), std::nullopt);
#else
  // The folded key an older file holds moves to the key of today; any other key stays.
  EXPECT_EQ(yollar::guncel_anahtar("\\x\\fetch", "/x/Fetch"), "\\x\\Fetch");
  EXPECT_EQ(yollar::guncel_anahtar("\\x\\Fetch", "/x/Fetch"), std::nullopt);
  EXPECT_EQ(yollar::guncel_anahtar("\\x\\fetch", "/x/fetch"), std::nullopt);
  EXPECT_EQ(yollar::guncel_anahtar("<fetch>", "/x/Fetch"), std::nullopt);
  EXPECT_EQ(yollar::guncel_anahtar("\\y\\fetch", "/x/Fetch"), std::nullopt);
#endif
}

// NTFS compares names through its upper-case table: only I and i are one of the four, and one
// file has one key whatever way it is written.
TEST(YolAnahtari, WindowsAdlariNtfsGibiKarsilastirir) {
  using yollar::HarfKurali;
  const auto k = [](const char* yol) { return yollar::yol_anahtari(yol, HarfKurali::katla); };
  const char* adlar[] = {"C:\\İsmail\\x.exe", "C:\\Ismail\\x.exe", "C:\\ısmail\\x.exe"};
  EXPECT_EQ(k("C:\\Ismail\\x.exe"), k("C:\\ismail\\X.EXE"));
  for (const char* a : adlar) {
    for (const char* b : adlar) EXPECT_EQ(k(a) == k(b), a == b) << a << " " << b;
  }
  const struct {
    const char* yol;
    const char* anahtar;
  } tablo[] = {
      {"C:\\İsmail\\x.exe", "c:\\İsmail\\x.exe"},
      {"C:\\Ismail\\x.exe", "c:\\ismail\\x.exe"},
      {"C:\\ısmail\\x.exe", "c:\\ısmail\\x.exe"},
      {"C:\\ΣΊΣΥΦΟΣ\\ς.exe", "c:\\σίσυφοσ\\ς.exe"},        // final sigma is a letter of its own
      {"C:\\\u212A\\x.exe", "c:\\\u212A\\x.exe"},                // the Kelvin sign is not K
      {"C:\\STRASSE\\\u1E9E.exe", "c:\\strasse\\\u1E9E.exe"},    // capital sharp s stays
      {"C:\\\U00010400\\x.exe", "c:\\\U00010400\\x.exe"},        // outside the BMP: never folded
      {"\\\\?\\UNC\\srv\\share\\x", "\\\\srv\\share\\x"},
      {"\\\\srv\\share\\x", "\\\\srv\\share\\x"},
      {"\\\\?\\c:\\x", "c:\\x"},
      {"\\\\?\\Volume{1}\\x", "\\\\?\\volume{1}\\x"},  // not a drive: nothing to remove
  };
  for (const auto& t : tablo) EXPECT_EQ(k(t.yol), t.anahtar) << t.yol;
  // Each group is one file's spellings: one key each, and two groups never share one.
  const std::vector<std::vector<const char*>> dosyalar = {
      {"C:\\Tools\\x.exe", "\\\\?\\C:\\Tools\\x.exe", "c:/TOOLS/X.EXE", "\\\\?\\c:\\tools\\.\\x.exe"},
      {"\\\\srv\\share\\x.exe", "\\\\?\\UNC\\srv\\share\\x.exe", "\\\\?\\unc\\SRV\\Share\\X.exe", "//srv/share/x.exe"},
      {"C:\\ismail\\x.exe", "C:\\Ismail\\x.exe", "C:\\ISMAIL\\X.EXE"},
      {"C:\\\xc4\xb0smail\\x.exe"},
      {"C:\\\xc4\xb1smail\\x.exe"},
  };
  std::set<std::string> anahtarlar;
  for (const auto& grup : dosyalar) {
    for (const char* y : grup) EXPECT_EQ(k(y), k(grup.front())) << y;
    anahtarlar.insert(k(grup.front()));
  }
  EXPECT_EQ(anahtarlar.size(), dosyalar.size());
  // The short name is expanded before keying, by the OS's own seam; a stand-in elsewhere.
#ifndef _WIN32
  EXPECT_EQ(platform::yol::uzun_yol("C:\\PROGRA~1\\x.exe"), "C:\\PROGRA~1\\x.exe");
#endif
}

#ifdef _WIN32
// A file's short (8.3) name and its long one give one key once the seam has expanded it.
TEST(YolAnahtari, KisaAdUzunHalineAcilir) {
  const auto klasor = test::yeni_klasor("kisa ad") / "Uzun Bir Klasor Adi";
  std::filesystem::create_directories(klasor);
  const auto dosya = klasor / "uzun program adi.exe";
  test::dosya_yaz(dosya, "x");
  std::wstring kisa(32768, L'\0');
  const DWORD n = ::GetShortPathNameW(dosya.c_str(), kisa.data(), static_cast<DWORD>(kisa.size()));
  ASSERT_GT(n, 0u);
  kisa.resize(n);
  const std::string uzun8 = platform::yol::utf8_metni(dosya);
  const std::string kisa8 = platform::yol::utf8_metni(std::filesystem::path(kisa));
  if (kisa8 == uzun8) GTEST_SKIP() << "this volume keeps no short names";
  EXPECT_NE(kisa8.find('~'), std::string::npos) << kisa8;
  EXPECT_NE(yollar::yol_anahtari(kisa8), yollar::yol_anahtari(uzun8));
  EXPECT_EQ(yollar::yol_anahtari(platform::yol::uzun_yol(kisa8)), yollar::yol_anahtari(uzun8));
  // A stored rule under the short name's key moves to the file's one key.
  EXPECT_EQ(yollar::guncel_anahtar(yollar::yol_anahtari(kisa8), kisa8), yollar::yol_anahtari(uzun8));
  // A name that is no file stays as written.
  EXPECT_EQ(platform::yol::uzun_yol("C:\\YOK~1\\x.exe"), "C:\\YOK~1\\x.exe");
}
#endif

// On Linux "\\" is part of a name: two paths that differ in it are two programs, and so are a
// name holding the character that stands for it and one holding the "\\".
TEST(YolAnahtari, LinuxTersBoluAdinParcasi) {
  using yollar::HarfKurali;
  const auto k = [](std::string_view yol) { return yollar::yol_anahtari(yol, HarfKurali::koru); };
  EXPECT_NE(k("/x/back\\slash"), k("/x/back/slash"));
  EXPECT_EQ(k("/x/back/slash"), "\\x\\back\\slash");
  EXPECT_EQ(k("/x/back\\slash"), "\\x\\back\uEF5Cslash");
  EXPECT_NE(k("/x/back\uEF5Cslash"), k("/x/back\\slash"));
  EXPECT_NE(k("/x/a\xff"), k("/x/a\\"));
  EXPECT_EQ(k("/x/./a\\/../b"), "\\x\\b");
#ifndef _WIN32
  // Stored under the key that read it as a separator, an entry moves to its own.
  EXPECT_EQ(yollar::guncel_anahtar("\\x\\back\\slash", "/x/back\\slash"), "\\x\\back\uEF5Cslash");
  EXPECT_EQ(yollar::guncel_anahtar("\\x\\back\\slash", "/x/back/slash"), std::nullopt);
  // The shown name comes from the path.
  EXPECT_EQ(platform::yol::dosya_adi("/x/back\\slash"), "back\\slash");
#endif
}

// Keys stored before: each moves to today's key of its path, on the OS that made it.
TEST(YolAnahtari, EskiAnahtarlarTasinir) {
#ifdef _WIN32
  EXPECT_EQ(yollar::guncel_anahtar("c:\\ismail\\x.exe", "C:\\İsmail\\x.exe"), "c:\\İsmail\\x.exe");
  EXPECT_EQ(yollar::guncel_anahtar("\\\\?\\c:\\a\\x.exe", "\\\\?\\C:\\a\\x.exe"), "c:\\a\\x.exe");
  EXPECT_EQ(yollar::guncel_anahtar("c:\\a\\x.exe", "C:\\a\\X.exe"), std::nullopt);
#endif
  EXPECT_EQ(yollar::guncel_anahtar("<fetch>", "/x/Fetch"), std::nullopt);
}

TEST(YolAnahtari, GecersizUtf8HataVermez) {
  EXPECT_NO_THROW(yollar::yol_anahtari(std::string("C:\\a\xff\xfe.exe")));
}

// Two paths that differ only in bytes that are not UTF-8 are two programs (once both were one
// key with U+FFFD); the bytes and their text give one key, a valid UTF-8 text.
TEST(YolAnahtari, Utf8OlmayanBaytlarAnahtardaAyriKalir) {
  using yollar::HarfKurali;
  for (const HarfKurali kural : {HarfKurali::koru, HarfKurali::katla}) {
    const std::string a = yollar::yol_anahtari("/opt/bad\xff" "x", kural);
    const std::string b = yollar::yol_anahtari("/opt/bad\xfe" "x", kural);
    EXPECT_NE(a, b);
    EXPECT_NE(a, yollar::yol_anahtari("/opt/bad\xef\xbf\xbd" "x", kural));
    EXPECT_TRUE(platform::harf::gecerli_utf8(a));
    EXPECT_EQ(yollar::yol_anahtari(platform::yol::yol_metni("/opt/bad\xff" "x"), kural), a);
  }
  EXPECT_EQ(yollar::yol_anahtari("/Opt/./A\xff", HarfKurali::koru), "\\Opt\\A\xee\xbf\xbf");
  EXPECT_EQ(yollar::yol_anahtari("/Opt/./A\xff", HarfKurali::katla), "\\opt\\a\xee\xbf\xbf");
  EXPECT_EQ(yollar::yol_anahtari("/usr/bin/\xc3\x87" "al\xc4\xb1\xc5\x9f", HarfKurali::koru),
            "\\usr\\bin\\\xc3\x87" "al\xc4\xb1\xc5\x9f");
}

// A Linux key reads back as its path's text, and that text as the path's bytes, whatever the
// name holds; a key of no Linux path has none.
TEST(YolAnahtari, LinuxAnahtarindanYol) {
  using yollar::HarfKurali;
  for (const std::string yol : {"/usr/bin/curl", "/opt/\xc3\x87" "al\xc4\xb1\xc5\x9f/x", "/opt/bad\xff\xfeutf8",
                                "/x/back\\slash", "/x/back\uEF5Cslash", "/x/a b\x01"}) {
    const auto metin = yollar::linux_anahtar_yolu(yollar::yol_anahtari(yol, HarfKurali::koru));
    ASSERT_TRUE(metin.has_value()) << yol;
    EXPECT_EQ(*metin, platform::yol::yol_metni(yol));
    EXPECT_EQ(platform::yol::yol_baytlari(*metin), yol);
  }
  EXPECT_EQ(yollar::linux_anahtar_yolu("<fetch>"), std::nullopt);
  EXPECT_EQ(yollar::linux_anahtar_yolu("c:\\a\\x.exe"), std::nullopt);
  EXPECT_EQ(yollar::linux_anahtar_yolu(""), std::nullopt);
}

// A Linux file name's bytes as text: well-formed UTF-8 stays as it is (stored keys and files of
// such paths never change); anything else reads back as the same bytes and shows U+FFFD.
TEST(YolMetni, IyiBicimliYolDegismez) {
  const std::string yollar[] = {
      "/usr/bin/fetch", "/opt/\xc3\x87" "al\xc4\xb1\xc5\x9f/a b", "/x/\xf0\x9f\x98\x80", "",
      // Characters of the escape range that read as well-formed bytes: still a path of its own.
      "/x/\xee\xbf\x83\xee\xbe\xa9",
  };
  for (const std::string& y : yollar) {
    EXPECT_EQ(platform::yol::yol_metni(y), y);
    EXPECT_EQ(platform::yol::yol_baytlari(y), y);
    EXPECT_EQ(platform::yol::gorunen_yol(y), y);
  }
}

TEST(YolMetni, BicimsizBaytlarGeriDonerVeFffdGorunur) {
  const std::string FFFD = "\xef\xbf\xbd";
  struct Durum {
    std::string bayt;
    std::string metin;
    std::string gorunen;
  };
  const Durum durumlar[] = {
      {"/opt/bad\xff\xfeutf8", "/opt/bad\xee\xbf\xbf\xee\xbf\xbeutf8", "/opt/bad" + FFFD + FFFD + "utf8"},
      {"/x/\xc3", "/x/\xee\xbf\x83", "/x/" + FFFD},                                 // cut short
      {"/x/\xc0\xaf", "/x/\xee\xbf\x80\xee\xbe\xaf", "/x/" + FFFD + FFFD},          // overlong "/"
      {"/x/\xed\xa0\x80", "/x/\xee\xbf\xad\xee\xbe\xa0\xee\xbe\x80", "/x/" + FFFD + FFFD + FFFD},  // surrogate
      {"/\xc3\xa9/\xff", "/\xc3\xa9/\xee\xbf\xbf", "/\xc3\xa9/" + FFFD},             // a real letter stays
      // An escape-range character in a malformed path is escaped byte by byte, so it reads back.
      {"/\xee\xbe\x80\xff", "/\xee\xbf\xae\xee\xbe\xbe\xee\xbe\x80\xee\xbf\xbf", "/\xee\xbe\x80" + FFFD},
  };
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(d.gorunen);
    const std::string metin = platform::yol::yol_metni(d.bayt);
    EXPECT_EQ(metin, d.metin);
    EXPECT_TRUE(platform::harf::gecerli_utf8(metin));
    EXPECT_EQ(platform::yol::yol_baytlari(metin), d.bayt);
    EXPECT_EQ(platform::yol::yol_metni(metin), metin) << "text turned into text again changed";
    EXPECT_EQ(platform::yol::gorunen_yol(metin), d.gorunen);
  }
}

#ifndef _WIN32
// A real file whose name is not UTF-8: its text leads back to it.
TEST(YolMetni, DosyaSistemiYoluGidisDonus) {
  const auto yol = test::yeni_klasor("bayt") / "bad\xff\xfeutf8";
  test::dosya_yaz(yol, "x");
  const std::string metin = platform::yol::utf8_metni(yol);
  EXPECT_TRUE(platform::harf::gecerli_utf8(metin));
  EXPECT_EQ(platform::yol::utf8_yol(metin), yol);
  EXPECT_TRUE(std::filesystem::is_regular_file(platform::yol::utf8_yol(metin)));
}

// The file dialog shows such a name with U+FFFD: the one file it stands for is found again.
TEST(YolMetni, GorunenAdTekDosyasinaGider) {
  using platform::yol::gorunenden_bul;
  using platform::yol::utf8_metni;
  const std::string FFFD = "\xef\xbf\xbd";
  const auto kok = test::yeni_klasor("gorunen");
  std::filesystem::create_directories(kok / "bad\xff\xfeutf8");
  test::dosya_yaz(kok / "bad\xff\xfeutf8" / "oyun", "x");
  test::dosya_yaz(kok / "a\xff", "x");
  test::dosya_yaz(kok / "a\xfe", "x");
  test::dosya_yaz(kok / ("b" + FFFD), "x");
  const std::string k = utf8_metni(kok);
  EXPECT_EQ(gorunenden_bul(k + "/bad" + FFFD + FFFD + "utf8/oyun"), utf8_metni(kok / "bad\xff\xfeutf8" / "oyun"));
  // Two names shown alike, none shown so, one whose name really holds U+FFFD: the text as it came.
  for (const std::string& y : {k + "/a" + FFFD, k + "/yok" + FFFD, k + "/bad" + FFFD + "utf8/oyun", k + "/b" + FFFD}) {
    EXPECT_EQ(gorunenden_bul(y), y);
  }
}
#endif

TEST(WindowsBirlestir, Kurallar) {
  using platform::yol::windows_birlestir;
  EXPECT_EQ(windows_birlestir("C:\\ProgramData", "Norvasta"), "C:\\ProgramData\\Norvasta");
  EXPECT_EQ(windows_birlestir("C:\\ProgramData\\", "Norvasta"), "C:\\ProgramData\\Norvasta");
  EXPECT_EQ(windows_birlestir("C:/x/", "a"), "C:/x/a");
  EXPECT_EQ(windows_birlestir("C:", "a"), "C:a");
  EXPECT_EQ(windows_birlestir("", "Norvasta"), "Norvasta");
}

TEST(VeriDizini, ProgramDataAltinda) {
  EXPECT_EQ(yollar::veri_dizini(), test::gecici_kok() / "Norvasta");
  EXPECT_EQ(yollar::kurallar_dosyasi(), test::gecici_kok() / "Norvasta" / "kurallar.json");
  EXPECT_EQ(yollar::ayarlar_dosyasi().filename(), "ayarlar.json");
  EXPECT_EQ(yollar::gunluk_dosyasi().filename(), "norvasta.log");
  EXPECT_EQ(yollar::cokme_dosyasi().filename(), "cokme.log");
  EXPECT_EQ(yollar::kullanim_dosyasi().filename(), "kullanim.json");
  EXPECT_EQ(yollar::profiller_dosyasi().filename(), "profiller.json");
}

TEST(VeriDizini, ProgramDataYoksaVarsayilan) {
  test::ortam_sil("ProgramData");
#ifdef _WIN32
  EXPECT_EQ(yollar::veri_dizini(), std::filesystem::path("C:\\ProgramData\\Norvasta"));
#else
  EXPECT_EQ(yollar::veri_dizini(), std::filesystem::path("/var/lib/Norvasta"));
#endif
}

TEST(VeriDizini, ProgramDataBuyukKucukHarfDuyarsiz) {
  test::ortam_sil("ProgramData");
  test::ortam_ayarla("PROGRAMDATA", "/tmp/baska");
  EXPECT_EQ(yollar::veri_dizini(), std::filesystem::path("/tmp/baska") / "Norvasta");
}

TEST(VeriDizini, BosProgramDataVarSayilir) {
  test::ortam_ayarla("ProgramData", "");
  EXPECT_EQ(yollar::veri_dizini(), std::filesystem::path("Norvasta"));
}

TEST(VeriDizini, HazirlaIkiKezVeDosyaEngeli) {
  EXPECT_NO_THROW(yollar::veri_dizinini_hazirla());
  EXPECT_NO_THROW(yollar::veri_dizinini_hazirla());
#ifndef _WIN32
  using std::filesystem::perms;
  const perms okunur = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
  EXPECT_EQ(std::filesystem::status(yollar::veri_dizini()).permissions() & perms::all, okunur);
  // A folder an earlier run made owner-only is opened up for reading.
  ASSERT_EQ(::chmod(yollar::veri_dizini().c_str(), 0700), 0);
  yollar::veri_dizinini_hazirla();
  EXPECT_EQ(std::filesystem::status(yollar::veri_dizini()).permissions() & perms::all, okunur);
#endif
}

TEST(VeriDizini, AyniAdliDosyaVarsaHata) {
  test::dosya_yaz(test::gecici_kok() / "Norvasta", "x");
  EXPECT_THROW(yollar::veri_dizinini_hazirla(), std::system_error);
}

#ifndef _WIN32  // POSIX modes, owners and links; the Windows folder check reads the ACL
// Someone else's folder, or one others may write: nothing is written through it.
TEST(VeriDizini, GuvenilmeyenKlasorReddedilir) {
  yollar::veri_dizinini_hazirla();
  const auto& d = yollar::veri_dizini();
  ASSERT_EQ(::chmod(d.c_str(), 0777), 0);
  EXPECT_THROW(yollar::veri_dizinini_denetle(), yollar::GuvensizVeriDizini);
  try {
    yollar::veri_dizinini_hazirla();
    ADD_FAILURE() << "accepted";
  } catch (const yollar::GuvensizVeriDizini& e) {
    EXPECT_EQ(e.neden(), platform::dosya::KlasorGuveni::baskalari_yazabilir);
    EXPECT_EQ(e.code(), std::errc::operation_not_permitted);
    EXPECT_EQ(std::string(e.what()).find(d.string()), std::string::npos);
  }
  EXPECT_THROW(yollar::guvenli_yaz(yollar::kurallar_dosyasi(), "x", SINIR), std::system_error);
  EXPECT_TRUE(std::filesystem::is_empty(d));
  ASSERT_EQ(::chmod(d.c_str(), 0700), 0);
  EXPECT_NO_THROW(yollar::veri_dizinini_hazirla());
}

// Every parent of the data folder counts: whoever may change one can swap the folder between
// the check and each open.
TEST(VeriDizini, UstKlasorTablosu) {
  const auto kok = test::yeni_klasor("ust");
  struct Durum {
    const char* ad;
    std::function<void(const std::filesystem::path&)> kur;  // on kok/a, then kok/a/b/Norvasta is asked
    platform::dosya::KlasorGuveni beklenen;
  };
  using G = platform::dosya::KlasorGuveni;
  const std::vector<Durum> durumlar = {
      {"0755 root", [](const auto& a) { ::chmod(a.c_str(), 0755); }, G::guvenli},
      {"0777", [](const auto& a) { ::chmod(a.c_str(), 0777); }, G::baskalari_yazabilir},
      {"0775", [](const auto& a) { ::chmod(a.c_str(), 0775); }, G::baskalari_yazabilir},
      {"1777", [](const auto& a) { ::chmod(a.c_str(), 01777); }, G::guvenli},
      {"another owner", [](const auto& a) { ASSERT_EQ(::chown(a.c_str(), 65534, 65534), 0); }, G::baskasinin},
      {"a link",
       [](const auto& a) {
         std::filesystem::rename(a, a.string() + "-gercek");
         std::filesystem::create_directory_symlink(a.string() + "-gercek", a);
       },
       G::klasor_degil},
  };
  int i = 0;
  for (const auto& d : durumlar) {
    if (std::string(d.ad) == "another owner" && ::geteuid() != 0) continue;
    const auto a = kok / std::to_string(i++) / "a";
    std::filesystem::create_directories(a / "b" / "Norvasta");
    ::chmod(a.parent_path().c_str(), 0700);
    d.kur(a);
    EXPECT_EQ(platform::dosya::ust_klasor_guveni(a / "b" / "Norvasta"), d.beklenen) << d.ad;
  }
  // What does not exist yet is made by us, owner-only.
  EXPECT_EQ(platform::dosya::ust_klasor_guveni(kok / "yok" / "b" / "Norvasta"), G::guvenli);
  EXPECT_EQ(platform::dosya::ust_klasor_guveni("Norvasta"), G::guvenli);  // below the working folder
}

// The test's own data folder lies under a parent anyone may write: refused, nothing made.
TEST(VeriDizini, HerkesinYazabildigiUstKlasordeHicbirSeyYapilmaz) {
  std::filesystem::remove_all(yollar::veri_dizini());
  ASSERT_EQ(::chmod(test::gecici_kok().c_str(), 0777), 0);
  EXPECT_THROW(yollar::veri_dizinini_hazirla(), yollar::GuvensizVeriDizini);
  EXPECT_FALSE(std::filesystem::exists(yollar::veri_dizini()));
  ASSERT_EQ(::chmod(test::gecici_kok().c_str(), 0700), 0);
  EXPECT_NO_THROW(yollar::veri_dizinini_hazirla());
}

// A real full disk (root: a tiny file system of this process's own): the write fails, the old
// file stays and no partial temporary file holds on to the space.
TEST(GuvenliYaz, DoluDiskGeciciBirakmaz) {
  yollar::veri_dizinini_hazirla();
  const auto& d = yollar::veri_dizini();
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", d.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
    GTEST_SKIP() << "needs root and a mount namespace";
  }
  const auto hedef = yollar::kurallar_dosyasi();
  yollar::guvenli_yaz(hedef, "eski", SINIR);
  EXPECT_THROW(yollar::guvenli_yaz(hedef, std::string(256 * 1024, 'x'), SINIR), std::system_error);
  EXPECT_EQ(test::dosya_oku(hedef), "eski");
  EXPECT_FALSE(std::filesystem::exists(hedef.string() + ".tmp"));
  yollar::guvenli_yaz(hedef, "yeni", SINIR);  // the space is free again
  EXPECT_EQ(test::dosya_oku(hedef), "yeni");
}

#endif

TEST(GuvenliYaz, YazarVeGeciciBirakmaz) {
  const auto hedef = yollar::kurallar_dosyasi();
  yollar::guvenli_yaz(hedef, "bir", SINIR);
  yollar::guvenli_yaz(hedef, "iki", SINIR);
  EXPECT_EQ(test::dosya_oku(hedef), "iki");
  EXPECT_FALSE(std::filesystem::exists(hedef.string() + ".tmp"));
}

TEST(GuvenliYaz, HerAdimdakiHataEskiDosyayiKorur) {
  const auto hedef = yollar::kurallar_dosyasi();
  yollar::guvenli_yaz(hedef, "eski", SINIR);
  for (auto adim : {yollar::YazmaAdimi::klasor, yollar::YazmaAdimi::ac, yollar::YazmaAdimi::yaz,
                    yollar::YazmaAdimi::diske, yollar::YazmaAdimi::kapat, yollar::YazmaAdimi::tasi}) {
    yollar::yazma_kancasi_ayarla([adim](yollar::YazmaAdimi a) {
      if (a == adim) throw std::system_error(EIO, std::generic_category(), "deneme");
    });
    EXPECT_THROW(yollar::guvenli_yaz(hedef, "yeni", SINIR), std::system_error);
    EXPECT_EQ(test::dosya_oku(hedef), "eski") << static_cast<int>(adim);
    EXPECT_FALSE(std::filesystem::exists(hedef.string() + ".tmp")) << static_cast<int>(adim);
  }
  yollar::yazma_kancasi_ayarla(nullptr);
  yollar::guvenli_yaz(hedef, "yeni", SINIR);
  EXPECT_EQ(test::dosya_oku(hedef), "yeni");
}

TEST(GuvenliYaz, TercihlerDiskeZorlanmaz) {
  std::vector<yollar::YazmaAdimi> adimlar;
  yollar::yazma_kancasi_ayarla([&](yollar::YazmaAdimi a) { adimlar.push_back(a); });
  yollar::yeni_uzerinden_yaz(yollar::ayarlar_dosyasi(), "{}", SINIR);
  yollar::yazma_kancasi_ayarla(nullptr);
  EXPECT_EQ(std::count(adimlar.begin(), adimlar.end(), yollar::YazmaAdimi::diske), 0);
  EXPECT_EQ(test::dosya_oku(yollar::ayarlar_dosyasi()), "{}");
}

}  // namespace
}  // namespace norvasta
