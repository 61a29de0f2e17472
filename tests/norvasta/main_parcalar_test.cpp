// The real parts of the start-up sequence in the widgets build, step by step on an offscreen
// application made by the parts themselves; the window on an engine over the virtual driver.
// The binary lies beside the program, so language files and icons are found as the program
// finds them.
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QWidget>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/ceviri.h"
#include "norvasta/kurallar.h"
#include "norvasta/main.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/sistem/sahte_surec_bilgisi.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::main {
namespace {

namespace tema = arayuz::telmirex_tema::tema;

// The engine on the virtual driver, as start-up drives it.
class SanalMotor : public MotorParcasi {
 public:
  SanalMotor() : depo_(test::yeni_klasor("parcalar") / "kurallar.json"), motor_(depo_, secenekler()) {}
  void anahtarlari_ayarla(bool limitler, bool engeller) override {
    motor_.limitler_acik_ayarla(limitler);
    motor_.engeller_acik_ayarla(engeller);
  }
  void basla() override { motor_.basla(); }
  void durdur() override { motor_.durdur(); }
  sistem::motor::Motor* motor() noexcept override { return &motor_; }

 private:
  static sistem::motor::Motor::Secenekler secenekler() {
    sistem::motor::Motor::Secenekler s;
    s.surucu = std::make_shared<platform::sanal_surucu::SanalSurucu>();
    s.bilgi = std::make_shared<test::SahteBilgi>();
    s.tarama_sn = 3600;
    return s;
  }
  kurallar::KuralDeposu depo_;
  sistem::motor::Motor motor_;
};

TEST(VarsayilanParcalar, ArapcaTercihleGercekParcalarVePencere) {
  yollar::veri_dizinini_hazirla();
  test::dosya_yaz(yollar::ayarlar_dosyasi(), "{\"dil\": \"ar\", \"karsilama_gosterildi\": true}");
  const Parcalar p = varsayilan_parcalar();
  char ad[] = "Norvasta";
  char* argv[] = {ad, nullptr};
  int argc = 1;
  const auto uygulama = p.uygulama(argc, argv);
  ASSERT_NE(qobject_cast<QApplication*>(uygulama.get()), nullptr);
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());

  p.dil(*uygulama);
  EXPECT_EQ(ceviri::aktif_dil(), "ar");
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);

  p.tema(*uygulama);
  const auto& b = tema::etkin_belirtecler();
  EXPECT_EQ(QApplication::style(), tema::_stil_nesnesi());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), b.renk(b.zemin));
  EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), b.renk(b.metin));

  p.ikon(*uygulama);
  EXPECT_EQ(QApplication::windowIcon().availableSizes().size(), 8);

  SanalMotor motor;
  motor.anahtarlari_ayarla(true, true);
  motor.basla();
  std::unique_ptr<QObject> pencere(p.ana_pencere(*uygulama, motor));
  auto* w = qobject_cast<arayuz::ana_pencere::AnaPencere*>(pencere.get());
  ASSERT_NE(w, nullptr) << "the window step still builds a stand-in";
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Norvasta"));
  EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
  pencere.reset();
  motor.durdur();
}

}  // namespace
}  // namespace norvasta::main
