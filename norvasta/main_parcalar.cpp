// The real parts of the start-up sequence.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QObject>

#include "norvasta/gunluk.h"
#include "norvasta/json_dosyasi.h"
#include "norvasta/kurallar.h"
#include "norvasta/main.h"
#include "norvasta/main_arayuz.h"
#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/surec.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/otomatik_baslat.h"
#include "norvasta/sistem/windivert_yukle.h"
#include "norvasta/yollar.h"

namespace norvasta::main {
namespace {

// Blocks the program keeps itself are in force from before the engine starts until after it has
// stopped.
class EngelBekcisi {
 public:
  EngelBekcisi() { sistem::guvenlik_duvari::uygulayici_ayarla(platform::gercek_engel_uygulayici()); }
  ~EngelBekcisi() { sistem::guvenlik_duvari::uygulayici_ayarla(nullptr); }
  EngelBekcisi(const EngelBekcisi&) = delete;
  EngelBekcisi& operator=(const EngelBekcisi&) = delete;
};

// The engine keeps a reference to its store: the store lives as long as the engine.
class GercekMotor : public MotorParcasi {
 public:
  explicit GercekMotor(std::shared_ptr<kurallar::KuralDeposu> depo)
      : depo_(std::move(depo)), motor_(*depo_, secenekler()) {}
  void anahtarlari_ayarla(bool limitler_acik, bool engeller_acik) override {
    motor_.limitler_acik_ayarla(limitler_acik);
    motor_.engeller_acik_ayarla(engeller_acik);
  }
  void basla() override { motor_.basla(); }
  void durdur() override { motor_.durdur(); }
  sistem::motor::Motor* motor() noexcept override { return &motor_; }

 private:
  static sistem::motor::Motor::Secenekler secenekler() {
    sistem::motor::Motor::Secenekler s;
    s.surucu = platform::gercek_surucu();
    // The kernel's own limits: the backend runs its netfilter path then.
    if (const auto kod = platform::cekirdek_programlari_kapali()) gunluk::g().uyari("cekirdek_programlari kapali kod=%d", *kod);
    return s;
  }

  EngelBekcisi engeller_;
  std::shared_ptr<kurallar::KuralDeposu> depo_;
  sistem::motor::Motor motor_;
};

// The programs of the rules file, read only (a file that does not read gives none): the sweep
// acts on their rules by their exact names.
std::vector<std::string> kayitli_yollar() {
  std::vector<std::string> yollar;
  const auto okunan = json_dosyasi::oku(yollar::kurallar_dosyasi(), kurallar::EN_BUYUK_DOSYA);
  if (okunan.durum != json_dosyasi::Durum::tamam || !okunan.deger.is_object()) return yollar;
  for (const auto& [anahtar, kural] : okunan.deger.items()) {
    if (!kural.is_object()) continue;
    const auto yol = kural.find("yol");
    if (yol != kural.end() && yol->is_string() && !yol->get_ref<const std::string&>().empty())
      yollar.push_back(yol->get<std::string>());
  }
  return yollar;
}

}  // namespace

Parcalar varsayilan_parcalar() {
  Parcalar p;
  p.kurulum.baslangici_kur = [] { return sistem::otomatik_baslat::ac().tamam; };
  p.kurulum.baslangici_kaldir = [] { return sistem::otomatik_baslat::kapat().tamam; };
  p.kurulum.kurallari_temizle = [] {
    int silinen = 0;
    {
      EngelBekcisi engeller;
      silinen = sistem::guvenlik_duvari::hepsini_temizle(kayitli_yollar());
    }
    // Then whatever else of ours a run that ended uncleanly left in the kernel, in any layout,
    // and the host's values it had changed, from the record beside the lock.
    platform::kalintilari_temizle(kilit_klasoru());
    return silinen;
  };

  p.uygulama = arayuz::uygulama_olustur;
  p.dil = arayuz::dil_uygula;
  p.tema = arayuz::tema_uygula;
  p.ikon = arayuz::ikon_uygula;
  p.hata_goster = [](const QString& baslik, const QString& mesaj) { hata_goster(baslik, mesaj); };
  p.yonetici_mi = [] { return platform::surec::yonetici_mi(); };
  p.tek_ornek = tek_ornek_kilidi;

  p.surucu_durumu = [] {
#ifndef _WIN32
    // The check tries this system's own backend, and on it the rights that backend needs. On
    // Windows its own defaults are the driver's library and the administrator test.
    sistem::windivert_yukle::surucu_kancasi_ayarla([] { return platform::gercek_surucu(); });
    sistem::windivert_yukle::yonetici_kancasi_ayarla([] { return platform::ag_yetkisi_var_mi(); });
#endif
    return sistem::windivert_yukle::durum();
  };
  p.kural_deposu = [] { return std::make_shared<kurallar::KuralDeposu>(); };
  p.motor = [](std::shared_ptr<kurallar::KuralDeposu> depo) -> std::unique_ptr<MotorParcasi> {
    return std::make_unique<GercekMotor>(std::move(depo));
  };

  p.ana_pencere = [](QCoreApplication& uygulama, MotorParcasi& parca) -> QObject* {
    return arayuz::ana_pencere_olustur(uygulama, parca.motor());
  };
  p.dongu = [](QCoreApplication&) { return QCoreApplication::exec(); };
  return p;
}

}  // namespace norvasta::main
