// The whole program end to end, as root: the real start-up with its real parts (packet backend,
// rule store, engine, main window; offscreen), inside a network namespace the test makes, with
// the traffic program as the application the user limits and tries to block. Only the window
// step is wrapped, to start the test's script on the UI thread once the window is shown. Every
// step waits on a condition with a deadline.
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/arayuz/kural_dialog.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/ayarlar.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/ceviri.h"
#include "norvasta/json_dosyasi.h"
#include "norvasta/kullanim_deposu.h"
#include "norvasta/kurallar.h"
#include "norvasta/main.h"
#include "norvasta/platform/arac.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/ag_deneyi.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::test {
namespace {

using namespace std::chrono_literals;
using arayuz::ana_pencere::AnaPencere;
using ceviri::D;
namespace tm = arayuz::tablo_modeli;

constexpr std::int64_t LIMIT = 200 * 1024;

// Polls kosul while the event loop runs, until it holds or sure has passed.
bool olana_dek(std::chrono::milliseconds sure, const std::function<bool()>& kosul) {
  return QTest::qWaitFor(kosul, static_cast<int>(sure.count()));
}

class ButunProgram : public AgDeneyi {
 protected:
  void SetUp() override {
    AgDeneyi::SetUp();
    if (IsSkipped()) return;
    // The data folder as a set-up program leaves it: owner-only, the introduction already seen.
    veri = yollar::veri_dizini();
    std::filesystem::create_directories(veri);
    ::chmod(veri.c_str(), 0700);
    dosya_yaz(veri / "ayarlar.json", "{\r\n  \"karsilama_gosterildi\": true\r\n}");
    // A single-instance lock of its own: another copy of the program on this machine (a user's,
    // another test run's) would otherwise send this one into its "already running" box.
    main::kilit_klasoru_ayarla(yeni_klasor("kilit") / "Norvasta");
    anahtar = QString::fromStdString(cekirdek::uygulama::Uygulama(trafik_programi(), "nfq_trafik").anahtar());
  }

  void TearDown() override {
    platform::arac::klasor_ayarla(std::nullopt);
    main::kilit_klasoru_ayarla({});
    AgDeneyi::TearDown();
  }

  // The whole start-up with the real parts; betik runs on the UI thread once the window is
  // shown and must end the program through one of its exits. When it stops early (a failed
  // assertion), the loop is ended for it with exit code 99; an exit that does not end the loop
  // within 20 s, with 98.
  int programi_calistir(const std::function<void(AnaPencere&)>& betik) {
    auto parcalar = main::varsayilan_parcalar();
    auto gercek = parcalar.ana_pencere;
    parcalar.ana_pencere = [&, gercek](QCoreApplication& uygulama, main::MotorParcasi& motor) {
      QObject* pencere = gercek(uygulama, motor);
      QTimer::singleShot(0, pencere, [&, pencere] {
        cikis_istendi = false;
        betik(*qobject_cast<AnaPencere*>(pencere));
        if (!cikis_istendi) {
          QCoreApplication::exit(99);
          return;
        }
        // An exit that never ends the loop fails here instead of at the test's time-out.
        QTimer::singleShot(20000, QCoreApplication::instance(), [] {
          ADD_FAILURE() << "the exit did not end the event loop within 20 s";
          QCoreApplication::exit(98);
        });
      });
      return pencere;
    };
    char ad[] = "Norvasta";
    char* argv[] = {ad, nullptr};
    int argc = 1;
    return main::calistir(argc, argv, parcalar);
  }

  // What a failure says: the step, the figure seen, and the end of the program's log.
  std::string neden(const std::string& adim, const std::string& olcu) const {
    return "step: " + adim + "\nseen: " + olcu + "\nlast lines of the log:\n" +
           son_satirlar(dosya_oku(veri / "norvasta.log"), 12);
  }

  // The client's report, read on a thread of its own while the event loop runs.
  AkisOlcumu akis_bekle(Surec& istemci) {
    auto gelecek = std::async(std::launch::async, [&] { return test::akisi_oku(istemci); });
    olana_dek(100s, [&] { return gelecek.wait_for(0s) == std::future_status::ready; });
    auto olcum = gelecek.get();
    EXPECT_EQ(olcum.kod, 0) << "the traffic client did not end cleanly";
    return olcum;
  }

  std::optional<tm::UygulamaSatiri> satir(AnaPencere& w) const { return w.model->satir(anahtar); }

  // The traffic client's row appears within two ticks of its first bytes, with a download
  // speed; the row is selected afterwards.
  void satiri_bekle(AnaPencere& w, Surec& istemci) {
    std::optional<std::chrono::steady_clock::time_point> ilk_bayt;
    const bool akti = olana_dek(10s, [&] {
      while (auto s = istemci.satir(5ms)) {
        std::istringstream ss(*s);
        std::string tur;
        long long ms = 0, bayt = 0;
        ss >> tur >> ms >> bayt;
        if (tur == "t" && bayt > 0) {
          ilk_bayt = std::chrono::steady_clock::now();
          return true;
        }
      }
      return false;
    });
    ASSERT_TRUE(akti) << neden("the traffic client's first bytes within 10 s", "none");
    // Two ticks, and half a tick for the client's report interval and a loaded machine.
    const auto sinir = 2 * std::chrono::milliseconds(ayarlar::GUNCELLEME_MS) + 500ms;
    const bool gorundu = olana_dek(10s, [&] {
      const auto s = satir(w);
      return s && s->indirme_hiz > 0;
    });
    const auto gecen =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *ilk_bayt);
    RecordProperty("satir_gecikmesi_ms", std::to_string(gecen.count()));
    ASSERT_TRUE(gorundu) << neden("the client's row with a download speed", "no such row within 10 s");
    EXPECT_LE(gecen, sinir) << neden("the row within two ticks of the first bytes",
                                     std::to_string(gecen.count()) + " ms");
    satiri_sec(w);
  }

  void satiri_sec(AnaPencere& w) const {
    for (int r = 0; r < w.filtre->rowCount(); ++r) {
      if (w.filtre->index(r, tm::K_AD).data(tm::ANAHTAR_ROLU).toString() == anahtar) {
        w.tablo->selectRow(r);
        return;
      }
    }
    ADD_FAILURE() << neden("select the client's row", "not in the table");
  }

  // Runs isle on the first modal widget of type T that comes up within 10 s (a dialog's exec
  // or a message box started after this call); false when none came.
  template <class T>
  static void modal_gelince(std::function<void(T&)> isle, bool* geldi) {
    auto* zamanlayici = new QTimer;
    const auto son = std::chrono::steady_clock::now() + 10s;
    *geldi = false;
    QObject::connect(zamanlayici, &QTimer::timeout, zamanlayici, [=] {
      if (auto* t = dynamic_cast<T*>(QApplication::activeModalWidget())) {
        zamanlayici->stop();
        zamanlayici->deleteLater();
        *geldi = true;
        isle(*t);
      } else if (std::chrono::steady_clock::now() > son) {
        zamanlayici->stop();
        zamanlayici->deleteLater();
      }
    });
    zamanlayici->start(20);
  }

  // The tray menu's Exit and the File menu's Exit, as the user would choose them.
  void tepsiden_cik(AnaPencere& w) {
    auto* tepsi = w.findChild<QSystemTrayIcon*>();
    ASSERT_NE(tepsi, nullptr);
    ASSERT_NE(tepsi->contextMenu(), nullptr);
    const auto eylemler = tepsi->contextMenu()->actions();
    ASSERT_FALSE(eylemler.isEmpty());
    ASSERT_EQ(eylemler.last()->text(), D("tepsi.cikis"));
    cikis_istendi = true;
    eylemler.last()->trigger();
  }

  void dosya_menusunden_cik(AnaPencere& w) {
    for (QAction* eylem : w.menuBar()->actions()) {
      if (eylem->menu() == nullptr) continue;
      for (QAction* oge : eylem->menu()->actions()) {
        if (!oge->isSeparator() && oge->text() == D("menu.cikis")) {
          cikis_istendi = true;
          oge->trigger();
          return;
        }
      }
    }
    ADD_FAILURE() << "File > Exit not found";
  }

  std::filesystem::path veri;
  QString anahtar;
  bool cikis_istendi = false;
};

TEST_F(ButunProgram, SatirLimitTutarEngelKeserTepsidenCikar) {
  const std::string kurallar_once = kural_listesi();
  const int kod = programi_calistir([&](AnaPencere& w) {
    // 1. The client's row appears.
    auto istemci = istemci_baslat("indir", 4);
    satiri_bekle(w, istemci);
    if (HasFatalFailure()) return;
    akis_bekle(istemci);

    // 2. A download limit of 200 KB/s through the rule dialog opened from the table.
    bool geldi = false;
    modal_gelince<arayuz::kural_dialog::KuralDialog>(
        [](arayuz::kural_dialog::KuralDialog& d) {
          auto& satir = *d.indirme;
          if (!satir.kutu->isChecked()) QTest::mouseClick(satir.kutu, Qt::LeftButton);
          satir.birim->setCurrentIndex(0);  // KB/s
          satir.deger->selectAll();
          QTest::keyClicks(satir.deger, QStringLiteral("200"));
          QTest::keyClick(satir.deger, Qt::Key_Tab);
          EXPECT_EQ(d.degerler().indirme, LIMIT);
          d.accept();
        },
        &geldi);
    w.eylem_kural->trigger();
    ASSERT_TRUE(geldi) << neden("the rule dialog from the table", "no dialog within 10 s");
    EXPECT_EQ(w.statusBar()->currentMessage(), D("durum.isleniyor")) << neden("busy after the dialog", "");
    const QString uygulandi = D("cekirdek.limit_uygulandi_ad", {{"ad", ceviri::yalitilmis(QStringLiteral("nfq_trafik"))}});
    ASSERT_TRUE(olana_dek(10s, [&] { return w.statusBar()->currentMessage() == uygulandi; }))
        << neden("the limit's success in the status bar", w.statusBar()->currentMessage().toStdString());
    auto sinirli = istemci_baslat("indir", 11);
    const double hiz = akis_bekle(sinirli).hiz(1000, 11000);
    RecordProperty("hiz_bayt_sn", std::to_string(static_cast<long long>(hiz)));
    EXPECT_NEAR(hiz, LIMIT, LIMIT * 0.10) << neden("the transfer held at the limit over 10 s", std::to_string(hiz));
    EXPECT_TRUE(olana_dek(3s, [&] { return satir(w) && satir(w)->durum == QStringLiteral("limitli"); }))
        << neden("the row reads \"limitli\"", satir(w) ? satir(w)->durum.toStdString() : "no row");

    // 3. A block: the row reads blocked and the program's new connections carry nothing; it
    // holds only while the program runs (its rules go with the exit below).
    satiri_sec(w);
    w.eylem_engel->trigger();
    ASSERT_TRUE(olana_dek(15s, [&] { return satir(w) && satir(w)->engelli && !w.isci->mesgul_mu(); }))
        << neden("the row reads blocked", satir(w) ? satir(w)->durum.toStdString() : "no row");
    EXPECT_EQ(w.statusBar()->currentMessage(), D("fw.engellendi"))
        << neden("the block's success in the status bar", w.statusBar()->currentMessage().toStdString());
    auto engelli = istemci_baslat("indir", 2);
    // The client reports only once it is connected.
    EXPECT_FALSE(olana_dek(3s, [&] { return engelli.satir(20ms).has_value(); }))
        << neden("the blocked program connects", "it did");

    // 4. The tray menu's exit.
    tepsiden_cik(w);
  });
  EXPECT_EQ(kod, 0);
  const std::string gunluk = dosya_oku(veri / "norvasta.log");
  EXPECT_NE(gunluk.rfind("cikis sebep=tepsi_menusu"), std::string::npos) << son_satirlar(gunluk, 12);
  EXPECT_EQ(kural_listesi(), kurallar_once);
}

TEST_F(ButunProgram, DosyaMenusundenCikisGeometriyiSaklar) {
  const int kod = programi_calistir([&](AnaPencere& w) { dosya_menusunden_cik(w); });
  EXPECT_EQ(kod, 0);
  const std::string gunluk = dosya_oku(veri / "norvasta.log");
  EXPECT_NE(gunluk.rfind("cikis sebep=pencere_menusu"), std::string::npos) << son_satirlar(gunluk, 12);
  EXPECT_NE(dosya_oku(veri / "ayarlar.json").find("\"pencere_geometri\""), std::string::npos);
}

// Shutdown, logout and Ctrl+C (here a SIGTERM) end the program as its own exits do: the reason is
// logged, the engine stops and its kernel rules go.
TEST_F(ButunProgram, SinyalleCikisKurallariKaldirir) {
  const std::string once = kural_listesi();
  bool kuruldu = false;
  const int kod = programi_calistir([&](AnaPencere&) {
    kuruldu = olana_dek(10s, [&] { return kural_listesi() != once; });
    cikis_istendi = true;
    ::kill(::getpid(), SIGTERM);
  });
  EXPECT_TRUE(kuruldu) << "the engine's rules never came in";
  EXPECT_EQ(kod, 0);
  EXPECT_EQ(kural_listesi(), once);
  const std::string gunluk = dosya_oku(veri / "norvasta.log");
  EXPECT_NE(gunluk.rfind("cikis sebep=sinyal"), std::string::npos) << son_satirlar(gunluk, 12);
}

// Shutdown, logout and Ctrl+C save what the real exits save: the usage counted since the last
// save is on disk, as after File > Exit. The program holds a quota, so its use is counted; the
// periodic save comes only a minute after the first tick, so what the file holds came with the
// end.
class SinyalKullanimi : public ButunProgram, public ::testing::WithParamInterface<int> {};

TEST_P(SinyalKullanimi, KullanimDiskteKalir) {
  const int sinyal = GetParam();
  const std::string ad = "nfq_trafik";
  kurallar::Json belge = kurallar::Json::object();
  belge[anahtar.toStdString()] =
      kurallar::Kural(anahtar.toStdString(), trafik_programi(), ad, false, 0, 0, std::int64_t{1} << 40).sozluk();
  dosya_yaz(veri / "kurallar.json", json_dosyasi::metne_cevir(belge));
  std::int64_t sayilan = 0;
  const int kod = programi_calistir([&](AnaPencere& w) {
    auto istemci = istemci_baslat("indir", 2);
    satiri_bekle(w, istemci);
    if (HasFatalFailure()) return;
    akis_bekle(istemci);
    const bool sayildi = olana_dek(10s, [&] {
      sayilan = w.kota_deposu->kullanim().toplam(anahtar.toStdString());
      return sayilan > 100 * 1024;
    });
    ASSERT_TRUE(sayildi) << neden("the download counted against the quota", std::to_string(sayilan));
    cikis_istendi = true;
    ::kill(::getpid(), sinyal);
  });
  EXPECT_EQ(kod, 0);
  const auto okunan = json_dosyasi::oku(veri / "kullanim.json", kullanim_deposu::EN_BUYUK_DOSYA);
  ASSERT_EQ(okunan.durum, json_dosyasi::Durum::tamam);
  const auto bayt = okunan.deger["kayitlar"][anahtar.toStdString()].value("bayt", std::int64_t{0});
  RecordProperty("kaydedilen_bayt", std::to_string(bayt));
  EXPECT_GE(bayt, sayilan) << "signal " << sinyal;
  EXPECT_NE(dosya_oku(veri / "norvasta.log").rfind("cikis sebep=sinyal"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sinyaller, SinyalKullanimi, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// A firewall tool that never answers: the exit still ends the program within 10 s.
TEST_F(ButunProgram, TakilanGuvenlikDuvariIsindeCikisSinirli) {
  const auto araclar = yeni_klasor("araclar");
  dosya_yaz(araclar / "netsh", "#!/bin/sh\nexec sleep 30\n");
  ::chmod((araclar / "netsh").c_str(), 0755);
  platform::arac::klasor_ayarla(araclar);
  std::optional<std::chrono::steady_clock::time_point> cikis;
  const int kod = programi_calistir([&](AnaPencere& w) {
    auto istemci = istemci_baslat("indir", 3);
    satiri_bekle(w, istemci);
    if (HasFatalFailure()) return;
    w.eylem_engel->trigger();
    ASSERT_TRUE(w.isci->mesgul_mu()) << neden("the block job queued", "not busy");
    cikis = std::chrono::steady_clock::now();
    tepsiden_cik(w);
  });
  ASSERT_TRUE(cikis);
  const auto gecen = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *cikis);
  RecordProperty("cikis_ms", std::to_string(gecen.count()));
  EXPECT_EQ(kod, 0);
  EXPECT_LT(gecen, 10s) << neden("calistir returned within 10 s of the exit", std::to_string(gecen.count()) + " ms");
}

}  // namespace
}  // namespace norvasta::test
