#include "norvasta/main_arayuz.h"

#include <QApplication>
#include <QMessageBox>

namespace norvasta::main::arayuz {

std::unique_ptr<QCoreApplication> uygulama_olustur(int& argc, char** argv) {
  auto uygulama = std::make_unique<QApplication>(argc, argv);
  // Closing or hiding the last window never ends the loop; the main window's exits do.
  QApplication::setQuitOnLastWindowClosed(false);
  return uygulama;
}

bool kutu_goster(const QString& baslik, const QString& mesaj) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  QMessageBox::critical(nullptr, baslik, mesaj, QMessageBox::Ok);
  return true;
}

}  // namespace norvasta::main::arayuz
