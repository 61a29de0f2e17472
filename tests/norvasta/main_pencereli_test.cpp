// Start-up's toolkit steps in the widgets build, on a real (offscreen) QApplication.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/ceviri.h"
#include "norvasta/main_arayuz.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"

namespace {

namespace tema = norvasta::arayuz::telmirex_tema::tema;

TEST(PencereliBaslangic, DilTercihtenTemaBelirteclerden) {
  norvasta::yollar::veri_dizinini_hazirla();
  norvasta::test::dosya_yaz(norvasta::yollar::ayarlar_dosyasi(), "{\"dil\": \"de\"}");
  auto& uygulama = *QCoreApplication::instance();

  norvasta::main::arayuz::dil_uygula(uygulama);
  EXPECT_EQ(norvasta::ceviri::aktif_dil(), "de");
  EXPECT_EQ(QLocale().name(), QStringLiteral("de_DE"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));

  norvasta::main::arayuz::tema_uygula(uygulama);
  ASSERT_NE(tema::_stil_nesnesi(), nullptr);
  EXPECT_EQ(QApplication::style(), tema::_stil_nesnesi());
  const auto& b = tema::etkin_belirtecler();
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), b.renk(b.zemin));
}

}  // namespace
