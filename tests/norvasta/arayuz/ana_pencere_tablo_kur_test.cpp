// The application table as the main window sets it up, and its column menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/ceviri.h"
#include "tests/norvasta/arayuz/ana_pencere_ortami.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace {

namespace tm = norvasta::arayuz::tablo_modeli;
using norvasta::arayuz::ana_pencere::AnaPencere;

// Checks how the window sets up its application table and works the column menu with real clicks
// and keys. The menu runs an event loop of its own, so _kolon_menusu() returns only after it has
// closed; kolon_menusu() therefore starts a timer first, and the timer's callback acts on the open
// menu. Tests that only read settings build the window with kur(), while those that open the menu
// show it with goster(). The flag _menu_acik has to be true exactly while the menu is open.
struct TabloKurulumu : norvasta::test::PencereOrtami {
  // Runs the column menu; govde gets the open menu and must close it.
  static void kolon_menusu(AnaPencere& p, const std::function<void(QMenu&)>& govde) {
    // Tells whether the callback ran at all. The expectations sit inside govde, so a menu that
    // never opened would otherwise let the test pass without checking anything.
    bool calisti = false;
    // A delay of zero fires as soon as an event loop runs, which here is the menu's own. With the
    // window as context the call is dropped if the window is gone by then.
    QTimer::singleShot(0, &p, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      calisti = true;
      if (menu == nullptr) {
        ADD_FAILURE() << "no column menu open";
        return;
      }
      govde(*menu);
    });
    p._kolon_menusu(QPoint(10, 10));
    EXPECT_TRUE(calisti);
  }
  static void sec(QMenu& menu, int kolon) {
    // The column number serves as the index of the action. This holds because the menu lists the
    // columns first and in their order, before the separator.
    QAction* a = menu.actions().at(kolon);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
  }
};

TEST_F(TabloKurulumu, ColumnsWidthsSortHeightsAndDelegate) {
  AnaPencere& p = kur();
  auto* t = p.tablo;
  EXPECT_EQ(t->model(), p.filtre);
  EXPECT_EQ(t->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(t->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(t->alternatingRowColors());
  EXPECT_TRUE(t->isSortingEnabled());
  EXPECT_FALSE(t->wordWrap());
  EXPECT_EQ(t->textElideMode(), Qt::ElideMiddle);
  EXPECT_FALSE(t->showGrid());
  EXPECT_TRUE(t->verticalHeader()->isHidden());
  EXPECT_EQ(t->verticalHeader()->defaultSectionSize(), 34);
  EXPECT_EQ(t->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(t->accessibleName(), norvasta::ceviri::D("sekme.etkinlik"));

  QHeaderView* b = t->horizontalHeader();
  EXPECT_EQ(b->sortIndicatorSection(), tm::K_IND);
  EXPECT_EQ(b->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(b->height(), 32);
  // The fit sets every section's width: a stretched last section would be cut where they scroll.
  EXPECT_FALSE(b->stretchLastSection());
  EXPECT_FALSE(b->highlightSections());
  EXPECT_EQ(b->defaultAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
  EXPECT_EQ(b->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(b->sectionResizeMode(tm::K_AD), QHeaderView::Interactive);

  struct Kolon {
    int kolon;
    int genislik;  // 0: not set here
    bool gizli;
  };
  // Seven columns start visible and three hidden. Widths are compared for the visible ones except
  // K_DURUM.
  const Kolon kolonlar[] = {
      {tm::K_AD, 240, false},      {tm::K_IND, 110, false},  {tm::K_YUK, 110, false},   {tm::K_IND_LIM, 130, false},
      {tm::K_YUK_LIM, 130, false}, {tm::K_KOTA, 120, false}, {tm::K_DURUM, 110, false}, {tm::K_T_IND, 130, true},
      {tm::K_T_YUK, 130, true},    {tm::K_YOL, 0, true},
  };
  for (const auto& k : kolonlar) {
    SCOPED_TRACE(k.kolon);
    EXPECT_EQ(t->isColumnHidden(k.kolon), k.gizli);
    // Hidden sections report 0; the width they keep shows once shown (below).
    if (k.genislik != 0 && !k.gizli && k.kolon != tm::K_DURUM) {
      EXPECT_EQ(t->columnWidth(k.kolon), k.genislik);
    }
  }
  EXPECT_EQ(t->itemDelegateForColumn(tm::K_DURUM), p._durum_delegesi);
  // A view does not take ownership of a delegate set for a column, so the table is its parent and
  // deletes it.
  EXPECT_EQ(p._durum_delegesi->parent(), t);
  EXPECT_EQ(t->itemDelegateForColumn(tm::K_AD), nullptr);
}

TEST_F(TabloKurulumu, TheColumnMenuListsEveryColumnWithItsState) {
  AnaPencere& p = goster();
  kolon_menusu(p, [&](QMenu& menu) {
    EXPECT_TRUE(p._menu_acik);
    const auto eylemler = menu.actions();
    // Then a separator and the reset of the widths, with nothing to reset yet.
    const auto kolon_sayisi = static_cast<qsizetype>(tm::KOLONLAR.size());
    // No assertion here: it would leave the lambda before the Escape below, the menu would stay
    // open and _kolon_menusu() would not return. The flag guards the indexes instead.
    const bool tam = eylemler.size() == kolon_sayisi + 2;
    EXPECT_TRUE(tam) << eylemler.size();
    if (tam) {
      EXPECT_TRUE(eylemler.at(kolon_sayisi)->isSeparator());
      EXPECT_EQ(eylemler.at(kolon_sayisi + 1)->text(), norvasta::ceviri::D("tablo.genislikleri_sifirla"));
      EXPECT_FALSE(eylemler.at(kolon_sayisi + 1)->isEnabled());
    }
    // The smaller of the two counts keeps at() in range when the menu is too short, again without
    // leaving early.
    for (int k = 0; k < std::min(kolon_sayisi, eylemler.size()); ++k) {
      SCOPED_TRACE(k);
      const QAction* a = eylemler.at(k);
      EXPECT_EQ(a->text(), norvasta::ceviri::D(tm::KOLONLAR[static_cast<std::size_t>(k)].baslik));
      EXPECT_TRUE(a->isCheckable());
      EXPECT_EQ(a->isChecked(), k != tm::K_T_IND && k != tm::K_T_YUK && k != tm::K_YOL);
      // The K_AD action is listed as checked but cannot be switched off, so at least one column
      // stays visible.
      EXPECT_EQ(a->isEnabled(), k != tm::K_AD);
    }
    // Has to come last, since closing the menu is what lets the waiting call return.
    QTest::keyClick(&menu, Qt::Key_Escape);
  });
  EXPECT_FALSE(p._menu_acik);
}

TEST_F(TabloKurulumu, ChoosingShowsAndHidesColumnsAndThePathColumnStretches) {
  AnaPencere& p = goster();
  QHeaderView* b = p.tablo->horizontalHeader();
  kolon_menusu(p, [&](QMenu& menu) { sec(menu, tm::K_YOL); });
  EXPECT_FALSE(p._menu_acik);
  ASSERT_FALSE(p.tablo->isColumnHidden(tm::K_YOL));
  // The last visible section takes the remaining width, once there is some.
  p.resize(2600, 700);
  // The right edge of the path section within the viewport. When it equals the viewport's width,
  // the section fills exactly what the other columns leave.
  const auto sag_kenar = [&] { return b->sectionViewportPosition(tm::K_YOL) + b->sectionSize(tm::K_YOL); };
  // Waited for, because the new layout may arrive only with later events.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sag_kenar() == b->viewport()->width(); }))
      << sag_kenar() << " vs " << b->viewport()->width();
  // The starting widths of the visible columns add up to 950, so a window of 2600 leaves far more
  // than 300 for the path.
  EXPECT_GT(b->sectionSize(tm::K_YOL), 300);

  // Hidden and shown again, a column keeps its width (fitted to the window when it was shown).
  const int genislik = p.tablo->columnWidth(tm::K_IND_LIM);
  // Each click toggles the column and closes the menu, so hiding and showing take two openings.
  kolon_menusu(p, [&](QMenu& menu) { sec(menu, tm::K_IND_LIM); });
  EXPECT_TRUE(p.tablo->isColumnHidden(tm::K_IND_LIM));
  kolon_menusu(p, [&](QMenu& menu) { sec(menu, tm::K_IND_LIM); });
  EXPECT_FALSE(p.tablo->isColumnHidden(tm::K_IND_LIM));
  EXPECT_EQ(p.tablo->columnWidth(tm::K_IND_LIM), genislik);

  // A hidden total column shows as wide as its title (no row holds a total).
  kolon_menusu(p, [&](QMenu& menu) { sec(menu, tm::K_T_IND); });
  EXPECT_EQ(norvasta::test::baslik_payi(*b, tm::K_T_IND), 0);
}

TEST_F(TabloKurulumu, RightClicksLeaveNoMenuBehind) {
  AnaPencere& p = goster();
  // The window may own other menus, so the count is compared with this figure and not with zero.
  // One menu left behind per opening would add 50.
  const auto once = p.findChildren<QMenu*>().size();
  for (int i = 0; i < 50; ++i) {
    kolon_menusu(p, [](QMenu& menu) { QTest::keyClick(&menu, Qt::Key_Escape); });
  }
  // Objects given to deleteLater() go only when this event is delivered. The test does not return
  // to the main event loop, so it delivers the event itself before counting.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(p.findChildren<QMenu*>().size(), once);
  EXPECT_FALSE(p._menu_acik);
}

TEST_F(TabloKurulumu, StandardIconsByNameAndAnUnknownNameThrows) {
  AnaPencere& p = kur();
  EXPECT_FALSE(p._ikon_std(QStringLiteral("SP_ComputerIcon")).isNull());
  EXPECT_FALSE(p._ikon_std(QStringLiteral("SP_DirIcon")).isNull());
  // A name must match in full, including case and the SP_ prefix. An unknown one throws instead of
  // giving an empty icon, so a misspelt name cannot go unnoticed.
  for (const char* ad : {"SP_Yok", "", "sp_computericon", "ComputerIcon"}) {
    EXPECT_THROW(p._ikon_std(QString::fromLatin1(ad)), std::invalid_argument) << ad;
  }
}

}  // namespace
