// The settings dialog on a real main window: what opening shows and leaves alone, and what each
// control, key and way of closing does to the window and the preferences.
#include "norvasta/arayuz/ayarlar_penceresi.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/arayuz/ikincil_ana_pencere.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace norvasta::arayuz::ayarlar_penceresi {
namespace {

using ceviri::D;
namespace fs = std::filesystem;

class AyarlarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::dil_ayarla("en");
    bicim::birim_ayarla("oto");
  }
  void TearDown() override {
    test::dil_ayarla("en");
    bicim::birim_ayarla("oto");
  }
  static std::string tercihler() { return test::dosya_oku(yollar::ayarlar_dosyasi()); }
  static json_dosyasi::Json tercih(const char* ad) {
    const auto t = ayarlar::ayarlari_oku();
    return t.contains(ad) ? t[ad] : json_dosyasi::Json();
  }
  test::IkincilAnaPencere ortam;
  ana_pencere::AnaPencere& pencere = *ortam.pencere;
};

TEST_F(AyarlarTest, AcilisHicbirSeyDegistirmez) {
  QSignalSpy panel_izi(pencere.eylem_panel, &QAction::toggled);
  QSignalSpy baslangic_izi(pencere.eylem_baslangic, &QAction::toggled);
  const std::string once = tercihler();

  AyarlarPenceresi d(pencere);
  EXPECT_EQ(d.parent(), &pencere);
  EXPECT_EQ(d.windowTitle(), D("ayarlar.baslik"));
  EXPECT_TRUE(d.isModal());
  EXPECT_EQ(d.minimumWidth(), 560);
  EXPECT_EQ(d.bolumler->width(), AyarlarPenceresi::GEZINME_GENISLIK);
  EXPECT_EQ(d.bolumler->frameShape(), QFrame::NoFrame);
  ASSERT_EQ(d.bolumler->count(), 3);
  const char* bolumler[] = {"ayarlar.genel", "ayarlar.gorunum", "ayarlar.baslangic"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.bolumler->item(i)->text(), D(bolumler[i]));
  EXPECT_EQ(d.bolumler->currentRow(), 0);
  EXPECT_EQ(d.icerik->currentIndex(), 0);
  EXPECT_EQ(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->text(), D("genel.kapat"));

  ASSERT_EQ(d.dil->count(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(d.dil->itemData(i).toString().toStdString(), ceviri::DILLER[static_cast<std::size_t>(i)].kod);
    EXPECT_EQ(d.dil->itemText(i).toStdString(), ceviri::DILLER[static_cast<std::size_t>(i)].ad);
  }
  EXPECT_EQ(d.dil->currentData().toString(), QStringLiteral("en"));
  const QStringList birimler{D("birim.oto"), D("birim.kb") + D("birim.sn"), D("birim.mb") + D("birim.sn"),
                             D("birim.mbit") + D("birim.sn")};
  const QStringList kodlar{QStringLiteral("oto"), QStringLiteral("kb"), QStringLiteral("mb"), QStringLiteral("mbit")};
  ASSERT_EQ(d.birim->count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.birim->itemText(i), birimler[i]);
    EXPECT_EQ(d.birim->itemData(i).toString(), kodlar[i]);
  }
  EXPECT_EQ(d.birim->currentData().toString(), QStringLiteral("oto"));
  EXPECT_EQ(d.panel->isChecked(), pencere._panel_acik);
  EXPECT_EQ(d.baslangic->isChecked(), pencere.eylem_baslangic->isChecked());
  EXPECT_EQ(d.baslangic->isEnabled(), pencere.eylem_baslangic->isEnabled());

  EXPECT_EQ(panel_izi.count(), 0);
  EXPECT_EQ(baslangic_izi.count(), 0);
  EXPECT_EQ(tercihler(), once);
  EXPECT_EQ(ceviri::aktif_dil(), "en");
  EXPECT_EQ(bicim::secili_birim(), "oto");
}

#ifndef _WIN32
// On Linux the appearance and start-up pages speak of the desktop, in every language.
TEST_F(AyarlarTest, LinuxtaWindowsAnilmaz) {
  for (const std::string_view kod : ceviri::KODLAR) {
    SCOPED_TRACE(std::string(kod));
    test::dil_ayarla(kod);
    const AyarlarPenceresi d(pencere);
    const QStringList metinler = test::gorunen_metinler(d);
    EXPECT_TRUE(metinler.contains(D("ayarlar.tema_aciklama.linux")));
    EXPECT_TRUE(metinler.contains(D("ayarlar.baslangic_aciklama.linux")));
    EXPECT_EQ(metinler.filter(QStringLiteral("Windows")), QStringList());
  }
}
#endif

// Each opening shows the values in force at that moment, on the first section.
TEST_F(AyarlarTest, HerAcilisGuncelDegerleriGosterir) {
  {
    AyarlarPenceresi d(pencere);
    d.bolumler->setCurrentRow(2);
    EXPECT_EQ(d.icerik->currentIndex(), 2);
  }
  pencere._birimi_degistir(QStringLiteral("mb"));
  pencere.eylem_panel->setChecked(false);
  pencere.eylem_baslangic->setEnabled(true);
  {
    const QSignalBlocker kilit(pencere.eylem_baslangic);
    pencere.eylem_baslangic->setChecked(true);
  }
  ceviri::dili_ayarla("de");
  AyarlarPenceresi d(pencere);
  EXPECT_EQ(d.bolumler->currentRow(), 0);
  EXPECT_EQ(d.dil->currentData().toString(), QStringLiteral("de"));
  EXPECT_EQ(d.birim->currentData().toString(), QStringLiteral("mb"));
  EXPECT_FALSE(d.panel->isChecked());
  EXPECT_TRUE(d.baslangic->isChecked());
  EXPECT_TRUE(d.baslangic->isEnabled());
}

TEST_F(AyarlarTest, HerBirimAdimiUygulanirVeSaklanir) {
  AyarlarPenceresi d(pencere);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.birim->setFocus();
  for (const char* kod : {"kb", "mb", "mbit"}) {
    QTest::keyClick(d.birim, Qt::Key_Down);
    EXPECT_EQ(bicim::secili_birim(), kod);
    EXPECT_EQ(tercih("birim"), kod);
  }
  QTest::keyClick(d.birim, Qt::Key_Up);
  EXPECT_EQ(tercih("birim"), "mb");
  EXPECT_TRUE(d.isVisible());
}

TEST_F(AyarlarTest, PanelKutusuPencereninEylemini) {
  AyarlarPenceresi d(pencere);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  const bool ilk = pencere._panel_acik;
  d.bolumler->setCurrentRow(1);
  d.panel->click();
  EXPECT_EQ(pencere.eylem_panel->isChecked(), !ilk);
  EXPECT_EQ(pencere._panel_acik, !ilk);
  EXPECT_EQ(pencere.panel_kart->isHidden(), ilk);
  EXPECT_EQ(tercih("panel_acik"), !ilk);
}

// Opened before the start-up query answers: the box stays disabled for this dialog's life.
TEST_F(AyarlarTest, BaslangicKutusuYanittanOnceKapali) {
  ASSERT_FALSE(pencere.eylem_baslangic->isEnabled());
  AyarlarPenceresi d(pencere);
  EXPECT_FALSE(d.baslangic->isEnabled());
  {
    const QSignalBlocker kilit(pencere.eylem_baslangic);
    pencere.eylem_baslangic->setChecked(true);
  }
  pencere.eylem_baslangic->setEnabled(true);
  EXPECT_FALSE(d.baslangic->isEnabled());
  EXPECT_FALSE(d.baslangic->isChecked());

  AyarlarPenceresi sonraki(pencere);
  EXPECT_TRUE(sonraki.baslangic->isEnabled());
  EXPECT_TRUE(sonraki.baslangic->isChecked());
  // The box drives the action; a state the action already has starts nothing.
  QSignalSpy iz(pencere.eylem_baslangic, &QAction::toggled);
  sonraki.baslangic->setChecked(false);
  EXPECT_FALSE(pencere.eylem_baslangic->isChecked());
  {
    const QSignalBlocker kilit(pencere.eylem_baslangic);
    pencere.eylem_baslangic->setChecked(true);  // a failed removal puts the mark back
  }
  sonraki.baslangic->setChecked(true);   // the action has it already
  sonraki.baslangic->setChecked(false);  // retried
  EXPECT_EQ(iz.count(), 2);
}

// Return, keypad Enter and Escape close the dialog; none of them undoes the change made.
TEST_F(AyarlarTest, TuslarKapatirGeriAlmaz) {
  struct Durum {
    Qt::Key tus;
    Qt::KeyboardModifiers tuslar;
    QDialog::DialogCode sonuc;
  };
  const Durum durumlar[] = {{Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
                            {Qt::Key_Enter, Qt::KeypadModifier, QDialog::Accepted},
                            {Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected}};
  for (const auto& d : durumlar) {
    bicim::birim_ayarla("oto");
    AyarlarPenceresi p(pencere);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.birim->setCurrentIndex(2);
    p.bolumler->setFocus();
    QTest::keyClick(p.bolumler, d.tus, d.tuslar);
    EXPECT_FALSE(p.isVisible()) << d.tus;
    EXPECT_EQ(p.result(), d.sonuc) << d.tus;
    EXPECT_EQ(bicim::secili_birim(), "mb") << d.tus;
  }
}

TEST_F(AyarlarTest, AyniYaDaBosDilCagirmaz) {
  AyarlarPenceresi d(pencere);
  d.show();
  ceviri::dili_ayarla("tr");  // another language came into force meanwhile
  d.dil->setCurrentIndex(d.dil->findData(QStringLiteral("tr")));
  d.dil->addItem(QStringLiteral("-"), QString());
  d.dil->setCurrentIndex(d.dil->count() - 1);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(ortam.guncel(), &pencere);
  EXPECT_FALSE(tercih("dil").is_string());
}

// Stepping the closed language box with an arrow key, inside the dialog's modal run as the
// opener has it: the dialog closes first, the window is rebuilt in the next language, and the
// settings dialog does not come back.
TEST_F(AyarlarTest, OkTusuDiliDegistirirPencereyiYeniler) {
  QPointer<AyarlarPenceresi> d = new AyarlarPenceresi(pencere);
  bool gorunurdu = true;
  QTimer::singleShot(0, d, [&] {
    d->dil->setFocus();
    QTest::keyClick(d->dil, Qt::Key_Down);
    gorunurdu = d && d->isVisible();
  });
  const int sonuc = d->exec();
  EXPECT_EQ(sonuc, QDialog::Accepted);
  EXPECT_FALSE(gorunurdu);
  EXPECT_EQ(ceviri::aktif_dil(), "zh");
  EXPECT_EQ(tercih("dil"), "zh");
  auto* yeni = ortam.guncel();
  ASSERT_NE(yeni, nullptr);
  EXPECT_NE(yeni, &pencere);
  EXPECT_TRUE(yeni->findChildren<AyarlarPenceresi*>().isEmpty());
  delete d.data();
}

// Choosing a language from the settings opened as the window opens them: the window is rebuilt
// in that language, the settings come back open in it, and the table's filter is as the user
// left it.
TEST_F(AyarlarTest, DilDegisimiAyarlariAcikVeSuzgeciTutar) {
  pencere.yalniz_etkin->setChecked(false);
  QPointer<AyarlarPenceresi> ilk;
  QTimer::singleShot(0, &pencere, [&] {
    ilk = pencere.findChild<AyarlarPenceresi*>();
    ASSERT_NE(ilk, nullptr);
    ilk->dil->setCurrentIndex(ilk->dil->findData(QStringLiteral("de")));
  });
  // The settings that come back run modally too: seen, then closed.
  QObject* ikincinin_ustu = nullptr;
  bool gorundu = false;
  QString baslik;
  QString secili_dil;
  QTimer yoklama;
  QObject::connect(&yoklama, &QTimer::timeout, [&] {
    auto* yeni = ortam.guncel();
    if (yeni == nullptr || yeni == &pencere) return;
    for (AyarlarPenceresi* d : yeni->findChildren<AyarlarPenceresi*>()) {
      if (!d->isVisible()) continue;
      gorundu = true;
      ikincinin_ustu = d->parent();
      baslik = d->windowTitle();
      secili_dil = d->dil->currentData().toString();
      d->accept();
    }
  });
  yoklama.start(10);
  pencere._ayarlari_ac();
  for (int i = 0; i < 300 && !gorundu; ++i) QTest::qWait(10);
  yoklama.stop();

  ASSERT_TRUE(gorundu);
  auto* yeni = ortam.guncel();
  ASSERT_NE(yeni, &pencere);
  EXPECT_EQ(ceviri::aktif_dil(), "de");
  EXPECT_EQ(baslik, D("ayarlar.baslik"));
  EXPECT_EQ(secili_dil, QStringLiteral("de"));
  EXPECT_EQ(ikincinin_ustu, yeni);
  EXPECT_FALSE(yeni->yalniz_etkin->isChecked());
  EXPECT_TRUE(ilk.isNull() || !ilk->isVisible());
}

}  // namespace
}  // namespace norvasta::arayuz::ayarlar_penceresi
