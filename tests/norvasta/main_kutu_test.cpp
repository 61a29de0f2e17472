// The error box through a real QApplication (offscreen): closed by the test as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "norvasta/main.h"

namespace {

TEST(HataGoster, KutuBasligiMetniVeTekTamamDugmesi) {
  QString baslik, metin;
  int dugme = 0;
  bool ebeveynsiz = false;
  QTimer zamanlayici;
  zamanlayici.setInterval(10);
  QObject::connect(&zamanlayici, &QTimer::timeout, &zamanlayici, [&] {
    auto* kutu = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (kutu == nullptr) return;
    baslik = kutu->windowTitle();
    metin = kutu->text();
    dugme = static_cast<int>(kutu->buttons().size());
    ebeveynsiz = kutu->parentWidget() == nullptr;
    kutu->accept();
  });
  zamanlayici.start();
  norvasta::main::hata_goster(QStringLiteral("Norvasta"), QStringLiteral("zaten calisiyor"));
  EXPECT_EQ(baslik, QStringLiteral("Norvasta"));
  EXPECT_EQ(metin, QStringLiteral("zaten calisiyor"));
  EXPECT_EQ(dugme, 1);
  EXPECT_TRUE(ebeveynsiz);
}

}  // namespace

namespace {

// The start-up icon step: every window without an icon of its own gets the logo at eight sizes.
TEST(IkonAdimi, UygulamaIkonuSekizBoyutta) {
  norvasta::main::varsayilan_parcalar().ikon(*QCoreApplication::instance());
  QList<QSize> beklenen;
  for (const int u : {16, 20, 24, 32, 48, 64, 128, 256}) beklenen << QSize(u, u);
  EXPECT_EQ(QApplication::windowIcon().availableSizes(), beklenen);
}

}  // namespace
