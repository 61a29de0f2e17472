#pragma once
// The main window's test set-up: a started engine on the virtual driver with the in-memory
// process facility, a rule store in a fresh folder, the fake netsh and schtasks, and the
// preferences file written before the window is built.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QTest>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/ayarlar.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/sahte_arac_ortam.h"
#include "tests/yardimci/sahte_surec_bilgisi.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta::test {

struct PencereOrtami : ::testing::Test {
  PencereOrtami() {
    yollar::veri_dizinini_hazirla();
    std::filesystem::remove(yollar::ayarlar_dosyasi());
    sistem::motor::Motor::Secenekler s;
    s.surucu = std::make_shared<platform::sanal_surucu::SanalSurucu>();
    s.bilgi = bilgi;
    s.tarama_sn = 0.02;  // a scan every few ms: the socket reads show quickly
    motor = std::make_unique<sistem::motor::Motor>(depo, std::move(s));
    motor->basla();
  }
  ~PencereOrtami() override {
    pencere.reset();
    motor->durdur();
  }

  void tercihler(const std::string& json) { dosya_yaz(yollar::ayarlar_dosyasi(), json); }
  arayuz::ana_pencere::AnaPencere& kur() {
    // The first-run introduction would open a modal dialog 400 ms in, in the middle of a test.
    if (!ayarlar::ayarlari_oku().contains("karsilama_gosterildi")) ayarlar::ayar_yaz("karsilama_gosterildi", true);
    pencere = std::make_unique<arayuz::ana_pencere::AnaPencere>(*motor);
    return *pencere;
  }
  // Built, shown and exposed.
  arayuz::ana_pencere::AnaPencere& goster() {
    kur();
    pencere->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pencere.get()));
    return *pencere;
  }

  std::filesystem::path klasor = yeni_klasor("pencere");
  kurallar::KuralDeposu depo{klasor / "kurallar.json"};
  SahteAracOrtami arac{SAHTE_ARAC};
  std::shared_ptr<SahteSurecBilgisi> bilgi = std::make_shared<SahteSurecBilgisi>();
  std::unique_ptr<sistem::motor::Motor> motor;
  std::unique_ptr<arayuz::ana_pencere::AnaPencere> pencere;
};

}  // namespace norvasta::test
