#pragma once
// Test support of the secondary windows: a real main window on a started engine over the
// in-memory driver, with fake netsh and schtasks whose logon-task query hangs until the tool
// time-out, so the start-up query never answers while a test runs.

#include <chrono>
#include <memory>

#include <QApplication>
#include <QPointer>
#include <QVariant>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/arayuz/karsilama.h"
#include "norvasta/ayarlar.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/motor.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/sahte_arac_ortam.h"
#include "tests/yardimci/sahte_surec_bilgisi.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta::test {

struct IkincilAnaPencere {
  SahteAracOrtami arac{SAHTE_ARAC, std::chrono::milliseconds(1500)};
  kurallar::KuralDeposu depo{yeni_klasor("kurallar") / "kurallar.json"};
  std::unique_ptr<sistem::motor::Motor> motor;
  arayuz::ana_pencere::AnaPencere* pencere = nullptr;
  QPointer<arayuz::ana_pencere::AnaPencere> ilk;

  IkincilAnaPencere() {
    // Answered already: the window's introduction would otherwise open over the tests.
    ayarlar::ayar_yaz(arayuz::karsilama::BAYRAK, true);
    arac.senaryo_ekle({{"arac", "schtasks"}, {"alt", "/query"}, {"bekle_ms", 60000}, {"kod", 0}});
    sistem::motor::Motor::Secenekler secenekler;
    secenekler.surucu = std::make_shared<platform::sanal_surucu::SanalSurucu>();
    secenekler.bilgi = std::make_shared<SahteSurecBilgisi>();
    secenekler.tarama_sn = 3600;
    motor = std::make_unique<sistem::motor::Motor>(depo, std::move(secenekler));
    motor->basla();
    pencere = new arayuz::ana_pencere::AnaPencere(*motor);
    ilk = pencere;
    qApp->setProperty("ana_pencere", QVariant::fromValue<QObject*>(pencere));
  }
  // The window in force: a language change replaces it.
  arayuz::ana_pencere::AnaPencere* guncel() const {
    return qobject_cast<arayuz::ana_pencere::AnaPencere*>(qApp->property("ana_pencere").value<QObject*>());
  }
  ~IkincilAnaPencere() {
    // A window retired by a rebuild waits for its loop to end before it deletes itself.
    if (ilk && ilk != guncel()) delete ilk.data();
    delete guncel();
    qApp->setProperty("ana_pencere", QVariant());
    motor->durdur();
  }
};

}  // namespace norvasta::test
