#include "norvasta/main_arayuz.h"

#include <exception>

#include <QApplication>
#include <QMessageBox>

#include "norvasta/arayuz/dil.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/cokme.h"

namespace norvasta::main::arayuz {

std::unique_ptr<QCoreApplication> uygulama_olustur(int& argc, char** argv) {
  auto uygulama = std::make_unique<QApplication>(argc, argv);
  // Closing or hiding the last window never ends the loop; the main window's exits do.
  QApplication::setQuitOnLastWindowClosed(false);
  return uygulama;
}

void dil_uygula(QCoreApplication& uygulama) {
  norvasta::arayuz::dil::uygula(static_cast<QApplication&>(uygulama), norvasta::arayuz::dil::baslangic_dili());
}

void tema_uygula(QCoreApplication& uygulama) {
  namespace tema = norvasta::arayuz::telmirex_tema::tema;
  tema::hata_kancasi_ayarla([](const std::exception_ptr& hata) noexcept { cokme::yakalanmamis(cokme::ANA, hata); });
  tema::uygula(static_cast<QApplication&>(uygulama));
}

// Every window without an icon of its own gets the logo, at all eight sizes, without a dot.
void ikon_uygula(QCoreApplication&) { QApplication::setWindowIcon(norvasta::arayuz::gorsel::uygulama_ikonu()); }

bool kutu_goster(const QString& baslik, const QString& mesaj) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  QMessageBox::critical(nullptr, baslik, mesaj, QMessageBox::Ok);
  return true;
}

}  // namespace norvasta::main::arayuz
