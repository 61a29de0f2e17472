// The main window's stored geometry and File > Exit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "norvasta/ayarlar.h"
#include "norvasta/json_dosyasi.h"
#include "tests/norvasta/arayuz/ana_pencere_ortami.h"

namespace {

using norvasta::arayuz::ana_pencere::AnaPencere;
using ::testing::HasSubstr;

// Follows the window's geometry from the window into the settings and back into a newly built
// window, and then the exit that stores it for the last time. The round-trip tests build a second
// window on the same motor, whose constructor reads what the first one saved. The exit tests run
// the real event loop through cik and put a job on the worker to see how long the exit waits.
// Write failures are produced with a process-wide hook that must be removed again.
struct Geometri : norvasta::test::PencereOrtami {
  // Reads the settings anew at each call. A missing key and a value that is not a string both give
  // nullopt.
  static std::optional<std::string> kayitli() {
    const auto t = norvasta::ayarlar::ayarlari_oku();
    const auto i = t.find("pencere_geometri");
    if (i == t.end() || !i->is_string()) return std::nullopt;
    return i->get<std::string>();
  }
  // Runs File > Exit from inside the event loop; the loop's result.
  static int cik(AnaPencere& p) {
    // Quitting has no effect before the loop runs, so a direct call would leave exec() waiting.
    // The zero timer fires once the loop has started.
    QTimer::singleShot(0, &p, [&p] { p._cikis(); });
    return QCoreApplication::exec();
  }
  static QRect musait() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(Geometri, UnusableStoredValuesKeepTheDefaultSize) {
  const char* degerler[] = {
      R"({"pencere_geometri": 5})",     R"({"pencere_geometri": ""})",         R"({"pencere_geometri": "çğü"})",
      R"({"pencere_geometri": "!!!"})", R"({"pencere_geometri": "aGVsbG8="})", R"({"pencere_geometri": null})",
  };
  // Wrong types, an empty text and texts that hold no usable geometry must all end alike, with the
  // default size and no error.
  for (const char* d : degerler) {
    SCOPED_TRACE(d);
    tercihler(d);
    AnaPencere& p = kur();
    EXPECT_EQ(p.size(), QSize(1180, 700));
    EXPECT_FALSE(p.isMaximized());
  }
}

TEST_F(Geometri, StoredAndRestored) {
  AnaPencere& a = goster();
  a.resize(900, 620);
  a.move(musait().topLeft() + QPoint(40, 30));
  // The window system may apply a size later than the call, so the test waits before it records
  // the frame.
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.size() == QSize(900, 620); }));
  const QRect cerceve = a.frameGeometry();
  a._geometriyi_kaydet();
  const auto metin = kayitli();
  ASSERT_TRUE(metin.has_value());
  EXPECT_EQ(QByteArray::fromStdString(*metin), a.saveGeometry().toBase64());

  AnaPencere b(*motor);
  // The size is restored in the constructor, before the window is shown; the frame's position is
  // only settled afterwards and is waited for.
  EXPECT_EQ(b.size(), QSize(900, 620));
  b.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
  EXPECT_TRUE(QTest::qWaitFor([&] { return b.frameGeometry() == cerceve; }));
}

TEST_F(Geometri, AMaximisedWindowComesBackMaximisedWithItsNormalGeometry) {
  AnaPencere& a = goster();
  a.resize(900, 620);
  // The normal size must be in place before maximising, because it is stored as the size to return
  // to.
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.size() == QSize(900, 620); }));
  a.showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.isMaximized(); }));
  a._geometriyi_kaydet();

  AnaPencere b(*motor);
  EXPECT_TRUE(b.windowState() & Qt::WindowMaximized);
  b.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
  b.showNormal();
  EXPECT_TRUE(QTest::qWaitFor([&] { return b.size() == QSize(900, 620); })) << b.size().width();
}

TEST_F(Geometri, AMinimisedWindowLeavesTheStoredValue) {
  AnaPencere& a = goster();
  a._geometriyi_kaydet();
  const auto once = kayitli();
  ASSERT_TRUE(once.has_value());
  // A different size, so a save that wrongly went through would change the stored text.
  a.resize(820, 580);
  a.showMinimized();
  ASSERT_TRUE(a.isMinimized());
  a._geometriyi_kaydet();
  EXPECT_EQ(kayitli(), once);
}

TEST_F(Geometri, AFrameOnNoScreenIsCentredAndOneJustOnAScreenStays) {
  AnaPencere& p = kur();
  p.resize(900, 600);
  const QRect alan = musait();

  p.move(alan.right() + 400, alan.top() + 50);  // entirely right of the screen
  p._gorunur_alana_getir();
  EXPECT_EQ(p.frameGeometry().center(), alan.center());
  EXPECT_EQ(p.size(), QSize(900, 600));

  // right() is the last column inside the area, so five columns stay visible: with a right edge of
  // 1919 the window starts at 1915 and shows 1915 to 1919.
  const QPoint kenarda(alan.right() - 4, alan.top());
  p.move(kenarda);  // a few pixels still on the screen
  p._gorunur_alana_getir();
  EXPECT_EQ(p.pos(), kenarda);
}

TEST_F(Geometri, FileExitStoresGeometryAndUsageWaitsForTheWorkerAndQuits) {
  AnaPencere& p = goster();
  // The start-up jobs (a firewall listing among them) end first: the wait is for the job below alone.
  ASSERT_TRUE(p.isci->bekle(20000));
  p.kota_deposu->kullanim().guncelle("uygulama", 100);
  p.kota_deposu->kullanim().guncelle("uygulama", 600);
  // Set on the worker's thread and read on this one, hence atomic.
  std::atomic<bool> bitti{false};
  p.isci->calistir(
      [&bitti] {
        // Shorter than the three seconds the exit is willing to wait, so the job must be finished
        // when the loop ends.
        std::this_thread::sleep_for(std::chrono::seconds(1));  // a firewall command at work
        bitti = true;
      },
      [](std::optional<norvasta::arayuz::isci::Hata>) {});
  // The log's size before the exit, so that only lines written by the exit are read.
  const std::size_t gunluk = norvasta::test::gunluk_boyutu();

  EXPECT_EQ(cik(p), 0);
  EXPECT_TRUE(bitti);
  EXPECT_TRUE(kayitli().has_value());
  EXPECT_THAT(norvasta::test::dosya_oku(norvasta::yollar::kullanim_dosyasi()), HasSubstr("\"uygulama\""));
  const auto satirlar = norvasta::test::yeni_gunluk_satirlari(gunluk);
  ASSERT_FALSE(satirlar.empty());
  EXPECT_THAT(satirlar.back(), HasSubstr(" cikis sebep=pencere_menusu"));
}

TEST_F(Geometri, FileExitGivesUpOnTheWorkerAfterThreeSeconds) {
  AnaPencere& p = goster();
  std::promise<void> birak;
  std::shared_future<void> serbest = birak.get_future().share();
  std::atomic<bool> bitti{false};
  p.isci->calistir(
      [serbest, &bitti] {
        serbest.wait_for(std::chrono::seconds(10));  // a command that would run for 10 s
        bitti = true;
      },
      [](std::optional<norvasta::arayuz::isci::Hata>) {});
  EXPECT_EQ(cik(p), 0);
  EXPECT_FALSE(bitti);  // the exit went on without it
  // Releases the job and then waits for it, because it still writes to bitti, a local of this
  // test.
  birak.set_value();
  EXPECT_TRUE(p.isci->bekle(10000));
}

TEST_F(Geometri, AGeometryThatCannotBeStoredIsLoggedAndTheExitGoesOn) {
  AnaPencere& p = goster();
  // Fails at the opening step with error 28. The text "/gizli" becomes part of the exception's
  // message, so the log may carry the number but not that message.
  norvasta::yollar::yazma_kancasi_ayarla([](norvasta::yollar::YazmaAdimi adim) {
    if (adim == norvasta::yollar::YazmaAdimi::ac) throw std::system_error(28, std::generic_category(), "/gizli");
  });
  const std::size_t gunluk = norvasta::test::gunluk_boyutu();
  EXPECT_EQ(cik(p), 0);
  norvasta::yollar::yazma_kancasi_ayarla({});
  EXPECT_FALSE(kayitli().has_value());
  const auto satirlar = norvasta::test::yeni_gunluk_satirlari(gunluk);
  EXPECT_THAT(satirlar, ::testing::Contains(HasSubstr("pencere geometrisi yazilamadi kod=28")));
  for (const auto& s : satirlar) EXPECT_THAT(s, ::testing::Not(HasSubstr("gizli")));
}

}  // namespace
