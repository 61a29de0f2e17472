// The main window's construction on a started engine: preferences, pages, splitters, the
// start-up jobs on the worker, and a second window on the same engine.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/kurallar_sekmesi.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "tests/norvasta/arayuz/ana_pencere_ortami.h"

namespace {

using norvasta::arayuz::ana_pencere::AnaPencere;

// Checks what a main window sets up while it is being built, and what page changes and icon
// lookups then do to it. Each test prepares the engine, the fake tools or the preferences file
// first and calls kur() afterwards, since the constructor reads the settings and queues the
// worker's start-up jobs. Socket collection is judged from outside, by comparing the fake system's
// call counters across scanner passes. Jobs on the worker are awaited through bekle before their
// tool runs are counted.
struct AnaPencereKurulum : norvasta::test::PencereOrtami {
  // Waits until the scanner has run a few more passes than now.
  void taramalari_bekle() {
    // The count is relative because the scanner is already running: from 7, the wait ends at 10. A
    // timeout fails the test but returns only from this helper, so the caller still runs on.
    const int simdi = bilgi->surec_cagrisi();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bilgi->surec_cagrisi() >= simdi + 3; }, 10000));
  }
};

TEST_F(AnaPencereKurulum, PreferencesDecideThePanelCardConnectionsAndUnit) {
  struct Durum {
    const char* tercihler;  // nullptr: no preferences file
    bool panel;
    const char* birim;
  };
  // Falsy JSON values (0, empty text, null) close the panel just as false does. A unit that is
  // unknown or not a text falls back to "oto".
  const Durum durumlar[] = {
      {nullptr, true, "oto"},
      {R"({"panel_acik": false})", false, "oto"},
      {R"({"panel_acik": 0})", false, "oto"},
      {R"({"panel_acik": ""})", false, "oto"},
      {R"({"panel_acik": null})", false, "oto"},
      {R"({"panel_acik": "false"})", true, "oto"},  // a non-empty text is true
      {R"({"birim": "mb"})", true, "mb"},
      {R"({"birim": "xx"})", true, "oto"},
      {R"({"birim": 5})", true, "oto"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.tercihler != nullptr ? d.tercihler : "(none)");
    pencere.reset();
    // No row expects "kb", so a unit left over from before the construction cannot pass for one
    // the window has set.
    norvasta::arayuz::bicim::birim_ayarla("kb");
    if (d.tercihler != nullptr) {
      tercihler(d.tercihler);
    } else {
      std::filesystem::remove(norvasta::yollar::ayarlar_dosyasi());
    }
    AnaPencere& p = kur();
    EXPECT_EQ(p._panel_acik, d.panel);
    // isHidden tells whether the card itself was hidden; isVisible would be false in every row,
    // because the window is not shown.
    EXPECT_EQ(p.panel_kart->isHidden(), !d.panel);
    EXPECT_EQ(p.eylem_panel->isChecked(), d.panel);
    EXPECT_EQ(norvasta::arayuz::bicim::secili_birim(), d.birim);

    // With the panel closed the count must stay exactly equal over the awaited passes: from 4 it
    // must still be 4, while an open panel needs at least 5.
    const int okuma = bilgi->soket_cagrisi();
    taramalari_bekle();
    if (d.panel) {
      EXPECT_GT(bilgi->soket_cagrisi(), okuma);
    } else {
      EXPECT_EQ(bilgi->soket_cagrisi(), okuma);
    }
  }
}

TEST_F(AnaPencereKurulum, PagesSplittersAndTheFirstRefreshState) {
  AnaPencere& p = kur();
  EXPECT_EQ(p.windowTitle(), QStringLiteral("Norvasta"));
  EXPECT_EQ(p.minimumSize(), QSize(800, 560));
  EXPECT_EQ(p.size(), QSize(1180, 700));
  EXPECT_FALSE(p.isVisible());  // its creator shows it

  EXPECT_EQ(p.gezinme->count(), 2);
  EXPECT_EQ(p.gezinme->currentRow(), 0);
  EXPECT_EQ(p.icerik->count(), 2);
  EXPECT_EQ(p.icerik->currentIndex(), 0);
  EXPECT_EQ(p.icerik->widget(1), p.kurallar_sekmesi);
  EXPECT_FALSE(p.arac_cubugu->isHidden());

  for (QSplitter* b : {p.bolucu, p.yatay_bolucu}) {
    EXPECT_FALSE(b->childrenCollapsible());
    // A splitter can override the general setting for a single child, so each index is asked as
    // well.
    for (int i = 0; i < b->count(); ++i) EXPECT_FALSE(b->isCollapsible(i));
  }
  EXPECT_EQ(p.bolucu->orientation(), Qt::Vertical);
  EXPECT_EQ(p.bolucu->widget(0), p.tablo);
  EXPECT_EQ(p.bolucu->widget(1), p.grafik_kart);
  EXPECT_EQ(p.yatay_bolucu->widget(0), p.bolucu);
  EXPECT_EQ(p.yatay_bolucu->widget(1), p.panel_kart);

  // Owned through the parent chain; the model has none.
  const QObject* cocuklar[] = {p.isci, p.filtre, p.zamanlayici};
  for (const QObject* o : cocuklar) EXPECT_EQ(o->parent(), &p);
  // The call is qualified because an item model's own parent(index) hides the QObject one that
  // takes no argument.
  EXPECT_EQ(p.model->QObject::parent(), nullptr);
  EXPECT_TRUE(p.zamanlayici->isActive());
  EXPECT_EQ(p.zamanlayici->interval(), 1000);

  // The switches come from the engine; the logon switch waits for its query.
  EXPECT_EQ(p.eylem_limitler->isChecked(), motor->limitler_acik());
  EXPECT_EQ(p.eylem_engeller->isChecked(), motor->engeller_acik());
  EXPECT_FALSE(p.eylem_baslangic->isEnabled());
  EXPECT_FALSE(p.eylem_baslangic->isChecked());
}

TEST_F(AnaPencereKurulum, SwitchesOffInTheEngineGiveUncheckedActionsAndWriteNothing) {
  motor->limitler_acik_ayarla(false);
  motor->engeller_acik_ayarla(false);
  tercihler(R"({"dil": "en", "karsilama_gosterildi": true})");
  // The raw text is compared, so even a rewrite of the same values in another layout would show.
  const std::string once = norvasta::test::dosya_oku(norvasta::yollar::ayarlar_dosyasi());
  AnaPencere& p = kur();
  EXPECT_FALSE(p.eylem_limitler->isChecked());
  EXPECT_FALSE(p.eylem_engeller->isChecked());
  // The engine is read again because setting an action's initial mark could feed back into it
  // through the action's signal.
  EXPECT_FALSE(motor->limitler_acik());
  EXPECT_FALSE(motor->engeller_acik());
  EXPECT_EQ(norvasta::test::dosya_oku(norvasta::yollar::ayarlar_dosyasi()), once);
}

// The logon-task query hangs for 5 s: the constructor does not wait for it, the worker never
// reports itself busy for the start-up jobs, and the logon switch stays disabled meanwhile.
TEST_F(AnaPencereKurulum, AHangingTaskToolLeavesTheConstructorFree) {
  // Must be in place before kur(), which starts the query.
  arac.senaryo_ekle({{"arac", "schtasks"}, {"alt", "/query"}, {"bekle_ms", 5000}});
  AnaPencere& p = kur();
  // The spy counts only signals sent after the construction; a busy state entered earlier is
  // caught by mesgul_mu below.
  QSignalSpy mesgul(p.isci, &norvasta::arayuz::isci::Isci::mesgul_degisti);
  EXPECT_FALSE(p.isci->bekle(0));  // the query still runs
  EXPECT_FALSE(p.isci->mesgul_mu());
  EXPECT_FALSE(p.eylem_baslangic->isEnabled());
  EXPECT_TRUE(p.isci->bekle(20000));
  // Runs what the worker has posted to this thread, so a busy signal caused by it is counted
  // before the check.
  QCoreApplication::processEvents();
  EXPECT_EQ(mesgul.count(), 0);
}

TEST_F(AnaPencereKurulum, ASecondWindowOnTheEngineRereadsAndRequeues) {
  AnaPencere& birinci = kur();
  ASSERT_TRUE(birinci.isci->bekle(20000));
  auto sorgular = [&] {
    int n = 0;
    // The size test comes first so that k[1] is never read from a one-word record; each match adds
    // 1, anything else 0.
    for (const auto& k : arac.kayitlar()) n += k.size() > 1 && k[0] == "schtasks" && k[1] == "/query";
    return n;
  };
  EXPECT_EQ(sorgular(), 1);

  tercihler(R"({"panel_acik": false, "birim": "mbit"})");
  // A local object, so it is gone before the fixture releases the engine it refers to.
  AnaPencere ikinci(*motor);
  EXPECT_FALSE(ikinci._panel_acik);
  EXPECT_TRUE(ikinci.panel_kart->isHidden());
  // The unit is one value for the whole process, unlike the panel state, which each window holds
  // for itself.
  EXPECT_EQ(norvasta::arayuz::bicim::secili_birim(), "mbit");
  ASSERT_TRUE(ikinci.isci->bekle(20000));
  EXPECT_EQ(sorgular(), 2);
  // The first window keeps what it was built with.
  EXPECT_TRUE(birinci._panel_acik);
}

TEST_F(AnaPencereKurulum, NavigationSwitchesPagesAndConnectionCollection) {
  AnaPencere& p = kur();
  p.gezinme->setCurrentRow(1);
  EXPECT_EQ(p.icerik->currentIndex(), 1);
  EXPECT_FALSE(p.arac_cubugu->isHidden());
  int okuma = bilgi->soket_cagrisi();
  taramalari_bekle();
  EXPECT_EQ(bilgi->soket_cagrisi(), okuma);  // the rules page needs no connections

  p.gezinme->setCurrentRow(0);
  EXPECT_EQ(p.icerik->currentIndex(), 0);
  okuma = bilgi->soket_cagrisi();
  taramalari_bekle();
  EXPECT_GT(bilgi->soket_cagrisi(), okuma);

  // Qt reports row -1 when a list has no current item, so the handler must not pass it on as a
  // page index.
  p._gezinme_degisti(-1);  // no row: nothing changes
  EXPECT_EQ(p.icerik->currentIndex(), 0);
}

TEST_F(AnaPencereKurulum, IconsAreCachedPerPathAndAMissingFileGetsTheComputerIcon) {
  AnaPencere& p = kur();
  const std::filesystem::path dosya = klasor / "program.exe";
  norvasta::test::dosya_yaz(dosya, "x");
  const QString yol = QString::fromStdString(dosya.string());
  const QIcon var = p._ikon(yol);
  EXPECT_FALSE(var.isNull());
  // Copies of one QIcon share their cacheKey, so equal keys show that the second call returned the
  // stored icon.
  EXPECT_EQ(p._ikon(yol).cacheKey(), var.cacheKey());
  const QIcon bilgisayar = p._ikon_std(QStringLiteral("SP_ComputerIcon"));
  // Compared by pixels, since icons built separately differ in cacheKey even when they look the
  // same.
  EXPECT_EQ(p._ikon(std::nullopt).pixmap(16).toImage(), bilgisayar.pixmap(16).toImage());
  EXPECT_EQ(p._ikon(QStringLiteral("/yok/boyle.exe")).pixmap(16).toImage(), bilgisayar.pixmap(16).toImage());
  // A missing path is stored under the null QString, so it takes one entry of its own.
  EXPECT_TRUE(p._ikon_onbellek.contains(QString()));
  EXPECT_TRUE(p._ikon_onbellek.contains(yol));
}

}  // namespace
