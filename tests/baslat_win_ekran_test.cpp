// The built Windows program on this display (Wine on Xvfb), from a copy of its deployed folder
// under a name with non-ASCII letters, with the stand-in driver library beside it.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>

#include "norvasta/ceviri.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/derleme_yollari.h"
#include "tests/yardimci/gecici_veri.h"

namespace {

namespace fs = std::filesystem;

constexpr int WIN_BASLAT_SURESI_MS = 60000;

// A visible top-level window of process `pid` titled `baslik`.
HWND win_baslat_penceresi(DWORD pid, const std::wstring& baslik) {
  struct Arama {
    DWORD pid;
    const std::wstring* baslik;
    HWND bulunan;
  } arama{pid, &baslik, nullptr};
  ::EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        auto* a = reinterpret_cast<Arama*>(l);
        DWORD sahip = 0;
        ::GetWindowThreadProcessId(h, &sahip);
        wchar_t metin[256]{};
        ::GetWindowTextW(h, metin, 256);
        if (sahip != a->pid || !::IsWindowVisible(h) || *a->baslik != metin) return TRUE;
        a->bulunan = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&arama));
  return arama.bulunan;
}

// Titles of the top-level windows of process `pid` (visible ones marked), for failure messages.
std::string win_baslat_pencereleri(DWORD pid) {
  struct Liste {
    DWORD pid;
    std::string metin;
  } liste{pid, {}};
  ::EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        auto* a = reinterpret_cast<Liste*>(l);
        DWORD sahip = 0;
        ::GetWindowThreadProcessId(h, &sahip);
        if (sahip != a->pid) return TRUE;
        wchar_t metin[256]{};
        ::GetWindowTextW(h, metin, 256);
        a->metin += (::IsWindowVisible(h) ? "[+] \"" : "[-] \"") + QString::fromWCharArray(metin).toStdString() + "\"; ";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&liste));
  return liste.metin.empty() ? std::string("none") : liste.metin;
}

// Whether process `pid` holds the hidden window Qt's tray icon talks to the shell through.
bool win_baslat_tepsisi_var(DWORD pid) {
  for (HWND h = nullptr; (h = ::FindWindowExW(HWND_MESSAGE, h, L"QTrayIconMessageWindowClass", nullptr)) != nullptr;) {
    DWORD sahip = 0;
    ::GetWindowThreadProcessId(h, &sahip);
    if (sahip == pid) return true;
  }
  return false;
}

std::string win_baslat_son_cikis(const std::string& gunluk) {
  const auto yer = gunluk.rfind("cikis sebep=");
  if (yer == std::string::npos) return {};
  const auto bas = yer + std::string_view("cikis sebep=").size();
  return gunluk.substr(bas, gunluk.find_first_of("\r\n", bas) - bas);
}

void win_baslat_tus(WORD tus, bool birak) {
  INPUT g{};
  g.type = INPUT_KEYBOARD;
  g.ki.wVk = tus;
  g.ki.dwFlags = birak ? KEYEVENTF_KEYUP : 0;
  ::SendInput(1, &g, sizeof g);
}

class WinProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    klasor = norvasta::test::yeni_klasor("program") / fs::path(u8"Ağ Sınırı Çalışma");
    veri = norvasta::test::yeni_klasor("veri");
    const fs::path kaynak = fs::path(std::string(NORVASTA_PROGRAM)).parent_path();
    fs::create_directories(klasor);
    // The deployed folder, without the test binaries that lie beside the program.
    for (const auto& g : fs::directory_iterator(kaynak)) {
      const auto ad = g.path().filename().wstring();
      if (ad.starts_with(L"testler_")) continue;
      fs::copy(g.path(), klasor / g.path().filename(), fs::copy_options::recursive);
    }
    fs::copy_file(fs::path(std::string(SAHTE_SURUCU)), klasor / L"WinDivert.dll");
  }

  void baslat() {
    auto ortam = QProcessEnvironment::systemEnvironment();
    ortam.insert(QStringLiteral("ProgramData"), QString::fromStdWString(veri.wstring()));
    ortam.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(ortam);
    program.start(QString::fromStdWString((klasor / L"Norvasta.exe").wstring()), {});
    ASSERT_TRUE(program.waitForStarted(WIN_BASLAT_SURESI_MS)) << program.errorString().toStdString();
  }

  HWND pencereyi_bekle(const QString& baslik) {
    HWND h = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          h = win_baslat_penceresi(static_cast<DWORD>(program.processId()), baslik.toStdWString());
          return h != nullptr || program.state() == QProcess::NotRunning;
        },
        WIN_BASLAT_SURESI_MS);
    return h;
  }

  std::string veri_dosyasi(const char* ad) { return norvasta::test::dosya_oku(veri / "Norvasta" / ad); }

  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(WIN_BASLAT_SURESI_MS);
    }
  }

  fs::path klasor, veri;
  QProcess program;
};

TEST_F(WinProgram, PencereVeTepsiGorunurDosyaMenusuylaBiter) {
  baslat();
  const HWND pencere = pencereyi_bekle(QStringLiteral("Norvasta"));
  ASSERT_NE(pencere, nullptr) << "no window \"Norvasta\" among "
                              << win_baslat_pencereleri(static_cast<DWORD>(program.processId()))
                              << "; the log: " << veri_dosyasi("norvasta.log");
  EXPECT_TRUE(QTest::qWaitFor([&] { return win_baslat_tepsisi_var(static_cast<DWORD>(program.processId())); },
                              WIN_BASLAT_SURESI_MS));

  RECT alan{};
  ASSERT_TRUE(::GetWindowRect(pencere, &alan));
  const QImage resim = QGuiApplication::primaryScreen()
                           ->grabWindow(0, alan.left, alan.top, alan.right - alan.left, alan.bottom - alan.top)
                           .toImage();
  ASSERT_FALSE(resim.isNull());
  EXPECT_EQ(resim.width(), alan.right - alan.left);
  // A drawn window, not an empty rectangle of one colour.
  EXPECT_LT(norvasta::test::renk_sayisi(resim, resim.pixelColor(resim.width() / 2, resim.height() / 2)),
            resim.width() * resim.height());
  norvasta::test::kaydet(resim, QStringLiteral("windows_program"));

  // File > Exit by its key.
  ::SetForegroundWindow(pencere);
  win_baslat_tus(VK_CONTROL, false);
  win_baslat_tus('Q', false);
  win_baslat_tus('Q', true);
  win_baslat_tus(VK_CONTROL, true);
  ASSERT_TRUE(program.waitForFinished(WIN_BASLAT_SURESI_MS)) << "still running after Ctrl+Q";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(win_baslat_son_cikis(veri_dosyasi("norvasta.log")), "pencere_menusu") << veri_dosyasi("norvasta.log");
  EXPECT_EQ(veri_dosyasi("cokme.log"), "");
}

// Without the driver's library the start fails in a box whose title comes from the language
// files beside the program, also in this folder.
TEST_F(WinProgram, SurucusuzKutuDilDosyasindan) {
  fs::remove(klasor / L"WinDivert.dll");
  baslat();
  const QString baslik = norvasta::ceviri::D("main.baslatilamadi", {{"ad", "Norvasta"}});
  ASSERT_NE(baslik, QStringLiteral("main.baslatilamadi"));
  EXPECT_NE(pencereyi_bekle(baslik), nullptr)
      << "no box titled " << baslik.toStdString() << " among "
      << win_baslat_pencereleri(static_cast<DWORD>(program.processId()));
}

}  // namespace
