// The program's windows on a real X display, as the user sees them, from one fixed snapshot:
// the engine on the virtual driver with injected traffic, a blocked, a limited, a quota and a
// scheduled rule, and clocks that stand still. The pictures are kept in the build tree (CI keeps
// them as artefacts); each one is checked for its size, dark against light and the Arabic mirror.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/arayuz/ayarlar_penceresi.h"
#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/hakkinda.h"
#include "norvasta/arayuz/karsilama.h"
#include "norvasta/arayuz/kural_dialog.h"
#include "norvasta/arayuz/yardim_penceresi.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/cekirdek/zamanlama.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/cekirdek/test_saati.h"
#include "tests/norvasta/sistem/sahte_surec_bilgisi.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::test {
namespace {

using arayuz::ana_pencere::AnaPencere;
using arayuz::telmirex_tema::tema::RenkSemasi;
using cekirdek::uygulama::Uygulama;
using kurallar::Kural;
using sistem::motor::Motor;

const std::string OYUN = "C:\\Oyunlar\\Oyun\\oyun.exe";
const std::string INDIRICI = "C:\\Programlar\\Indirici\\indirici.exe";
const std::string YEDEK = "C:\\Programlar\\Yedek\\yedekleme.exe";
const std::string SOHBET = "C:\\Programlar\\Sohbet\\sohbet.exe";
const std::string TARAYICI = "C:\\Programlar\\Tarayici\\tarayici.exe";

// The fixed snapshot: rules, traffic and clocks, shared by every picture.
class EkranGoruntusu : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { AnaPencere::duvar_saati_ayarla(nullptr); }

  static void SetUpTestSuite() {
    // A Saturday noon: the chat program's weekday schedule is out of force.
    saat_dilimi(ORTA_AVRUPA);
    auto duvar = std::make_shared<TestSaati>();
    duvar->an = yerel_an(2026, 6, 13, 12, 0);
    AnaPencere::duvar_saati_ayarla(duvar);
    yollar::veri_dizinini_hazirla();
    // The introduction is pictured on its own, not over the window.
    dosya_yaz(yollar::ayarlar_dosyasi(), "{\"karsilama_gosterildi\": true}");
  }

  void SetUp() override {
    depo = std::make_unique<kurallar::KuralDeposu>(yeni_klasor("ekran") / "kurallar.json");
    using yollar::yol_anahtari;
    depo->yaz(Kural(yol_anahtari(OYUN), OYUN, "Oyun", true));
    depo->yaz(Kural(yol_anahtari(INDIRICI), INDIRICI, "Indirici", false, 100 * 1024, 20 * 1024));
    depo->yaz(
        Kural(yol_anahtari(YEDEK), YEDEK, "Yedekleme", false, 0, 0, 2LL << 30, "gunluk", "yavaslat", 50 * 1024, 80));
    depo->yaz(Kural(yol_anahtari(SOHBET), SOHBET, "Sohbet", false, 50 * 1024, 0, 0, "gunluk", "kes", 0, 0,
                    cekirdek::zamanlama::listeye({cekirdek::zamanlama::Aralik(0b0011111, 9 * 60, 17 * 60)})));
    saat = std::make_shared<ElSaati>();
    Motor::Secenekler s;
    s.surucu = std::make_shared<platform::sanal_surucu::SanalSurucu>();
    s.bilgi = std::make_shared<SahteBilgi>();
    s.saat = saat;
    s.tarama_sn = 3600;
    motor = std::make_unique<Motor>(*depo, std::move(s));
  }

  void TearDown() override {
    motor->durdur();
    motor.reset();
  }

  // The main window on the snapshot, refreshed once more so the rates are in.
  std::unique_ptr<AnaPencere> pencere() {
    auto w = std::make_unique<AnaPencere>(*motor);
    w->resize(1180, 700);
    // Traffic over one second of the still clock, so every figure is the same on each run: the
    // counter's first reading of an application only sets its measuring point.
    const auto trafik = [&] {
      for (const auto& [yol, indirme] : {std::pair{TARAYICI, 1'200'000LL}, {INDIRICI, 102'400LL}, {YEDEK, 51'200LL}}) {
        const auto ad = std::filesystem::path(yol).filename().string();
        motor->sayac().ekle(Uygulama(yol, ad), true, indirme);
        motor->sayac().ekle(Uygulama(yol, ad), false, indirme / 8);
      }
    };
    trafik();
    w->tazele(true);
    trafik();
    saat->t = saat->t + 1.0;
    w->tazele(true);
    return w;
  }

  // Grabs, keeps and checks one picture at the widget's size.
  QImage cek(QWidget& w, const char* ad) {
    const QImage resim = yakala(w);
    kaydet(resim, QString::fromLatin1(ad));
    EXPECT_EQ(resim.size(), w.size()) << ad;
    EXPECT_GT(resim.width(), 200) << ad;
    return resim;
  }

  std::unique_ptr<kurallar::KuralDeposu> depo;
  std::shared_ptr<ElSaati> saat;
  std::unique_ptr<Motor> motor;
};

TEST_F(EkranGoruntusu, AnaPencereAcikKoyuVeArapca) {
  sema_ayarla(RenkSemasi::Acik);
  dil_ayarla("en");
  auto acik = pencere();
  const QImage a = cek(*acik, "ana_pencere_acik");
  sema_ayarla(RenkSemasi::Koyu);
  const QImage k = cek(*acik, "ana_pencere_koyu");
  EXPECT_LT(parlaklik(k), parlaklik(a));
  acik.reset();

  sema_ayarla(RenkSemasi::Acik);
  dil_ayarla("ar");
  auto arapca = pencere();
  cek(*arapca, "ana_pencere_arapca");
  // Mirrored: the navigation list stands at the right.
  auto* gezinme = arapca->findChild<arayuz::gezinme::Gezinme*>();
  ASSERT_NE(gezinme, nullptr);
  EXPECT_GT(gezinme->mapTo(arapca.get(), gezinme->rect().center()).x(), arapca->width() / 2);
  arapca.reset();
  dil_ayarla("en");
}

TEST_F(EkranGoruntusu, IkincilPencereler) {
  sema_ayarla(RenkSemasi::Acik);
  dil_ayarla("en");
  auto w = pencere();
  {
    kurallar::Kural k = *depo->al(yollar::yol_anahtari(YEDEK));
    arayuz::kural_dialog::KuralDialog d(QStringLiteral("Yedekleme"), QString::fromStdString(YEDEK), QIcon(), false, 0,
                                        0, w.get(), k, 1LL << 30);
    cek(d, "kural_dialog");
  }
  {
    arayuz::ayarlar_penceresi::AyarlarPenceresi d(*w);
    cek(d, "ayarlar");
  }
  {
    arayuz::yardim_penceresi::YardimPenceresi d(w.get());
    d.resize(900, 640);
    cek(d, "yardim");
  }
  {
    arayuz::hakkinda::HakkindaPenceresi d(w.get());
    cek(d, "hakkinda");
  }
  {
    arayuz::karsilama::Karsilama d(w.get());
    cek(d, "karsilama");
  }
}

}  // namespace
}  // namespace norvasta::test
