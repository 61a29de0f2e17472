// The activity view on a real X display, in light, dark and Arabic: the application table on
// its proxy with the state delegate, the speed graph and the info panel, laid out as the page
// does. The pictures are kept in the build tree; the pixels are checked against the colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "norvasta/arayuz/bilgi_paneli.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/hiz_grafigi.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/tablo_satiri.h"

namespace {

using namespace norvasta::arayuz;
using namespace norvasta::arayuz::tablo_modeli;
using norvasta::arayuz::telmirex_tema::belirtecler::Belirtecler;
using norvasta::arayuz::telmirex_tema::tema::RenkSemasi;

// Builds a row whose other figures follow from the download speed: 100000 gives an upload of about
// 14286 and totals of 300,000,000 and 30,000,000. The key is the lower-cased name, which is how
// the rows are looked up later.
UygulamaSatiri uygulama(const char* ad, double indirme) {
  UygulamaSatiri s = norvasta::test::tablo_satiri(QString::fromUtf8(ad).toLower(), QString::fromUtf8(ad));
  s.yol = QStringLiteral("C:\\Programlar\\") + s.ad;
  s.indirme_hiz = indirme;
  s.yukleme_hiz = indirme / 7;
  s.toplam_indirme = static_cast<qint64>(indirme * 3000);
  s.toplam_yukleme = static_cast<qint64>(indirme * 300);
  s.sessiz_sn = 50.0;
  s.kurali_var = true;
  return s;
}

// One total row and five applications, each set up for a different state, so that a single picture
// covers all the state colours under test.
std::vector<UygulamaSatiri> satirlar() {
  UygulamaSatiri t;
  t.anahtar = TOPLAM_ANAHTAR;
  t.ad = QStringLiteral("MASAUSTU-01");
  t.indirme_hiz = 1.6e6;
  t.yukleme_hiz = 2.1e5;
  // The LL suffix is needed: 5 << 30 is 5,368,709,120, beyond a 32-bit int.
  t.toplam_indirme = 5LL << 30;
  t.toplam_yukleme = 3LL << 28;
  t.sessiz_sn = 0.0;
  auto engelli = uygulama("Oyun.exe", 0);
  engelli.engelli = true;
  auto zamanlama = uygulama("Sohbet.exe", 0);
  zamanlama.zamanlama_disi = true;
  auto kota = uygulama("Yedekleme.exe", 3000);
  kota.kota_yavas = true;
  kota.kota_metin = QStringLiteral("2.0 GB / 2.0 GB");
  kota.kota_yuzde = 100.0;
  auto limitli = uygulama("svchost.exe", 100000);
  limitli.indirme_limiti = 102400;
  auto etkin = uygulama("Tarayici.exe", 1.2e6);
  // Overrides the helper's 50 quiet seconds and its rule flag, so this row is a busy application
  // without a rule.
  etkin.sessiz_sn = 0.0;
  etkin.kurali_var = false;
  return {t, engelli, zamanlama, kota, limitli, etkin};
}

// A small stand-alone copy of the page's layout, with fixed data. The raw widget pointers are
// owned by the window once the layouts adopt them, while the two models are plain members.
struct EtkinlikSayfasi {
  QWidget pencere;
  // The provider ignores the path it is given, so the pictures do not depend on files on the
  // machine.
  UygulamaModeli model{[](const std::optional<QString>&) {
    return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  }};
  FiltreModeli filtre;
  QTableView* tablo = new QTableView;
  hiz_grafigi::HizGrafigi* grafik = new hiz_grafigi::HizGrafigi;
  bilgi_paneli::BilgiPaneli* panel = new bilgi_paneli::BilgiPaneli;

  EtkinlikSayfasi() {
    auto* sol = new QVBoxLayout;
    sol->addWidget(tablo, 1);
    sol->addWidget(grafik);
    auto* duzen = new QHBoxLayout(&pencere);
    duzen->addLayout(sol, 4);
    duzen->addWidget(panel, 1);
    // The proxy sits between model and view, so row numbers used with the table are proxy rows,
    // not positions in the source list.
    filtre.setSourceModel(&model);
    tablo->setModel(&filtre);
    tablo->setItemDelegateForColumn(K_DURUM, new DurumDelegesi(tablo));
    tablo->verticalHeader()->hide();
    tablo->setWordWrap(false);
    tablo->verticalHeader()->setDefaultSectionSize(34);
    tablo->setSortingEnabled(true);
    tablo->sortByColumn(K_IND, Qt::DescendingOrder);
    tablo->hideColumn(K_T_IND);
    tablo->hideColumn(K_T_YUK);
    tablo->setColumnWidth(K_AD, 170);
    tablo->setColumnWidth(K_DURUM, 150);
    grafik->setFixedHeight(220);
    pencere.resize(1280, 640);

    // Sorting and sizes are set up before the rows arrive; the proxy is then told to apply its
    // filter and order to the new data.
    model.guncelle(satirlar());
    filtre.yeniden_uygula();
    std::vector<hiz_grafigi::HizCifti> veri;
    // Remainders of 9 and 5 give two saw-tooth curves with different periods, 40,000 to 280,000
    // and 9,000 to 25,000, so the series are easy to tell apart.
    for (int i = 0; i < 60; ++i) veri.emplace_back(40000.0 + 30000.0 * (i % 9), 9000.0 + 4000.0 * (i % 5));
    grafik->veri_ayarla(veri, QStringLiteral("svchost.exe"));
    // The row is fetched back from the model by its key, so panel and table show the same data.
    panel->guncelle(model.satir(QStringLiteral("svchost.exe")),
                    QApplication::style()->standardIcon(QStyle::SP_ComputerIcon), {"DNS Client", "Windows Event Log"},
                    {{"UDP", "10.0.0.1:53", "NONE"}, {"TCP", "93.184.216.34:443", "ESTABLISHED"},
                     {"TCP", "10.0.0.5:443", "TIME_WAIT"}});
  }

  // Pictures are taken of the whole window, so widget positions must be mapped to it before pixels
  // are read.
  QRect alan(const QWidget* w) const { return QRect(w->mapTo(&pencere, QPoint()), w->size()); }
  // A cell of the table in window coordinates.
  QRect hucre(int satir, int kolon) const {
    const QRect r = tablo->visualRect(filtre.index(satir, kolon));
    // visualRect() is relative to the viewport, not the table, so mapping from the table itself
    // would be off by the header's height.
    return QRect(tablo->viewport()->mapTo(&pencere, r.topLeft()), r.size());
  }
};

// Compares the picture with the live widgets, so the page must not change between the capture and
// this call. The tokens passed in must belong to the scheme that is active, because the state
// colours are read from the current one.
void etkinlik_dogrula(const QImage& resim, EtkinlikSayfasi& s, const Belirtecler& b) {
  // The total row stays first; every state has its dot in its colour.
  ASSERT_EQ(s.filtre.rowCount(), 6);
  EXPECT_EQ(s.filtre.index(0, 0).data(ANAHTAR_ROLU), QString(TOPLAM_ANAHTAR));
  const auto renkler = gorsel::durum_renkleri();
  for (int r = 1; r < 6; ++r) {
    const QString kod = s.filtre.index(r, 0).data(DURUM_ROLU).toString();
    // Stops before at(), which throws for a code that is not in the map.
    ASSERT_FALSE(kod.isEmpty()) << r;
    EXPECT_GE(norvasta::test::renk_sayisi(resim, s.hucre(r, K_DURUM), renkler->at(kod)), 16) << kod.toStdString();
  }
  // The total row carries no state, so none of the state colours may occur in its cell.
  for (const auto& [kod, renk] : *renkler) {
    EXPECT_EQ(norvasta::test::renk_sayisi(resim, s.hucre(0, K_DURUM), renk), 0) << kod.toStdString();
  }
  // The graph's legend marks lie where the graph puts them, in the series colours.
  const QRect g = s.alan(s.grafik);
  // The legend marks are sampled 10 pixels above the graph's bottom edge, at 210 of its 220
  // pixels.
  const int y = g.top() + g.height() - 10;
  EXPECT_EQ(norvasta::test::ornek(resim, g.left() + 19, y), norvasta::test::renk(b.vurgu));
  // The second mark starts at 45% of the width inside 12-pixel margins. For a width of 1000 that
  // is 12 + 976 * 0.45 = 451, and the sample is taken 7 pixels further in.
  const int orta = static_cast<int>(12 + (g.width() - 24) * 0.45);
  EXPECT_EQ(norvasta::test::ornek(resim, g.left() + orta + 7, y), norvasta::test::renk(b.uyari));
  // The panel's state line in the state's colour, its table shown.
  EXPECT_TRUE(s.panel->baglanti_tablosu->isVisible());
  // The panel shows svchost.exe, the limited row. One matching pixel is enough, since smoothed
  // text has few pixels in the pure colour.
  EXPECT_GT(norvasta::test::renk_sayisi(resim, s.alan(s.panel->durum), renkler->at(QStringLiteral("limitli"))), 0);
}

// Reuses the page for a second picture with an application that has no connections. It replaces
// the panel's content, so it has to run after the checks on the first picture.
void baglantisiz(EtkinlikSayfasi& s, const QString& ad) {
  auto satir = s.model.satir(QStringLiteral("tarayici.exe"));
  s.panel->guncelle(satir, QApplication::style()->standardIcon(QStyle::SP_ComputerIcon), {}, {});
  const QImage resim = norvasta::test::yakala(s.pencere);
  norvasta::test::kaydet(resim, ad);
  EXPECT_FALSE(s.panel->baglanti_tablosu->isVisible());
  EXPECT_TRUE(s.panel->bos_etiketi->isVisible());
}

TEST(EtkinlikEkran, Acik) {
  // Scheme and language are set before the page is built, so its widgets start out with them. Each
  // of the three tests sets both and does not depend on the one before.
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  norvasta::test::dil_ayarla("en");
  EtkinlikSayfasi s;
  const QImage resim = norvasta::test::yakala(s.pencere);
  norvasta::test::kaydet(resim, QStringLiteral("etkinlik_acik"));
  etkinlik_dogrula(resim, s, telmirex_tema::belirtecler::ACIK);
  baglantisiz(s, QStringLiteral("etkinlik_acik_baglantisiz"));
}

TEST(EtkinlikEkran, Koyu) {
  norvasta::test::sema_ayarla(RenkSemasi::Koyu);
  norvasta::test::dil_ayarla("en");
  EtkinlikSayfasi s;
  const QImage resim = norvasta::test::yakala(s.pencere);
  norvasta::test::kaydet(resim, QStringLiteral("etkinlik_koyu"));
  etkinlik_dogrula(resim, s, telmirex_tema::belirtecler::KOYU);
  baglantisiz(s, QStringLiteral("etkinlik_koyu_baglantisiz"));
}

TEST(EtkinlikEkran, ArapcaAynalanirGrafikAynalanmaz) {
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  norvasta::test::dil_ayarla("ar");
  EtkinlikSayfasi s;
  const QImage resim = norvasta::test::yakala(s.pencere);
  norvasta::test::kaydet(resim, QStringLiteral("etkinlik_arapca"));
  // The legend is sampled at the same offsets from the graph's left edge as in the other two
  // tests, which proves that the graph is not mirrored.
  etkinlik_dogrula(resim, s, telmirex_tema::belirtecler::ACIK);
  // The table reads right to left: the name column is rightmost; the panel sits at the left.
  EXPECT_GT(s.hucre(0, K_AD).left(), s.hucre(0, K_IND).left());
  EXPECT_LT(s.alan(s.panel).left(), s.alan(s.tablo).left());
  baglantisiz(s, QStringLiteral("etkinlik_arapca_baglantisiz"));
  // Arabic also turns the layout direction around for the whole application, so English is
  // restored for later tests.
  norvasta::test::dil_ayarla("en");
}

}  // namespace
