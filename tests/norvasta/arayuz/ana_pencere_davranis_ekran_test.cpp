// The main window on a real X display as its behaviour changes it: recoloured while on screen
// when the system switches to dark, rebuilt right to left after a change to Arabic, and with the
// table's row menu and the tray menu open, light and dark. Pictures are read back from the
// display, so they show what the user would see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/ceviri.h"
#include "tests/norvasta/arayuz/ana_pencere_tazele_ortami.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace {

using norvasta::arayuz::ana_pencere::AnaPencere;
using norvasta::arayuz::telmirex_tema::belirtecler::ACIK;
using norvasta::arayuz::telmirex_tema::belirtecler::KOYU;
using norvasta::arayuz::telmirex_tema::tema::RenkSemasi;
using norvasta::test::renk;

const std::string OYUN = "C:\\Oyun\\oyun.exe";

// The mean lightness (0-255) of a picture's pixels.
int ortalama_aydinlik(const QImage& resim) {
  if (resim.isNull()) return -1;
  long long toplam = 0;
  for (int y = 0; y < resim.height(); ++y)
    for (int x = 0; x < resim.width(); ++x) toplam += resim.pixelColor(x, y).lightness();
  return static_cast<int>(toplam / (static_cast<long long>(resim.width()) * resim.height()));
}

// How many pixels are lighter than esik.
int acik_pikseller(const QImage& resim, int esik) {
  int n = 0;
  for (int y = 0; y < resim.height(); ++y)
    for (int x = 0; x < resim.width(); ++x) n += resim.pixelColor(x, y).lightness() > esik ? 1 : 0;
  return n;
}

class DavranisEkrani : public norvasta::test::PencereTesti {
 protected:
  void SetUp() override {
    norvasta::test::sema_ayarla(RenkSemasi::Acik);
    norvasta::test::dil_ayarla("en");
    PencereTesti::SetUp();
    pencere_kur(true);
    surec(100, "oyun.exe", OYUN);
    tara();
    trafik(OYUN, "oyun.exe", 4'200'000, 310'000);
    p().yalniz_etkin->setChecked(false);
    tik(true);
    p().setGeometry(40, 40, 1000, 640);
    p().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p()));
  }
  void TearDown() override {
    PencereTesti::TearDown();
    norvasta::test::dil_ayarla("en");
    norvasta::test::sema_ayarla(RenkSemasi::Acik);
  }

  // What the display shows in the rectangle (global coordinates), after pending paints.
  static QImage ekrandan(const QRect& alan) {
    QCoreApplication::processEvents();
    QImage resim =
        QGuiApplication::primaryScreen()->grabWindow(0, alan.x(), alan.y(), alan.width(), alan.height()).toImage();
    return resim.convertToFormat(QImage::Format_RGB32);
  }
  static QImage ekrandan(QWidget& w) { return ekrandan(QRect(w.mapToGlobal(QPoint()), w.size())); }

  // Opens a menu by ac (which may block in the menu's own loop), grabs the window with the menu
  // over it once the menu is painted, then closes it. The menu's own picture goes to *yalniz.
  QImage menu_ile(const std::function<void()>& ac, QImage* yalniz) {
    QImage resim;
    QTimer::singleShot(0, [&] {
      QMenu* m = nullptr;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return (m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000));
      if (m == nullptr) return;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(m));
      const QRect menu(m->mapToGlobal(QPoint()), m->size());
      *yalniz = ekrandan(menu);
      resim = ekrandan(menu.united(QRect(p().mapToGlobal(QPoint()), p().size())));
      m->close();
    });
    ac();
    QCoreApplication::processEvents();
    return resim;
  }

  // The viewport point of the game's row.
  QPoint oyun_satiri() {
    for (int i = 0; i < p().filtre->rowCount(); ++i) {
      const QModelIndex x = p().filtre->index(i, 0);
      if (x.data(norvasta::arayuz::tablo_modeli::ANAHTAR_ROLU).toString() == anahtar(OYUN))
        return p().tablo->visualRect(x).center();
    }
    return {-1, -1};
  }
};

TEST_F(DavranisEkrani, CanliKoyuyaGecis) {
  const QImage acik = ekrandan(p());
  norvasta::test::kaydet(acik, QStringLiteral("davranis_canli_once_acik"));
  EXPECT_GT(ortalama_aydinlik(acik), 170);

  // The system switches while the window is on screen; nothing else asks it to repaint.
  norvasta::test::sema_ayarla(RenkSemasi::Koyu);
  const QImage koyu = ekrandan(p());
  norvasta::test::kaydet(koyu, QStringLiteral("davranis_canli_koyu"));
  EXPECT_LT(ortalama_aydinlik(koyu), 80);
  EXPECT_LT(norvasta::test::ornek(koyu, koyu.width() / 2, koyu.height() - 2).lightness(), 80)
      << "the status bar kept its light colours";
  // Toolbar icons and texts are drawn in each scheme's text colour. The add button is the primary one, in its own colours, which follow
  // as well; the rest of the toolbar is measured by the pixels near each scheme's text colour
  // (the icons are thin: few of their pixels are exactly it).
  const QRect dugme(p().ekle_dugmesi->mapTo(&p(), QPoint()), p().ekle_dugmesi->size());
  EXPECT_GT(norvasta::test::renk_sayisi(acik, dugme, renk(ACIK.vurgu_dolgu)), dugme.width() * dugme.height() / 2);
  EXPECT_GT(norvasta::test::renk_sayisi(koyu, dugme, renk(KOYU.vurgu_dolgu)), dugme.width() * dugme.height() / 2);
  QRect arac(p().arac_cubugu->mapTo(&p(), QPoint()), p().arac_cubugu->size());
  arac.setLeft(dugme.right() + 1);
  const auto yakin_sayisi = [&](const QImage& resim, const QColor& hedef) {
    int n = 0;
    for (int y = arac.top(); y <= arac.bottom(); ++y) {
      for (int x = arac.left(); x <= arac.right(); ++x) {
        const QColor c = norvasta::test::ornek(resim, x, y);
        n += std::abs(c.red() - hedef.red()) + std::abs(c.green() - hedef.green()) + std::abs(c.blue() - hedef.blue()) <= 24;
      }
    }
    return n;
  };
  EXPECT_GT(yakin_sayisi(koyu, renk(KOYU.metin)), 20);
  EXPECT_GT(yakin_sayisi(acik, renk(ACIK.metin)), 20);
}

TEST_F(DavranisEkrani, ArapcayaGecisYeniPencereyiAynalar) {
  QPointer<AnaPencere> eski(&p());
  eski->_dili_degistir(QStringLiteral("ar"));

  auto* yeni = qobject_cast<AnaPencere*>(qApp->property("ana_pencere").value<QObject*>());
  ASSERT_NE(yeni, nullptr);
  ASSERT_NE(yeni, eski.data());
  // The old window is deleted later by the rebuild; the fixture owns the new one from now on.
  (void)pencere.release();
  pencere.reset(yeni);
  qApp->setProperty("ana_pencere", QVariant());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(eski.isNull());

  ASSERT_TRUE(QTest::qWaitForWindowExposed(yeni));
  EXPECT_EQ(yeni->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(yeni->gezinme->item(0)->text(), norvasta::ceviri::D("sekme.etkinlik"));
  // Mirrored: the navigation list at the right edge, the menu bar's first menu at the right.
  EXPECT_GT(yeni->gezinme->mapTo(yeni, QPoint()).x(), yeni->icerik->mapTo(yeni, QPoint()).x());
  const QImage resim = ekrandan(*yeni);
  norvasta::test::kaydet(resim, QStringLiteral("davranis_arapca_yeniden"));
  EXPECT_EQ(resim.size(), yeni->size());
}

TEST_F(DavranisEkrani, SatirVeTepsiMenusuAcikVeKoyu) {
  struct Sema {
    RenkSemasi sema;
    const char* ad;
    bool koyu;
  };
  for (const Sema s : {Sema{RenkSemasi::Acik, "acik", false}, Sema{RenkSemasi::Koyu, "koyu", true}}) {
    SCOPED_TRACE(s.ad);
    norvasta::test::sema_ayarla(s.sema);

    const QPoint satir = oyun_satiri();
    ASSERT_GE(satir.y(), 0) << "the game's row is not in the table";
    sec(anahtar(OYUN));
    QImage satir_menusu;
    const QImage satir_resmi = menu_ile([&] { p()._menu_goster(satir); }, &satir_menusu);
    ASSERT_FALSE(satir_menusu.isNull()) << "the row menu did not open";
    norvasta::test::kaydet(satir_resmi, QStringLiteral("davranis_satir_menusu_%1").arg(QLatin1String(s.ad)));

    QImage tepsi_menusu;
    const QImage tepsi_resmi = menu_ile(
        [&] { p()._tepsi_menusu->popup(p().mapToGlobal(QPoint(p().width() / 2, p().height() / 3))); }, &tepsi_menusu);
    ASSERT_FALSE(tepsi_menusu.isNull()) << "the tray menu did not open";
    norvasta::test::kaydet(tepsi_resmi, QStringLiteral("davranis_tepsi_menusu_%1").arg(QLatin1String(s.ad)));

    // The menus follow the scheme, their text in its colour.
    for (const QImage* m : {&satir_menusu, &tepsi_menusu}) {
      if (s.koyu) {
        EXPECT_LT(ortalama_aydinlik(*m), 90);
        // Nothing is lighter than the scheme's text: disabled items are not etched in white.
        EXPECT_EQ(acik_pikseller(*m, renk(KOYU.metin).lightness()), 0);
      } else {
        EXPECT_GT(ortalama_aydinlik(*m), 160);
      }
    }
    EXPECT_FALSE(p()._menu_acik);
  }
}

}  // namespace
