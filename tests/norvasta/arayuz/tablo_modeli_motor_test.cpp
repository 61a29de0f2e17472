// The application table on a real engine: the virtual driver, the in-memory process facility
// and a clock moved by hand.
#include <gtest/gtest.h>

#include <memory>

#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/sistem/sahte_surec_bilgisi.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/tablo_satiri.h"

namespace {

using namespace norvasta::arayuz::tablo_modeli;
using norvasta::cekirdek::uygulama::Uygulama;
using norvasta::kurallar::Kural;
using norvasta::sistem::motor::Motor;
using norvasta::yollar::yol_anahtari;

const std::string MOTOR_TARAYICI = "C:\\Programlar\\Tarayici\\tarayici.exe";
const std::string MOTOR_OYUN = "C:\\Oyun\\oyun.exe";

// Traffic is counted in the engine, its snapshot is turned into rows, and the rows are read back
// through the filter and the sort.
TEST(TabloMotor, TheSnapshotWithItsTotalRowThroughModelAndProxy) {
  norvasta::kurallar::KuralDeposu depo{norvasta::test::yeni_klasor("tablo_motor") / "kurallar.json"};
  auto saat = std::make_shared<norvasta::test::ElSaati>();
  Motor::Secenekler secenekler;
  secenekler.surucu = std::make_shared<norvasta::platform::sanal_surucu::SanalSurucu>();
  secenekler.bilgi = std::make_shared<norvasta::test::SahteSurecBilgisi>();
  secenekler.saat = saat;
  secenekler.tarama_sn = 3600;
  Motor motor(depo, std::move(secenekler));
  // The rule does two things here: it gives the game the state "limitli", and it keeps the game
  // visible once idle.
  depo.yaz(Kural(yol_anahtari(MOTOR_OYUN), MOTOR_OYUN, "Oyun", false, 0, 50000));

  UygulamaModeli model([](const std::optional<QString>&) { return QIcon(); });
  FiltreModeli filtre;
  filtre.setSourceModel(&model);
  filtre.sort(K_AD, Qt::DescendingOrder);

  // One refresh: the snapshot becomes rows, the total row collects their sums, and the proxy is
  // run again because it does not follow changed values by itself.
  auto tik = [&] {
    std::vector<UygulamaSatiri> satirlar;
    UygulamaSatiri toplam;
    toplam.anahtar = TOPLAM_ANAHTAR;
    toplam.ad = QStringLiteral("Bilgisayar");
    toplam.sessiz_sn = 0.0;
    satirlar.push_back(toplam);
    for (const auto& m : motor.anlik_durum()) {
      auto s = satira_cevir(m);
      norvasta::test::etkisiz_anahtarlar(s);
      // The total row is reached by index each time, since push_back can move the rows and would
      // leave a reference dangling.
      satirlar[0].indirme_hiz += s.indirme_hiz;
      satirlar[0].toplam_indirme += s.toplam_indirme;
      satirlar.push_back(std::move(s));
    }
    model.guncelle(std::move(satirlar));
    filtre.yeniden_uygula();
  };
  // Pairs the key with the state of each visible row, so order, filtering and state are compared
  // together.
  auto gorunen = [&] {
    std::vector<std::pair<QString, QString>> a;  // key, state text
    for (int r = 0; r < filtre.rowCount(); ++r) {
      a.emplace_back(filtre.index(r, K_AD).data(ANAHTAR_ROLU).toString(),
                     filtre.index(r, K_DURUM).data(DURUM_ROLU).toString());
    }
    return a;
  };

  motor.sayac().ekle(Uygulama(MOTOR_TARAYICI, "tarayici.exe"), true, 200000);
  motor.sayac().ekle(Uygulama(MOTOR_OYUN, "oyun.exe"), true, 1000);
  tik();
  const QString tarayici = QString::fromStdString(yol_anahtari(MOTOR_TARAYICI));
  const QString oyun = QString::fromStdString(yol_anahtari(MOTOR_OYUN));
  using Gorunen = std::vector<std::pair<QString, QString>>;
  EXPECT_EQ(gorunen(), (Gorunen{{TOPLAM_ANAHTAR, QString()},
                                {tarayici, QStringLiteral("etkin")},
                                {oyun, QStringLiteral("limitli")}}));  // by name, descending
  // The sum of both programs: 200000 + 1000.
  EXPECT_EQ(model.satir(TOPLAM_ANAHTAR)->toplam_indirme, 201000);
  EXPECT_EQ(filtre.uygulama_sayisi(), 2);

  // 31 s later the idle program without a rule is hidden; the one with a rule stays.
  saat->t = saat->t + 31.0;
  tik();
  EXPECT_EQ(gorunen(), (Gorunen{{TOPLAM_ANAHTAR, QString()}, {oyun, QStringLiteral("limitli")}}));
  // Hiding is the proxy's work alone; the total row and both programs remain.
  EXPECT_EQ(model.rowCount(), 3);  // still in the model
}

}  // namespace
