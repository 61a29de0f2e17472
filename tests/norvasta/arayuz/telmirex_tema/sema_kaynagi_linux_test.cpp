// The desktop-portal source on a private session bus of the test's own, against a stand-in
// portal, and without one.
#include "norvasta/arayuz/telmirex_tema/linux/sema_kaynagi_linux.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/derleme_yollari.h"

namespace {

namespace tema = norvasta::arayuz::telmirex_tema::tema;
using tema::PortalSemaKaynagi;
using tema::RenkSemasi;

// A line of a child's standard output, waited for with the event loop running.
QByteArray satir_bekle(QProcess& p) {
  // Waits at most about 100 times 100 ms, so a silent child costs roughly ten seconds and then
  // gives an empty array, which the callers' assertions reject. Trimming drops the newline, so
  // replies compare with bare words.
  for (int i = 0; i < 100 && !p.canReadLine(); ++i) p.waitForReadyRead(100);
  return p.readLine().trimmed();
}

// Owns the two children. The bus has to start first: the portal inherits the environment at its
// start and finds the private bus through the address set there.
class PortalKaynagi : public ::testing::Test {
 protected:
  // Must run before anything in this process touches the session bus.
  void ozel_hat_kur() {
    hat_.setProgram(QStringLiteral("dbus-daemon"));
    // Without forking, the daemon stays the direct child that TearDown kills. Descriptor 1 is
    // standard output, where the address is read.
    hat_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    hat_.start();
    ASSERT_TRUE(hat_.waitForStarted()) << "dbus-daemon";
    const QByteArray adres = satir_bekle(hat_);
    ASSERT_FALSE(adres.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", adres);
  }

  void portal_kur(const char* ilk) {
    portal_.setProgram(QString::fromStdString(SAHTE_PORTAL));
    portal_.setArguments({QString::fromLatin1(ilk)});
    // Only standard output carries replies; the child's errors go straight to the test's own error
    // stream.
    portal_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    portal_.start();
    ASSERT_TRUE(portal_.waitForStarted());
    ASSERT_EQ(satir_bekle(portal_), "hazir");
  }

  void gonder(const char* satir) {
    portal_.write(satir);
    portal_.write("\n");
    // The reply only paces the commands. The bus signal travels separately and may arrive later,
    // so the tests poll with QTRY_COMPARE.
    ASSERT_EQ(satir_bekle(portal_), "tamam");
  }

  void TearDown() override {
    // Stops the portal before the bus it is connected to, and skips a child that never started.
    for (QProcess* p : {&portal_, &hat_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->kill();
      p->waitForFinished();
    }
  }

  QProcess hat_;
  QProcess portal_;
};

TEST(PortalDegeri, Eslesme) {
  // 7 stands for values outside 0 to 2, which fall back to Bilinmiyor.
  const std::pair<uint, RenkSemasi> durumlar[] = {
      {0, RenkSemasi::Bilinmiyor}, {1, RenkSemasi::Koyu}, {2, RenkSemasi::Acik}, {7, RenkSemasi::Bilinmiyor}};
  for (const auto& [deger, sema] : durumlar) EXPECT_EQ(PortalSemaKaynagi::degerden(deger), sema) << deger;
}

TEST_F(PortalKaynagi, OkurVeDegisikligiIzler) {
  ozel_hat_kur();
  portal_kur("1");
  PortalSemaKaynagi kaynak;
  EXPECT_TRUE(kaynak.portal_var());
  EXPECT_EQ(kaynak.renk_semasi(), RenkSemasi::Koyu);

  // Attached after construction, so the first reading is not counted.
  QSignalSpy izleyici(&kaynak, &tema::SemaKaynagi::renk_semasi_degisti);
  gonder("2");
  QTRY_COMPARE(izleyici.size(), 1);
  EXPECT_EQ(izleyici.at(0).at(0).value<RenkSemasi>(), RenkSemasi::Acik);
  EXPECT_EQ(kaynak.renk_semasi(), RenkSemasi::Acik);
  // Other settings are not the scheme; the same scheme again still notifies.
  gonder("org.freedesktop.appearance accent-color 1");
  gonder("org.example.other color-scheme 1");
  gonder("2");
  // One notification from before plus one for the repeated 2; the two foreign settings sent in
  // between add nothing.
  QTRY_COMPARE(izleyici.size(), 2);
  EXPECT_EQ(kaynak.renk_semasi(), RenkSemasi::Acik);
  gonder("0");
  QTRY_COMPARE(izleyici.size(), 3);
  EXPECT_EQ(kaynak.renk_semasi(), RenkSemasi::Bilinmiyor);
}

TEST_F(PortalKaynagi, PortalYoksaPaletinAydinligi) {
  ozel_hat_kur();
  {
    PortalSemaKaynagi kaynak;
    EXPECT_FALSE(kaynak.portal_var());
    EXPECT_EQ(kaynak.renk_semasi(), RenkSemasi::Acik);
  }
  // A dark platform palette (as a dark desktop gives it) reads as dark.
  QPalette koyu;
  koyu.setColor(QPalette::Window, QColor(20, 20, 20));
  koyu.setColor(QPalette::WindowText, QColor(230, 230, 230));
  QGuiApplication::setPalette(koyu);
  // Built after the palette is set, so the dark colours are there for its first reading.
  PortalSemaKaynagi kaynak;
  EXPECT_EQ(kaynak.renk_semasi(), RenkSemasi::Koyu);
}

TEST(PortalKaynagiHatsiz, OturumHattiYoksaPalet) {
  // Nothing listens at this path, so no bus can be reached and the palette decides.
  const auto yok = norvasta::test::gecici_kok() / "hat-yok";
  qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + QByteArray::fromStdString(yok.string()));
  PortalSemaKaynagi kaynak;
  EXPECT_FALSE(kaynak.portal_var());
  EXPECT_EQ(kaynak.renk_semasi(), RenkSemasi::Acik);
}

}  // namespace
