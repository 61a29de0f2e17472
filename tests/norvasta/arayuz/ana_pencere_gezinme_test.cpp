// The window's own keys, Ctrl+F, the table's row menu and search.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "norvasta/arayuz/isci.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/ceviri.h"
#include "tests/norvasta/arayuz/ana_pencere_tazele_ortami.h"

namespace {

using norvasta::arayuz::ana_pencere::AnaPencere;
using norvasta::ceviri::D;

// Sends real key presses and simulated right-clicks to a shown, active window and checks which
// widget reacts. SetUp gives the table one application row, for this path, beside the computer's
// total row. Tests find a row by its key, turn it into a viewport point and pass that to
// sag_tikla, which inspects the open menu from a timer. Focus and activation matter throughout,
// because the shortcuts depend on them.
const std::string GEZINME_OYUN = "C:\\Oyun\\oyun.exe";

class AnaPencereGezinme : public norvasta::test::PencereTesti {
 protected:
  void SetUp() override {
    PencereTesti::SetUp();
    pencere_kur(true);
    // The process must exist before the scan, and the scan must come before the tick that fills
    // the table.
    surec(100, "oyun.exe", GEZINME_OYUN);
    tara();
    // The application has no traffic, so with this filter on it would have no row.
    p().yalniz_etkin->setChecked(false);
    tik(true);
    p().show();
    p().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p()));
  }

  // The shortcut bound to this key on this widget.
  static QShortcut* kisayol(QWidget* w, Qt::Key tus) {
    // Only shortcuts owned by the widget itself; one that belongs to a nested child would answer
    // to another focus.
    for (auto* k : w->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly)) {
      if (k->key() == QKeySequence(tus)) return k;
    }
    return nullptr;
  }

  // The viewport point of the table row of a key.
  QPoint satir_noktasi(const QString& anahtar) {
    // Walks the filtered rows, so the point matches what is on screen; visualRect and indexAt use
    // the same viewport coordinates.
    for (int i = 0; i < p().filtre->rowCount(); ++i) {
      const QModelIndex x = p().filtre->index(i, 0);
      if (x.data(norvasta::arayuz::tablo_modeli::ANAHTAR_ROLU).toString() == anahtar)
        return p().tablo->visualRect(x).center();
    }
    // Lies outside the viewport, so indexAt finds no row there.
    return {-1, -1};
  }

  // Right-clicks at nokta: selects the row there, then asks for the menu as the table does.
  // kapali: what the open menu shows, the menu closed again; false when no menu opened.
  bool sag_tikla(QPoint nokta, const std::function<void(QMenu&)>& kapali = {}) {
    bool acildi = false;
    // Queued before the menu is asked for, so it can run while the menu is open and close it;
    // otherwise a menu with its own event loop would hold the test.
    QTimer::singleShot(0, [&] {
      if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        acildi = true;
        if (kapali) kapali(*m);
        m->close();
      }
    });
    const QModelIndex x = p().tablo->indexAt(nokta);
    if (x.isValid()) p().tablo->selectionModel()->select(x, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    p()._menu_goster(nokta);
    // When no menu opened, the timer is still waiting. It has to fire here, because it refers to
    // the local acildi.
    QCoreApplication::processEvents();
    return acildi;
  }
};

TEST_F(AnaPencereGezinme, TableKeysActOnlyWhileTheTableHasTheFocus) {
  struct Tus {
    Qt::Key tus;
    Qt::KeyboardModifiers ek;
  };
  // The numeric pad's Enter carries its own modifier, as a real key press does.
  for (const Tus t : {Tus{Qt::Key_Return, Qt::NoModifier}, Tus{Qt::Key_Enter, Qt::KeypadModifier},
                      Tus{Qt::Key_Delete, Qt::NoModifier}}) {
    SCOPED_TRACE(t.tus);
    QShortcut* k = kisayol(p().tablo, t.tus);
    ASSERT_NE(k, nullptr);
    // With this context the key acts only while the table itself has the focus, which leaves it
    // free for text editing in the search box.
    EXPECT_EQ(k->context(), Qt::WidgetShortcut);
    QSignalSpy calisti(k, &QShortcut::activated);
    p().tablo->setFocus();
    QTest::keyClick(p().tablo, t.tus, t.ek);
    EXPECT_EQ(calisti.count(), 1);
    p().arama->setFocus();
    QTest::keyClick(p().arama, t.tus, t.ek);
    // Still the one from the table: the count is not reset between the two presses.
    EXPECT_EQ(calisti.count(), 1);
  }
  // Delete in the search box edits the text.
  p().arama->setText(QStringLiteral("ab"));
  // With the cursor in front, Delete removes the "a" and leaves "b".
  p().arama->setCursorPosition(0);
  QTest::keyClick(p().arama, Qt::Key_Delete);
  EXPECT_EQ(p().arama->text(), QStringLiteral("b"));
}

TEST_F(AnaPencereGezinme, EscapeEmptiesAFilledSearchAndTheFilterFollows) {
  QShortcut* k = kisayol(p().arama, Qt::Key_Escape);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->context(), Qt::WidgetShortcut);
  QSignalSpy degisti(p().arama, &QLineEdit::textChanged);
  p().arama->setFocus();
  QTest::keyClick(p().arama, Qt::Key_Escape);
  // Escape on an empty box must not announce a change, which would run the filter for nothing.
  EXPECT_EQ(degisti.count(), 0);

  QTest::keyClicks(p().arama, QStringLiteral("zzz"));
  EXPECT_EQ(p().filtre->uygulama_sayisi(), 0);  // filtered at once, no tick
  EXPECT_FALSE(p().tablo->bos_kutu->isHidden());
  // Typing has already sent change signals; they are dropped so that the single one from Escape
  // can be counted.
  degisti.clear();
  QTest::keyClick(p().arama, Qt::Key_Escape);
  EXPECT_TRUE(p().arama->text().isEmpty());
  EXPECT_EQ(degisti.count(), 1);
  EXPECT_EQ(p().filtre->uygulama_sayisi(), 1);
  EXPECT_TRUE(p().tablo->bos_kutu->isHidden());
}

TEST_F(AnaPencereGezinme, CtrlFFocusesAndSelectsTheSearchButNotUnderAModalDialog) {
  p().arama->setText(QStringLiteral("oyun"));
  p().tablo->setFocus();
  {
    // The block ends the dialog's life, and with it the modal lock on the window, before the
    // second press.
    QDialog dialog(&p());
    dialog.setModal(true);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(p().arama->hasFocus());
  }
  p().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p()));
  QTest::keyClick(&p(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(p().arama->hasFocus());
  // The old text is selected, so typing replaces it at once.
  EXPECT_EQ(p().arama->selectedText(), QStringLiteral("oyun"));
}

TEST_F(AnaPencereGezinme, NoRowMenuBelowTheRowsOrOnTheComputerRow) {
  const QPoint alt(5, p().tablo->viewport()->height() - 2);
  // A condition for the test: if the rows filled the viewport, this point would not be empty
  // space.
  ASSERT_FALSE(p().tablo->indexAt(alt).isValid());
  EXPECT_FALSE(sag_tikla(alt));
  EXPECT_FALSE(sag_tikla(satir_noktasi(norvasta::arayuz::tablo_modeli::TOPLAM_ANAHTAR)));
  EXPECT_TRUE(sag_tikla(satir_noktasi(anahtar(GEZINME_OYUN))));
}

TEST_F(AnaPencereGezinme, TheRowMenuOffersTheSharedActionsAndHoldsTheTableStill) {
  for (const bool mesgul : {false, true}) {
    SCOPED_TRACE(mesgul ? "busy" : "idle");
    // The job spins until this turns true, which keeps the worker busy for as long as the menu is
    // examined.
    std::atomic<bool> birak{false};
    if (mesgul) {
      p().isci->calistir([&] {
        while (!birak) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      },
                         [](std::optional<norvasta::arayuz::isci::Hata>) {});
    }
    bool acik = false;
    EXPECT_TRUE(sag_tikla(satir_noktasi(anahtar(GEZINME_OYUN)), [&](QMenu& m) {
      // Read while the menu is open; afterwards the flag must be down again, or the table would
      // stay held.
      acik = p()._menu_acik;
      const auto ogeler = m.actions();
      // A fatal check only leaves this lambda; it protects the index reads that follow.
      ASSERT_EQ(ogeler.size(), 6);
      EXPECT_EQ(ogeler[0]->text(), D("eylem.kural_duzenle"));
      EXPECT_TRUE(ogeler[0]->font().bold());
      EXPECT_TRUE(ogeler[0]->icon().isNull());
      EXPECT_EQ(ogeler[0]->isEnabled(), p().eylem_kural->isEnabled());
      // A busy worker disables the edit entry but does not stop the menu from opening.
      EXPECT_EQ(ogeler[0]->isEnabled(), !mesgul);
      EXPECT_EQ(ogeler[1], p().eylem_engel);
      EXPECT_TRUE(ogeler[2]->isSeparator());
      EXPECT_EQ(ogeler[3], p().eylem_sifirla);
      EXPECT_TRUE(ogeler[4]->isSeparator());
      EXPECT_EQ(ogeler[5], p().eylem_konum);
    }));
    EXPECT_TRUE(acik);
    EXPECT_FALSE(p()._menu_acik);
    birak = true;
    // The job refers to birak, so it must have ended before this round of the loop does.
    ASSERT_TRUE(bekle([&] { return !p().isci->mesgul_mu(); }));
  }
}

TEST_F(AnaPencereGezinme, ManyRightClicksLeaveNoMenuBehind) {
  // Menus that belong to the window anyway, such as those of the menu bar, are counted first.
  const auto once = p().findChildren<QMenu*>().size();
  const QPoint nokta = satir_noktasi(anahtar(GEZINME_OYUN));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(sag_tikla(nokta));
  // Objects released with deleteLater go away only when this event is delivered, so it is sent
  // explicitly before the menus are counted again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(p().findChildren<QMenu*>().size(), once);
}

}  // namespace
