// The refresh tick on the real window and engine: the busy rule, the computer row, the commands'
// availability, the feeds of panel, graph and rules tab, the empty state, and a failing tick.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include "norvasta/arayuz/bilgi_paneli.h"
#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/hiz_grafigi.h"
#include "norvasta/arayuz/kurallar_sekmesi.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/arayuz/yakalama.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/arayuz/ana_pencere_tazele_ortami.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/gecici_veri.h"

namespace {

using namespace norvasta::test;
using norvasta::arayuz::tablo_modeli::TOPLAM_ANAHTAR;
using norvasta::arayuz::tablo_modeli::UygulamaSatiri;
using norvasta::ceviri::D;
using norvasta::kurallar::Kural;
using ::testing::ElementsAre;

const std::string OYUN = "C:\\Oyun\\oyun.exe";
const std::string TARAYICI = "C:\\Programlar\\Tarayici\\tarayici.exe";

// Each index gives a path of its own, and so a new application row.
std::string yeni_program(int i) { return "C:\\Yeni\\yeni" + std::to_string(i) + ".exe"; }

// Fixture for the tick tests: ready-made traffic, a worker that can be held busy, a pointer moved
// through the shown window, and a count of logged exceptions.
class Tazele : public PencereTesti {
 protected:
  void SetUp() override {
    PencereTesti::SetUp();
    // Without the variable the computer row takes its translated title, whatever machine the tests
    // run on.
    ortam_sil("COMPUTERNAME");
  }
  // Two programs with traffic, in the table after the window's first tick; every row shown.
  void iki_program() {
    // Counted before the window exists, so the tick made during construction already brings both
    // rows.
    trafik(OYUN, "oyun.exe", 3000, 100);
    trafik(TARAYICI, "tarayici.exe", 5000, 700);
    pencere_kur();
    p().yalniz_etkin->setChecked(false);
  }
  // Holds the worker busy with a user job until the returned promise is set.
  std::shared_ptr<std::promise<void>> isciyi_tut() {
    // The job blocks the worker on a shared future, which unlike a plain one can be copied into
    // the lambda. Hand the promise to isciyi_birak when done, or the worker stays busy.
    auto birak = std::make_shared<std::promise<void>>();
    auto kapi = birak->get_future().share();
    p().isci->calistir([kapi] { kapi.wait(); }, [](std::optional<norvasta::arayuz::isci::Hata>) {});
    return birak;
  }
  // Waits until the worker reports itself idle, not merely until the job is let go, since the
  // commands depend on that state.
  void isciyi_birak(const std::shared_ptr<std::promise<void>>& birak) {
    birak->set_value();
    ASSERT_TRUE(bekle([&] { return !p().isci->mesgul_mu(); }));
  }
  void goster() {
    p().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p()));
  }
  // The pointer over the table's viewport or over the toolbar, moved through the window as a
  // real pointer moves (a widget's own mouse move sets no under-mouse state).
  void imlec(bool tablonun_ustunde) {
    QWidget* hedef = tablonun_ustunde ? p().tablo->viewport() : static_cast<QWidget*>(p().arac_cubugu);
    const QPoint orta = hedef->mapTo(&p(), hedef->rect().center());
    // Two moves: the first one may only bring the pointer into the window.
    QTest::mouseMove(p().windowHandle(), orta - QPoint(1, 1));
    // One pixel away from the first, so this is a real movement inside the window.
    QTest::mouseMove(p().windowHandle(), orta);
    QCoreApplication::processEvents();
  }
  // Counts only the lines written after baslangic, a log size taken earlier with gunluk_boyutu.
  std::size_t log_satiri(std::size_t baslangic) {
    std::size_t n = 0;
    for (const auto& s : yeni_gunluk_satirlari(baslangic)) n += s.find("yakalanmamis istisna") != std::string::npos;
    return n;
  }
};

TEST_F(Tazele, TheFirstTickFillsTheTableEvenWithAMenuOpen) {
  trafik(OYUN, "oyun.exe", 3000);
  pencere_kur();
  // Construction's tick found an empty table, which is never busy.
  EXPECT_EQ(p().model->rowCount(), 2);
  // An empty model is filled even so: the busy test says no with only the computer row.
  p().model->guncelle({p().model->satir_no(0)});
  // The same flag gives both answers below: not busy while the computer row stands alone, busy
  // once the tick has brought the program back.
  p()._menu_acik = true;
  EXPECT_FALSE(p()._tablo_mesgul_mu());
  tik();
  EXPECT_EQ(p().model->rowCount(), 2);
  EXPECT_TRUE(p()._tablo_mesgul_mu());
}

// Each round makes the table busy in one way, checks that a tick changes values but neither rows
// nor order, then ends the busy state and checks that the held-back changes arrive.
TEST_F(Tazele, WhileTheUserWorksInTheTableNoRowComesOrGoesOrMoves) {
  iki_program();
  goster();
  // Sorted by download rate, so a burst of traffic is enough to change the order.
  p().tablo->sortByColumn(norvasta::arayuz::tablo_modeli::K_IND, Qt::DescendingOrder);
  std::unique_ptr<QMenu> menu;
  struct Durum {
    const char* ad;
    std::function<void()> kur;
    std::function<void()> coz;
  };
  // Each entry pairs the step that makes the table busy with the one that undoes it. The asserts
  // inside leave only the lambda, so the loop checks the busy state again itself.
  const std::vector<Durum> durumlar{
      {"a menu of the table", [&] { p()._menu_acik = true; }, [&] { p()._menu_acik = false; }},
      {"a popup",
       [&] {
         menu = std::make_unique<QMenu>();
         menu->addAction(QStringLiteral("x"));
         menu->popup(QPoint(10, 10));
         ASSERT_TRUE(bekle([] { return QApplication::activePopupWidget() != nullptr; }));
       },
       [&] {
         menu->close();
         ASSERT_TRUE(bekle([] { return QApplication::activePopupWidget() == nullptr; }));
       }},
      {"the pointer moving over the table",
       [&] {
         imlec(true);
         p().tablo->imleci_isaretle();  // a move just now, however loaded the machine is
       },
       [&] { imlec(false); }},
  };
  for (int i = 0; i < static_cast<int>(durumlar.size()); ++i) {
    const auto& d = durumlar[static_cast<std::size_t>(i)];
    SCOPED_TRACE(d.ad);
    // The program in second place will overtake the first: a re-sort would move it up.
    trafik(OYUN, "oyun.exe", 1000);
    // Equal traffic leaves the order of the two open, which is why the second one is read from the
    // table below instead of assumed. The forced tick settles rows and order before the busy state
    // begins.
    trafik(TARAYICI, "tarayici.exe", 1000);
    tik(true);
    const auto once = gorunen();
    // The computer row and two programs make 3; each finished round leaves one new program behind,
    // so the third round starts with 5.
    ASSERT_EQ(once.size(), static_cast<std::size_t>(3 + i));
    // Index 0 is the computer row and 1 the leading program, so 2 is the one to push ahead.
    const std::string ikinci = once[2] == anahtar(OYUN) ? OYUN : TARAYICI;

    d.kur();
    ASSERT_TRUE(p()._tablo_mesgul_mu());
    trafik(ikinci, "ikinci.exe", 900000);
    // A program not seen before, which would add a row if the tick were free to change the
    // structure.
    trafik(yeni_program(i), "yeni.exe", 100);
    tik();
    EXPECT_EQ(gorunen(), once);
    EXPECT_EQ(p().model->rowCount(), static_cast<int>(once.size()));
    EXPECT_GT(p().model->satir(anahtar(ikinci))->indirme_hiz, 100000.0);  // values still change

    d.coz();
    EXPECT_FALSE(p()._tablo_mesgul_mu());
    // The next tick measures a new second, so the program needs fresh bytes to keep the rate that
    // puts it first.
    trafik(ikinci, "ikinci.exe", 900000);
    tik();
    const auto sonra = gorunen();
    // The extra row is the program first counted during the busy tick; it was held back, not lost.
    ASSERT_EQ(sonra.size(), once.size() + 1);
    EXPECT_EQ(sonra[1], anahtar(ikinci));
  }
}

// The computer row and two programs make 3. The ordinary tick leaves the new program out because
// the menu flag is set; the forced one brings it in with the flag still on, making 4.
TEST_F(Tazele, AForcedRunIsStructuralEvenWhileBusy) {
  iki_program();
  p()._menu_acik = true;
  trafik(yeni_program(0), "yeni.exe", 100);
  tik();
  EXPECT_EQ(p().model->rowCount(), 3);
  tik(true);
  EXPECT_EQ(p().model->rowCount(), 4);
}

// Covers the row's name and its sums. An unset variable gives the translated title, while one that
// is set but empty gives an empty name, so the two must not be treated alike.
TEST_F(Tazele, TheComputerRowLeadsWithTheTotalsOfEveryApplicationRow) {
  iki_program();
  for (const auto& [ad, beklenen] : std::vector<std::pair<std::optional<std::string>, QString>>{
           {std::nullopt, D("toplam.ad")}, {"MASA-PC", QStringLiteral("MASA-PC")}, {"", QString()}}) {
    SCOPED_TRACE(ad.value_or("(unset)"));
    if (ad) {
      ortam_ayarla("COMPUTERNAME", *ad);
    } else {
      ortam_sil("COMPUTERNAME");
    }
    // A search that hides every application row: the totals still count them.
    p().arama->setText(QStringLiteral("hicbiri"));
    // Over one second the two programs add up to 2000 + 1000 = 3000 down and 10 + 20 = 30 up, the
    // rates expected below.
    trafik(OYUN, "oyun.exe", 2000, 10);
    trafik(TARAYICI, "tarayici.exe", 1000, 20);
    tik(true);
    UygulamaSatiri s;
    s.anahtar = TOPLAM_ANAHTAR;
    s.ad = beklenen;
    s.indirme_hiz = 3000.0;
    s.yukleme_hiz = 30.0;
    // The totals keep growing from round to round and include the traffic of iki_program, so they
    // are summed from the model's rows instead of written as numbers.
    s.toplam_indirme =
        p().model->satir(anahtar(OYUN))->toplam_indirme + p().model->satir(anahtar(TARAYICI))->toplam_indirme;
    s.toplam_yukleme =
        p().model->satir(anahtar(OYUN))->toplam_yukleme + p().model->satir(anahtar(TARAYICI))->toplam_yukleme;
    s.sessiz_sn = 0.0;
    auto gelen = p().model->satir_no(0);
    gelen.durum.clear();  // the model's own
    EXPECT_EQ(gelen, s);
    EXPECT_EQ(p()._toplam, (std::pair<double, double>(3000.0, 30.0)));
    EXPECT_EQ(p()._toplam_gecmis.back(), p()._toplam);
    // Proves the search really hid both programs, so the sums above cannot come from the visible
    // rows.
    EXPECT_EQ(p().filtre->uygulama_sayisi(), 0);
  }
}

// Run i counts i bytes in one second, so each sample names its own run. Of 70 runs the last 60
// remain, from 11 to 70; odd runs are ordinary and even ones forced, and a gap in either kind
// would shift the front value.
TEST_F(Tazele, TheTotalsHistoryHoldsTheLastSixtyRunsForcedOnesIncluded) {
  pencere_kur();
  for (int i = 1; i <= 70; ++i) {
    trafik(OYUN, "oyun.exe", i);
    tik(i % 2 == 0);
  }
  ASSERT_EQ(p()._toplam_gecmis.size(), static_cast<std::size_t>(norvasta::ayarlar::GRAFIK_ORNEK));
  EXPECT_EQ(p()._toplam_gecmis.front().first, 11.0);
  EXPECT_EQ(p()._toplam_gecmis.back().first, 70.0);
}

// Runs every kind of selection twice, first with an idle worker and then with a busy one. The
// rules and traffic are set up before iki_program builds the window, so all rows are there to be
// selected from the start.
TEST_F(Tazele, TheSelectionAndTheWorkerDecideTheCommandsPanelAndGraph) {
  const std::string SISTEM_ADI = "sistem.exe";
  depo->yaz(Kural(norvasta::yollar::yol_anahtari(OYUN), OYUN, "Oyun", true, 0, 0));
  depo->yaz(Kural(norvasta::yollar::yol_anahtari(TARAYICI), TARAYICI, "Tarayici", false, 5000, 0));
  // A process without a path is keyed by its name in angle brackets, as the expected key below
  // shows.
  trafik(std::nullopt, SISTEM_ADI, 4000);
  trafik("C:\\Kuralsiz\\k.exe", "k.exe", 4000);
  iki_program();
  const QString sistem = QStringLiteral("<sistem.exe>");
  const QString kuralsiz = anahtar("C:\\Kuralsiz\\k.exe");

  // The flags give what an idle worker allows; the loop combines them with the busy state, except
  // for the location command.
  struct Durum {
    const char* ad;
    std::optional<QString> secim;
    // edit, location, remove, block
    bool kural, konum, sifirla, engel;
    bool engelli;  // the block action offers to unblock
  };
  const std::vector<Durum> durumlar{
      {"no selection", std::nullopt, false, false, false, false, false},
      {"the computer row", TOPLAM_ANAHTAR, false, false, false, false, false},
      {"a blocked program", anahtar(OYUN), true, true, true, true, true},
      {"a limited program", anahtar(TARAYICI), true, true, true, true, false},
      {"a program without a rule", kuralsiz, true, true, false, true, false},
      {"a process without a path", sistem, true, false, false, false, false},
  };
  for (const bool mesgul : {false, true}) {
    std::shared_ptr<std::promise<void>> tutucu;
    // The job stays on the worker through all six selections; the promise is set only after the
    // inner loop.
    if (mesgul) tutucu = isciyi_tut();
    for (const auto& d : durumlar) {
      SCOPED_TRACE(std::string(d.ad) + (mesgul ? ", busy" : ", idle"));
      sec(d.secim);
      tik();
      EXPECT_EQ(p().eylem_kural->isEnabled(), d.kural && !mesgul);
      EXPECT_EQ(p().eylem_konum->isEnabled(), d.konum);  // not tied to the worker
      EXPECT_EQ(p().eylem_sifirla->isEnabled(), d.sifirla && !mesgul);
      EXPECT_EQ(p().eylem_engel->isEnabled(), d.engel && !mesgul);
      EXPECT_EQ(p().eylem_ekle->isEnabled(), !mesgul);
      EXPECT_EQ(p().ekle_dugmesi->isEnabled(), !mesgul);
      EXPECT_EQ(p().eylem_temizle->isEnabled(), !mesgul);
      EXPECT_EQ(p().eylem_engel->text(), D(d.engelli ? "eylem.ac" : "eylem.kes"));
      EXPECT_EQ(p().eylem_engel->toolTip(), D(d.engelli ? "eylem.ac.ipucu" : "eylem.kes.ipucu"));
      // Equal cache keys mean the action holds the very icon the window keeps for this state, not
      // a fresh one that looks the same.
      EXPECT_EQ(p().eylem_engel->icon().cacheKey(), p()._engel_simgesi(d.engelli).cacheKey());
      // The edit command is offered for exactly the application rows, so its flag also tells
      // whether graph and panel should name a program or fall back to the totals.
      const bool uygulama = d.kural;
      if (uygulama) {
        const QString ad = p().model->satir(*d.secim)->ad;
        EXPECT_EQ(p().grafik->baslik(), ad);
        EXPECT_EQ(p().panel->ad->text(), ad);
      } else {
        EXPECT_EQ(p().grafik->baslik(), D("grafik.toplam"));
        EXPECT_EQ(p().panel->bos_etiketi->text(), D("panel.secim_yok"));
        EXPECT_EQ(p().grafik->veri().size(), p()._toplam_gecmis.size());
      }
    }
    if (tutucu) isciyi_birak(tutucu);
  }
}

// The selection alone, with no tick, must update the commands and the panel; the graph keeps
// showing the totals until tik runs, and then holds the engine's own history for that key.
TEST_F(Tazele, ASelectionChangeUpdatesCommandsAndPanelAtOnceAndTheGraphAtTheNextRun) {
  iki_program();
  sec(anahtar(OYUN));
  EXPECT_TRUE(p().eylem_kural->isEnabled());
  EXPECT_EQ(p().panel->ad->text(), QStringLiteral("oyun.exe"));
  EXPECT_EQ(p().grafik->baslik(), D("grafik.toplam"));
  tik();
  EXPECT_EQ(p().grafik->baslik(), QStringLiteral("oyun.exe"));
  EXPECT_EQ(p().grafik->veri(), motor->sayac().gecmis_al(norvasta::yollar::yol_anahtari(OYUN)));
}

TEST_F(Tazele, APanelSwitchedOffAsksTheEngineForNothing) {
  iki_program();
  sec(anahtar(OYUN));
  p()._panel_acik = false;
  // Emptied by hand, so any feeding of the panel by the tick would show up as text.
  p().panel->ad->clear();
  // Taken after the selection, so that lookups made by the selection change itself do not count
  // against the tick.
  const int once = bilgi->hizmet_cagrisi() + bilgi->soket_cagrisi();
  tik();
  EXPECT_EQ(p().panel->ad->text(), QString());
  EXPECT_EQ(bilgi->hizmet_cagrisi() + bilgi->soket_cagrisi(), once);
}

TEST_F(Tazele, WithNoRuleClearAllIsOffEvenWhenIdle) {
  iki_program();
  EXPECT_FALSE(p().eylem_temizle->isEnabled());
  depo->yaz(Kural(norvasta::yollar::yol_anahtari(OYUN), OYUN, "Oyun", false, 100, 0));
  // The rule goes straight into the store, and the tick is what lets the command follow it.
  tik();
  EXPECT_TRUE(p().eylem_temizle->isEnabled());
}

// The rule and the profile exist before the window does, so an empty table and an unchanged
// selector after the first tick mean the page was not fed, not that there was nothing to show.
TEST_F(Tazele, TheRulesTabIsFedOnlyWhileItsPageShows) {
  depo->yaz(Kural(norvasta::yollar::yol_anahtari(OYUN), OYUN, "Oyun", false, 100, 0));
  norvasta::profiller::ProfilDeposu profiller;
  ASSERT_TRUE(profiller.yaz("Ev", depo->hepsi()));
  pencere_kur();
  auto* tablo = p().kurallar_sekmesi->findChild<QTableView*>();
  auto* secici = p().kurallar_sekmesi->findChild<QComboBox*>();
  ASSERT_NE(tablo, nullptr);
  ASSERT_NE(secici, nullptr);
  const int secici_once = secici->count();
  tik();
  EXPECT_EQ(tablo->model()->rowCount(), 0);
  EXPECT_EQ(secici->count(), secici_once);
  // Row 1 of the navigation is the rules page. Switching to it feeds nothing by itself; the
  // following tick does.
  p().gezinme->setCurrentRow(1);
  EXPECT_EQ(tablo->model()->rowCount(), 0);  // until the next run
  tik();
  EXPECT_EQ(tablo->model()->rowCount(), 1);
  EXPECT_EQ(secici->count(), 2);  // "no profile" and "Ev"
}

// Checks which reason wins when several apply: a search that is not blank comes before the
// active-only filter, and that before missing traffic. The button is offered only when there is no
// traffic at all.
TEST_F(Tazele, TheEmptyStateNamesWhyNothingShows) {
  struct Durum {
    const char* ad;
    bool trafik_var;
    QString arama;
    bool yalniz_etkin;
    std::optional<QString> metin;  // none: the box is hidden
    bool dugme;
  };
  // Rows only appear, so the cases without one come first.
  const std::vector<Durum> durumlar{
      {"no traffic", false, {}, false, D("bos.trafik_yok"), true},
      {"a blank search counts as none", false, QStringLiteral("   "), false, D("bos.trafik_yok"), true},
      {"only active, none active", false, {}, true, D("bos.etkin_yok"), false},
      {"a search wins over only active", false, QStringLiteral("x"), true, D("bos.arama"), false},
      {"rows shown", true, {}, false, std::nullopt, false},
      {"a search that matches nothing", true, QStringLiteral("hicbiri"), false, D("bos.arama"), false},
  };
  pencere_kur();
  // The window must be on screen, since isVisible is false for any child of a hidden window.
  goster();
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    if (d.trafik_var) trafik(OYUN, "oyun.exe", 100);
    p().arama->setText(d.arama);
    p().yalniz_etkin->setChecked(d.yalniz_etkin);
    // Forced, so the result does not depend on whether the table counts as busy at that moment.
    tik(true);
    auto* kutu = p().tablo->bos_kutu;
    EXPECT_EQ(kutu->isVisible(), d.metin.has_value());
    if (d.metin) {
      EXPECT_EQ(p().tablo->bos_etiketi->text(), *d.metin);
      // Asked only while the box shows; inside a hidden box the button would report itself
      // invisible in any case.
      EXPECT_EQ(p().tablo->bos_dugme->isVisible(), d.dugme);
      EXPECT_EQ(kutu->geometry(), p().tablo->viewport()->rect());
    }
  }
}

TEST_F(Tazele, ASteadyTickReadsNoIconFileAndAFailingTickLogsOnceAndTheNextRuns) {
  iki_program();
  // The once-a-minute limit on the log now runs on the hand-moved clock, where the two failing
  // ticks lie one second apart however slow the machine is.
  norvasta::arayuz::yakalama::saat_ayarla(saat);
  sec(anahtar(OYUN));
  // Runs while the icon folder is still in place, so the icons the later steady ticks rely on are
  // already made.
  tik();
  // The icon folder goes: a steady tick no longer needs it.
  const auto bos = yeni_klasor("simgesiz");
  norvasta::arayuz::telmirex_tema::simgeler::dizin_ayarla(QString::fromStdString(bos.string()));
  const auto once = gunluk_boyutu();
  tik();
  tik();
  EXPECT_EQ(log_satiri(once), 0u);
  // Once the icons must be made again, every tick fails at its last step and logs once a minute.
  p()._engel_simgelerini_birak();
  trafik(yeni_program(0), "yeni.exe", 100);
  tik(true);
  tik(true);
  // Counted from the same starting size as before, so the single line covers both the two steady
  // ticks and the two failing ones.
  EXPECT_EQ(log_satiri(once), 1u);
  EXPECT_EQ(p().model->rowCount(), 4);  // the earlier steps of the failing runs did their work
  // Takes this test's clock back out, so that later tests do not measure the log limit on it.
  norvasta::arayuz::yakalama::saat_ayarla(nullptr);
}

}  // namespace
