// The application table view alone: whether the user works in it right now (on a clock moved by
// hand; the pointer driven through the window, so the widgets' under-mouse state is real), the
// empty-state box over the viewport, and its icon.
#include <gtest/gtest.h>

#include <memory>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QWindow>

#include "norvasta/arayuz/ana_pencere.h"
#include "tests/norvasta/sistem/sahte_surec_bilgisi.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace {

using norvasta::arayuz::ana_pencere::_Tablo;

struct TabloOrtami : ::testing::Test {
  TabloOrtami() {
    auto* duzen = new QHBoxLayout(&kap);
    tablo = new _Tablo(nullptr, saat);
    model.setHorizontalHeaderLabels({QStringLiteral("a"), QStringLiteral("b")});
    model.setRowCount(3);
    tablo->setModel(&model);
    yan = new QLabel(QStringLiteral("yan"));
    yan->setMinimumWidth(120);
    duzen->addWidget(tablo);
    duzen->addWidget(yan);
    kap.resize(600, 400);
  }
  void goster() {
    kap.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&kap));
  }
  // Moves the pointer to the centre of w, through the window as a real pointer would.
  void uzerine(QWidget* w) {
    QTest::mouseMove(kap.windowHandle(), w->mapTo(&kap, w->rect().center()));
    QCoreApplication::processEvents();
  }

  std::shared_ptr<norvasta::test::ElSaati> saat = std::make_shared<norvasta::test::ElSaati>();
  QStandardItemModel model;
  QWidget kap;
  _Tablo* tablo;
  QLabel* yan;
};

TEST_F(TabloOrtami, InUseForStrictlyLessThanTwoAndAHalfSecondsAfterEntryOrMove) {
  goster();
  uzerine(yan);
  EXPECT_FALSE(tablo->imlec_kullanimda_mi());  // outside

  saat->t = 2000.0;
  uzerine(tablo->viewport());
  ASSERT_TRUE(tablo->underMouse());
  EXPECT_TRUE(tablo->imlec_kullanimda_mi());
  saat->t = 2002.499;
  EXPECT_TRUE(tablo->imlec_kullanimda_mi());
  saat->t = 2002.5;
  EXPECT_FALSE(tablo->imlec_kullanimda_mi());  // still over it, but resting

  // A move renews it.
  QTest::mouseMove(kap.windowHandle(), tablo->viewport()->mapTo(&kap, QPoint(20, 20)));
  QCoreApplication::processEvents();
  EXPECT_TRUE(tablo->imlec_kullanimda_mi());
  saat->t = 2004.9;
  EXPECT_TRUE(tablo->imlec_kullanimda_mi());

  // Leaving ends it at once, however recent the move.
  uzerine(yan);
  EXPECT_FALSE(tablo->imlec_kullanimda_mi());
}

TEST_F(TabloOrtami, TheMarkerCountsWithoutAPointer) {
  tablo->imleci_isaretle();
  EXPECT_FALSE(tablo->imlec_kullanimda_mi());  // not under the mouse: the stamp is not read
}

TEST_F(TabloOrtami, TheEmptyStateBoxCoversTheViewportButNotTheHeader) {
  EXPECT_TRUE(tablo->bos_kutu->isHidden());
  EXPECT_EQ(tablo->bos_kutu->parentWidget(), tablo->viewport());
  EXPECT_TRUE(tablo->bos_etiketi->text().isEmpty());
  EXPECT_TRUE(tablo->bos_etiketi->wordWrap());
  EXPECT_EQ(tablo->bos_etiketi->foregroundRole(), QPalette::PlaceholderText);
  EXPECT_GE(tablo->bos_dugme->minimumHeight(), 32);
  goster();
  tablo->bos_kutu->show();
  for (const QSize boyut : {QSize(640, 420), QSize(900, 300), QSize(420, 600)}) {
    kap.resize(boyut);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tablo->bos_kutu->geometry() == tablo->viewport()->rect(); }))
        << "tablo->bos_kutu->geometry()";
    const QPoint ust = tablo->bos_kutu->mapTo(tablo, QPoint(0, 0));
    EXPECT_GE(ust.y(), tablo->horizontalHeader()->height());
  }
  // Hidden, it is fitted too.
  tablo->bos_kutu->hide();
  kap.resize(700, 450);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tablo->bos_kutu->geometry() == tablo->viewport()->rect(); }))
      << "tablo->bos_kutu->geometry()";
}

TEST_F(TabloOrtami, TheIconIsEmptyUntilRefreshedThenInTheTextColour) {
  norvasta::test::sema_ayarla(norvasta::arayuz::telmirex_tema::tema::RenkSemasi::Acik);
  EXPECT_TRUE(tablo->bos_ikon->pixmap().isNull());
  tablo->bos_ikonu_tazele();
  const QPixmap resim = tablo->bos_ikon->pixmap();
  ASSERT_FALSE(resim.isNull());
  EXPECT_EQ(resim.deviceIndependentSize().toSize(), QSize(48, 48));
  const QImage r = resim.toImage();
  int koyu = 0;
  for (int y = 0; y < r.height(); ++y) {
    for (int x = 0; x < r.width(); ++x) {
      const QColor c = r.pixelColor(x, y);
      if (c.alpha() > 200 && c.lightness() < 100) ++koyu;
    }
  }
  EXPECT_GT(koyu, 20);  // drawn dark on the light theme

  norvasta::test::sema_ayarla(norvasta::arayuz::telmirex_tema::tema::RenkSemasi::Koyu);
  tablo->bos_ikonu_tazele();
  const QImage k = tablo->bos_ikon->pixmap().toImage();
  int acik = 0;
  for (int y = 0; y < k.height(); ++y) {
    for (int x = 0; x < k.width(); ++x) {
      const QColor c = k.pixelColor(x, y);
      if (c.alpha() > 200 && c.lightness() > 150) ++acik;
    }
  }
  EXPECT_GT(acik, 20);  // and light on the dark one
}

}  // namespace
