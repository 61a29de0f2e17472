// The about dialog: identity, texts, links through the opener and the log folder button.
#include "norvasta/arayuz/hakkinda.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "norvasta/ayarlar.h"
#ifndef _WIN32
#include <unistd.h>

#include "norvasta/platform/linux/surec_linux.h"
#endif
#include "norvasta/ceviri.h"
#include "norvasta/platform/surec.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/arayuz/adres_kaydi.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta::arayuz::hakkinda {
namespace {

using ceviri::D;
namespace fs = std::filesystem;

QLabel* etiket(const QDialog& d, const char* ad) {
  auto* e = d.findChild<QLabel*>(QString::fromLatin1(ad));
  EXPECT_NE(e, nullptr) << ad;
  return e;
}

// Clicks the label a little way into the text that follows `once` (left-to-right layout).
void tikla(QLabel* e, const QString& once) {
  const int x = e->contentsRect().left() + e->fontMetrics().horizontalAdvance(once) + 4;
  QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, QPoint(x, e->height() / 2));
}

TEST(Hakkinda, KimlikVeMetinler) {
  HakkindaPenceresi d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("About Norvasta"));
  EXPECT_EQ(d.windowTitle(), D("hakkinda.baslik", {{"ad", ayarlar::UYGULAMA_ADI}}));
  EXPECT_TRUE(d.isModal());
  EXPECT_EQ(etiket(d, "ad")->text(), QStringLiteral("<b>Norvasta</b>"));
  EXPECT_EQ(etiket(d, "surum")->text(), QStringLiteral("Version ") + QString::fromUtf8(ayarlar::SURUM.data()));
  EXPECT_EQ(etiket(d, "aciklama")->text(), D("hakkinda.aciklama"));
  EXPECT_FALSE(etiket(d, "aciklama")->wordWrap());
  EXPECT_EQ(etiket(d, "gizlilik_cumlesi")->text(), D("hakkinda.gizlilik_cumlesi"));
  EXPECT_TRUE(etiket(d, "gizlilik_cumlesi")->wordWrap());
  EXPECT_EQ(etiket(d, "destek")->text(),
            QStringLiteral("Support: <a href=\"mailto:destek@norvasta.example\">destek@norvasta.example</a>"));
  EXPECT_EQ(etiket(d, "destek")->textInteractionFlags(), Qt::LinksAccessibleByMouse);
  for (const auto& [metin, adres] : BAGLANTILAR) {
    QLabel* e = etiket(d, metin.data());
    EXPECT_EQ(e->text(), QStringLiteral("<a href=\"%1\">%2</a>").arg(D(adres), D(metin)));
    EXPECT_EQ(e->textInteractionFlags(), Qt::TextBrowserInteraction);
    EXPECT_FALSE(e->openExternalLinks());
  }
  EXPECT_EQ(d.log_dugmesi->text(), D("hakkinda.log_klasoru"));
  EXPECT_EQ(d.log_dugmesi->toolTip(), D("hakkinda.log_klasoru_ipucu"));
}

TEST(Hakkinda, BaglantilarAciciyaGider) {
  test::AdresKaydi adresler{"https", "http", "mailto", "file", "javascript"};
  HakkindaPenceresi d;
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  tikla(etiket(d, "destek"), QStringLiteral("Support: "));
  tikla(etiket(d, "hakkinda.gizlilik"), {});
  tikla(etiket(d, "hakkinda.lisanslar"), {});
  EXPECT_EQ(adresler.acilan, (std::vector<QString>{QStringLiteral("mailto:destek@norvasta.example"),
                                                   QStringLiteral("https://norvasta.example/en/privacy"),
                                                   QStringLiteral("https://norvasta.example/en/licenses")}));
  EXPECT_TRUE(d.isVisible());
}

// Language texts are texts: markup in them shows as written, and an address that is not a
// web address opens nothing.
TEST(Hakkinda, DilMetinleriKacislanir) {
  const fs::path dizin = test::yeni_klasor("diller");
  test::dosya_yaz(dizin / "en.json", R"({
  "hakkinda.destek": "<i>Help</i> & {adres}",
  "hakkinda.gizlilik": "<b>P</b>",
  "hakkinda.gizlilik_adres": "file:///etc/passwd",
  "hakkinda.lisanslar": "L",
  "hakkinda.lisanslar_adres": "https://a.example/\"><img src=x>"
})");
  ceviri::dizin_ayarla(dizin);
  test::AdresKaydi adresler{"https", "http", "mailto", "file", "javascript"};
  {
    HakkindaPenceresi d;
    EXPECT_EQ(etiket(d, "destek")->text(),
              QStringLiteral("&lt;i&gt;Help&lt;/i&gt; &amp; "
                             "<a href=\"mailto:destek@norvasta.example\">destek@norvasta.example</a>"));
    EXPECT_EQ(etiket(d, "hakkinda.gizlilik")->text(),
              QStringLiteral("<a href=\"file:///etc/passwd\">&lt;b&gt;P&lt;/b&gt;</a>"));
    EXPECT_EQ(etiket(d, "hakkinda.lisanslar")->text(),
              QStringLiteral("<a href=\"https://a.example/&quot;&gt;&lt;img src=x&gt;\">L</a>"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    tikla(etiket(d, "hakkinda.gizlilik"), {});
    EXPECT_TRUE(adresler.acilan.empty());
  }
  ceviri::dizin_ayarla(NORVASTA_DILLER_DIZINI);
}

TEST(Hakkinda, KapatVeEscape) {
  for (bool escape : {false, true}) {
    HakkindaPenceresi d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    if (escape) {
      QTest::keyClick(&d, Qt::Key_Escape);
    } else {
      QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close), Qt::LeftButton);
    }
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
}

// The file manager cannot open the data folder: on Linux because someone else may write to the
// folder, on Windows because the file manager does not start. On Windows the desktop is asked
// for that folder alone; elsewhere nothing opens it, as Qt's own opener would run as root.
TEST(Hakkinda, LogKlasoruAcilamazsaMasaustuneDuser) {
  fs::create_directories(yollar::veri_dizini());
#ifdef _WIN32
  platform::surec::dosya_yoneticisi_ayarla(test::yeni_klasor("yonetici") / "yok.exe");
#else
  fs::permissions(yollar::veri_dizini(), fs::perms::all);
#endif
  test::AdresKaydi adresler{"https", "http", "mailto", "file", "javascript"};
  HakkindaPenceresi d;
  QTest::mouseClick(d.log_dugmesi, Qt::LeftButton);
  fs::permissions(yollar::veri_dizini(), fs::perms::owner_all);
  const QString klasor = QString::fromStdString(yollar::veri_dizini().string());
#ifdef _WIN32
  platform::surec::dosya_yoneticisi_ayarla({});
  EXPECT_EQ(adresler.acilan, std::vector<QString>{QUrl::fromLocalFile(klasor).toString()});
#else
  EXPECT_TRUE(adresler.acilan.empty()) << klasor.toStdString();
#endif
}

#ifndef _WIN32
// The log button creates the data folder when it is missing and starts the file manager (a fake
// one at the absolute path the platform layer starts) on it; when the file manager cannot
// start, nothing else opens it (Qt's own opener would run as root).
TEST(Hakkinda, LogDugmesiKlasoruOlusturupDosyaYoneticisiniBaslatir) {
  const fs::path arac_klasoru = test::yeni_klasor("dosya_yoneticisi");
  const fs::path arac = arac_klasoru / "xdg-open";
  const fs::path iz = arac_klasoru / "acilan";
  test::dosya_yaz(arac, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + iz.string() + ".yeni\" && mv \"" + iz.string() +
                            ".yeni\" \"" + iz.string() + "\"\n");
  fs::permissions(arac, fs::perms::owner_all);
  platform::surec::dosya_yoneticisi_ayarla(arac);
  platform::surec::masaustu_kancasi_ayarla(
      [] { return platform::surec::MasaustuKullanicisi{::geteuid(), ::getegid(), {}, "/", {}}; });
  std::error_code hata;
  fs::remove_all(yollar::veri_dizini(), hata);
  ASSERT_FALSE(fs::exists(yollar::veri_dizini()));

  test::AdresKaydi adresler{"file"};
  HakkindaPenceresi d;
  d.show();
  QTest::mouseClick(d.log_dugmesi, Qt::LeftButton);
  EXPECT_TRUE(fs::is_directory(yollar::veri_dizini()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(iz); }, 10000));
  EXPECT_EQ(test::dosya_oku(iz), yollar::veri_dizini().string());
  EXPECT_TRUE(adresler.acilan.empty());

  platform::surec::dosya_yoneticisi_ayarla(arac_klasoru / "yok");
  QTest::mouseClick(d.log_dugmesi, Qt::LeftButton);
  EXPECT_TRUE(adresler.acilan.empty());
  EXPECT_TRUE(d.isVisible()) << "the dialog stays open either way";
  platform::surec::dosya_yoneticisi_ayarla({});
  platform::surec::masaustu_kancasi_ayarla(nullptr);
}
#endif

}  // namespace
}  // namespace norvasta::arayuz::hakkinda
