#pragma once
// The rule commands' test set-up: an engine that is never started (commands need no packet
// thread), a rule store in a fresh folder, the fake netsh, and real files to block.

#include <atomic>
#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/sahte_arac_ortam.h"
#include "tests/yardimci/sahte_surec_bilgisi.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta::test {

struct KomutOrtami : ::testing::Test {
  std::filesystem::path klasor = yeni_klasor("komut");
  kurallar::KuralDeposu depo{klasor / "kurallar.json"};
  SahteAracOrtami arac{SAHTE_ARAC};
  std::atomic<int> istek{0};  // mode-switch requests
  std::unique_ptr<sistem::motor::Motor> motor;

  KomutOrtami() {
    sistem::motor::Motor::Secenekler s;
    s.surucu = std::make_shared<platform::sanal_surucu::SanalSurucu>();
    s.bilgi = std::make_shared<SahteSurecBilgisi>();
    s.tarama_sn = 3600;
    s.mod_kancasi = [this] { ++istek; };
    motor = std::make_unique<sistem::motor::Motor>(depo, std::move(s));
  }
  ~KomutOrtami() override { motor->durdur(); }

  // A program file that exists, so the firewall layer accepts it.
  std::string program(const std::string& ad) {
    const auto yol = yeni_klasor("program") / ad;
    dosya_yaz(yol, "x");
    return yol.string();
  }
  static std::string anahtar(const std::string& yol) { return yollar::yol_anahtari(yol); }

  nlohmann::json fw() const { return arac.durum().value("kurallar", nlohmann::json::array()); }
  // Firewall rules (one per direction) under the program's name, with their enable words.
  std::vector<std::string> fw_durumu(const std::string& yol) const {
    std::vector<std::string> s;
    for (const auto& k : fw()) {
      if (k["name"] == sistem::guvenlik_duvari::kural_adi(yol)) s.push_back(k["enable"].get<std::string>());
    }
    return s;
  }
  std::size_t calisma() const { return arac.kayitlar().size(); }
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> limitler() { return motor->sekillendirici().limitler(); }
};

}  // namespace norvasta::test
