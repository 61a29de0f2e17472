#include "norvasta/yollar.h"

#include <cstdlib>
#include <functional>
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

#include "norvasta/platform/yol.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta {
namespace {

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
      {"\\\\?\\C:\\App\\x.exe", "\\\\?\\c:\\app\\x.exe"},
      {"\\\\?\\UNC\\Srv\\Shr\\d\\..\\f.exe", "\\\\?\\unc\\srv\\shr\\f.exe"},
      {"C:\\a\\...\\b", "c:\\a\\...\\b"},
      {"C:\\app.exe.", "c:\\app.exe."},
      // Beyond the basic table: a bare server, a lone root, and letters outside A-Z.
      {"\\\\server", "\\\\server"},
      {"\\..\\a", "\\a"},
      {"C:\\İÇERİ\\ÖZEL.EXE", "c:\\içeri\\özel.exe"},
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
  EXPECT_NE(yollar::yol_anahtari("\\\\?\\C:\\App\\x.exe"), yollar::yol_anahtari("C:\\App\\x.exe"));
  EXPECT_EQ(yollar::yol_anahtari("/x//bin/./y/../Fetch"), yollar::yol_anahtari("/x/bin/Fetch"));
}

// Linux paths are case-sensitive: there only the normalisation applies.
TEST(YolAnahtari, HarfKorunurken) {
  using yollar::HarfKurali;
  EXPECT_EQ(yollar::yol_anahtari("/x/bin/../Fetch", HarfKurali::koru), "\\x\\Fetch");
  EXPECT_EQ(yollar::yol_anahtari("C:\\İÇERİ\\.\\a.EXE", HarfKurali::koru), "C:\\İÇERİ\\a.EXE");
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

TEST(YolAnahtari, GecersizUtf8HataVermez) {
  EXPECT_NO_THROW(yollar::yol_anahtari(std::string("C:\\a\xff\xfe.exe")));
}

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
  EXPECT_EQ(std::filesystem::status(yollar::veri_dizini()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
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
  EXPECT_THROW(yollar::guvenli_yaz(yollar::kurallar_dosyasi(), "x"), std::system_error);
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
  yollar::guvenli_yaz(hedef, "eski");
  EXPECT_THROW(yollar::guvenli_yaz(hedef, std::string(256 * 1024, 'x')), std::system_error);
  EXPECT_EQ(test::dosya_oku(hedef), "eski");
  EXPECT_FALSE(std::filesystem::exists(hedef.string() + ".tmp"));
  yollar::guvenli_yaz(hedef, "yeni");  // the space is free again
  EXPECT_EQ(test::dosya_oku(hedef), "yeni");
}

#endif

TEST(GuvenliYaz, YazarVeGeciciBirakmaz) {
  const auto hedef = yollar::kurallar_dosyasi();
  yollar::guvenli_yaz(hedef, "bir");
  yollar::guvenli_yaz(hedef, "iki");
  EXPECT_EQ(test::dosya_oku(hedef), "iki");
  EXPECT_FALSE(std::filesystem::exists(hedef.string() + ".tmp"));
}

TEST(GuvenliYaz, HerAdimdakiHataEskiDosyayiKorur) {
  const auto hedef = yollar::kurallar_dosyasi();
  yollar::guvenli_yaz(hedef, "eski");
  for (auto adim : {yollar::YazmaAdimi::klasor, yollar::YazmaAdimi::ac, yollar::YazmaAdimi::yaz,
                    yollar::YazmaAdimi::diske, yollar::YazmaAdimi::kapat, yollar::YazmaAdimi::tasi}) {
    yollar::yazma_kancasi_ayarla([adim](yollar::YazmaAdimi a) {
      if (a == adim) throw std::system_error(EIO, std::generic_category(), "deneme");
    });
    EXPECT_THROW(yollar::guvenli_yaz(hedef, "yeni"), std::system_error);
    EXPECT_EQ(test::dosya_oku(hedef), "eski") << static_cast<int>(adim);
    EXPECT_FALSE(std::filesystem::exists(hedef.string() + ".tmp")) << static_cast<int>(adim);
  }
  yollar::yazma_kancasi_ayarla(nullptr);
  yollar::guvenli_yaz(hedef, "yeni");
  EXPECT_EQ(test::dosya_oku(hedef), "yeni");
}

TEST(GuvenliYaz, TercihlerDiskeZorlanmaz) {
  std::vector<yollar::YazmaAdimi> adimlar;
  yollar::yazma_kancasi_ayarla([&](yollar::YazmaAdimi a) { adimlar.push_back(a); });
  yollar::yeni_uzerinden_yaz(yollar::ayarlar_dosyasi(), "{}");
  yollar::yazma_kancasi_ayarla(nullptr);
  EXPECT_EQ(std::count(adimlar.begin(), adimlar.end(), yollar::YazmaAdimi::diske), 0);
  EXPECT_EQ(test::dosya_oku(yollar::ayarlar_dosyasi()), "{}");
}

}  // namespace
}  // namespace norvasta
