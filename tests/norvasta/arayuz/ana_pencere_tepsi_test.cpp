// The tray icon, hiding to the tray, and the exits: the close handler's cases, the tray menu
// and clicks, and the tray exit's order, waits and writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "norvasta/arayuz/isci.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/json_dosyasi.h"
#include "norvasta/kullanim_deposu.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/arayuz/ana_pencere_davranis_ortami.h"

namespace {

using namespace norvasta::test;
using norvasta::ceviri::D;
using Clock = std::chrono::steady_clock;

using TepsiTest = DavranisOrtami;

// Sends one close as the window system does and tells whether the handler accepted it.
bool kapat(AnaPencere& p) {
  QCloseEvent olay;
  QCoreApplication::sendEvent(&p, &olay);
  return olay.isAccepted();
}

struct KapatmaDurumu {
  const char* ad;
  std::function<void(AnaPencere&)> hazirla;
  bool tepsi_var;
  // First close, then second close.
  bool kabul[2];
  bool gizli[2];
  bool kucuk[2];
  int balon[2];  // balloons so far
  int satir[2];  // "cikis sebep=" lines so far
  int dongu[2];  // the loop's result: 0 quit, DONGU_BITMEDI not
};

TEST_F(TepsiTest, CloseCasesFirstAndSecondTime) {
  const std::vector<KapatmaDurumu> durumlar{
      {"duz", [](AnaPencere&) {}, true, {false, false}, {true, true}, {false, false}, {1, 1}, {0, 0},
       {DONGU_BITMEDI, DONGU_BITMEDI}},
      {"tepsi_yok", [](AnaPencere&) {}, false, {false, false}, {false, false}, {true, true}, {0, 0}, {0, 0},
       {DONGU_BITMEDI, DONGU_BITMEDI}},
      {"cikiliyor", [](AnaPencere& p) { p._cikiliyor = true; }, true, {true, true}, {false, false}, {false, false},
       {0, 0}, {0, 0}, {0, DONGU_BITMEDI}},
      {"yeniden_kuruluyor", [](AnaPencere& p) { p._yeniden_kuruluyor = true; }, true, {true, true}, {false, false},
       {false, false}, {0, 0}, {0, 0}, {DONGU_BITMEDI, DONGU_BITMEDI}},
      {"oturum_sonu", [](AnaPencere& p) { p._oturum_sonu_isaretle(); }, true, {true, true}, {false, false},
       {false, false}, {0, 0}, {1, 1}, {0, DONGU_BITMEDI}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    AnaPencere::tepsi_kancasi_ayarla(d.tepsi_var);
    balonlar.clear();
    const std::size_t bas = gunluk_boyutu();
    AnaPencere& p = pencere_ac();
    d.hazirla(p);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "first" : "second");
      bool kabul = false;
      EXPECT_EQ(dongude([&] { kabul = kapat(p); }), d.dongu[i]);
      EXPECT_EQ(kabul, d.kabul[i]);
      EXPECT_EQ(!p.isVisible() && !kabul, d.gizli[i]);
      EXPECT_EQ(p.isMinimized(), d.kucuk[i]);
      EXPECT_EQ(static_cast<int>(balonlar.size()), d.balon[i]);
      int satir = 0;
      for (const auto& s : yeni_gunluk_satirlari(bas)) satir += s.find("cikis sebep=") != std::string::npos ? 1 : 0;
      EXPECT_EQ(satir, d.satir[i]);
    }
    if (d.dongu[0] == 0) {
      // A real exit: no more ticks, no tray icon.
      EXPECT_FALSE(p.zamanlayici->isActive());
      EXPECT_FALSE(p.tepsi->isVisible());
    } else {
      EXPECT_TRUE(p.zamanlayici->isActive());
    }
    delete &p;
  }
}

TEST_F(TepsiTest, TheBalloonSaysWhatAndForHowLong) {
  QString baslik;
  QString metin;
  int ms = 0;
  AnaPencere::balon_kancasi_ayarla([&](const QString& b, const QString& m, int s) {
    baslik = b;
    metin = m;
    ms = s;
  });
  AnaPencere& p = pencere_ac();
  kapat(p);
  EXPECT_EQ(baslik, QStringLiteral("Norvasta"));
  EXPECT_EQ(metin, D("tepsi.balon"));
  EXPECT_EQ(ms, 5000);
}

TEST_F(TepsiTest, SessionEndThroughTheEndOfTheLoop) {
  // Windows ends the loop at WM_ENDSESSION without closing the window.
  AnaPencere& p = pencere_ac();
  p._oturum_sonu_isaretle();
  EXPECT_EQ(dongude([] { QCoreApplication::quit(); }), 0);
  EXPECT_EQ(satir_sayisi("cikis sebep=oturum_sonu"), 1);
  EXPECT_FALSE(p.zamanlayici->isActive());
  EXPECT_FALSE(p.tepsi->isVisible());
  // A later close does not run the steps again.
  EXPECT_TRUE(kapat(p));
  EXPECT_EQ(satir_sayisi("cikis sebep="), 1);
}

// The display going away with the session ends the process from inside the toolkit, without the
// loop's end: the last save writes the usage counted since the periodic one, and says so once.
TEST_F(TepsiTest, TheDisplayGoingAwaySavesTheUsage) {
  AnaPencere& p = pencere_ac();
  auto& kullanim = p.kota_deposu->kullanim();
  kullanim.guncelle("\\x\\indirici", 0);
  kullanim.guncelle("\\x\\indirici", 10'485'760);
  p.son_kayit();
  p.son_kayit();
  const auto okunan =
      norvasta::json_dosyasi::oku(p.kota_deposu->dosya(), norvasta::kullanim_deposu::EN_BUYUK_DOSYA);
  ASSERT_EQ(okunan.durum, norvasta::json_dosyasi::Durum::tamam);
  EXPECT_EQ(okunan.deger["kayitlar"]["\\x\\indirici"]["bayt"], 10'485'760);
  EXPECT_EQ(satir_sayisi("cikis sebep="), 1);
}

TEST_F(TepsiTest, AQuitWithoutSessionEndOrAnExitWritesNoLine) {
  AnaPencere& p = pencere_ac();
  EXPECT_EQ(dongude([] { QCoreApplication::quit(); }), 0);
  EXPECT_EQ(satir_sayisi("cikis sebep="), 0);
  EXPECT_TRUE(p.tepsi->isVisible());
}

TEST_F(TepsiTest, FileExitQuitsAlsoWithoutATrayHost) {
  // Qt closes every window before it quits; a minimised window would veto the quit.
  AnaPencere::tepsi_kancasi_ayarla(false);
  AnaPencere& p = pencere_ac();
  EXPECT_EQ(dongude([&] { p._cikis(); }), 0);
  EXPECT_EQ(satir_sayisi("cikis sebep=pencere_menusu"), 1);
  EXPECT_FALSE(p.isMinimized());
  EXPECT_TRUE(balonlar.empty());
}

TEST_F(TepsiTest, TrayMenuOrderBoldDefaultAndSharedActions) {
  AnaPencere& p = pencere_ac();
  ASSERT_NE(p._tepsi_menusu, nullptr);
  EXPECT_EQ(p.tepsi->contextMenu(), p._tepsi_menusu);
  EXPECT_EQ(p._tepsi_menusu->parent(), nullptr);
  const auto ogeler = p._tepsi_menusu->actions();
  ASSERT_EQ(ogeler.size(), 8);
  EXPECT_EQ(ogeler[0]->text(), D("tepsi.goster"));
  EXPECT_TRUE(ogeler[0]->font().bold());
  EXPECT_EQ(p._tepsi_menusu->defaultAction(), ogeler[0]);
  EXPECT_TRUE(ogeler[1]->isSeparator());
  EXPECT_EQ(ogeler[2], p.eylem_limitler);
  EXPECT_EQ(ogeler[3], p.eylem_engeller);
  EXPECT_TRUE(ogeler[4]->isSeparator());
  EXPECT_EQ(ogeler[5], p.eylem_baslangic);
  EXPECT_TRUE(ogeler[6]->isSeparator());
  EXPECT_EQ(ogeler[7]->text(), D("tepsi.cikis"));
  EXPECT_FALSE(ogeler[7]->font().bold());
  // The program name, and its first line once the first refresh has filled it.
  EXPECT_TRUE(p.tepsi->toolTip().startsWith(QStringLiteral("Norvasta"))) << p.tepsi->toolTip().toStdString();
  EXPECT_TRUE(p.tepsi->isVisible());
}

TEST_F(TepsiTest, TriggerAndDoubleClickRestoreOthersDoNothing) {
  AnaPencere& p = pencere_ac();
  const std::vector<std::pair<const char*, std::function<void()>>> durumlar{
      {"hidden", [&] { p.hide(); }},
      {"minimised", [&] { p.showMinimized(); }},
      {"maximised", [&] { p.showMaximized(); }},
  };
  for (const auto sebep : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}) {
    for (const auto& [ad, hazirla] : durumlar) {
      SCOPED_TRACE(std::string(ad) + (sebep == QSystemTrayIcon::Trigger ? " trigger" : " double click"));
      hazirla();
      emit p.tepsi->activated(sebep);
      EXPECT_TRUE(p.isVisible());
      EXPECT_FALSE(p.isMinimized());
      EXPECT_FALSE(p.isMaximized());
    }
  }
  for (const auto sebep : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
    p.hide();
    emit p.tepsi->activated(sebep);
    EXPECT_FALSE(p.isVisible()) << sebep;
  }
}

// A firewall job of the given length on the window's worker, through the fake netsh.
struct AgJobu {
  std::atomic<bool> bitti{false};
  void kuyruga(AnaPencere& p, SahteAracOrtami& arac, int ms) {
    arac.senaryo_ekle({{"arac", "netsh"}, {"bekle_ms", ms}, {"kod", 0}});
    auto* m = &p.motor;
    const std::string yol = (yeni_klasor("program") / "oyun.exe").string();
    dosya_yaz(yol, "x");
    p.isci->calistir(
        [m, yol, this] {
          auto s = m->gecici_engel(yol, true);
          bitti = true;
          return s;
        },
        [](std::optional<norvasta::sistem::Sonuc>, std::optional<norvasta::arayuz::isci::Hata>) {});
  }
};

TEST_F(TepsiTest, TrayExitWaitsForAShortFirewallJob) {
  AnaPencere& p = pencere_ac();
  // The start-up jobs (a firewall listing among them) end first: the wait is for this job alone.
  ASSERT_TRUE(p.isci->bekle(20000));
  AgJobu is;
  is.kuyruga(p, arac, 1000);
  EXPECT_EQ(dongude([&] { p._gercekten_cik(); }), 0);
  EXPECT_TRUE(is.bitti);
  const auto satirlar = gunluk();
  ASSERT_FALSE(satirlar.empty());
  EXPECT_NE(satirlar.back().find("cikis sebep=tepsi_menusu"), std::string::npos);
  EXPECT_EQ(satir_sayisi("cikis sebep="), 1);
}

TEST_F(TepsiTest, TrayExitGivesUpOnALongJobAfterFiveSeconds) {
  AnaPencere& p = pencere_ac();
  AgJobu is;
  is.kuyruga(p, arac, 10000);
  const auto bas = Clock::now();
  EXPECT_EQ(dongude([&] { p._gercekten_cik(); }), 0);
  const auto gecen = Clock::now() - bas;
  EXPECT_FALSE(is.bitti);
  EXPECT_GE(gecen, std::chrono::milliseconds(4900));
  // The job holds the engine: it must end before the fixture takes the engine down.
  p.isci->bekle(20000);
  EXPECT_TRUE(is.bitti);
}

TEST_F(TepsiTest, TrayExitLogsFirstForcesTheUsageAndStoresNoGeometry) {
  for (const bool degisti : {true, false}) {
    SCOPED_TRACE(degisti ? "usage changed" : "usage unchanged");
    std::filesystem::remove(norvasta::yollar::ayarlar_dosyasi());
    const std::size_t bas = gunluk_boyutu();
    AnaPencere& p = pencere_ac();
    auto& kullanim = p.kota_deposu->kullanim();
    kullanim.guncelle("a", 0);
    kullanim.guncelle("a", 100);
    ASSERT_TRUE(p.kota_deposu->kaydet(true));  // the last write is recent
    if (degisti) kullanim.guncelle("a", 5000);
    int yazma = 0;
    bool satir_once = false;
    norvasta::yollar::yazma_kancasi_ayarla([&](norvasta::yollar::YazmaAdimi) {
      if (yazma++ == 0) {
        for (const auto& s : yeni_gunluk_satirlari(bas)) satir_once |= s.find("cikis sebep=tepsi_menusu") != std::string::npos;
      }
    });
    EXPECT_EQ(dongude([&] { p._gercekten_cik(); }), 0);
    norvasta::yollar::yazma_kancasi_ayarla(nullptr);
    EXPECT_EQ(yazma > 0, degisti);
    if (degisti) {
      EXPECT_TRUE(satir_once);
    }
    EXPECT_FALSE(norvasta::ayarlar::ayarlari_oku().contains("pencere_geometri"));
    delete &p;
  }
}

}  // namespace
