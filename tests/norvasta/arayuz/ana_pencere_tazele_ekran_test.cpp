// The activity page on a real X display after real refresh ticks on a fixed snapshot: a blocked,
// two limited and a quota rule, traffic over one second of a still clock, and a packet driver
// whose every read fails. Light, dark and Arabic; the pictures are kept in the build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QCursor>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/ceviri.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/arayuz/ana_pencere_tazele_ortami.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace {

using namespace norvasta::test;
using norvasta::arayuz::telmirex_tema::bilesenler::IstatistikKutusu;
using norvasta::arayuz::telmirex_tema::tema::RenkSemasi;
using norvasta::ceviri::D;
using norvasta::kurallar::Kural;
using norvasta::platform::paket_surucusu::Katman;

const std::string TAZELE_OYUN = "C:\\Oyunlar\\Oyun\\oyun.exe";
const std::string INDIRICI = "C:\\Programlar\\Indirici\\indirici.exe";
const std::string SOHBET = "C:\\Programlar\\Sohbet\\sohbet.exe";
const std::string YEDEK = "C:\\Programlar\\Yedek\\yedekleme.exe";
const std::string TAZELE_TARAYICI = "C:\\Programlar\\Tarayici\\tarayici.exe";

// The first column from the left (sol) or the right of alan holding a pixel other than the
// colour of its top-left corner; -1 for none.
int cizili_kenar(const QImage& resim, const QRect& alan, bool sol) {
  const QColor zemin = ornek(resim, alan.left(), alan.top());
  for (int i = 0; i < alan.width(); ++i) {
    const int x = sol ? alan.left() + i : alan.right() - i;
    for (int y = alan.top(); y <= alan.bottom(); ++y) {
      if (ornek(resim, x, y) != zemin) return x;
    }
  }
  return -1;
}

// Where a widget lies on the window's picture.
QRect alan(const QWidget& w, const QWidget& pencere) { return {w.mapTo(&pencere, QPoint()), w.size()}; }

class TazeleEkrani : public PencereTesti {
 protected:
  // The window on the snapshot, shown at a fixed size, after two ticks one second apart.
  void kur(RenkSemasi sema, const char* dil) {
    sema_ayarla(sema);
    dil_ayarla(dil);
    using norvasta::yollar::yol_anahtari;
    depo->yaz(Kural(yol_anahtari(TAZELE_OYUN), TAZELE_OYUN, "Oyun", true));
    depo->yaz(Kural(yol_anahtari(INDIRICI), INDIRICI, "Indirici", false, 100 * 1024, 20 * 1024));
    depo->yaz(Kural(yol_anahtari(SOHBET), SOHBET, "Sohbet", false, 50 * 1024, 0));
    depo->yaz(
        Kural(yol_anahtari(YEDEK), YEDEK, "Yedekleme", false, 0, 0, 2LL << 30, "gunluk", "yavaslat", 50 * 1024, 80));
    pencere_kur(true);
    ASSERT_TRUE(bekle([&] { return motor->saglik().mod == "divert"; }));
    // Every read fails and so does every reopen: the error stays in the engine's health record.
    surucu->ac_hatasi(Katman::NETWORK, {"Paket surucusu acilamadi (kod 5)"}, 1000000);
    surucu->alma_hatasi_ekle(Katman::NETWORK, "Paket surucusu okunamadi (kod 5)");
    ASSERT_TRUE(bekle([&] { return motor->saglik().motor_hatasi.has_value(); }));

    // The start-up warning about the game's missing file lasts 10 s: the picture should not
    // depend on how slow the run was.
    p().statusBar()->clearMessage();
    // Out of the table, so that no tick takes the pointer for a user at work.
    QCursor::setPos(0, 0);
    p().resize(1180, 700);
    yakala(p());
    // The counter's first reading of an application only sets its measuring point.
    trafik();
    tik(true);
    trafik();
    tik();
  }

  void trafik() {
    for (const auto& [yol, indirme] : {std::pair{TAZELE_TARAYICI, 1'200'000LL}, {INDIRICI, 102'400LL}, {YEDEK, 51'200LL}}) {
      PencereTesti::trafik(yol, std::filesystem::path(yol).filename().string(), indirme, indirme / 8);
    }
  }

  // Grabs and keeps the window, and checks what the tick put on the page is drawn in full.
  QImage cek(const QString& ad) {
    const QImage resim = yakala(p());
    kaydet(resim, ad);
    EXPECT_EQ(resim.size(), p().size()) << ad.toStdString();
    yerinde(resim, ad);
    return resim;
  }

  void yerinde(const QImage& resim, const QString& ad) {
    SCOPED_TRACE(ad.toStdString());
    const QString sep = QStringLiteral("   \u00B7   ");
    const QString ozet =
        D("ozet.limit", {{"sayi", norvasta::arayuz::bicim::sayi(2)}}) + sep + D("ozet.engel", {{"sayi", norvasta::arayuz::bicim::sayi(1)}}) + sep +
        D("ozet.kota", {{"sayi", norvasta::arayuz::bicim::sayi(1)}});
    EXPECT_EQ(p().ozet_etiketi->text(), ozet);
    // Counts in the locale's digits, as the rates beside them.
    EXPECT_EQ(p().ist_kural->deger->text(), norvasta::arayuz::bicim::sayi(4));
    EXPECT_GT(p()._toplam.first, 0.0);
    EXPECT_GT(p()._toplam.second, 0.0);
    EXPECT_EQ(p().ist_indirme->deger->text(), norvasta::arayuz::bicim::hiz_sifirli(p()._toplam.first));
    EXPECT_EQ(p().ist_yukleme->deger->text(), norvasta::arayuz::bicim::hiz_sifirli(p()._toplam.second));

    // Every label of the boxes, the summary and the indicator shows, unclipped and drawn.
    const IstatistikKutusu* kutular[] = {p().ist_indirme, p().ist_yukleme, p().ist_kural};
    std::vector<const QLabel*> etiketler{p().ozet_etiketi, p().hata_etiketi};
    for (const auto* k : kutular) {
      etiketler.push_back(k->deger);
      etiketler.push_back(k->aciklama);
    }
    for (const QLabel* e : etiketler) {
      SCOPED_TRACE(e->text().toStdString());
      EXPECT_TRUE(e->isVisible());
      EXPECT_GE(e->contentsRect().width(), e->fontMetrics().horizontalAdvance(e->text()));
      EXPECT_GE(e->contentsRect().height(), e->fontMetrics().height());
      const QRect r = alan(*e, p());
      EXPECT_TRUE(resim.rect().contains(r));
      const QColor zemin = ornek(resim, r.left(), r.top());
      EXPECT_GT(r.width() * r.height() - renk_sayisi(resim, r, zemin), 10) << "nothing drawn";
    }
    // Each value stands on its caption's side of the box, in either direction.
    const bool sol = !p().isRightToLeft();
    for (const auto* k : kutular) {
      SCOPED_TRACE(k->aciklama->text().toStdString());
      const int deger = cizili_kenar(resim, alan(*k->deger, p()), sol);
      const int aciklama = cizili_kenar(resim, alan(*k->aciklama, p()), sol);
      EXPECT_NE(deger, -1);
      EXPECT_LE(std::abs(deger - aciklama), 4);
    }
    EXPECT_EQ(p().hata_etiketi->text(), D("durum.surucu_hatasi"));
    ASSERT_TRUE(p().hata_ikonu->isVisible());
    const QRect simge = alan(*p().hata_ikonu, p()).intersected(alan(*p().statusBar(), p()));
    EXPECT_GT(simge.width() * simge.height() - renk_sayisi(resim, simge, ornek(resim, simge.left(), simge.top())), 10)
        << "no warning icon";
    // The table holds the rows the ticks brought: no empty-state box over them.
    EXPECT_FALSE(p().tablo->bos_kutu->isVisible());
    EXPECT_GE(p().filtre->rowCount(), 4);
  }
};

TEST_F(TazeleEkrani, AcikVeKoyu) {
  kur(RenkSemasi::Acik, "en");
  const QImage acik = cek(QStringLiteral("ana_pencere_tazele_acik"));
  // A system switch to dark on the live window; the next tick finds the same snapshot.
  sema_ayarla(RenkSemasi::Koyu);
  trafik();
  tik();
  const QImage koyu = cek(QStringLiteral("ana_pencere_tazele_koyu"));
  EXPECT_LT(parlaklik(koyu), parlaklik(acik));
}

TEST_F(TazeleEkrani, ArapcaAynalanir) {
  kur(RenkSemasi::Acik, "ar");
  cek(QStringLiteral("ana_pencere_tazele_arapca"));
  // Right to left: the download box stands right of the upload box, the navigation at the right.
  EXPECT_GT(alan(*p().ist_indirme, p()).x(), alan(*p().ist_yukleme, p()).x());
  EXPECT_GT(alan(*p().gezinme, p()).x(), alan(*p().icerik, p()).x());
  // The status bar too: the indicator stands right of the summary.
  EXPECT_GT(alan(*p().hata_etiketi, p()).x(), alan(*p().ozet_etiketi, p()).x());
  dil_ayarla("en");
}

}  // namespace
