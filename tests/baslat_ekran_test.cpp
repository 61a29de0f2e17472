// The built program on a real X display with a tray host, as root: started inside a network
// namespace with its data folder in a temporary directory, seen through the X tools and ended by
// real key presses and clicks, once through each exit.
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/yardimci/ag_deneyi.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/masaustu.h"
#include "tests/yardimci/ozel_kilit.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta::test {
namespace {

using namespace std::chrono_literals;

// How long a step of the program may take before the test gives up: its start, its answer to a
// key or click, its end. Each wait ends as soon as its step is seen; the sanitizer build runs
// the program several times slower (its exit scans the heap for leaks), so it gets longer.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool TEMIZLEYICILI = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool TEMIZLEYICILI = true;
#else
constexpr bool TEMIZLEYICILI = false;
#endif
#else
constexpr bool TEMIZLEYICILI = false;
#endif
constexpr std::chrono::seconds ADIM_SURESI = TEMIZLEYICILI ? 40s : 10s;
const std::string ADIM_METNI = std::to_string(ADIM_SURESI.count()) + " s";

// The last "cikis sebep=" word of a log; empty without one.
std::string son_cikis_sebebi(const std::string& gunluk) {
  const auto yer = gunluk.rfind("cikis sebep=");
  if (yer == std::string::npos) return {};
  const auto bas = yer + std::string_view("cikis sebep=").size();
  return gunluk.substr(bas, gunluk.find_first_of("\r\n", bas) - bas);
}

class ProgramEkranda : public AgDeneyi {
 protected:
  void SetUp() override {
    if (auto neden = Masaustu::kurulamaz_mi()) GTEST_SKIP() << "screen tests skipped: " << *neden;
    AgDeneyi::SetUp();
    if (IsSkipped()) return;
    masaustu = std::make_unique<Masaustu>(tepsi_sunucusu());
    // The data folder as a set-up program leaves it: owner-only, the introduction already seen,
    // so no dialog stands in front of the window.
    kok = yeni_klasor("program");
    veri = kok / "Norvasta";
    std::filesystem::create_directory(veri);
    ::chmod(veri.c_str(), 0700);
    dosya_yaz(veri / "ayarlar.json", "{\r\n  \"karsilama_gosterildi\": true\r\n}");
  }

  virtual bool tepsi_sunucusu() const { return true; }

  // The program inside the client namespace, on this display, without a session bus (the tray
  // is the X one the tray host offers), with a single-instance lock of its own.
  Surec baslat() const {
    return ag->baslat(ag->istemci(),
                      ozel_kilitle({"/usr/bin/env", "-u", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM=xcb",
                                    "DISPLAY=" + masaustu->ekran(), "ProgramData=" + kok.string(), NORVASTA_PROGRAM}));
  }

  // The main window as one listing shows it: titled, with its class, larger than any tray icon
  // (which may show at the top level for a moment before the tray host takes it in).
  std::optional<XPencereBilgisi> ana_pencere() const {
    for (auto& p : masaustu->gorunenler())
      if (p.ad == "Norvasta" && !p.sinif.empty() && p.genislik > 100 && p.yukseklik > 100) return p;
    return std::nullopt;
  }

  std::string gunluk() const { return dosya_oku(veri / "norvasta.log"); }

  // What a failure says: the step, the figure seen, and the end of the program's log.
  std::string neden(const std::string& adim, const std::string& olcu) const {
    return "step: " + adim + "\nseen: " + olcu + "\nlast lines of the log:\n" + son_satirlar(gunluk(), 12);
  }

  // The program's end, when it has already ended, for a failure's text.
  static std::string bitti_mi(Surec& program) {
    const auto kod = program.bekle(std::chrono::milliseconds(0));
    return kod ? "; the program had ended with exit code " + std::to_string(*kod) : std::string();
  }

  // Ctrl+Q to the window ends the program cleanly, through the window's menu.
  void ctrl_q_ile_biter(Surec& program, const XPencereBilgisi& pencere) const {
    ASSERT_TRUE(masaustu->tuslar(pencere.kimlik, {"ctrl+q"})) << neden("Ctrl+Q to the window", "xdotool failed");
    const auto kod = program.bekle(ADIM_SURESI);
    ASSERT_TRUE(kod) << neden("the program ended within " + ADIM_METNI + " of Ctrl+Q", "still running");
    EXPECT_EQ(*kod, 0) << neden("exit code", std::to_string(*kod));
    EXPECT_EQ(son_cikis_sebebi(gunluk()), "pencere_menusu")
        << neden("the last \"cikis sebep\" line", son_cikis_sebebi(gunluk()));
    EXPECT_EQ(dosya_oku(veri / "cokme.log"), "") << neden("no crash report", "cokme.log has content");
  }

  static std::string liste(const std::vector<XPencereBilgisi>& pencereler) {
    std::ostringstream ss;
    for (const auto& p : pencereler)
      ss << std::hex << "0x" << p.kimlik << std::dec << " \"" << p.ad << "\" (" << p.sinif << ") " << p.genislik << "x"
         << p.yukseklik << "; ";
    return pencereler.empty() ? std::string("none") : ss.str();
  }

  std::unique_ptr<Masaustu> masaustu;
  std::filesystem::path kok;
  std::filesystem::path veri;
};

enum class Cikis { dosya_menusu, tepsi_menusu };

TEST_F(ProgramEkranda, PencereVeTepsiGorunurHerCikisTemizBiter) {
  const std::string kurallar_once = kural_listesi();
  struct Durum {
    Cikis yol;
    const char* sebep;
  };
  // Two starts on the same data folder: File > Exit by its key, then the tray menu's Exit.
  for (const Durum d : {Durum{Cikis::dosya_menusu, "pencere_menusu"}, Durum{Cikis::tepsi_menusu, "tepsi_menusu"}}) {
    SCOPED_TRACE(d.sebep);
    auto program = baslat();

    const auto pencere = bekle(ADIM_SURESI, [&] { return ana_pencere(); });
    ASSERT_TRUE(pencere) << neden("the window \"Norvasta\" mapped within " + ADIM_METNI,
                                  liste(masaustu->gorunenler()) + bitti_mi(program));
    const std::string sinif = pencere->sinif;
    const auto tepsi = bekle(ADIM_SURESI, [&]() -> std::optional<XPencereBilgisi> {
      for (const auto& p : masaustu->tepsidekiler())
        if (p.sinif == sinif) return p;
      return std::nullopt;
    });
    ASSERT_TRUE(tepsi) << neden("the tray icon in the tray host's panel within " + ADIM_METNI,
                                liste(masaustu->tepsidekiler()) + bitti_mi(program));

    const QImage resim = masaustu->goruntu(pencere->kimlik);
    ASSERT_FALSE(resim.isNull()) << neden("the window's screenshot", "no picture");
    EXPECT_EQ(resim.width(), pencere->genislik);
    EXPECT_EQ(resim.height(), pencere->yukseklik);
    kaydet(resim, QStringLiteral("program_%1").arg(QString::fromLatin1(d.sebep)));

    if (d.yol == Cikis::dosya_menusu) {
      ASSERT_TRUE(masaustu->tuslar(pencere->kimlik, {"ctrl+q"})) << neden("Ctrl+Q to the window", "xdotool failed");
    } else {
      ASSERT_TRUE(masaustu->sag_tikla(tepsi->kimlik)) << neden("right click on the tray icon", "xdotool failed");
      // The menu is a further mapped window of the program's; keys sent before it is up are lost.
      const auto menu = bekle(ADIM_SURESI, [&]() -> std::optional<XPencereBilgisi> {
        for (const auto& p : masaustu->gorunenler())
          if (p.sinif == sinif && p.kimlik != pencere->kimlik && p.genislik > 1) return p;
        return std::nullopt;
      });
      ASSERT_TRUE(menu) << neden("the tray menu open within " + ADIM_METNI, liste(masaustu->gorunenler()));
      // Up from no item lands on the last one, Exit.
      ASSERT_TRUE(masaustu->tuslar({"Up", "Return"})) << neden("Exit chosen by keyboard", "xdotool failed");
    }

    const auto kod = program.bekle(ADIM_SURESI);
    ASSERT_TRUE(kod) << neden("the program ended within " + ADIM_METNI + " of the exit", "still running");
    EXPECT_EQ(*kod, 0) << neden("exit code", std::to_string(*kod));
    EXPECT_EQ(son_cikis_sebebi(gunluk()), d.sebep)
        << neden("the last \"cikis sebep\" line", son_cikis_sebebi(gunluk()));
    EXPECT_EQ(dosya_oku(veri / "cokme.log"), "") << neden("no crash report", "cokme.log has content");
    EXPECT_EQ(kural_listesi(), kurallar_once) << neden("the namespace's rules as before", kural_listesi());
  }
  // File > Exit stored the geometry the second start used.
  EXPECT_NE(dosya_oku(veri / "ayarlar.json").find("\"pencere_geometri\""), std::string::npos);
}

// A copy of the program on this machine holds the machine's lock (this test stands in for it): the
// started one, with a lock of its own, opens all the same, and leaves that lock alone.
TEST_F(ProgramEkranda, MakineKilidiTutulurkenDeAcilir) {
  const MakineKilidi kilit;
  ASSERT_TRUE(kilit.tutuluyor()) << "the machine's lock " << MAKINE_KILIT_DOSYASI << " could not be taken";
  // Held by another process (a test of another build), it may go before the end is checked.
  if (!kilit.kendisi()) GTEST_SKIP() << "another process holds the machine's lock";
  ASSERT_TRUE(makine_kilidi_tutuluyor_mu());
  auto program = baslat();
  const auto pencere = bekle(ADIM_SURESI, [&] { return ana_pencere(); });
  ASSERT_TRUE(pencere) << neden("the window \"Norvasta\" mapped within " + ADIM_METNI,
                                liste(masaustu->gorunenler()) + bitti_mi(program));
  ctrl_q_ile_biter(program, *pencere);
  EXPECT_TRUE(makine_kilidi_tutuluyor_mu());
}

// The same program on a display with no tray host and no window manager, as on many desktops:
// a close from the title bar must leave it reachable, so it minimises instead of hiding. The test
// stands in for the window manager, hearing the iconify request; nobody acts on it, so the window
// stays mapped.
class TepsisizProgramEkranda : public ProgramEkranda {
 protected:
  bool tepsi_sunucusu() const override { return false; }
};

TEST_F(TepsisizProgramEkranda, PencereKapatilincaKuculurCtrlQIleBiter) {
  auto program = baslat();
  const auto pencere = bekle(ADIM_SURESI, [&] { return ana_pencere(); });
  ASSERT_TRUE(pencere) << neden("the window \"Norvasta\" mapped within " + ADIM_METNI,
                                liste(masaustu->gorunenler()) + bitti_mi(program));
  PencereYoneticisiYerine yonetici(masaustu->ekran());

  // The second close finds the window minimised already.
  for (const char* kacinci : {"first close", "second close"}) {
    SCOPED_TRACE(kacinci);
    ASSERT_TRUE(yonetici.kapat(pencere->kimlik)) << neden("the close request to the window", "not sent");
    ASSERT_TRUE(yonetici.isledi_mi(pencere->kimlik, ADIM_SURESI))
        << neden("the close handled (pings answered within " + ADIM_METNI + ")", "no answer" + bitti_mi(program));
    EXPECT_TRUE(yonetici.simge_istedi_mi(pencere->kimlik)) << neden("the window asked to be iconified", "no request");
    EXPECT_TRUE(masaustu->gorunur_mu(pencere->kimlik))
        << neden("the window still mapped after the close", liste(masaustu->gorunenler()));
    ASSERT_EQ(bitti_mi(program), "") << neden("the program still running after the close", "ended");
    EXPECT_EQ(son_cikis_sebebi(gunluk()), "") << neden("no exit line after a close", son_cikis_sebebi(gunluk()));
  }
  kaydet(masaustu->goruntu(pencere->kimlik), QStringLiteral("program_tepsisiz_kapatildi"));

  ctrl_q_ile_biter(program, *pencere);
}

}  // namespace
}  // namespace norvasta::test
