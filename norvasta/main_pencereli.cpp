#include "norvasta/main_arayuz.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/arayuz/dil.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/cokme.h"

namespace norvasta::main::arayuz {
namespace {

// Messages of the application's construction, held back: without a display the platform
// plugin ends the process with a fatal one, and the user gets one clear line instead.
QtMessageHandler onceki_isleyici = nullptr;
std::vector<std::pair<QtMsgType, QString>> bekleyenler;

void kurulum_isleyicisi(QtMsgType tur, const QMessageLogContext&, const QString& mesaj) {
  if (tur != QtFatalMsg) {
    bekleyenler.emplace_back(tur, mesaj);
    return;
  }
  // Not a crash: no crash report, exit code 1.
  const QByteArray satir = (ceviri::D("main.ekran_yok", {{"ad", ayarlar::UYGULAMA_ADI}}) + QLatin1Char('\n')).toUtf8();
  std::fwrite(satir.constData(), 1, static_cast<std::size_t>(satir.size()), stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

std::unique_ptr<QCoreApplication> uygulama_olustur(int& argc, char** argv) {
  bekleyenler.clear();
  onceki_isleyici = qInstallMessageHandler(kurulum_isleyicisi);
  auto uygulama = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(onceki_isleyici);
  for (const auto& [tur, mesaj] : std::exchange(bekleyenler, {})) {
    if (onceki_isleyici != nullptr) onceki_isleyici(tur, QMessageLogContext(), mesaj);
  }
  // Closing or hiding the last window never ends the loop; the main window's exits do.
  QApplication::setQuitOnLastWindowClosed(false);
  return uygulama;
}

std::string baslangic_dili() { return norvasta::arayuz::dil::baslangic_dili(); }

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

QObject* ana_pencere_olustur(QCoreApplication&, sistem::motor::Motor* motor) {
  if (motor == nullptr) throw std::logic_error("ana pencere motorsuz kurulamaz");
  auto* pencere = new norvasta::arayuz::ana_pencere::AnaPencere(*motor);
  pencere->show();
  return pencere;
}

bool pencereden_cik(QObject* pencere) {
  auto* p = qobject_cast<norvasta::arayuz::ana_pencere::AnaPencere*>(pencere);
  if (p == nullptr) return false;
  p->disaridan_cik();
  return true;
}

void son_kayit(QObject* pencere) noexcept {
  try {
    if (auto* p = qobject_cast<norvasta::arayuz::ana_pencere::AnaPencere*>(pencere)) p->son_kayit();
  } catch (...) {
  }
}

}  // namespace norvasta::main::arayuz
