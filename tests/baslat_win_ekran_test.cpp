// The built Windows program on this display (Wine on Xvfb), from a copy of its deployed folder
// under a name with non-ASCII letters. Its whole start with the stand-in driver library, the
// window, tray icon and File > Exit, is scripts/windows.sh's last step (X tools drive it there).
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "norvasta/ceviri.h"
#include "tests/yardimci/derleme_yollari.h"
#include "tests/yardimci/gecici_veri.h"

namespace {

namespace fs = std::filesystem;

constexpr int WIN_BASLAT_SURESI_MS = 60000;

struct WinBaslatPenceresi {
  HWND kimlik;
  std::wstring baslik;
  bool gorunur;
};

// The top-level windows of process `pid`.
std::vector<WinBaslatPenceresi> win_baslat_pencereleri(DWORD pid) {
  struct Liste {
    DWORD pid;
    std::vector<WinBaslatPenceresi> pencereler;
  } liste{pid, {}};
  ::EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        auto* a = reinterpret_cast<Liste*>(l);
        DWORD sahip = 0;
        ::GetWindowThreadProcessId(h, &sahip);
        if (sahip != a->pid) return TRUE;
        wchar_t metin[256]{};
        ::GetWindowTextW(h, metin, 256);
        a->pencereler.push_back({h, metin, ::IsWindowVisible(h) != FALSE});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&liste));
  return liste.pencereler;
}

// For failure messages: each window's title, visible ones marked.
std::string win_baslat_listesi(const std::vector<WinBaslatPenceresi>& pencereler) {
  std::string metin;
  for (const auto& p : pencereler) {
    metin += (p.gorunur ? "[+] \"" : "[-] \"") + QString::fromStdWString(p.baslik).toStdString() + "\"; ";
  }
  return metin.empty() ? std::string("none") : metin;
}

class WinProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    klasor = norvasta::test::yeni_klasor("program") / fs::path(u8"Ağ Sınırı Çalışma");
    veri = norvasta::test::yeni_klasor("veri");
    const fs::path kaynak = fs::path(std::string(NORVASTA_PROGRAM)).parent_path();
    fs::create_directories(klasor);
    // The deployed folder, without the test binaries that lie beside the program and the
    // programs' debug files (.debug).
    for (const auto& g : fs::directory_iterator(kaynak)) {
      const auto ad = g.path().filename().wstring();
      if (ad.starts_with(L"testler_") || ad == L".debug") continue;
      fs::copy(g.path(), klasor / g.path().filename(), fs::copy_options::recursive);
    }
  }

  void baslat() {
    auto ortam = QProcessEnvironment::systemEnvironment();
    ortam.insert(QStringLiteral("ProgramData"), QString::fromStdWString(veri.wstring()));
    ortam.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(ortam);
    program.start(QString::fromStdWString((klasor / L"Norvasta.exe").wstring()), {});
    ASSERT_TRUE(program.waitForStarted(WIN_BASLAT_SURESI_MS)) << program.errorString().toStdString();
  }

  // Whether a visible window titled `baslik` comes up while the program runs.
  bool pencereyi_bekle(const QString& baslik) {
    return QTest::qWaitFor(
               [&] {
                 for (const auto& p : win_baslat_pencereleri(static_cast<DWORD>(program.processId()))) {
                   if (p.gorunur && p.baslik == baslik.toStdWString()) return true;
                 }
                 return program.state() == QProcess::NotRunning;
               },
               WIN_BASLAT_SURESI_MS) &&
           program.state() != QProcess::NotRunning;
  }

  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(WIN_BASLAT_SURESI_MS);
    }
  }

  fs::path klasor, veri;
  QProcess program;
};

// Without the driver's library the start fails in a box whose title comes from the language
// files beside the program, also in this folder (not the bare key).
TEST_F(WinProgram, SurucusuzKutuDilDosyasindan) {
  baslat();
  const QString baslik = norvasta::ceviri::D("main.baslatilamadi", {{"ad", "Norvasta"}});
  ASSERT_NE(baslik, QStringLiteral("main.baslatilamadi"));
  EXPECT_TRUE(pencereyi_bekle(baslik)) << "no box titled " << baslik.toStdString() << " among "
                                       << win_baslat_listesi(
                                              win_baslat_pencereleri(static_cast<DWORD>(program.processId())));
}

}  // namespace
