/*
 * Checks the platform layer: environment lookup, error numbers, text conversion, file writing and
 * folder permissions, user identity, opening folders and addresses, and exit signals. The tests
 * for opening things put a shell script in place of the file manager and compare the record it
 * leaves. Hooks, umask and environment belong to the whole process, so a test that changes hooks,
 * umask or PATH puts them back. Tests that need to switch users are skipped unless run as root.
 */
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ios>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "norvasta/platform/cikis_sinyali.h"
#include "norvasta/platform/dosya.h"
#include "norvasta/platform/harf.h"
#include "norvasta/platform/hata_no.h"
#include "norvasta/platform/ortam.h"
#include "norvasta/platform/surec.h"
#ifndef _WIN32
#include <pwd.h>

#include "norvasta/platform/linux/surec_linux.h"
#endif
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::platform {
namespace {

TEST(Ortam, BuyukKucukHarfDuyarsizVeBosVar) {
  // Names match whatever their case. A variable set to nothing reads as an empty string, which
  // callers can tell from nullopt for one that is not set.
  test::ortam_ayarla("NorvastaDeneme", "deger");
  EXPECT_EQ(ortam::oku("NORVASTADENEME"), "deger");
  EXPECT_EQ(ortam::oku("norvastadeneme"), "deger");
  test::ortam_ayarla("NorvastaBos", "");
  EXPECT_EQ(ortam::oku("NORVASTABOS"), "");
  EXPECT_EQ(ortam::oku("NorvastaHicYok"), std::nullopt);
  EXPECT_EQ(ortam::oku(""), std::nullopt);
}

// Windows codes of file access read as the errno numbers of the same failure, on every OS.
TEST(HataNo, WindowsKodlariErrnoKarsiligi) {
  // Several Windows codes share one errno, as 5 and 32 both give EACCES. Codes without a
  // counterpart, here 0 and 1392, give nullopt instead of a default number.
  const std::pair<unsigned long, std::optional<int>> durumlar[] = {
      {2, ENOENT},  {3, ENOENT},      {5, EACCES},      {32, EACCES}, {112, ENOSPC}, {39, ENOSPC},
      {183, EEXIST}, {145, ENOTEMPTY}, {267, ENOTDIR},  {19, EROFS},  {0, std::nullopt}, {1392, std::nullopt},
  };
  for (const auto& [kod, beklenen] : durumlar) EXPECT_EQ(hata_no::windows_karsiligi(kod), beklenen) << kod;
  // Success has no number, and neither has an iostream error: its value is not an errno and could
  // be mistaken for one.
  EXPECT_EQ(hata_no::errno_numarasi({}), std::nullopt);
  EXPECT_EQ(hata_no::errno_numarasi(std::make_error_code(std::errc::permission_denied)), EACCES);
  EXPECT_EQ(hata_no::errno_numarasi(std::make_error_code(std::io_errc::stream)), std::nullopt);
}

TEST(Harf, Utf8Utf16GidisDonus) {
  // The emoji lies above U+FFFF, four bytes in UTF-8 and two units in UTF-16, so the round trip
  // covers surrogate pairs as well.
  const std::string metin = "C:\\Çalışma\\\xF0\x9F\x98\x80.exe";
  EXPECT_EQ(harf::utf8(harf::utf16(metin)), metin);
  EXPECT_TRUE(harf::gecerli_utf8(metin));
  // In order: a byte that never occurs in UTF-8, an overlong zero, an encoded surrogate, a value
  // above U+10FFFF and a sequence cut one byte short. Conversion does not fail on these but puts
  // U+FFFD where the bad bytes begin.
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
  // Both halves of a surrogate pair must pass through unchanged, or the character would break.
  const std::u16string vekil = u"\U0001F600";
  EXPECT_EQ(harf::degismez_kucuk(vekil), vekil);
}

TEST(Dosya, YazVeYerineKoy) {
  const auto k = test::yeni_klasor("dosya");
  {
    // The new content is written, flushed and closed under a temporary name before it replaces the
    // old file, so a write that fails midway leaves the old content in place.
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

// A new-only file is never one that is already there: not a file, not a link, not a folder.
TEST(Dosya, YeniDosyaVarOlanaYazmaz) {
  const auto k = test::yeni_klasor("yeni");
  test::dosya_yaz(k / "var", "degismez");
  std::filesystem::create_directory(k / "klasor");
  for (const char* ad : {"var", "klasor"}) {
    try {
      // Getting past the constructor means an existing entry was opened. The error is compared as
      // a portable condition, so the same check holds for POSIX and Windows codes.
      dosya::YazmaDosyasi d(k / ad, dosya::YazmaDosyasi::Yeni{});
      ADD_FAILURE() << ad << " was opened";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::file_exists) << ad;
    }
  }
  EXPECT_EQ(test::dosya_oku(k / "var"), "degismez");
  {
    dosya::YazmaDosyasi d(k / "yeni", dosya::YazmaDosyasi::Yeni{});
    d.yaz("x");
    d.kapat();
  }
  EXPECT_EQ(test::dosya_oku(k / "yeni"), "x");
}

// Readable by the desktop user, writable by the owner alone, whatever the umask.
TEST(Dosya, KlasorOlusturHerkesOkurSahibiYazar) {
  const auto k = test::yeni_klasor("klasor") / "a" / "b";
#ifndef _WIN32
  // Under 077 a plain creation would lose all access for group and others, so the 0755 and 0644
  // expected below can only come from modes set explicitly.
  const mode_t eski = ::umask(077);
#endif
  dosya::klasor_olustur(k);
  dosya::klasor_olustur(k);
  { dosya::YazmaDosyasi(k / "veri").kapat(); }
  dosya::kapat(dosya::ekleme_ac(k / "gunluk"));
#ifndef _WIN32
  ::umask(eski);
  using std::filesystem::perms;
  const auto izin = [](const std::filesystem::path& p) { return std::filesystem::status(p).permissions() & perms::all; };
  const perms klasor_izni = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
  const perms dosya_izni = perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
  EXPECT_EQ(izin(k), klasor_izni);
  // The parent was missing too and must get the same mode as the last folder.
  EXPECT_EQ(izin(k.parent_path()), klasor_izni);
  EXPECT_EQ(izin(k / "veri"), dosya_izni);
  EXPECT_EQ(izin(k / "gunluk"), dosya_izni);
  // One an earlier run made owner-only.
  ASSERT_EQ(::chmod(k.c_str(), 0700), 0);
  ASSERT_EQ(::chmod((k / "gunluk").c_str(), 0600), 0);
  dosya::herkese_okunur(k);
  // Opening an existing log for appending also widens it, here from 0600 to 0644.
  dosya::kapat(dosya::ekleme_ac(k / "gunluk"));
  EXPECT_EQ(izin(k), klasor_izni);
  EXPECT_EQ(izin(k / "gunluk"), dosya_izni);
#endif
}

#ifndef _WIN32  // POSIX modes, owners and links; the Windows folder check reads the ACL
// A folder anyone else can change can hold links planted to redirect our files.
TEST(Dosya, KlasorGuveni) {
  using dosya::KlasorGuveni;
  const auto k = test::yeni_klasor("guven");
  // chmod comes after creation because klasor_olustur sets a mode of its own; unlike creation,
  // chmod ignores the umask.
  const auto klasor = [&](const char* ad, mode_t kip) {
    const auto p = k / ad;
    dosya::klasor_olustur(p);
    EXPECT_EQ(::chmod(p.c_str(), kip), 0);
    return p;
  };
  test::dosya_yaz(k / "dosya", "x");
  // The target has mode 0700 and would pass by itself, so the refusal can only be due to the link.
  std::filesystem::create_directory_symlink(klasor("hedef", 0700), k / "baglanti");
  // Write permission for group or others is enough to fail, read permission is not: 0755 passes,
  // 0770 does not. The sticky bit in 01777 changes nothing, since others can still add entries.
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
  // Giving a folder away takes root. Mode 0700 leaves no one else write permission, so the answer
  // must come from the owner.
  if (::geteuid() == 0) {
    const auto yabanci = klasor("yabanci", 0700);
    ASSERT_EQ(::chown(yabanci.c_str(), 65534, 65534), 0);
    EXPECT_EQ(dosya::klasor_guveni(yabanci), KlasorGuveni::baskasinin);
  }
}

TEST(Dosya, BaglantiUzerindenYazmaz) {
  const auto k = test::yeni_klasor("baglanti");
  test::dosya_yaz(k / "disari", "degismez");
  // The link sits where the temporary file would go; following it would overwrite a file
  // elsewhere.
  std::filesystem::create_symlink(k / "disari", k / "a.tmp");
  EXPECT_THROW(dosya::YazmaDosyasi(k / "a.tmp"), std::system_error);
  EXPECT_EQ(test::dosya_oku(k / "disari"), "degismez");
}

#endif

TEST(Surec, KullaniciKimligi) {
  // The form depends on the system: a SID on Windows, the effective user id in decimal elsewhere.
  const auto kimlik = surec::kullanici_kimligi();
  ASSERT_TRUE(kimlik.has_value());
#ifdef _WIN32
  EXPECT_TRUE(kimlik->starts_with("S-1-5-")) << *kimlik;
#else
  EXPECT_EQ(*kimlik, std::to_string(::geteuid()));
#endif
}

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
  // The script writes to a .tmp file and renames it when done, so whoever waits for the .kayit
  // file gets a complete record. Both names come from $0, which puts them next to the script.
  const auto exe = klasor / "yonetici";
  test::dosya_yaz(exe, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.kayit\"\n");
  ::chmod(exe.c_str(), 0700);
  return exe;
}

std::string kaydi_bekle(const std::filesystem::path& kayit) {
  // Another process writes the record, so this polls up to 1000 times 10 ms, about 10 seconds. The
  // text returned on timeout makes the comparison fail with a readable value.
  for (int i = 0; i < 1000 && !std::filesystem::exists(kayit); ++i) ::usleep(10000);
  return std::filesystem::exists(kayit) ? test::dosya_oku(kayit) : std::string("(yok)");
}

// The running user, so that a stand-in in the test's own folder can run.
std::optional<surec::MasaustuKullanicisi> ben() {
  return surec::MasaustuKullanicisi{::geteuid(), ::getegid(), {}, "/", {}};
}

TEST(Surec, DosyayiGosterKlasoruTekArgumanOlarakVerir) {
  const auto k = test::yeni_klasor("yonetici");
  const auto exe = sahte_yonetici(k);
  surec::dosya_yoneticisi_ayarla(exe);
  surec::masaustu_kancasi_ayarla(ben);
  // The folder is passed, not the file, and its space must not split it: two lines in the record
  // would mean two arguments.
  EXPECT_TRUE(surec::dosyayi_goster("/opt/Bir Oyun/oyun"));
  EXPECT_EQ(kaydi_bekle(k / "yonetici.kayit"), "/opt/Bir Oyun\n");
  // These settings outlast the test and would redirect later opens, so they are cleared here and
  // again at the end.
  surec::dosya_yoneticisi_ayarla({});
  surec::masaustu_kancasi_ayarla(nullptr);
  // A stand-in that cannot be run is a failure the caller sees.
  surec::masaustu_kancasi_ayarla(ben);
  surec::dosya_yoneticisi_ayarla(k / "yok");
  EXPECT_FALSE(surec::klasoru_ac(k));
  surec::dosya_yoneticisi_ayarla({});
  surec::masaustu_kancasi_ayarla(nullptr);
}

// Filled by the test before each call, since sahte_oku is a plain function and can capture
// nothing.
std::map<std::string, std::string> sahte_ortam;
std::optional<std::string> sahte_oku(const char* ad) {
  const auto it = sahte_ortam.find(ad);
  if (it == sahte_ortam.end()) return std::nullopt;
  return it->second;
}

// As root, the desktop user comes from SUDO_UID, else PKEXEC_UID; never root, never unknown.
TEST(Surec, MasaustuKullanicisiSudoVeyaPkexectenGelir) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  struct passwd* hic = ::getpwuid(65534);
  ASSERT_NE(hic, nullptr);
  // A malformed SUDO_UID does not end the search: 6553x is refused as a whole, not read as 6553,
  // and PKEXEC_UID is used. Root, a negative number and an id without an account each give no
  // user.
  const struct Durum {
    std::map<std::string, std::string> ortam;
    std::optional<uid_t> uid;
  } durumlar[] = {
      {{}, std::nullopt},
      {{{"SUDO_UID", "0"}}, std::nullopt},
      {{{"SUDO_UID", "65534"}}, 65534},
      {{{"SUDO_UID", "6553x"}, {"PKEXEC_UID", "65534"}}, 65534},
      {{{"PKEXEC_UID", "65534"}}, 65534},
      {{{"SUDO_UID", "-1"}}, std::nullopt},
      {{{"SUDO_UID", "4000000"}}, std::nullopt},  // no such user
  };
  for (const auto& d : durumlar) {
    sahte_ortam = d.ortam;
    const auto k = surec::masaustu_kullanicisi(sahte_oku);
    ASSERT_EQ(k.has_value(), d.uid.has_value()) << ::testing::PrintToString(d.ortam);
    if (k) {
      EXPECT_EQ(k->uid, *d.uid);
    }
  }
  // HOME must come from the account record, not from root's environment. The runtime folder and
  // bus address point away from the user's own, and LD_PRELOAD would load a library into the
  // started program.
  sahte_ortam = {{"SUDO_UID", "65534"},
                 {"DISPLAY", ":7"},
                 {"WAYLAND_DISPLAY", "wayland-1"},
                 {"XDG_RUNTIME_DIR", "/tmp/baska"},
                 {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/baska/bus"},
                 {"LD_PRELOAD", "/tmp/kotu.so"},
                 {"HOME", "/root"}};
  const auto k = surec::masaustu_kullanicisi(sahte_oku);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->gid, hic->pw_gid);
  EXPECT_EQ(k->ev, hic->pw_dir);
  std::set<std::string> adlar;
  for (const auto& o : k->ortam) adlar.insert(o.substr(0, o.find('=')));
  for (const char* ad : {"PATH", "HOME", "USER", "LOGNAME", "DISPLAY", "WAYLAND_DISPLAY"}) {
    EXPECT_TRUE(adlar.count(ad)) << ad;
  }
  // Another runtime folder than the user's own, and anything else, never passes.
  for (const char* ad : {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "LD_PRELOAD", "SUDO_UID"}) {
    EXPECT_FALSE(adlar.count(ad)) << ad;
  }
  EXPECT_NE(std::find(k->ortam.begin(), k->ortam.end(), "HOME=" + std::string(hic->pw_dir)), k->ortam.end());
  EXPECT_NE(std::find(k->ortam.begin(), k->ortam.end(), "DISPLAY=:7"), k->ortam.end());
}

// Under sudo the opener runs as the user who called it, with that user's groups and only the
// listed environment; with no such user nothing runs.
TEST(Surec, AciciSudoKullanicisiOlarakCalisir) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  // A folder the other user may enter; the record lands in one it may write.
  std::string sablon = "/tmp/norvasta-acici-XXXXXX";
  // mkdtemp makes the folder for its owner alone. User 65534 has to enter it to run the script,
  // hence 0755, and has to write the record, hence 0777 on kayit.
  ASSERT_NE(::mkdtemp(sablon.data()), nullptr);
  const std::filesystem::path k = sablon;
  ::chmod(k.c_str(), 0755);
  std::filesystem::create_directory(k / "kayit");
  ::chmod((k / "kayit").c_str(), 0777);
  const auto exe = k / "acici";
  // The record holds user id, group id and argument on its first three lines and the environment
  // after them.
  test::dosya_yaz(exe, "#!/bin/sh\n{ id -u; id -g; printf '%s\\n' \"$1\"; /usr/bin/env; } > " + (k / "kayit" / "tmp").string() +
                           "\nmv " + (k / "kayit" / "tmp").string() + " " + (k / "kayit" / "son").string() + "\n");
  ::chmod(exe.c_str(), 0755);
  surec::dosya_yoneticisi_ayarla(exe);
  // No fake reader here: the real environment is used, with a variable of root's that must not
  // reach the opener.
  test::ortam_ayarla("SUDO_UID", "65534");
  test::ortam_ayarla("NORVASTA_GIZLI", "sir");
  EXPECT_TRUE(surec::adresi_ac("https://norvasta.example/yardim"));
  const std::string kayit = kaydi_bekle(k / "kayit" / "son");
  std::vector<std::string> satirlar;
  for (std::size_t bas = 0, son; (son = kayit.find('\n', bas)) != std::string::npos; bas = son + 1) {
    satirlar.push_back(kayit.substr(bas, son - bas));
  }
  ASSERT_GE(satirlar.size(), 3u) << kayit;
  EXPECT_EQ(satirlar[0], "65534");
  EXPECT_EQ(satirlar[1], std::to_string(::getpwuid(65534)->pw_gid));
  EXPECT_EQ(satirlar[2], "https://norvasta.example/yardim");
  const std::set<std::string> izinli = {"PATH", "HOME", "USER", "LOGNAME", "DISPLAY", "WAYLAND_DISPLAY",
                                        "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "LANG", "LANGUAGE",
                                        "PWD", "OLDPWD", "SHLVL", "_"};  // the last four: the shell's own
  for (std::size_t i = 3; i < satirlar.size(); ++i) {
    const std::string ad = satirlar[i].substr(0, satirlar[i].find('='));
    EXPECT_TRUE(izinli.count(ad) || ad.rfind("LC_", 0) == 0) << satirlar[i];
  }
  EXPECT_NE(std::find(satirlar.begin(), satirlar.end(),
                      "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"),
            satirlar.end());

  // No user who called through sudo or pkexec: nothing is opened, and the answer says so.
  std::filesystem::remove(k / "kayit" / "son");
  ::unsetenv("SUDO_UID");
  ::unsetenv("PKEXEC_UID");
  // The old record was deleted above, so one found later could only come from these two calls.
  EXPECT_FALSE(surec::adresi_ac("https://norvasta.example/yardim"));
  EXPECT_FALSE(surec::klasoru_ac(k));
  ::unsetenv("NORVASTA_GIZLI");
  surec::dosya_yoneticisi_ayarla({});
  EXPECT_FALSE(std::filesystem::exists(k / "kayit" / "son"));
  std::filesystem::remove_all(k);
}

TEST(Surec, DosyaYoneticisiAramaYolundanAlinmaz) {
  if (std::filesystem::exists("/usr/bin/xdg-open")) GTEST_SKIP() << "the system has its own file manager";
  // One planted on the search path must never run in its place.
  const auto k = test::yeni_klasor("arama_yolu");
  // The new name also moves the record to xdg-open.kayit, as it is built from $0.
  std::filesystem::rename(sahte_yonetici(k), k / "xdg-open");
  const std::string eski = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Placed first, the script would win an ordinary PATH search, so two refusals and no record show
  // that PATH was not used.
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
  // Nothing has been raised yet, and the read must return at once instead of waiting.
  EXPECT_FALSE(cikis_sinyali::oku(fd));
  for (const int s : {SIGTERM, SIGHUP, SIGINT}) {
    // raise returns only after the handler has run, so the very next read must see the signal.
    // That read drains it, and the second finds nothing.
    ASSERT_EQ(::raise(s), 0) << s;
    EXPECT_TRUE(cikis_sinyali::oku(fd)) << s;
    EXPECT_FALSE(cikis_sinyali::oku(fd)) << s;
  }
}
#endif

}  // namespace
}  // namespace norvasta::platform
