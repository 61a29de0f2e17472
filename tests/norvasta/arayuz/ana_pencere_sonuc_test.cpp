// Command results, the busy state, the confirmation box and the start-up callbacks, on the real
// window and its real worker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include "norvasta/ceviri.h"
#include "tests/norvasta/arayuz/ana_pencere_tazele_ortami.h"

namespace {

using namespace norvasta::test;
using norvasta::ceviri::D;
using norvasta::sistem::Sonuc;
using IsciHatasi = norvasta::arayuz::ana_pencere::IsciHatasi;

// Hands results, errors and busy changes to the window, partly by calling its callbacks directly
// and partly through jobs on its worker, and checks the boxes, the status bar and the cursor. A
// box holds up the call that opens it, so kutuyu_cevapla() is set up beforehand; it answers the
// box and records what was visible while it was open. The busy cursor is an override cursor of the
// whole application, not of the window, and overrideCursor() is null when none is set. For that
// reason a test that pushes a cursor of its own has to pop it again.
bool imlec_mesgul() {
  const QCursor* imlec = QApplication::overrideCursor();
  return imlec != nullptr && imlec->shape() == Qt::BusyCursor;
}

// Builds the error a failed job delivers, without throwing: the exception pointer and the readable
// text carry the same message.
IsciHatasi hata(const char* metin) {
  return IsciHatasi{std::make_exception_ptr(std::runtime_error(metin)), QString::fromUtf8(metin)};
}

class Sonuclar : public PencereTesti {
 protected:
  void SetUp() override {
    PencereTesti::SetUp();
    pencere_kur();
  }
  QString durum() { return p().statusBar()->currentMessage(); }
  // The length of the history is used as a tick counter. Only differences are compared, since the
  // window may have ticked before the test began.
  std::size_t tikler() { return p()._toplam_gecmis.size(); }
};

TEST_F(Sonuclar, EachKindOfResultShowsItsOwnWayAndRefreshesOnlyAfterAPair) {
  struct Durum {
    const char* ad;
    std::optional<Sonuc> sonuc;
    std::optional<IsciHatasi> hata;
    std::optional<QString> kutu;  // the box's text, none: no box
    QString mesaj;                // the status bar's message afterwards
    int sure;                     // and its time limit
    bool tazelendi;
  };
  const QString beklenmeyen = D("hata.beklenmeyen", {{"hata", QStringLiteral("disk dolu")}});
  // An error wins over a result that comes with it, so the text bakilmaz is never shown. An
  // exception's text is wrapped in the general error sentence, while a failed result is shown word
  // for word. A success without text shows nothing and does not refresh; a failure does, just like
  // a success with text.
  const std::vector<Durum> durumlar{
      {"error", std::nullopt, hata("disk dolu"), beklenmeyen, {}, 0, false},
      {"error with a result", Sonuc{false, QStringLiteral("bakilmaz")}, hata("disk dolu"), beklenmeyen, {}, 0, false},
      {"empty success", Sonuc{true, {}}, std::nullopt, std::nullopt, {}, 0, false},
      {"success", Sonuc{true, QStringLiteral("Kural kaydedildi")}, std::nullopt, std::nullopt,
       QStringLiteral("Kural kaydedildi"), 5000, true},
      {"failure",
       Sonuc{false, QStringLiteral("netsh hata verdi")},
       std::nullopt,
       QStringLiteral("netsh hata verdi"),
       {},
       0,
       true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    p().statusBar()->clearMessage();
    std::vector<KutuKaydi> kutular;
    // Set up before the call because _sonuc() does not return until the box is closed. Rows
    // without a box set up nothing.
    if (d.kutu) kutuyu_cevapla([](QMessageBox& k) { k.accept(); }, &kutular, &p());
    const auto once = tikler();
    p()._sonuc(d.sonuc, d.hata);
    if (d.kutu) {
      ASSERT_EQ(kutular.size(), 1u);
      EXPECT_EQ(kutular[0].baslik, QStringLiteral("Norvasta"));
      EXPECT_EQ(kutular[0].metin, *d.kutu);
      EXPECT_EQ(kutular[0].bicim, Qt::PlainText);
    }
    EXPECT_EQ(durum(), d.mesaj);
    EXPECT_EQ(mesaj_suresi(p()), d.sure);
    EXPECT_EQ(tikler() - once, d.tazelendi ? 1u : 0u);
  }
}

TEST_F(Sonuclar, OutsideTextInABoxIsShownLiterally) {
  std::vector<KutuKaydi> kutular;
  kutuyu_cevapla([](QMessageBox& k) { k.accept(); }, &kutular, &p());
  // A message box guesses the format by default and would turn this text into bold type, so the
  // plain format is checked along with the text.
  p()._sonuc(Sonuc{false, QStringLiteral("<b>x</b> engellenemedi")}, std::nullopt);
  ASSERT_EQ(kutular.size(), 1u);
  EXPECT_EQ(kutular[0].metin, QStringLiteral("<b>x</b> engellenemedi"));
  EXPECT_EQ(kutular[0].bicim, Qt::PlainText);
}

TEST_F(Sonuclar, TwoUserJobsMakeOneBusyPeriodWithOnePushAndOnePop) {
  std::promise<void> birak;
  // Shared, because both jobs keep a copy and wait on it. Neither can finish before the promise is
  // set, so the second is added while the first is still pending.
  auto kapi = birak.get_future().share();
  QSignalSpy mesgul(p().isci, &norvasta::arayuz::isci::Isci::mesgul_degisti);
  for (int i = 0; i < 2; ++i) {
    p().isci->calistir(
        [kapi, i] {
          kapi.wait();
          // The first job returns an empty success, which shows nothing, so the message left at
          // the end can only come from the second.
          return Sonuc{true, i == 0 ? QString() : QStringLiteral("bitti")};
        },
        [this](std::optional<Sonuc> s, std::optional<IsciHatasi> h) { p()._sonuc(std::move(s), std::move(h)); });
  }
  // Checked without waiting: the busy state has to be visible as soon as calistir() has returned.
  EXPECT_TRUE(imlec_mesgul());
  EXPECT_EQ(durum(), D("durum.isleniyor"));
  EXPECT_EQ(mesaj_suresi(p()), 0);  // no time limit
  EXPECT_FALSE(p().eylem_ekle->isEnabled());
  // The cursor is held as one entry: a single pop clears it.
  birak.set_value();
  // Two signals for two jobs: one when the period begins and one when it ends. A period per job
  // would give four.
  ASSERT_TRUE(bekle([&] { return mesgul.size() == 2; }));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(p().eylem_ekle->isEnabled());
  // The last job's success message outlives the busy period, for its own 5 s.
  EXPECT_EQ(durum(), QStringLiteral("bitti"));
  EXPECT_EQ(mesaj_suresi(p()), 5000);
}

TEST_F(Sonuclar, RepeatedBusySignalsStillHoldOneCursorAndAnIdleSignalPopsNoOtherCursor) {
  p()._mesgul_degisti(true);
  // Override cursors form a stack. If this second call pushed again, the single pop below would
  // leave a busy cursor behind.
  p()._mesgul_degisti(true);
  p()._mesgul_degisti(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // A cursor someone else pushed stays.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The window holds no cursor at this point, so a pop here would remove the wait cursor that
  // belongs to someone else.
  p()._mesgul_degisti(false);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  QApplication::restoreOverrideCursor();
}

TEST_F(Sonuclar, AWindowRetiredInTheMiddleOfAJobLeavesNoBusyCursor) {
  p()._mesgul_degisti(true);
  ASSERT_TRUE(imlec_mesgul());
  // The cursor outlives the window, so the window has to pop it while being destroyed; no idle
  // signal will reach it any more.
  pencere.reset();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Sonuclar, AFailingLastJobKeepsCursorAndBusyTextWhileItsBoxIsOpen) {
  QSignalSpy mesgul(p().isci, &norvasta::arayuz::isci::Isci::mesgul_degisti);
  std::vector<KutuKaydi> kutular;
  // The box opens inside the last job's callback, before the busy period ends. The record
  // therefore shows the busy cursor and text, and both are gone once the second signal has
  // arrived.
  kutuyu_cevapla([](QMessageBox& k) { k.accept(); }, &kutular, &p());
  p().isci->calistir(
      [] {
        return Sonuc{false, QStringLiteral("olmadi")};
      },
      [this](std::optional<Sonuc> s, std::optional<IsciHatasi> h) { p()._sonuc(std::move(s), std::move(h)); });
  ASSERT_TRUE(bekle([&] { return mesgul.size() == 2; }));
  ASSERT_EQ(kutular.size(), 1u);
  EXPECT_TRUE(kutular[0].imlec_mesgul);
  EXPECT_EQ(kutular[0].durum_mesaji, D("durum.isleniyor"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(durum(), QString());
}

TEST_F(Sonuclar, OnlyTheConfirmButtonConfirms) {
  struct Durum {
    const char* ad;
    std::function<void(QMessageBox&)> cevap;
    bool beklenen;
  };
  // Button 0 confirms and button 1 cancels. Return counts as a refusal because Cancel is the
  // default button, and closing the box without a button counts as one too.
  const std::vector<Durum> durumlar{
      {"Return", [](QMessageBox& k) { QTest::keyClick(&k, Qt::Key_Return); }, false},
      {"Escape", [](QMessageBox& k) { QTest::keyClick(&k, Qt::Key_Escape); }, false},
      {"close", [](QMessageBox& k) { k.close(); }, false},
      {"Cancel", [](QMessageBox& k) { k.buttons().at(1)->click(); }, false},
      {"confirm", [](QMessageBox& k) { k.buttons().at(0)->click(); }, true},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    std::vector<KutuKaydi> kutular;
    QStringList dugmeler;
    kutuyu_cevapla(
        [&](QMessageBox& k) {
          // Read while the box is open, because the test has no box to ask once _onay() has
          // returned.
          for (auto* b : k.buttons()) dugmeler << b->text();
          EXPECT_EQ(k.defaultButton()->text(), D("genel.iptal"));
          EXPECT_EQ(k.icon(), QMessageBox::Warning);
          d.cevap(k);
        },
        &kutular, &p());
    EXPECT_EQ(p()._onay(QStringLiteral("<i>Ev</i> uygulansin mi?"), QStringLiteral("Uygula")), d.beklenen);
    ASSERT_EQ(kutular.size(), 1u);
    EXPECT_EQ(kutular[0].metin, QStringLiteral("<i>Ev</i> uygulansin mi?"));
    EXPECT_EQ(kutular[0].bicim, Qt::PlainText);
    EXPECT_EQ(dugmeler, (QStringList{QStringLiteral("Uygula"), D("genel.iptal")}));
  }
}

TEST_F(Sonuclar, TheStartUpAnswerSetsTheMarkWithoutRunningTheCommand) {
  struct Durum {
    const char* ad;
    std::optional<bool> acik;
    bool hatali;
    bool isaretli;
  };
  // A failed query is treated like a missing task: the mark is cleared, but the action still
  // becomes usable.
  for (const auto& d : std::vector<Durum>{{"task exists", true, false, true},
                                          {"no task", false, false, false},
                                          {"query failed", std::nullopt, true, false}}) {
    SCOPED_TRACE(d.ad);
    auto* eylem = p().eylem_baslangic;
    {
      // The mark starts as the opposite of the expected one, so the callback really has to change
      // it. The blocker ends with this scope; without it the preparation itself would set off the
      // command.
      const QSignalBlocker b(eylem);
      eylem->setChecked(!d.isaretli);
    }
    // Disabled first, so that being enabled afterwards is the callback's work.
    eylem->setEnabled(false);
    QSignalSpy tetik(eylem, &QAction::toggled);
    araclar->kayitlari_sil();
    p()._baslangic_durumu_geldi(d.acik, d.hatali ? std::optional(hata("schtasks")) : std::nullopt);
    EXPECT_EQ(eylem->isChecked(), d.isaretli);
    EXPECT_TRUE(eylem->isEnabled());
    // The spy was attached after the preparation, so any entry would come from the callback. The
    // mark must change without the signal, or the window would answer a mere query by changing the
    // task.
    EXPECT_EQ(tetik.size(), 0);
    EXPECT_TRUE(araclar->kayitlar().empty());
    EXPECT_EQ(durum(), QString());  // an error is not reported
  }
}

TEST_F(Sonuclar, TheStartUpActionIsUsableOnceTheRealQueryHasAnswered) {
  // SetUp built the window and delivered its start-up jobs: the fake schtasks knows no task.
  EXPECT_TRUE(p().eylem_baslangic->isEnabled());
  EXPECT_FALSE(p().eylem_baslangic->isChecked());
}

TEST_F(Sonuclar, RepairWarningsAreOneStatusTextForTenSeconds) {
  // The warnings are joined with semicolons in the order given and share one message, so a later
  // one does not push out an earlier one.
  p()._senkron_bitti(std::vector<QString>{QStringLiteral("<b>Oyun</b>: hata 1"), QStringLiteral("Tarayici: hata 2"),
                                          QStringLiteral("Posta: hata 3")},
                     std::nullopt);
  EXPECT_EQ(durum(),
            D("senkron.uyari", {{"ayrinti", QStringLiteral("<b>Oyun</b>: hata 1; Tarayici: hata 2; Posta: hata 3")}}));
  EXPECT_EQ(mesaj_suresi(p()), 10000);

  p().statusBar()->clearMessage();
  // An empty list means there was nothing to warn about, so the cleared status bar stays empty.
  p()._senkron_bitti(std::vector<QString>{}, std::nullopt);
  EXPECT_EQ(durum(), QString());

  std::vector<KutuKaydi> kutular;
  kutuyu_cevapla([](QMessageBox& k) { k.accept(); }, &kutular, &p());
  const auto once = tikler();
  p()._senkron_bitti(std::nullopt, hata("netsh yok"));
  ASSERT_EQ(kutular.size(), 1u);
  EXPECT_EQ(kutular[0].metin, D("hata.beklenmeyen", {{"hata", QStringLiteral("netsh yok")}}));
  // A failed repair opens the error box but causes no refresh, the same as an error from a
  // command.
  EXPECT_EQ(tikler(), once);
}

}  // namespace
