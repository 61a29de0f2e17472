// Display unit, info panel switch and connection collection, the language change and the
// rebuild of the window on the running engine.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/surecler.h"
#include "tests/norvasta/arayuz/ana_pencere_davranis_ortami.h"

namespace {

using namespace norvasta::test;
using norvasta::ceviri::D;
using norvasta::arayuz::telmirex_tema::belirtecler::ACIK;
using norvasta::arayuz::telmirex_tema::belirtecler::KOYU;
using norvasta::arayuz::telmirex_tema::tema::RenkSemasi;
namespace simgeler = norvasta::arayuz::telmirex_tema::simgeler;
namespace ayarlar = norvasta::ayarlar;

struct YenidenTest : DavranisOrtami {
  std::string dil_basi = norvasta::ceviri::aktif_dil();

  YenidenTest() {
    // The scanner scans once at its start and then only when a test asks: a socket read is
    // then a scan of this test's own.
    motor->durdur();
    norvasta::sistem::motor::Motor::Secenekler s;
    s.surucu = std::make_shared<norvasta::platform::sanal_surucu::SanalSurucu>();
    s.bilgi = bilgi;
    s.tarama_sn = 3600;
    motor = std::make_unique<norvasta::sistem::motor::Motor>(depo, std::move(s));
    motor->basla();
    EXPECT_TRUE(QTest::qWaitFor([this] { return bilgi->surec_cagrisi() > 0; }, 5000));
  }
  ~YenidenTest() override {
    dil_ayarla(dil_basi);
    sema_ayarla(RenkSemasi::Acik);
  }

  // Whether one scan now reads the machine's sockets.
  bool topluyor() {
    const int once = bilgi->soket_cagrisi();
    motor->surecler().tara(true);
    return bilgi->soket_cagrisi() > once;
  }

  static AnaPencere* yeni_pencere() { return qobject_cast<AnaPencere*>(qApp->property("ana_pencere").value<QObject*>()); }

  static std::optional<std::string> tercih(const char* anahtar) {
    const auto t = ayarlar::ayarlari_oku();
    if (!t.contains(anahtar)) return std::nullopt;
    return t[anahtar].dump();
  }
};

void yazma_bozuk() {
  norvasta::yollar::yazma_kancasi_ayarla([](norvasta::yollar::YazmaAdimi adim) {
    if (adim == norvasta::yollar::YazmaAdimi::ac) throw std::filesystem::filesystem_error("yazma", std::make_error_code(std::errc::io_error));
  });
}

TEST_F(YenidenTest, AUnitChangeShowsAtOnceAlsoWhileTheTableIsBusy) {
  for (const bool mesgul : {false, true}) {
    SCOPED_TRACE(mesgul ? "table busy" : "table idle");
    AnaPencere& p = pencere_ac();
    p._menu_acik = mesgul;
    p._birimi_degistir(QStringLiteral("mb"));
    EXPECT_EQ(norvasta::arayuz::bicim::secili_birim(), "mb");
    EXPECT_EQ(tercih("birim"), "\"mb\"");
    EXPECT_TRUE(p.ist_indirme->deger->text().contains(D("birim.mb"))) << p.ist_indirme->deger->text().toStdString();
    p._birimi_degistir(QStringLiteral("oto"));
    EXPECT_FALSE(p.ist_indirme->deger->text().contains(D("birim.mb")));
    delete &p;
  }
}

TEST_F(YenidenTest, ConnectionsAreCollectedOnlyWhileThePanelIsOnScreen) {
  AnaPencere& p = pencere_ac();
  EXPECT_TRUE(topluyor());
  struct Durum {
    const char* ad;
    bool panel;
    int sayfa;
    bool gizli;
    bool toplama;
  };
  const std::vector<Durum> durumlar{
      {"panel on, activity page", true, 0, false, true},
      {"panel off", false, 0, false, false},
      {"panel on, rules page", true, 1, false, false},
      {"panel off, rules page", false, 1, false, false},
      {"panel on, rules page, then hidden", true, 1, true, false},
      {"panel on, activity page, hidden to the tray", true, 0, true, true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    p.show();
    p.eylem_panel->setChecked(!d.panel);
    p.eylem_panel->setChecked(d.panel);
    p.gezinme->setCurrentRow(d.sayfa);
    if (d.gizli) p.hide();
    EXPECT_EQ(p.panel_kart->isVisibleTo(p.icerik->widget(0)), d.panel);
    EXPECT_EQ(tercih("panel_acik"), d.panel ? "true" : "false");
    EXPECT_EQ(topluyor(), d.toplama);
  }
}

// Runs adim and answers the box it opens; the box's text, empty when none opened.
QString kutuyu_yanitla(const std::function<void()>& adim) {
  QString metin;
  QTimer yoklama;
  yoklama.setInterval(10);
  QObject::connect(&yoklama, &QTimer::timeout, [&metin] {
    if (auto* kutu = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      metin = kutu->text();
      kutu->accept();
    }
  });
  yoklama.start();
  adim();
  return metin;
}

TEST_F(YenidenTest, AFailedPreferenceWriteChangesNothingAndSaysWhy) {
  AnaPencere& p = pencere_ac();
  ASSERT_TRUE(topluyor());
  const QString hiz_metni = p.ist_indirme->deger->text();
  const std::string birim = norvasta::arayuz::bicim::secili_birim();
  yazma_bozuk();
  const QString beklenen = norvasta::ceviri::D(
      "hata.tercih_yazilamadi", {{"hata", QString::fromStdString(std::make_error_code(std::errc::io_error).message())}});

  // Panel: the card and the mark stay, nothing is stored, collection goes on.
  EXPECT_EQ(kutuyu_yanitla([&] { p.eylem_panel->setChecked(false); }), beklenen);
  QCoreApplication::processEvents();
  EXPECT_TRUE(p.eylem_panel->isChecked());
  EXPECT_TRUE(p.panel_kart->isVisibleTo(p.icerik->widget(0)));
  EXPECT_EQ(tercih("panel_acik"), std::nullopt);
  EXPECT_TRUE(topluyor());

  // Unit: not in force, unsaved, the figures as they were.
  EXPECT_EQ(kutuyu_yanitla([&] { p._birimi_degistir(QStringLiteral("kb")); }), beklenen);
  EXPECT_EQ(norvasta::arayuz::bicim::secili_birim(), birim);
  EXPECT_EQ(tercih("birim"), std::nullopt);
  EXPECT_EQ(p.ist_indirme->deger->text(), hiz_metni);

  // Language: nothing at all.
  EXPECT_EQ(kutuyu_yanitla([&] { p._dili_degistir(QStringLiteral("de")); }), beklenen);
  EXPECT_EQ(norvasta::ceviri::aktif_dil(), dil_basi);
  EXPECT_FALSE(p._yeniden_kuruluyor);
  EXPECT_EQ(yeni_pencere(), nullptr);

  // Each was shown as a result and logged as an uncaught error is.
  EXPECT_EQ(satir_sayisi("yakalanmamis istisna nereden=ana"), 3);
}

TEST_F(YenidenTest, TheLanguageInForceWritesAndRebuildsNothing) {
  AnaPencere& p = pencere_ac();
  int yazma = 0;
  norvasta::yollar::yazma_kancasi_ayarla([&](norvasta::yollar::YazmaAdimi) { ++yazma; });
  p._dili_degistir(QString::fromStdString(norvasta::ceviri::aktif_dil()));
  EXPECT_EQ(yazma, 0);
  EXPECT_EQ(yeni_pencere(), nullptr);
  EXPECT_FALSE(p._yeniden_kuruluyor);
  EXPECT_TRUE(p.zamanlayici->isActive());
}

TEST_F(YenidenTest, ALanguageChangeReplacesTheWindowKeepingItsGeometry) {
  AnaPencere& eski_ = pencere_ac();
  QPointer<AnaPencere> eski(&eski_);
  eski->setGeometry(120, 90, 1000, 640);
  const QRect yer = eski->geometry();
  eski->arama->setText(QStringLiteral("oyun"));
  eski->yalniz_etkin->setChecked(false);
  eski->gezinme->setCurrentRow(1);
  ASSERT_NE(dil_basi, "ar");

  eski->_dili_degistir(QStringLiteral("ar"));

  AnaPencere* yeni = yeni_pencere();
  ASSERT_NE(yeni, nullptr);
  ASSERT_FALSE(eski.isNull());  // deleted later, never at once
  EXPECT_EQ(tercih("dil"), "\"ar\"");
  EXPECT_EQ(yeni->geometry(), yer);
  EXPECT_TRUE(yeni->isVisible());
  EXPECT_FALSE(eski->isVisible());
  EXPECT_TRUE(eski->_yeniden_kuruluyor);
  EXPECT_FALSE(eski->zamanlayici->isActive());
  EXPECT_TRUE(yeni->zamanlayici->isActive());
  // One tray icon is left.
  EXPECT_FALSE(eski->tepsi->isVisible());
  EXPECT_TRUE(yeni->tepsi->isVisible());
  // The window starts afresh, in the new language and mirrored.
  EXPECT_EQ(yeni->windowTitle(), QStringLiteral("Norvasta"));
  EXPECT_EQ(yeni->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(yeni->gezinme->item(0)->text(), D("sekme.etkinlik"));
  EXPECT_EQ(yeni->icerik->currentIndex(), 0);
  EXPECT_TRUE(yeni->arama->text().isEmpty());
  // The table's filter stays as the user left it.
  EXPECT_FALSE(yeni->yalniz_etkin->isChecked());
  EXPECT_FALSE(yeni->_balon_gosterildi);
  // Closing the old one hid nothing to the tray, showed no balloon, wrote no exit line.
  EXPECT_TRUE(balonlar.empty());
  EXPECT_EQ(satir_sayisi("cikis sebep="), 0);

  // A theme switch reaches the new window only.
  sema_ayarla(RenkSemasi::Koyu);
  EXPECT_TRUE(yakin(simge_rengi(yeni->eylem_ekle->icon()), renk(KOYU.metin)));
  EXPECT_TRUE(yakin(simge_rengi(eski->eylem_ekle->icon()), renk(ACIK.metin)));

  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(eski.isNull());

  // The new window's own first close shows the balloon again.
  QCloseEvent kapanis;
  QCoreApplication::sendEvent(yeni, &kapanis);
  EXPECT_EQ(balonlar.size(), 1u);
}

TEST_F(YenidenTest, TheWindowRunsOnDuringTheOldFirewallJobAndTheNewJobsWaitForIt) {
  AnaPencere& eski = pencere_ac();
  ASSERT_TRUE(QTest::qWaitFor([&] { return eski.eylem_baslangic->isEnabled(); }, 10000));
  arac.senaryo_ekle({{"arac", "netsh"}, {"bekle_ms", 7000}, {"kod", 0}});
  const std::string yol = (yeni_klasor("program") / "oyun.exe").string();
  dosya_yaz(yol, "x");
  std::atomic<bool> bitti{false};
  std::atomic<std::size_t> bitince{0};  // tool runs recorded when the old job ended
  auto* m = motor.get();
  eski.isci->calistir(
      [this, m, yol, &bitti, &bitince] {
        auto s = m->gecici_engel(yol, true);
        bitince = arac.kayitlar().size();
        bitti = true;
        return s;
      },
      [](std::optional<norvasta::sistem::Sonuc>, std::optional<norvasta::arayuz::isci::Hata>) {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return arac.kayitlar().size() > 1 && arac.kayitlar().back()[0] == "netsh"; }, 5000));
  const std::size_t ag_sirasi = arac.kayitlar().size();

  eski._dili_degistir(dil_basi == "de" ? QStringLiteral("fr") : QStringLiteral("de"));
  // Back on the UI thread with the old job still running: nothing waited for it.
  ASSERT_FALSE(bitti);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  AnaPencere* yeni = yeni_pencere();
  ASSERT_NE(yeni, nullptr);
  // The new window ticks and the event loop turns while the old job runs.
  int tikler = 0;
  QObject::connect(yeni->zamanlayici, &QTimer::timeout, yeni, [&] {
    if (!bitti) ++tikler;
  });
  // A job queued now on the new worker starts only after the old one has ended.
  std::optional<bool> eski_bitmisti;
  yeni->isci->calistir([&bitti] { return bitti.load(); },
                       [&](std::optional<bool> b, std::optional<norvasta::arayuz::isci::Hata>) { eski_bitmisti = b; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return bitti.load(); }, 20000));
  EXPECT_GE(tikler, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return eski_bitmisti.has_value(); }, 20000));
  EXPECT_EQ(eski_bitmisti, true);

  // The new window's start-up jobs ran their tools only after the old job's last one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return yeni->eylem_baslangic->isEnabled(); }, 10000));
  const auto kayitlar = arac.kayitlar();
  ASSERT_GT(kayitlar.size(), bitince.load());
  for (std::size_t i = ag_sirasi; i < bitince; ++i) EXPECT_EQ(kayitlar[i][0], "netsh") << i;
  EXPECT_EQ(kayitlar[bitince][0], "schtasks");
}

TEST_F(YenidenTest, ARetiredWindowsLateCallbackStartsNothing) {
  AnaPencere& eski_ = pencere_ac();
  QPointer<AnaPencere> eski(&eski_);
  QPointer<norvasta::arayuz::isci::Isci> eski_isci(eski->isci);
  // A user job whose result arrives after the rebuild, as a command's does.
  eski->isci->calistir([] { return norvasta::sistem::Sonuc{true, QStringLiteral("tamam")}; },
                       [p = eski.data()](std::optional<norvasta::sistem::Sonuc> s, std::optional<norvasta::arayuz::isci::Hata> h) {
                         p->_sonuc(std::move(s), std::move(h));
                       });
  ASSERT_TRUE(eski->isci->mesgul_mu());
  eski->_dili_degistir(dil_basi == "fr" ? QStringLiteral("de") : QStringLiteral("fr"));
  const auto gecmis = eski->_toplam_gecmis.size();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // The late callback, however slowly the worker's thread runs. No wait that sends deferred
  // deletes: the retired window must stay until this test lets it go.
  for (QDeadlineTimer son(5000); eski->isci->mesgul_mu() && !son.hasExpired();) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ASSERT_FALSE(eski.isNull());
  EXPECT_FALSE(eski->isci->mesgul_mu());
  EXPECT_EQ(eski->_toplam_gecmis.size(), gecmis);  // no tick ran
  EXPECT_TRUE(eski->isci->bekle(0));              // nothing queued
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(eski.isNull());
}

TEST_F(YenidenTest, FromAModalChildDialogTheOldWindowOutlivesTheDialogsLoop) {
  AnaPencere& eski_ = pencere_ac();
  QPointer<AnaPencere> eski(&eski_);
  bool dialogdan_sonra_var = false;
  const int sonuc = dongude([&] {
    // The language is asked for while the dialog's loop still turns (the settings dialog
    // closes itself first, which ends its loop sooner; this is the harder case).
    QPointer<QDialog> dialog = new QDialog(eski);
    QTimer::singleShot(0, dialog, [&, dialog] {
      eski->_dili_degistir(dil_basi == "tr" ? QStringLiteral("es") : QStringLiteral("tr"));
      // More turns of the dialog's loop, in which a plain deferred delete would run.
      QTimer::singleShot(30, dialog, [dialog] { dialog->accept(); });
    });
    dialog->exec();
    dialogdan_sonra_var = !eski.isNull();
    if (dialogdan_sonra_var) eski->isVisible();  // the caller still uses its window
    delete dialog.data();
    EXPECT_TRUE(QTest::qWaitFor([&] { return eski.isNull(); }, 5000));
  });
  EXPECT_EQ(sonuc, DONGU_BITMEDI);
  EXPECT_TRUE(dialogdan_sonra_var);
  EXPECT_TRUE(eski.isNull());
  EXPECT_NE(yeni_pencere(), nullptr);
}

TEST_F(YenidenTest, WhenTheNewWindowFailsTheOldStaysInService) {
  AnaPencere& p = pencere_ac();
  const QString eski_klasor = simgeler::SIMGELER_KLASORU();
  QTemporaryDir bos;
  simgeler::dizin_ayarla(bos.path());
  EXPECT_ANY_THROW(p._dili_degistir(dil_basi == "ru" ? QStringLiteral("pt") : QStringLiteral("ru")));
  simgeler::dizin_ayarla(eski_klasor);
  EXPECT_EQ(yeni_pencere(), nullptr);
  EXPECT_FALSE(p._yeniden_kuruluyor);
  EXPECT_TRUE(p.zamanlayici->isActive());
  EXPECT_TRUE(p.tepsi->isVisible());
  EXPECT_EQ(dongude([&] { p._gercekten_cik(); }), 0);
}

}  // namespace
