// Start at sign-in on Linux: the autostart entry in a temporary home of another user, written with
// that user's rights.
#include "norvasta/sistem/otomatik_baslat.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>

#include "norvasta/ceviri.h"
#include "norvasta/platform/harf.h"
#include "norvasta/platform/yol.h"
#include "norvasta/platform/linux/surec_linux.h"
#include "norvasta/sistem/otomatik_baslat_ic.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/sahte_arac_ortam.h"

namespace norvasta::sistem::otomatik_baslat {
namespace {

namespace fs = std::filesystem;
using ceviri::D;
using platform::surec::MasaustuKullanicisi;

constexpr uid_t KULLANICI = 65534;  // nobody: a user that is not the one running the tests
const std::string EXE = "/opt/Norvasta/norvasta";
// The session's display and authority file are read at sign-in, not when the entry is written.
const std::string GIRDI =
    "[Desktop Entry]\nType=Application\nName=Norvasta\n"
    "Exec=/bin/sh -c \"exec /usr/bin/pkexec /usr/bin/env \\\\${DISPLAY:+\\\\\"DISPLAY=\\\\$DISPLAY\\\\\"} "
    "\\\\\"XAUTHORITY=\\\\${XAUTHORITY:-\\\\$HOME/.Xauthority}\\\\\" "
    "\\\\${WAYLAND_DISPLAY:+\\\\\"WAYLAND_DISPLAY=\\\\$WAYLAND_DISPLAY\\\\\"} "
    "\\\\${XDG_RUNTIME_DIR:+\\\\\"XDG_RUNTIME_DIR=\\\\$XDG_RUNTIME_DIR\\\\\"} '/opt/Norvasta/norvasta'\"\n";

struct Sahip {
  uid_t uid;
  mode_t kip;
};
Sahip sahibi(const fs::path& yol) {
  struct stat st {};
  if (::lstat(yol.c_str(), &st) != 0) return {static_cast<uid_t>(-1), 0};
  return {st.st_uid, st.st_mode & 07777};
}

class Xdg : public ::testing::Test {
 public:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const struct passwd* p = ::getpwuid(KULLANICI);
    ASSERT_NE(p, nullptr);
    gid_ = p->pw_gid;
    // Somewhere the other user may enter: the test's own folder is root's alone.
    std::string sablon = "/tmp/norvasta-ev-XXXXXX";
    ASSERT_NE(::mkdtemp(sablon.data()), nullptr);
    kok_ = sablon;
    ::chmod(kok_.c_str(), 0755);
    ev_ = kok_ / "ev";
    fs::create_directory(ev_);
    ASSERT_EQ(::chown(ev_.c_str(), KULLANICI, gid_), 0);
    kullanici_ayarla(MasaustuKullanicisi{KULLANICI, gid_, {gid_}, ev_.string(), {}});
    exe_kaynagi_ayarla([] { return EXE; });
    govde_ayarla(Govde::xdg);
    test::ortam_ayarla("DISPLAY", ":5");
    test::ortam_sil("WAYLAND_DISPLAY");
    test::ortam_ayarla("XAUTHORITY", "/run/user/65534/x auth");
    test::ortam_sil("XDG_CONFIG_HOME");
  }

  void TearDown() override {
    platform::surec::masaustu_kancasi_ayarla(nullptr);
    exe_kaynagi_ayarla(nullptr);
    govde_ayarla(std::nullopt);
    std::error_code h;
    if (!kok_.empty()) fs::remove_all(kok_, h);
  }

  void kullanici_ayarla(std::optional<MasaustuKullanicisi> k) {
    platform::surec::masaustu_kancasi_ayarla([k] { return k; });
  }

  fs::path klasor() const { return ev_ / ".config" / "autostart"; }
  fs::path girdi() const { return klasor() / "Norvasta.desktop"; }
  // A file or folder of the user's, as the user would make it.
  void kullanicinin(const fs::path& yol) const { ASSERT_EQ(::lchown(yol.c_str(), KULLANICI, gid_), 0) << yol; }

  gid_t gid_ = 0;
  fs::path kok_;
  fs::path ev_;
};

TEST_F(Xdg, AcSorgulaKapatVeIkinciAc) {
  const auto once = test::gunluk_boyutu();
  EXPECT_FALSE(acik_mi());
  const Sonuc a = ac();
  EXPECT_TRUE(a.tamam) << a.mesaj.toStdString();
  EXPECT_EQ(a.mesaj, D("baslangic.acildi"));
  EXPECT_EQ(test::dosya_oku(girdi()), GIRDI);
  // The user's own files, the folders made owner-only, nothing else left beside the entry.
  for (const auto& yol : {ev_ / ".config", klasor(), girdi()}) EXPECT_EQ(sahibi(yol).uid, KULLANICI) << yol;
  EXPECT_EQ(sahibi(ev_ / ".config").kip, 0700u);
  EXPECT_EQ(sahibi(klasor()).kip, 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(klasor()), fs::directory_iterator()), 1);
  EXPECT_TRUE(acik_mi());

  // A second turn on, from a session on another display, writes the same entry.
  test::ortam_ayarla("DISPLAY", ":1");
  test::ortam_sil("XAUTHORITY");
  const Sonuc ikinci = ac();
  EXPECT_TRUE(ikinci.tamam);
  EXPECT_EQ(ikinci.mesaj, D("baslangic.acildi"));
  EXPECT_EQ(test::dosya_oku(girdi()), GIRDI);
  EXPECT_TRUE(acik_mi());
  // An entry of the form written before (the display fixed in it) is this executable's too.
  test::dosya_yaz(girdi(), "[Desktop Entry]\nExec=/usr/bin/pkexec /usr/bin/env DISPLAY=:0 " + EXE + "\n");
  EXPECT_TRUE(acik_mi());

  const Sonuc k = kapat();
  EXPECT_TRUE(k.tamam);
  EXPECT_EQ(k.mesaj, D("baslangic.kapatildi"));
  EXPECT_FALSE(fs::exists(girdi()));
  EXPECT_FALSE(acik_mi());
  const Sonuc yine = kapat();
  EXPECT_TRUE(yine.tamam);
  EXPECT_EQ(yine.mesaj, D("baslangic.zaten_kapali"));
  EXPECT_TRUE(test::yeni_gunluk_satirlari(once).empty());
}

// Without a desktop user nothing is written anywhere, and the answer says why.
TEST_F(Xdg, MasaustuKullanicisiYoksaSoyler) {
  const struct Durum {
    const char* ad;
    std::vector<std::pair<std::string, std::string>> ortam;
  } durumlar[] = {
      {"started without sudo or pkexec", {}},
      {"a user the system does not know", {{"SUDO_UID", "4000000"}}},
      {"root itself", {{"PKEXEC_UID", "0"}}},
  };
  platform::surec::masaustu_kancasi_ayarla(nullptr);  // the real look-up
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    for (const auto& [ad, deger] : d.ortam) test::ortam_ayarla(ad, deger);
    EXPECT_FALSE(acik_mi());
    EXPECT_EQ(ac().mesaj, D("baslangic.olusturulamadi", {{"ayrinti", D("baslangic.kullanici_yok")}}));
    const Sonuc k = kapat();
    EXPECT_FALSE(k.tamam);
    EXPECT_EQ(k.mesaj, D("baslangic.silinemedi", {{"ayrinti", D("baslangic.kullanici_yok")}}));
    for (const auto& [ad, deger] : d.ortam) test::ortam_sil(ad);
  }
  EXPECT_FALSE(fs::exists(ev_ / ".config"));
}

// An entry of the same name that starts another program is not this one: off, and left alone
// when turning off; turning on points it at this executable.
TEST_F(Xdg, BaskaProgramiAdlayanGirdi) {
  const std::vector<std::string> baskalari = {
      "[Desktop Entry]\nExec=/usr/bin/pkexec /usr/bin/env DISPLAY=:0 /opt/Eski/norvasta\n",
      "[Desktop Entry]\nExec=/usr/bin/pkexec /opt/Norvasta/norvasta --gizli\n",
      "[Desktop Entry]\nExec=\"/opt/Norvasta/norvasta\n",
      "[Baska]\nExec=/opt/Norvasta/norvasta\n",
      "",
  };
  for (const auto& icerik : baskalari) {
    SCOPED_TRACE(icerik);
    fs::create_directories(klasor());
    test::dosya_yaz(girdi(), icerik);
    EXPECT_FALSE(acik_mi());
    EXPECT_EQ(kapat().mesaj, D("baslangic.zaten_kapali"));
    EXPECT_EQ(test::dosya_oku(girdi()), icerik);
  }
  fs::remove_all(ev_ / ".config");
  fs::create_directories(klasor());
  kullanicinin(ev_ / ".config");
  kullanicinin(klasor());
  test::dosya_yaz(girdi(), baskalari.front());
  ASSERT_TRUE(ac().tamam);
  EXPECT_TRUE(acik_mi());
  // Written by hand, and through pkexec without env: this executable all the same.
  for (const std::string exec : {"/opt/Norvasta/norvasta", " pkexec \"/opt/Norvasta/norvasta\""}) {
    test::dosya_yaz(girdi(), "# el ile\n[Desktop Entry]\nName=N\nExec =" + exec + "\r\n");
    EXPECT_TRUE(acik_mi()) << exec;
  }
}

// A link the user placed anywhere on the way leads nowhere: nothing outside the user's own
// folder is written, read or removed, and a folder the user may not write stays unwritten.
TEST_F(Xdg, BaglantiVeYetkiYoluAcmaz) {
  const fs::path kurban = kok_ / "kurban";
  fs::create_directory(kurban);
  test::dosya_yaz(kurban / "Norvasta.desktop", "koku");
  test::dosya_yaz(kurban / "dosya", "koku");
  const struct Durum {
    const char* ad;
    std::function<void(const Xdg&)> kur;
    bool acilir;
    int errno_no;
  } durumlar[] = {
      {"the config folder is a link",
       [&](const Xdg& t) {
         fs::create_directory_symlink(kurban, t.ev_ / ".config");
         t.kullanicinin(t.ev_ / ".config");
       },
       false, ELOOP},
      {"the autostart folder is a link",
       [&](const Xdg& t) {
         fs::create_directory(t.ev_ / ".config");
         t.kullanicinin(t.ev_ / ".config");
         fs::create_directory_symlink(kurban, t.klasor());
         t.kullanicinin(t.klasor());
       },
       false, ELOOP},
      {"the autostart folder is root's",
       [&](const Xdg& t) {
         fs::create_directories(t.klasor());
         t.kullanicinin(t.ev_ / ".config");
         ::chmod(t.klasor().c_str(), 0755);
       },
       false, EACCES},
      // The link itself is replaced; what it points to stays as it was.
      {"the entry is a link",
       [&](const Xdg& t) {
         fs::create_directories(t.klasor());
         t.kullanicinin(t.ev_ / ".config");
         t.kullanicinin(t.klasor());
         fs::create_symlink(kurban / "dosya", t.girdi());
         t.kullanicinin(t.girdi());
       },
       true, 0},
      {"the temporary file is a link",
       [&](const Xdg& t) {
         fs::create_directories(t.klasor());
         t.kullanicinin(t.ev_ / ".config");
         t.kullanicinin(t.klasor());
         fs::create_symlink(kurban / "dosya", t.klasor() / ".Norvasta.desktop.yeni");
         t.kullanicinin(t.klasor() / ".Norvasta.desktop.yeni");
       },
       true, 0},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    fs::remove_all(ev_ / ".config");
    d.kur(*this);
    const auto once = test::gunluk_boyutu();
    const Sonuc a = ac();
    EXPECT_EQ(a.tamam, d.acilir) << a.mesaj.toStdString();
    if (!d.acilir) {
      EXPECT_EQ(a.mesaj, D("baslangic.olusturulamadi",
                           {{"ayrinti", QString::fromStdString(std::generic_category().message(d.errno_no))}}));
      const auto satirlar = test::yeni_gunluk_satirlari(once);
      ASSERT_EQ(satirlar.size(), 1u);
      EXPECT_TRUE(satirlar[0].ends_with(" W gorev alt=yaz istisna=system_error win=- errno=" +
                                        std::to_string(d.errno_no)))
          << satirlar[0];
      EXPECT_FALSE(acik_mi());
    } else {
      EXPECT_EQ(test::dosya_oku(girdi()), GIRDI);
      EXPECT_EQ(sahibi(girdi()).uid, KULLANICI);
      EXPECT_TRUE(acik_mi());
      EXPECT_TRUE(kapat().tamam);
    }
    EXPECT_EQ(test::dosya_oku(kurban / "Norvasta.desktop"), "koku");
    EXPECT_EQ(test::dosya_oku(kurban / "dosya"), "koku");
    EXPECT_EQ(std::distance(fs::directory_iterator(kurban), fs::directory_iterator()), 2);
  }
  // A link in the entry's place is not read through: the query fails and says so, turning off
  // fails rather than calling it off.
  fs::remove_all(ev_ / ".config");
  fs::create_directories(klasor());
  fs::create_symlink(kurban / "Norvasta.desktop", girdi());
  EXPECT_FALSE(acik_mi());
  const Sonuc k = kapat();
  EXPECT_FALSE(k.tamam);
  EXPECT_EQ(k.mesaj, D("baslangic.silinemedi",
                       {{"ayrinti", QString::fromStdString(std::generic_category().message(ELOOP))}}));
  EXPECT_TRUE(fs::is_symlink(girdi()));
}

TEST_F(Xdg, AyarKlasoruYalnizEvinIcindeyseAlinir) {
  const struct Durum {
    std::string deger;
    fs::path klasor;
  } durumlar[] = {
      {(ev_ / ".ayar").string(), ev_ / ".ayar" / "autostart"},
      {(ev_ / "a" / "b").string() + "/", ev_ / "a" / "b" / "autostart"},
      {"/root/.config", ev_ / ".config" / "autostart"},
      {ev_.string(), ev_ / ".config" / "autostart"},
      {(ev_ / ".." / "ev" / ".ayar").string(), ev_ / ".config" / "autostart"},
      {".ayar", ev_ / ".config" / "autostart"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.deger);
    fs::remove_all(ev_);
    fs::create_directory(ev_);
    kullanicinin(ev_);
    test::ortam_ayarla("XDG_CONFIG_HOME", d.deger);
    ASSERT_TRUE(ac().tamam);
    EXPECT_TRUE(fs::is_regular_file(d.klasor / "Norvasta.desktop"));
    EXPECT_TRUE(acik_mi());
  }
}

// Paths that need the entry's quoting reach the command intact; ones it cannot hold are refused.
TEST_F(Xdg, ExecYolunuTirnaklarIleTasir) {
  const std::pair<std::string, std::string> durumlar[] = {
      {"/opt/norvasta", "/opt/norvasta"},
      {"/opt/Nor vasta/norvasta", "\"/opt/Nor vasta/norvasta\""},
      {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
      {"/opt/a$b`c", "\"/opt/a\\\\$b\\\\`c\""},
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
      {"/opt/100%/n", "/opt/100%%/n"},
      {"/opt/it's (x)/n", "\"/opt/it's (x)/n\""},
      {"/opt/\xc3\xa7" "al\xc4\xb1\xc5\x9f/n", "/opt/\xc3\xa7" "al\xc4\xb1\xc5\x9f/n"},
      {"", "\"\""},
  };
  for (const auto& [yol, yazilan] : durumlar) {
    SCOPED_TRACE(yol);
    EXPECT_EQ(ic::xdg::exec_argumani(yol), yazilan);
    EXPECT_EQ(ic::xdg::exec_argumanlari(ic::xdg::exec_argumani(yol) + " " + ic::xdg::exec_argumani("=x")),
              (std::vector<std::string>{yol, "=x"}));
  }
  // The shell word of the executable in the entry's script, read back by a real shell.
  const struct {
    std::string yol;  // the path's text
    std::string bayt;  // the file's real bytes
  } yollar[] = {
      {"/opt/it's $x/n%", "/opt/it's $x/n%"},
      {"/opt/a\\b \"c\"", "/opt/a\\b \"c\""},
      {"/opt/\xc3\xa7" "al/n", "/opt/\xc3\xa7" "al/n"},
      // Bytes that are not UTF-8, as the program holds them (U+EF00 + byte): the file's own bytes.
      {platform::yol::yol_metni("/opt/caf\xe9 \xff'%\\/n"), "/opt/caf\xe9 \xff'%\\/n"},
  };
  for (const auto& y : yollar) {
    SCOPED_TRACE(y.bayt);
    exe_kaynagi_ayarla([y = y.yol] { return y; });
    ASSERT_TRUE(ac().tamam);
    const std::string girdi_metni = test::dosya_oku(girdi());
    EXPECT_TRUE(platform::harf::gecerli_utf8(girdi_metni));  // an entry is UTF-8
    EXPECT_TRUE(acik_mi());
    // The entry's command, as the desktop reads it, with the programs replaced by printers.
    const auto bas = girdi_metni.find("\nExec=") + 6;
    const auto a = ic::xdg::exec_argumanlari(girdi_metni.substr(bas, girdi_metni.find('\n', bas) - bas));
    ASSERT_TRUE(a && a->size() == 3);
    std::string betik = (*a)[2];
    betik.replace(betik.find("exec /usr/bin/pkexec /usr/bin/env"), 33, "printf '%s\\n'");
    QProcess kabuk;
    kabuk.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(betik)});
    ASSERT_TRUE(kabuk.waitForFinished(20000));
    const QByteArray cikti = kabuk.readAllStandardOutput();
    EXPECT_TRUE(cikti.endsWith(QByteArray::fromStdString(y.bayt + "\n"))) << cikti.toStdString();
  }
  for (const char* yol : {"/opt/a\nExec=/tmp/kotu", "/opt/a\rb"}) {
    exe_kaynagi_ayarla([yol] { return std::string(yol); });
    EXPECT_EQ(ac().mesaj, D("baslangic.olusturulamadi", {{"ayrinti", "invalid character in the executable path"}}));
  }
  EXPECT_TRUE(test::dosya_oku(girdi()).find("kotu") == std::string::npos);
}

// Where nothing can raise the program at sign-in, turning it on writes nothing and says what is
// missing.
TEST_F(Xdg, YukselticiYoksaNedeniniSoyler) {
  const auto yok = (kok_ / "yok").string();
  const auto sahte = kok_ / "pkexec";
  test::dosya_yaz(sahte, "#!/bin/sh\n");
  ::chmod(sahte.c_str(), 0755);  // not set-user-ID: it raises nothing
  const struct {
    std::string pkexec;
    std::optional<std::string> polkitd;
    QString neden;
  } durumlar[] = {
      {yok, std::nullopt, D("baslangic.pkexec_yok", {{"yol", yok}})},
      {sahte.string(), std::nullopt, D("baslangic.pkexec_yok", {{"yol", sahte.string()}})},
      {"/usr/bin/pkexec", yok, D("baslangic.polkit_yok")},
  };
  for (const auto& d : durumlar) {
    ic::xdg::yukseltici_ayarla(d.pkexec, d.polkitd);
    EXPECT_EQ(ac().mesaj, D("baslangic.olusturulamadi", {{"ayrinti", d.neden}}));
    EXPECT_FALSE(fs::exists(girdi()));
  }
  ic::xdg::yukseltici_ayarla(std::nullopt, std::nullopt);
}

// Started as plain root, the desktop user is the seat's, else the display authority file's owner.
TEST_F(Xdg, DuzRootOlarakOturumunKullanicisi) {
  const auto koltuk = kok_ / "seat0";
  test::dosya_yaz(koltuk, "ACTIVE=c2\nACTIVE_UID=65534\n");
  platform::surec::koltuk_dosyasi_ayarla(koltuk);
  const auto oku = [](const char* ad) -> std::optional<std::string> {
    const std::string a = ad;
    if (a == "XAUTHORITY") return "/nonexistent/x";
    return std::nullopt;
  };
  const auto k = platform::surec::masaustu_kullanicisi(oku);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->uid, KULLANICI);
  // Without a seat, the authority file's owner.
  platform::surec::koltuk_dosyasi_ayarla(kok_ / "yok");
  const auto yetki = kok_ / "xauth";
  test::dosya_yaz(yetki, "");
  ASSERT_EQ(::chown(yetki.c_str(), KULLANICI, gid_), 0);
  static std::string yetki_yolu;
  yetki_yolu = yetki.string();
  const auto oku2 = [](const char* ad) -> std::optional<std::string> {
    if (std::string(ad) == "XAUTHORITY") return yetki_yolu;
    return std::nullopt;
  };
  EXPECT_EQ(platform::surec::masaustu_kullanicisi(oku2)->uid, KULLANICI);
  // Through sudo the user is the one sudo names, never the seat's.
  const auto oku3 = [](const char* ad) -> std::optional<std::string> {
    if (std::string(ad) == "SUDO_UID") return "0";
    return std::nullopt;
  };
  platform::surec::koltuk_dosyasi_ayarla(koltuk);
  EXPECT_FALSE(platform::surec::masaustu_kullanicisi(oku3).has_value());
  platform::surec::koltuk_dosyasi_ayarla({});
}

}  // namespace
}  // namespace norvasta::sistem::otomatik_baslat
