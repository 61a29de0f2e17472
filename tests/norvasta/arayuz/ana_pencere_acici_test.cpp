// Openers of the secondary windows: the first-run introduction, context help, settings.
#include <gtest/gtest.h>

#include <string>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>

#include "norvasta/arayuz/ayarlar_penceresi.h"
#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/karsilama.h"
#include "norvasta/arayuz/yardim_penceresi.h"
#include "tests/norvasta/arayuz/ana_pencere_davranis_ortami.h"

namespace {

using namespace norvasta::test;
using norvasta::arayuz::karsilama::Karsilama;
using norvasta::arayuz::yardim_penceresi::KONULAR;

using AciciTest = DavranisOrtami;

std::string konu(AnaPencere& p) {
  const int satir = p._yardim->konular->currentRow();
  return satir < 0 ? std::string() : std::string(KONULAR[static_cast<std::size_t>(satir)].first);
}

// Runs the loop until a modal window of type T opens (then hands it to eylem) or 5 s pass.
template <class T>
bool modal_acilinca(const std::function<void(T&)>& eylem) {
  bool acildi = false;
  QTimer yokla;
  QTimer bekci;
  bekci.setSingleShot(true);
  QObject::connect(&bekci, &QTimer::timeout, qApp, [] { QCoreApplication::exit(BEKCI_DOLDU); });
  QObject::connect(&yokla, &QTimer::timeout, qApp, [&] {
    if (auto* m = qobject_cast<T*>(QApplication::activeModalWidget())) {
      yokla.stop();
      acildi = true;
      eylem(*m);
      // Once the modal's loop has ended, so does this one.
      QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(DONGU_BITMEDI); });
    }
  });
  yokla.start(10);
  bekci.start(5000);
  QCoreApplication::exec();
  return acildi;
}

TEST_F(AciciTest, TheIntroductionOpensAfterTheWindowOnlyWhileItIsDue) {
  for (const bool gosterildi : {false, true}) {
    SCOPED_TRACE(gosterildi ? "answered before" : "first start");
    norvasta::ayarlar::ayar_yaz("karsilama_gosterildi", gosterildi);
    AnaPencere& p = pencere_ac();
    bool acildi = false;
    QTimer::singleShot(1500, qApp, [] { QCoreApplication::exit(DONGU_BITMEDI); });
    QTimer yokla;
    QObject::connect(&yokla, &QTimer::timeout, qApp, [&] {
      if (auto* k = qobject_cast<Karsilama*>(QApplication::activeModalWidget())) {
        acildi = k->parent() == &p;
        k->reject();
      }
    });
    yokla.start(20);
    QCoreApplication::exec();
    EXPECT_EQ(acildi, !gosterildi);
    delete &p;
  }
}

TEST_F(AciciTest, OnlyAChangedStartAtLogonBoxReachesTheAction) {
  // The query answers "on" while the introduction is open; finishing it untouched reports the
  // state it was handed.
  AnaPencere& p = pencere_ac();
  // The window's own opening, 400 ms in, finds it answered; only the test's openings count.
  QTest::qWait(450);
  // The logon-task query's own answer (slower under an emulator) must not land between the
  // openings below: the action is enabled once it has come.
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.eylem_baslangic->isEnabled(); }));
  norvasta::ayarlar::ayar_yaz("karsilama_gosterildi", false);
  int degisim = 0;
  QObject::connect(p.eylem_baslangic, &QAction::toggled, [&] { ++degisim; });
  QTimer::singleShot(0, &p, [&] { p._karsilamayi_goster(); });
  ASSERT_TRUE(modal_acilinca<Karsilama>([&](Karsilama& k) {
    {
      const QSignalBlocker engel(p.eylem_baslangic);
      p.eylem_baslangic->setChecked(true);
    }
    emit k.baslangic_istendi(false);
    EXPECT_TRUE(p.eylem_baslangic->isChecked());
    EXPECT_EQ(degisim, 0);
    emit k.baslangic_istendi(true);  // a changed box
    EXPECT_EQ(degisim, 0);           // already on: nothing to do
    k.reject();
  }));
  {
    const QSignalBlocker engel(p.eylem_baslangic);
    p.eylem_baslangic->setChecked(false);
  }
  QTimer::singleShot(0, &p, [&] { p._karsilamayi_goster(); });
  ASSERT_TRUE(modal_acilinca<Karsilama>([&](Karsilama& k) {
    emit k.baslangic_istendi(true);
    k.reject();
  }));
  EXPECT_TRUE(p.eylem_baslangic->isChecked());
  EXPECT_EQ(degisim, 1);
}

TEST_F(AciciTest, HelpOpensOnThePagesTopicInOneWindow) {
  AnaPencere& p = pencere_ac();
  p._yardimi_ac();
  ASSERT_NE(p._yardim, nullptr);
  QPointer<norvasta::arayuz::yardim_penceresi::YardimPenceresi> ilk(p._yardim);
  EXPECT_EQ(konu(p), "limit-ve-engel");
  EXPECT_TRUE(p._yardim->isVisible());
  p._yardim->hide();
  p.gezinme->setCurrentRow(1);
  p._yardimi_ac();
  EXPECT_EQ(p._yardim, ilk.data());
  EXPECT_EQ(konu(p), "kurallar-ve-profiller");
  EXPECT_TRUE(p._yardim->isVisible());

  // While the help window itself is active, F1 there does nothing of the main window's.
  p._yardim->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(p._yardim));
  p._yardim->konular->setCurrentRow(0);
  p.gezinme->setCurrentRow(0);
  p._yardimi_ac();
  EXPECT_EQ(konu(p), std::string(KONULAR[0].first));
}

TEST_F(AciciTest, EachSettingsOpeningIsAFreshDialogDeletedAfterwards) {
  AnaPencere& p = pencere_ac();
  for (int i = 0; i < 2; ++i) {
    QPointer<QDialog> acilan;
    QTimer::singleShot(0, &p, [&] { p._ayarlari_ac(); });
    ASSERT_TRUE(modal_acilinca<norvasta::arayuz::ayarlar_penceresi::AyarlarPenceresi>([&](auto& d) {
      acilan = &d;
      d.accept();
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(acilan.isNull());
  }
  EXPECT_TRUE(p.findChildren<norvasta::arayuz::ayarlar_penceresi::AyarlarPenceresi*>().isEmpty());
}

}  // namespace
