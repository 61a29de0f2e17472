#include <csignal>
#include <cstdlib>

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "norvasta/platform/cikis_sinyali.h"
#include "norvasta/platform/dosya.h"
#include "norvasta/platform/harf.h"
#include "norvasta/platform/ortam.h"
#include "norvasta/platform/surec.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::platform {
namespace {

TEST(Ortam, BuyukKucukHarfDuyarsizVeBosVar) {
  test::ortam_ayarla("NorvastaDeneme", "deger");
  EXPECT_EQ(ortam::oku("NORVASTADENEME"), "deger");
  EXPECT_EQ(ortam::oku("norvastadeneme"), "deger");
  test::ortam_ayarla("NorvastaBos", "");
  EXPECT_EQ(ortam::oku("NORVASTABOS"), "");
  EXPECT_EQ(ortam::oku("NorvastaHicYok"), std::nullopt);
  EXPECT_EQ(ortam::oku(""), std::nullopt);
}

TEST(Harf, Utf8Utf16GidisDonus) {
  const std::string metin = "C:\\Çalışma\\\xF0\x9F\x98\x80.exe";
  EXPECT_EQ(harf::utf8(harf::utf16(metin)), metin);
  EXPECT_TRUE(harf::gecerli_utf8(metin));
  const std::string gecersiz[] = {"\xff", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"};
  for (const auto& g : gecersiz) {
    EXPECT_FALSE(harf::gecerli_utf8(g));
    EXPECT_EQ(harf::utf16(g).find(u'\uFFFD'), 0u);
  }
}

TEST(Harf, DegismezKucukHarf) {
  EXPECT_EQ(harf::degismez_kucuk(u"ABCXYZ"), u"abcxyz");
  EXPECT_EQ(harf::degismez_kucuk(u"I\u0130"), u"ii");  // never a dotless i
  EXPECT_EQ(harf::degismez_kucuk(u"\u00C7\u00D6\u00DC\u0391"), u"\u00E7\u00F6\u00FC\u03B1");
  EXPECT_EQ(harf::degismez_kucuk(u"\u00DF").size(), 1u);  // length-preserving
  const std::u16string vekil = u"\U0001F600";
  EXPECT_EQ(harf::degismez_kucuk(vekil), vekil);
}

TEST(Dosya, YazVeYerineKoy) {
  const auto k = test::yeni_klasor("dosya");
  {
    dosya::YazmaDosyasi d(k / "a.tmp");
    d.yaz("merhaba");
    d.diske_yaz();
    d.kapat();
  }
  test::dosya_yaz(k / "a", "eski");
  dosya::yerine_koy(k / "a.tmp", k / "a");
  EXPECT_EQ(test::dosya_oku(k / "a"), "merhaba");
  EXPECT_FALSE(std::filesystem::exists(k / "a.tmp"));
  EXPECT_THROW(dosya::yerine_koy(k / "yok", k / "a"), std::system_error);
  EXPECT_THROW(dosya::YazmaDosyasi(k / "yok" / "x"), std::system_error);
}

TEST(Dosya, KlasorOlusturSahibeOzel) {
  const auto k = test::yeni_klasor("klasor") / "a" / "b";
  dosya::klasor_olustur(k);
  dosya::klasor_olustur(k);
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status(k).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
#endif
}

#ifndef _WIN32  // POSIX modes, owners and links; the Windows folder check reads the ACL
// A folder anyone else can change can hold links planted to redirect our files.
TEST(Dosya, KlasorGuveni) {
  using dosya::KlasorGuveni;
  const auto k = test::yeni_klasor("guven");
  const auto klasor = [&](const char* ad, mode_t kip) {
    const auto p = k / ad;
    dosya::klasor_olustur(p);
    EXPECT_EQ(::chmod(p.c_str(), kip), 0);
    return p;
  };
  test::dosya_yaz(k / "dosya", "x");
  std::filesystem::create_directory_symlink(klasor("hedef", 0700), k / "baglanti");
  const std::pair<std::filesystem::path, KlasorGuveni> durumlar[] = {
      {klasor("kendi", 0700), KlasorGuveni::guvenli},
      {klasor("okunur", 0755), KlasorGuveni::guvenli},
      {klasor("herkes", 0777), KlasorGuveni::baskalari_yazabilir},
      {klasor("grup", 0770), KlasorGuveni::baskalari_yazabilir},
      {klasor("yapiskan", 01777), KlasorGuveni::baskalari_yazabilir},
      {k / "yok", KlasorGuveni::yok},
      {k / "dosya", KlasorGuveni::klasor_degil},
      {k / "baglanti", KlasorGuveni::klasor_degil},
  };
  for (const auto& [yol, beklenen] : durumlar) EXPECT_EQ(dosya::klasor_guveni(yol), beklenen) << yol;
  if (::geteuid() == 0) {
    const auto yabanci = klasor("yabanci", 0700);
    ASSERT_EQ(::chown(yabanci.c_str(), 65534, 65534), 0);
    EXPECT_EQ(dosya::klasor_guveni(yabanci), KlasorGuveni::baskasinin);
  }
}

TEST(Dosya, BaglantiUzerindenYazmaz) {
  const auto k = test::yeni_klasor("baglanti");
  test::dosya_yaz(k / "disari", "degismez");
  std::filesystem::create_symlink(k / "disari", k / "a.tmp");
  EXPECT_THROW(dosya::YazmaDosyasi(k / "a.tmp"), std::system_error);
  EXPECT_EQ(test::dosya_oku(k / "disari"), "degismez");
}

#endif

TEST(Surec, CalisanDosyaVeSurum) {
  int kod = -1;
  const auto yol = surec::calisan_dosya(&kod);
  ASSERT_TRUE(yol.has_value());
#ifdef _WIN32
  EXPECT_EQ(yol->substr(1, 2), ":\\");
#else
  EXPECT_EQ(yol->front(), '/');
#endif
  EXPECT_FALSE(surec::isletim_sistemi_surumu().empty());
}

#ifndef _WIN32
// A stand-in file manager that writes its arguments, one a line, beside itself.
std::filesystem::path sahte_yonetici(const std::filesystem::path& klasor) {
  const auto exe = klasor / "yonetici";
  test::dosya_yaz(exe, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.kayit\"\n");
  ::chmod(exe.c_str(), 0700);
  return exe;
}

std::string kaydi_bekle(const std::filesystem::path& kayit) {
  for (int i = 0; i < 1000 && !std::filesystem::exists(kayit); ++i) ::usleep(10000);
  return std::filesystem::exists(kayit) ? test::dosya_oku(kayit) : std::string("(yok)");
}

TEST(Surec, DosyayiGosterKlasoruTekArgumanOlarakVerir) {
  const auto k = test::yeni_klasor("yonetici");
  const auto exe = sahte_yonetici(k);
  surec::dosya_yoneticisi_ayarla(exe);
  EXPECT_TRUE(surec::dosyayi_goster("/opt/Bir Oyun/oyun"));
  EXPECT_EQ(kaydi_bekle(k / "yonetici.kayit"), "/opt/Bir Oyun\n");
  surec::dosya_yoneticisi_ayarla({});
}

TEST(Surec, DosyaYoneticisiAramaYolundanAlinmaz) {
  if (std::filesystem::exists("/usr/bin/xdg-open")) GTEST_SKIP() << "the system has its own file manager";
  // One planted on the search path must never run in its place.
  const auto k = test::yeni_klasor("arama_yolu");
  std::filesystem::rename(sahte_yonetici(k), k / "xdg-open");
  const std::string eski = std::getenv("PATH") ? std::getenv("PATH") : "";
  test::ortam_ayarla("PATH", k.string() + ":" + eski);
  EXPECT_FALSE(surec::dosyayi_goster(k / "oyun"));
  EXPECT_FALSE(surec::klasoru_ac(k));
  test::ortam_ayarla("PATH", eski);
  EXPECT_FALSE(std::filesystem::exists(k / "xdg-open.kayit"));
}
#endif

#ifndef _WIN32
// Each of the end requests reaches the descriptor instead of ending the process, once per drain.
TEST(CikisSinyali, SinyallerBoruyaYazar) {
  const int fd = cikis_sinyali::kur();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(cikis_sinyali::kur(), fd);  // once
  EXPECT_FALSE(cikis_sinyali::oku(fd));
  for (const int s : {SIGTERM, SIGHUP, SIGINT}) {
    ASSERT_EQ(::raise(s), 0) << s;
    EXPECT_TRUE(cikis_sinyali::oku(fd)) << s;
    EXPECT_FALSE(cikis_sinyali::oku(fd)) << s;
  }
}
#endif

}  // namespace
}  // namespace norvasta::platform
