// The main window's toolbar: its contents in order, the master-switch mirror boxes, the search
// box, and the settings popup.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/ceviri.h"
#include "tests/norvasta/arayuz/ana_pencere_ortami.h"

namespace {

using norvasta::arayuz::ana_pencere::AnaPencere;
using norvasta::ceviri::D;

// Checks the toolbar of a real main window, reading the widgets and actions it holds and then
// driving some of them. Tests that only read properties take their window from kur(); those that
// click or measure geometry take it from goster(). The two mirror boxes are reached by object name
// through kutu(), the other controls mostly through the window's own members.
struct AracCubugu : norvasta::test::PencereOrtami {
  // Searches the toolbar's children recursively by object name and gives null when no check box
  // has that name.
  static QCheckBox* kutu(AnaPencere& p, const char* ad) {
    return p.arac_cubugu->findChild<QCheckBox*>(QLatin1String(ad));
  }
};

TEST_F(AracCubugu, PropertiesAndContentsInOrder) {
  AnaPencere& p = kur();
  QToolBar* c = p.arac_cubugu;
  EXPECT_EQ(c->windowTitle(), D("cubuk.ad"));
  EXPECT_FALSE(c->isMovable());
  EXPECT_EQ(c->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_EQ(c->iconSize(), QSize(20, 20));
  EXPECT_EQ(c->layout()->spacing(), 8);
  EXPECT_EQ(c->layout()->contentsMargins(), QMargins(10, 8, 10, 8));
  EXPECT_EQ(p.toolBarArea(c), Qt::TopToolBarArea);

  // The list follows the bar's order and counts separators and embedded widgets as well as plain
  // actions, so each position below is an index into all 11 entries.
  const auto ogeler = c->actions();
  ASSERT_EQ(ogeler.size(), 11);
  // A widget placed in a toolbar is wrapped in an action, so widgetForAction leads back to it;
  // plain actions are compared directly.
  EXPECT_EQ(c->widgetForAction(ogeler.at(0)), p.ekle_dugmesi);
  EXPECT_EQ(ogeler.at(1), p.eylem_kural);
  EXPECT_EQ(ogeler.at(2), p.eylem_engel);
  EXPECT_TRUE(ogeler.at(3)->isSeparator());
  EXPECT_EQ(c->widgetForAction(ogeler.at(4)), p.arama);
  EXPECT_EQ(c->widgetForAction(ogeler.at(5)), p.yalniz_etkin);
  // The spacer: its expanding policy takes the leftover width and pushes the entries after it to
  // the far end.
  EXPECT_EQ(c->widgetForAction(ogeler.at(6))->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(c->widgetForAction(ogeler.at(7)), kutu(p, "eylem_limitler_kutusu"));
  EXPECT_EQ(c->widgetForAction(ogeler.at(8)), kutu(p, "eylem_engeller_kutusu"));
  EXPECT_TRUE(ogeler.at(9)->isSeparator());
  EXPECT_EQ(c->widgetForAction(ogeler.at(10)), p.ayar_dugmesi);

  EXPECT_EQ(p.ekle_dugmesi->text(), D("eylem.ekle"));
  EXPECT_EQ(p.ekle_dugmesi->toolTip(), D("eylem.ekle.ipucu"));
  EXPECT_TRUE(p.ekle_dugmesi->icon().isNull());

  EXPECT_EQ(p.arama->placeholderText(), D("cubuk.ara"));
  EXPECT_EQ(p.arama->accessibleName(), D("cubuk.ara"));
  EXPECT_TRUE(p.arama->isClearButtonEnabled());
  // Equal minimum and maximum pin the width at 240, whatever room the bar has.
  EXPECT_EQ(p.arama->minimumWidth(), 240);
  EXPECT_EQ(p.arama->maximumWidth(), 240);
  EXPECT_GE(p.arama->minimumHeight(), 32);
  EXPECT_TRUE(p.arama->text().isEmpty());
  ASSERT_NE(p.arama_ikonu, nullptr);
  EXPECT_TRUE(p.arama->actions().contains(p.arama_ikonu));
  EXPECT_FALSE(p.arama_ikonu->icon().isNull());

  EXPECT_EQ(p.yalniz_etkin->text(), D("cubuk.yalniz_etkin"));
  EXPECT_EQ(p.yalniz_etkin->toolTip(), D("cubuk.yalniz_etkin.ipucu"));
  EXPECT_TRUE(p.yalniz_etkin->isChecked());
  EXPECT_TRUE(p.filtre->yalniz_etkin());  // box and filter agree from the start

  EXPECT_EQ(kutu(p, "eylem_limitler_kutusu")->text(), D("salter.limitler"));
  EXPECT_EQ(kutu(p, "eylem_limitler_kutusu")->toolTip(), D("salter.limitler.ipucu"));
  EXPECT_EQ(kutu(p, "eylem_engeller_kutusu")->text(), D("salter.engeller"));

  EXPECT_EQ(p.ayar_dugmesi->text(), D("cubuk.ayarlar"));
  EXPECT_FALSE(p.ayar_dugmesi->icon().isNull());
  EXPECT_EQ(p.ayar_dugmesi->popupMode(), QToolButton::InstantPopup);
  EXPECT_EQ(p.ayar_dugmesi->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

TEST_F(AracCubugu, TheSettingsPopup) {
  AnaPencere& p = kur();
  QMenu* m = p.ayar_dugmesi->menu();
  ASSERT_NE(m, nullptr);
  // A tool button does not take ownership of its menu, so the window as parent is what deletes it.
  EXPECT_EQ(m->parent(), &p);
  const auto ogeler = m->actions();
  ASSERT_EQ(ogeler.size(), 5);
  EXPECT_EQ(ogeler.at(0), p.eylem_baslangic);
  EXPECT_FALSE(ogeler.at(0)->isEnabled());  // until the logon task's state is known
  EXPECT_EQ(ogeler.at(1), p.eylem_panel);
  EXPECT_TRUE(ogeler.at(2)->isSeparator());
  EXPECT_EQ(ogeler.at(3)->text(), D("ayarlar.baslik"));
  EXPECT_EQ(ogeler.at(4)->text(), D("cubuk.hakkinda"));
}

TEST_F(AracCubugu, TheClickedSettingsButtonOpensItsMenuAtOnce) {
  AnaPencere& p = goster();
  bool acildi = false;
  // Queued before the click because an instant popup runs its own event loop inside it: the click
  // returns only once the menu closes. The timer fires in that loop, notes which popup is open and
  // closes it.
  QTimer::singleShot(0, &p, [&] {
    QWidget* acik = QApplication::activePopupWidget();
    acildi = acik == p.ayar_dugmesi->menu();
    if (acik != nullptr) acik->close();
  });
  QTest::mouseClick(p.ayar_dugmesi, Qt::LeftButton);
  EXPECT_TRUE(acildi);
}

// Each switch passes once through both connections, from either side.
TEST_F(AracCubugu, MirrorBoxesAndActionsToggleOnce) {
  AnaPencere& p = goster();
  for (auto [eylem, ad] :
       {std::pair{p.eylem_limitler, "eylem_limitler_kutusu"}, std::pair{p.eylem_engeller, "eylem_engeller_kutusu"}}) {
    SCOPED_TRACE(ad);
    QCheckBox* k = kutu(p, ad);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->isChecked(), eylem->isChecked());
    // The spies start after the initial state is read and count across both steps below, so the
    // totals run 1, then 2.
    QSignalSpy eylem_izi(eylem, &QAction::toggled);
    QSignalSpy kutu_izi(k, &QCheckBox::toggled);

    // x = 6 at half height aims at the box's indicator near the left edge.
    QTest::mouseClick(k, Qt::LeftButton, {}, QPoint(6, k->height() / 2));
    EXPECT_FALSE(k->isChecked());
    EXPECT_FALSE(eylem->isChecked());
    // Setting a state already held emits no toggled signal, which ends the round trip between box
    // and action. A second entry here would mean an echo; the assertion also guards the at(0)
    // below.
    ASSERT_EQ(eylem_izi.count(), 1);
    EXPECT_FALSE(eylem_izi.at(0).at(0).toBool());

    eylem->trigger();  // the menu item
    EXPECT_TRUE(k->isChecked());
    ASSERT_EQ(eylem_izi.count(), 2);
    EXPECT_TRUE(eylem_izi.at(1).at(0).toBool());
    EXPECT_EQ(kutu_izi.count(), 2);
  }
}

TEST_F(AracCubugu, WideningWidensOnlyTheSpacer) {
  AnaPencere& p = goster();
  QWidget* bosluk = p.arac_cubugu->findChild<QWidget*>(QStringLiteral("arac_boslugu"));
  ASSERT_NE(bosluk, nullptr);
  // The starting width must come from a finished layout, or the 300 pixel difference below would
  // be measured from zero.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bosluk->width() > 0; }));
  const int bosluk_once = bosluk->width();
  // The gap between the button and the bar's right edge; right() is left + width - 1, so a button
  // at 900 that is 90 wide in a bar of 1000 gives 11. Only its staying the same matters.
  const int ayar_sag = p.arac_cubugu->width() - p.ayar_dugmesi->geometry().right();
  p.resize(p.width() + 300, p.height());
  // The resize may reach the layout later, hence the wait. The spacer must gain all 300 pixels,
  // for example 180 to 480; the width it reached is printed on failure.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bosluk->width() == bosluk_once + 300; })) << bosluk->width();
  EXPECT_EQ(p.arama->width(), 240);
  EXPECT_EQ(p.arac_cubugu->width() - p.ayar_dugmesi->geometry().right(), ayar_sag);
}

}  // namespace
