// The first-run introduction: its flag, its steps and its four ways out.
#include "norvasta/arayuz/karsilama.h"

#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::arayuz::karsilama {
namespace {

using ceviri::D;
namespace fs = std::filesystem;

// Every test starts without a preferences file, so the introduction counts as not yet answered.
class KarsilamaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(yollar::veri_dizini());
    // Gives the owner full rights on the data folder, whatever they were before; the folder must
    // exist first, or this call throws.
    fs::permissions(yollar::veri_dizini(), fs::perms::owner_all);
    std::error_code hata;
    fs::remove(yollar::ayarlar_dosyasi(), hata);
  }
  // The write hook is set through a free function and would otherwise make the writes of later
  // tests fail too.
  void TearDown() override { yollar::yazma_kancasi_ayarla(nullptr); }

  // Writes the raw text past the settings code, which lets a test plant broken or unusual JSON.
  static void tercih_dosyasi(const std::string& icerik) { test::dosya_yaz(yollar::ayarlar_dosyasi(), icerik); }
  static bool isaretli() { return !gosterilsin_mi(); }
};

TEST_F(KarsilamaTest, BayrakDogrulukTablosu) {
  EXPECT_TRUE(gosterilsin_mi()) << "no preferences file";
  struct Durum {
    const char* icerik;
    bool gosterilir;
  };
  // The flag is judged by truthiness, not by type: the text "false" and the list [0] are not empty
  // and count as answered, while null, zero and empty values do not. A file that is cut short, has
  // a list at its top or starts with a byte order mark counts as having no flag.
  const Durum durumlar[] = {
      {R"({"karsilama_gosterildi": true})", false},
      {R"({"karsilama_gosterildi": 1})", false},
      {R"({"karsilama_gosterildi": -2})", false},
      {R"({"karsilama_gosterildi": 0.5})", false},
      {R"({"karsilama_gosterildi": "x"})", false},
      {R"({"karsilama_gosterildi": "false"})", false},
      {R"({"karsilama_gosterildi": [0]})", false},
      {R"({"karsilama_gosterildi": {"a": 1}})", false},
      {R"({"karsilama_gosterildi": false})", true},
      {R"({"karsilama_gosterildi": null})", true},
      {R"({"karsilama_gosterildi": 0})", true},
      {R"({"karsilama_gosterildi": 0.0})", true},
      {R"({"karsilama_gosterildi": ""})", true},
      {R"({"karsilama_gosterildi": []})", true},
      {R"({"karsilama_gosterildi": {}})", true},
      {R"({"dil": "tr"})", true},
      {R"({"karsilama_gosterildi": true)", true},
      {R"([{"karsilama_gosterildi": true}])", true},
      {"\xEF\xBB\xBF{\"karsilama_gosterildi\": true}", true},
  };
  for (const auto& d : durumlar) {
    // Each row overwrites the file within one process, so the flag has to be read afresh on each
    // call.
    tercih_dosyasi(d.icerik);
    EXPECT_EQ(gosterilsin_mi(), d.gosterilir) << d.icerik;
  }
}

struct Dugmeler {
  bool atla_gorunur, geri_etkin;
  QString birincil;
  friend bool operator==(const Dugmeler&, const Dugmeler&) = default;
};
// Found by googletest through the namespace of its argument; a failed comparison then prints the
// three values in readable form.
void PrintTo(const Dugmeler& d, std::ostream* os) {
  *os << "{atla " << d.atla_gorunur << ", geri " << d.geri_etkin << ", " << d.birincil.toStdString() << "}";
}

// Uses `isHidden` rather than `isVisible`, because the dialog may not have been shown: a child is
// hidden only if it was hidden explicitly, but it is not visible until its window is.
Dugmeler dugmeler(const Karsilama& k) { return {!k.atla->isHidden(), k.geri->isEnabled(), k.ileri->text()}; }

TEST_F(KarsilamaTest, AdimlarVeDugmeler) {
  Karsilama k;
  EXPECT_EQ(k.windowTitle(), D("karsilama.baslik"));
  EXPECT_TRUE(k.isModal());
  EXPECT_EQ(k.minimumWidth(), 520);
  ASSERT_EQ(k.sayfalar->count(), 3);
  EXPECT_FALSE(k.baslangic->isChecked());
  EXPECT_TRUE(Karsilama(nullptr, true).baslangic->isChecked());

  const Dugmeler ilk{true, false, D("karsilama.ileri")};
  const Dugmeler orta{true, true, D("karsilama.ileri")};
  const Dugmeler son{false, true, D("karsilama.bitti")};
  EXPECT_EQ(k.sayfalar->currentIndex(), 0);
  EXPECT_EQ(dugmeler(k), ilk);
  // Next, Next, Back, Back, Back: the steps in between and Back stopping at step 1.
  struct Adim {
    QPushButton* dugme;
    int sayfa;
    Dugmeler beklenen;
  };
  // Follows the buttons from step 1 to step 3 and back. Skip disappears only on the last step,
  // where Next turns into Finish, and Back is disabled only on the first.
  const Adim adimlar[] = {{k.ileri, 1, orta}, {k.ileri, 2, son}, {k.geri, 1, orta}, {k.geri, 0, ilk}};
  for (const auto& a : adimlar) {
    QTest::mouseClick(a.dugme, Qt::LeftButton);
    EXPECT_EQ(k.sayfalar->currentIndex(), a.sayfa);
    EXPECT_EQ(dugmeler(k), a.beklenen) << "page " << a.sayfa;
  }
  EXPECT_FALSE(isaretli()) << "moving between steps writes nothing";
}

#ifndef _WIN32
// On Linux the steps speak of Linux, in every language.
TEST_F(KarsilamaTest, LinuxtaWindowsAnilmaz) {
  for (const std::string_view kod : ceviri::KODLAR) {
    SCOPED_TRACE(std::string(kod));
    test::dil_ayarla(kod);
    // Built after the language is set and anew for each one, so that its texts come from that
    // language.
    const Karsilama k;
    const QStringList metinler = test::gorunen_metinler(k);
    EXPECT_TRUE(metinler.contains(D("karsilama.adim2.linux")));
    EXPECT_EQ(metinler.filter(QStringLiteral("Windows")), QStringList());
  }
  test::dil_ayarla("en");
}
#endif

// What one way out did: the signals (with the flag and the dialog's state at that moment).
struct Kayit {
  std::vector<std::string> olaylar;
  int baslangic_cagrisi = 0;
  bool son_baslangic = false;
};

// The slots run during the emit, so each entry holds the flag, visibility and result as they were
// at that very moment. That is how the tests can tell what happened before a signal and what
// after. Both arguments are captured by reference and must outlive the connection.
void dinle(Karsilama& k, Kayit& kayit) {
  QObject::connect(&k, &Karsilama::uygulama_ekle_istendi, &k, [&] {
    kayit.olaylar.push_back(std::string("ekle bayrak=") + (!gosterilsin_mi() ? "1" : "0") +
                            " gorunur=" + (k.isVisible() ? "1" : "0") + " sonuc=" + std::to_string(k.result()));
  });
  QObject::connect(&k, &Karsilama::baslangic_istendi, &k, [&](bool acik) {
    ++kayit.baslangic_cagrisi;
    kayit.son_baslangic = acik;
    kayit.olaylar.push_back(std::string("baslangic bayrak=") + (!gosterilsin_mi() ? "1" : "0"));
  });
}

// Expects the dialog on step 1, since it clicks Next exactly twice. A failed assertion leaves only
// this helper, not the test that called it.
void son_adima(Karsilama& k) {
  QTest::mouseClick(k.ileri, Qt::LeftButton);
  QTest::mouseClick(k.ileri, Qt::LeftButton);
  ASSERT_EQ(k.sayfalar->currentIndex(), 2);
}

TEST_F(KarsilamaTest, AtlaBayragiYazarSinyalVermez) {
  // The last step is left out because Skip is hidden there.
  for (int adim : {0, 1}) {
    SCOPED_TRACE(adim);
    // Removes the file of the previous round; otherwise the flag would already be set and the
    // check below would prove nothing.
    SetUp();
    Karsilama k(nullptr, true);
    Kayit kayit;
    dinle(k, kayit);
    k.show();
    k.sayfalar->setCurrentIndex(adim);
    QTest::mouseClick(k.atla, Qt::LeftButton);
    EXPECT_TRUE(isaretli());
    EXPECT_TRUE(kayit.olaylar.empty());
    EXPECT_EQ(k.result(), QDialog::Accepted);
    EXPECT_FALSE(k.isVisible());
  }
  // A first start writes a file holding only the flag.
  EXPECT_EQ(test::dosya_oku(yollar::ayarlar_dosyasi()), "{\r\n  \"karsilama_gosterildi\": true\r\n}");
}

TEST_F(KarsilamaTest, BozukTercihDosyasiniAtlaYeniler) {
  // Unreadable content does not block the answer: the file is replaced by a fresh one that holds
  // only the flag.
  tercih_dosyasi("{bozuk");
  Karsilama k;
  k.show();
  QTest::mouseClick(k.atla, Qt::LeftButton);
  EXPECT_EQ(test::dosya_oku(yollar::ayarlar_dosyasi()), "{\r\n  \"karsilama_gosterildi\": true\r\n}");
}

TEST_F(KarsilamaTest, BitirKutuDegistiyseSinyalBayraktanOnce) {
  struct Durum {
    bool ilk;
    // Only the number of entries matters; the loop below clicks once for each, whatever its value.
    std::vector<bool> tiklamalar;  // clicks on the box; each toggles it
    int beklenen_cagri;
  };
  // What counts is whether the box differs from how it was built. Starting unchecked, one click
  // reports true; a second click restores the first state, and Finish reports nothing.
  const Durum durumlar[] = {
      {false, {}, 0},            // untouched: the main window may have its answer by now; nothing to undo
      {true, {}, 0},             // untouched, built checked
      {false, {true}, 1},        // ticked
      {true, {true}, 1},         // unticked
      {false, {true, true}, 0},  // ticked and unticked again: no change
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(::testing::Message() << "ilk=" << d.ilk << " tiklama=" << d.tiklamalar.size());
    SetUp();
    Karsilama k(nullptr, d.ilk);
    Kayit kayit;
    dinle(k, kayit);
    k.show();
    son_adima(k);
    for (std::size_t i = 0; i < d.tiklamalar.size(); ++i) QTest::mouseClick(k.baslangic, Qt::LeftButton);
    // Read before Finish is clicked, as this is the value the signal has to carry.
    const bool son_durum = k.baslangic->isChecked();
    QTest::mouseClick(k.ileri, Qt::LeftButton);
    EXPECT_TRUE(isaretli());
    EXPECT_EQ(k.result(), QDialog::Accepted);
    EXPECT_EQ(kayit.baslangic_cagrisi, d.beklenen_cagri);
    if (d.beklenen_cagri == 1) {
      EXPECT_EQ(kayit.son_baslangic, son_durum);
      // "bayrak=0" shows that the flag was still unwritten when the signal came, so a listener
      // acts before the introduction counts as answered.
      EXPECT_EQ(kayit.olaylar, std::vector<std::string>{"baslangic bayrak=0"}) << "signal before the flag";
    }
  }
}

TEST_F(KarsilamaTest, EkleDugmesiBayrakSonraKapanirSonraIster) {
  Karsilama k;
  Kayit kayit;
  dinle(k, kayit);
  k.show();
  // A changed box is discarded by the add button.
  son_adima(k);
  QTest::mouseClick(k.baslangic, Qt::LeftButton);
  // The add button sits on step 1, so two Back clicks return there from step 3 with the box still
  // changed.
  QTest::mouseClick(k.geri, Qt::LeftButton);
  QTest::mouseClick(k.geri, Qt::LeftButton);
  auto* ekle = k.findChild<QPushButton*>(QStringLiteral("ekle"));
  ASSERT_NE(ekle, nullptr);
  EXPECT_EQ(ekle->text(), D("eylem.ekle"));
  QTest::mouseClick(ekle, Qt::LeftButton);
  // Read from left to right: the flag is already written, the dialog has closed, and its result is
  // 1, which is `QDialog::Accepted`. The request comes last, so a listener never opens its own
  // window over the introduction.
  EXPECT_EQ(kayit.olaylar, std::vector<std::string>{"ekle bayrak=1 gorunur=0 sonuc=1"});
  EXPECT_EQ(kayit.baslangic_cagrisi, 0);
}

// Leaving with Escape or by closing the window is no answer: nothing is signalled, no file is
// created, and the introduction will be due again at the next start.
TEST_F(KarsilamaTest, EscapeHicbirSeyYazmaz) {
  for (int adim : {0, 1, 2}) {
    SCOPED_TRACE(adim);
    Karsilama k;
    Kayit kayit;
    dinle(k, kayit);
    k.show();
    k.sayfalar->setCurrentIndex(adim);
    QTest::keyClick(&k, Qt::Key_Escape);
    EXPECT_FALSE(k.isVisible());
    EXPECT_EQ(k.result(), QDialog::Rejected);
    EXPECT_TRUE(kayit.olaylar.empty());
    EXPECT_FALSE(fs::exists(yollar::ayarlar_dosyasi()));
  }
  Karsilama k;
  k.show();
  k.close();
  EXPECT_EQ(k.result(), QDialog::Rejected);
  EXPECT_FALSE(fs::exists(yollar::ayarlar_dosyasi()));
}

// A flag that cannot be written: each way that answers says so in a box, and the dialog stays on
// its step, unanswered; the log holds each failure as an uncaught error's line.
TEST_F(KarsilamaTest, YazilamayanTercihKutuyuGosterirDiyaloguAcikTutar) {
  // Fails each write at its `tasi` step with a permission error, so the flag never reaches the
  // preferences file.
  yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi a) {
    if (a == yollar::YazmaAdimi::tasi) throw std::system_error(EACCES, std::generic_category(), "deneme");
  });
  const auto gunluk = [] {
    return fs::exists(yollar::gunluk_dosyasi()) ? test::dosya_oku(yollar::gunluk_dosyasi()) : std::string();
  };
  // The log may already hold lines from earlier tests; remembering its size lets the end of this
  // test look at the new ones alone.
  const auto log = gunluk().size();
  // The boxes open inside the clicks: a timer of the nested loop answers them.
  QStringList kutular;
  QTimer kapatici;
  kapatici.setInterval(5);
  QObject::connect(&kapatici, &QTimer::timeout, [&kutular] {
    // The introduction is modal too, so it can be the active modal widget itself; the cast then
    // gives null and leaves it open. Only message boxes are noted and accepted.
    if (auto* kutu = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      kutular << kutu->text();
      kutu->accept();
    }
  });
  // Must run before the first click, because that click does not return until its box has been
  // closed.
  kapatici.start();
  Karsilama k;
  Kayit kayit;
  dinle(k, kayit);
  k.show();
  // The box shows the system's own message for the error code, not the "deneme" text carried by
  // the exception.
  const QString beklenen =
      D("hata.tercih_yazilamadi", {{"hata", QString::fromStdString(std::make_error_code(std::errc::permission_denied).message())}});

  k.sayfalar->setCurrentIndex(1);
  QTest::mouseClick(k.atla, Qt::LeftButton);
  EXPECT_TRUE(k.isVisible());
  EXPECT_EQ(k.sayfalar->currentIndex(), 1);
  EXPECT_EQ(kutular, QStringList{beklenen}) << "Skip";

  k.sayfalar->setCurrentIndex(0);
  QTest::mouseClick(k.findChild<QPushButton*>(QStringLiteral("ekle")), Qt::LeftButton);
  EXPECT_TRUE(k.isVisible());
  EXPECT_EQ(k.sayfalar->currentIndex(), 0);
  EXPECT_TRUE(kayit.olaylar.empty()) << "no add request without the flag";
  EXPECT_EQ(kutular.size(), 2) << "add";

  // Works without a reset because the failed add request left the dialog on step 1.
  son_adima(k);
  QTest::mouseClick(k.baslangic, Qt::LeftButton);
  QTest::mouseClick(k.ileri, Qt::LeftButton);
  EXPECT_TRUE(k.isVisible());
  EXPECT_EQ(k.sayfalar->currentIndex(), 2);
  // The signal goes out before the write, so the listener has been told once even though the flag
  // was not saved and the dialog stays open.
  EXPECT_EQ(kayit.baslangic_cagrisi, 1) << "Finish reports the box before the write fails";
  EXPECT_EQ(kutular, (QStringList{beklenen, beklenen, beklenen})) << "Finish";

  // Each failed write is logged as an uncaught error is: its type, never its text.
  const std::string yazilan = gunluk().substr(log);
  std::size_t satir = 0;
  // Walks through each occurrence of the marker in the new log text and compares what follows with
  // the full expected line start, so an entry with another origin or exception type fails.
  for (std::size_t at = yazilan.find("yakalanmamis istisna"); at != std::string::npos;
       at = yazilan.find("yakalanmamis istisna", at + 1)) {
    ++satir;
    const std::string beklenen = "yakalanmamis istisna nereden=ana tur=std::system_error";
    EXPECT_EQ(yazilan.compare(at, beklenen.size(), beklenen), 0) << yazilan.substr(at, 80);
  }
  // One entry for each of the three failed ways out: Skip, add and Finish.
  EXPECT_EQ(satir, 3u);
  QTest::keyClick(&k, Qt::Key_Escape);
  EXPECT_FALSE(k.isVisible());
  // After three failed writes and an Escape, the introduction still counts as unanswered.
  EXPECT_TRUE(gosterilsin_mi());
}

}  // namespace
}  // namespace norvasta::arayuz::karsilama
