#include "norvasta/main_arayuz.h"

#include <algorithm>
#include <string>

#include <QCoreApplication>
#include <QTimer>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"

namespace norvasta::main::arayuz {

// A build without widgets has no windows to keep the loop alive for.
std::unique_ptr<QCoreApplication> uygulama_olustur(int& argc, char** argv) {
  return std::make_unique<QCoreApplication>(argc, argv);
}

// The stored choice when it is offered, else the system language.
std::string baslangic_dili() {
  const auto tercihler = ayarlar::ayarlari_oku();
  const auto it = tercihler.find("dil");
  if (it != tercihler.end() && it->is_string()) {
    const auto& kod = it->get_ref<const std::string&>();
    if (std::find(ceviri::KODLAR.begin(), ceviri::KODLAR.end(), kod) != ceviri::KODLAR.end()) return kod;
  }
  return ceviri::sistem_dili();
}

// Without widgets there are no Qt texts, no style and no icon: only the catalogue follows.
void dil_uygula(QCoreApplication&) { ceviri::dili_ayarla(baslangic_dili()); }
void tema_uygula(QCoreApplication&) {}
void ikon_uygula(QCoreApplication&) {}

bool kutu_goster(const QString&, const QString&) { return false; }

QObject* ana_pencere_olustur(QCoreApplication& uygulama, sistem::motor::Motor*) {
  QTimer::singleShot(0, &uygulama, [] { QCoreApplication::exit(0); });
  return nullptr;
}

bool pencereden_cik(QObject*) { return false; }
void son_kayit(QObject*) noexcept {}

}  // namespace norvasta::main::arayuz
