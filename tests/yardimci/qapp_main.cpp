// Test main for widget tests: one QApplication (offscreen unless a platform is set), with the
// catalogue reading the language files the build copied beside the program.
#include <gtest/gtest.h>

#include <QApplication>

#include "norvasta/ceviri.h"
#include "tests/yardimci/derleme_yollari.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef NORVASTA_YAZI_TIPI_DIZINI
  // Set here: Wine passes no QT_ variable from the host to the program.
  if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) qputenv("QT_QPA_FONTDIR", QByteArray::fromStdString(NORVASTA_YAZI_TIPI_DIZINI));
#endif
  QApplication uygulama(argc, argv);
  norvasta::ceviri::dizin_ayarla(NORVASTA_DILLER_DIZINI);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
