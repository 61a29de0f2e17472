/*
 * Feeds the info panel widget through its one update call and reads back which named children are
 * visible, what their texts say and what the connection model holds. A fixture owns a shown panel
 * and a spy on that model's resets, and an update passes the row, icon, service names and
 * connections together, so whatever is left out counts as empty. Expected texts are largely built
 * from the translation catalogue and the formatting helpers, so they follow the active language.
 * The last test fills the panel from an engine with a fake process source, where connections show
 * up after collection is switched on and a scan has run, in that order.
 */
#include "norvasta/arayuz/bilgi_paneli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/ceviri.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace {

using namespace norvasta::arayuz::bilgi_paneli;
using norvasta::arayuz::tablo_modeli::UygulamaSatiri;
using norvasta::ceviri::D;
namespace bicim = norvasta::arayuz::bicim;
using norvasta::arayuz::telmirex_tema::tema::RenkSemasi;

// Baseline row that the tests copy and then alter one aspect at a time. No limit, quota or block
// is set here, so a test of those must set them itself.
UygulamaSatiri panel_satiri() {
  UygulamaSatiri s;
  s.anahtar = QStringLiteral("c:\\a\\oyun.exe");
  s.ad = QStringLiteral("oyun.exe");
  s.yol = QStringLiteral("C:\\A\\oyun.exe");
  s.indirme_hiz = 2048;
  s.yukleme_hiz = 10;
  // 5 << 20 is 5 * 1,048,576 = 5,242,880, which still fits an int before it is stored.
  s.toplam_indirme = 5 << 20;
  s.toplam_yukleme = 1000;
  s.durum = QStringLiteral("etkin");
  return s;
}

// The source is 64x64 because QIcon hands out smaller pixmaps but does not enlarge one. The 32x32
// size check on the panel's icon therefore needs a source at least that big.
QIcon kirmizi() {
  QPixmap p(64, 64);
  p.fill(Qt::red);
  return QIcon(p);
}

// Members are built in declaration order, so the panel and its model exist before the spy connects
// to the model. Resets during the panel's own construction are not counted, and the spy is
// destroyed before the panel.
struct PanelTest : ::testing::Test {
  BilgiPaneli panel;
  QSignalSpy sifirlama{panel.baglanti_modeli, &QAbstractItemModel::modelReset};
  PanelTest() {
    panel.resize(300, 700);
    // isVisible() is true only when the ancestors are shown too, so without this call the
    // visibility checks would see nothing.
    panel.show();
  }
  // Collects the object names of the visible descendants at any depth and sorts them, so that one
  // comparison proves both what is shown and what is hidden.
  std::vector<std::string> gorunenler() const {
    std::vector<std::string> a;
    for (const QWidget* w : panel.findChildren<QWidget*>()) {
      // Qt gives its internal helpers, such as a scroll area's viewport, names starting with qt_.
      // They are skipped together with unnamed widgets, so a new widget in the panel needs a name
      // to be noticed here.
      if (!w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_")) && w->isVisible()) {
        a.push_back(w->objectName().toStdString());
      }
    }
    // The child order depends on how the layout was built. After sorting, expected lists must be
    // written in alphabetical order.
    std::sort(a.begin(), a.end());
    return a;
  }
  // Shorthand with empty defaults: naming just a row also clears the services and connections of
  // the previous update.
  void guncelle(const std::optional<UygulamaSatiri>& s, std::vector<std::string> hizmetler = {},
                std::vector<BaglantiUclusu> baglantilar = {}) {
    panel.guncelle(s, s ? kirmizi() : QIcon(), hizmetler, std::move(baglantilar));
  }
};

using Adlar = std::vector<std::string>;

TEST_F(PanelTest, EmptyAtConstructionAndAfterACallWithoutARow) {
  EXPECT_EQ(gorunenler(), (Adlar{"bos_etiketi"}));
  EXPECT_EQ(panel.bos_etiketi->text(), D("panel.secim_yok"));
  EXPECT_EQ(panel.baglanti_basligi->text(), D("panel.baglantilar", {{"sayi", 0}}));

  // Filled first, so that the call without a row has something to clear: the model goes from one
  // row to none.
  guncelle(panel_satiri(), {}, {{"TCP", "1.1.1.1:1", "ESTABLISHED"}});
  EXPECT_EQ(panel.baglanti_modeli->rowCount(), 1);
  guncelle(std::nullopt);
  EXPECT_EQ(gorunenler(), (Adlar{"bos_etiketi"}));
  EXPECT_EQ(panel.bos_etiketi->text(), D("panel.secim_yok"));
  EXPECT_EQ(panel.baglanti_modeli->rowCount(), 0);
}

TEST_F(PanelTest, TheOneLabelServesNoConnectionsAndNoSelection) {
  guncelle(panel_satiri());
  EXPECT_EQ(gorunenler(), (Adlar{"ad", "baglanti_basligi", "bos_etiketi", "durum", "duzenle", "ikon", "kural",
                                 "kural_basligi", "trafik", "trafik_basligi", "yol"}));
  EXPECT_EQ(panel.bos_etiketi->text(), D("panel.baglanti_yok"));
  EXPECT_EQ(panel.baglanti_basligi->text(), D("panel.baglantilar", {{"sayi", 0}}));
  // It stands right below the heading, in the place of the hidden table.
  EXPECT_GT(panel.bos_etiketi->mapTo(&panel, QPoint()).y(), panel.baglanti_basligi->mapTo(&panel, QPoint()).y());
  guncelle(std::nullopt);
  EXPECT_EQ(panel.bos_etiketi->text(), D("panel.secim_yok"));
  EXPECT_EQ(gorunenler(), (Adlar{"bos_etiketi"}));
}

// A null state code hides the line, and a later code must bring it back with both its text and its
// colour. The colour is applied during an update, which is why each scheme switch is followed by
// one before the palette is read.
TEST_F(PanelTest, TheStateLineHidesForNoCodeAndComesBackColoured) {
  auto s = panel_satiri();
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  s.durum = QString();
  guncelle(s);
  EXPECT_FALSE(panel.durum->isVisible());
  s.durum = QStringLiteral("limitli");
  guncelle(s);
  ASSERT_TRUE(panel.durum->isVisible());
  EXPECT_EQ(panel.durum->text(), D("durum.limitli"));
  // Copied by value, so the light colour stays available for comparison after the scheme changes.
  const QColor acik = norvasta::arayuz::gorsel::durum_renkleri()->at(QStringLiteral("limitli"));
  EXPECT_EQ(panel.durum->palette().color(QPalette::WindowText), acik);
  // After a switch the next update takes the new scheme's colour.
  norvasta::test::sema_ayarla(RenkSemasi::Koyu);
  guncelle(s);
  const QColor koyu = norvasta::arayuz::gorsel::durum_renkleri()->at(QStringLiteral("limitli"));
  // Back to light before the checks, with no update in between: the label must still carry the
  // dark colour from its last update.
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  EXPECT_NE(koyu, acik);
  EXPECT_EQ(panel.durum->palette().color(QPalette::WindowText), koyu);
}

// The cases fix the precedence. A block replaces the limits in the text, a single limit still
// prints both lines with a dash for the missing one, and two zeros without a quota give the
// no-rule text. For example, 0 and 4096 yield a dash for download and the formatted 4096 for
// upload.
TEST_F(PanelTest, RuleTexts) {
  const QString ind = D("tablo.indirme_limiti") + QStringLiteral(": ");
  const QString yuk = D("tablo.yukleme_limiti") + QStringLiteral(": ");
  struct Ornek {
    const char* ad;
    bool engelli;
    qint64 indirme, yukleme;
    bool kota;
    QString beklenen;
  };
  const std::vector<Ornek> ornekler = {
      {"blocked with limits", true, 100, 200, false, D("ipucu.engelli")},
      {"upload limit only", false, 0, 4096, false, ind + BOS + QLatin1Char('\n') + yuk + bicim::limit(4096)},
      {"both limits", false, 1024, 2048, false,
       ind + bicim::limit(1024) + QLatin1Char('\n') + yuk + bicim::limit(2048)},
      {"neither", false, 0, 0, false, D("panel.kural_yok")},
      {"quota only, used up", false, 0, 0, true,
       D("tablo.kota") + QStringLiteral(": ") + bicim::soldan_saga(QStringLiteral("1 / 2")) + QLatin1Char('\n') +
           D("durum.kota") + QStringLiteral(": ") + D("kota.kes")},
  };
  for (const auto& o : ornekler) {
    // A fresh copy per case keeps the quota fields of one case from leaking into the next.
    auto s = panel_satiri();
    s.engelli = o.engelli;
    s.indirme_limiti = o.indirme;
    s.yukleme_limiti = o.yukleme;
    if (o.kota) {
      s.kota_engelli = true;
      s.kota_metin = QStringLiteral("1 / 2");
    }
    guncelle(s);
    // The streamed name tells which case failed, since all of them share this one check.
    EXPECT_EQ(panel.kural->text(), o.beklenen) << o.ad;
  }
}

// Zero is treated differently by kind: a speed of 0 is printed as a zero speed, while a total of 0
// becomes a dash. The line order is download speed, upload speed, downloaded total, uploaded
// total.
TEST_F(PanelTest, TrafficLinesZerosAndPath) {
  auto s = panel_satiri();
  guncelle(s);
  EXPECT_EQ(panel.trafik->text(),
            D("tablo.indirme") + QStringLiteral(": ") + bicim::hiz_sifirli(2048) + QLatin1Char('\n') +
                D("tablo.yukleme") + QStringLiteral(": ") + bicim::hiz_sifirli(10) + QLatin1Char('\n') +
                D("tablo.toplam_indirilen") + QStringLiteral(": ") + bicim::toplam(5 << 20) + QLatin1Char('\n') +
                D("tablo.toplam_yuklenen") + QStringLiteral(": ") + bicim::toplam(1000));
  EXPECT_EQ(panel.yol->text(), QStringLiteral("C:\\A\\oyun.exe"));
  EXPECT_EQ(panel.ad->text(), QStringLiteral("oyun.exe"));
  EXPECT_FALSE(panel.ikon->pixmap().isNull());
  // Device-independent size keeps the check valid on displays with a scale factor, where the
  // pixmap has more physical pixels.
  EXPECT_EQ(panel.ikon->pixmap().deviceIndependentSize(), QSizeF(32, 32));

  s.indirme_hiz = s.yukleme_hiz = 0;
  s.toplam_indirme = s.toplam_yukleme = 0;
  s.yol = QString();
  guncelle(s);
  const QStringList satirlar = panel.trafik->text().split(QLatin1Char('\n'));
  // An assertion, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(satirlar.size(), 4);
  EXPECT_EQ(satirlar[0], D("tablo.indirme") + QStringLiteral(": ") + bicim::hiz_sifirli(0));
  EXPECT_FALSE(satirlar[0].endsWith(BOS));
  EXPECT_EQ(satirlar[2], D("tablo.toplam_indirilen") + QStringLiteral(": ") + BOS);
  EXPECT_EQ(satirlar[3], D("tablo.toplam_yuklenen") + QStringLiteral(": ") + BOS);
  EXPECT_EQ(BOS, QString(QChar(0x2014)));
  EXPECT_EQ(panel.yol->text(), D("tablo.sistem_sureci"));
  // The path may be missing in two ways, as an empty string or as an absent optional. Both must
  // give the same system process text.
  s.yol.reset();
  guncelle(s);
  EXPECT_EQ(panel.yol->text(), D("tablo.sistem_sureci"));
}

TEST_F(PanelTest, ServicesNoneOrTwo) {
  // Names are joined with a comma and a space, and the non-ASCII letter checks that the
  // std::string input is read as UTF-8.
  guncelle(panel_satiri(), {"Alfa Hizmeti", "Şebeke"});
  EXPECT_TRUE(panel.hizmet_basligi->isVisible());
  EXPECT_TRUE(panel.hizmetler->isVisible());
  EXPECT_EQ(panel.hizmetler->text(), QStringLiteral("Alfa Hizmeti, Şebeke"));
  // An update without services must hide the heading along with the list, or the previous
  // application's services would stay on screen.
  guncelle(panel_satiri());
  EXPECT_FALSE(panel.hizmet_basligi->isVisible());
  EXPECT_FALSE(panel.hizmetler->isVisible());
}

TEST_F(PanelTest, ConnectionsSortedAndAResetOnlyOnChange) {
  const std::vector<BaglantiUclusu> liste = {
      {"UDP", "1.1.1.1:53", "NONE"},
      {"TCP", "9.9.9.9:53", "ESTABLISHED"},
      {"TCP", "10.0.0.5:443", "TIME_WAIT"},
      {"TCP", "10.0.0.5:443", "ESTABLISHED"},
  };
  guncelle(panel_satiri(), {}, liste);
  EXPECT_TRUE(panel.baglanti_tablosu->isVisible());
  EXPECT_FALSE(panel.bos_etiketi->isVisible());
  EXPECT_EQ(panel.baglanti_basligi->text(), D("panel.baglantilar", {{"sayi", 4}}));
  EXPECT_EQ(panel.baglanti_modeli->satirlar(),
            (std::vector<BaglantiUclusu>{{"TCP", "10.0.0.5:443", "ESTABLISHED"},
                                         {"TCP", "10.0.0.5:443", "TIME_WAIT"},
                                         {"TCP", "9.9.9.9:53", "ESTABLISHED"},
                                         {"UDP", "1.1.1.1:53", "NONE"}}));
  EXPECT_EQ(sifirlama.count(), 1);
  // The same four entries reversed sort to the same list, so the model must not reset. A reset
  // would make the view rebuild itself on updates that change nothing.
  const auto ters = std::vector<BaglantiUclusu>(liste.rbegin(), liste.rend());
  guncelle(panel_satiri(), {}, ters);
  EXPECT_EQ(sifirlama.count(), 1);
  // Dropping to one entry is a real change and raises the count from 1 to 2.
  guncelle(panel_satiri(), {}, {liste[0]});
  EXPECT_EQ(sifirlama.count(), 2);
}

// A QLabel defaults to guessing the format, which would render such a name as bold text. Names and
// paths come from outside the program, so each label needs plain text set explicitly.
TEST_F(PanelTest, MarkupInNamesShowsLiterally) {
  auto s = panel_satiri();
  s.ad = QStringLiteral("<b>kalin</b>");
  s.yol = QStringLiteral("/opt/<img src=x>");
  guncelle(s, {"<b>hizmet</b>"});
  for (const QLabel* e : panel.findChildren<QLabel*>()) {
    EXPECT_EQ(e->textFormat(), Qt::PlainText) << e->objectName().toStdString();
  }
  EXPECT_EQ(panel.ad->text(), QStringLiteral("<b>kalin</b>"));
  EXPECT_EQ(panel.hizmetler->text(), QStringLiteral("<b>hizmet</b>"));
  // Plain text sizes the label by its characters: the markup is not swallowed.
  QLabel duz(QStringLiteral("<b>kalin</b>"));
  duz.setTextFormat(Qt::PlainText);
  // Font and word wrap both enter the size hint, so the reference label must match the panel's in
  // these for the text format to be the one thing compared.
  duz.setFont(panel.ad->font());
  duz.setWordWrap(true);
  EXPECT_EQ(panel.ad->sizeHint().width(), duz.sizeHint().width());
}

// At its least width, in languages with long titles too, the connection list shows its three
// titles and an open connection's state whole, without a horizontal scroll bar (the address
// loses its middle first). A longer state word shows whole too: the columns then scroll.
TEST_F(PanelTest, TheLeastWidthShowsTheConnectionTitles) {
  for (const char* dil : {"en", "ar", "de"}) {
    SCOPED_TRACE(dil);
    norvasta::test::dil_ayarla(dil);
    // A new panel per language, built after the switch, so its titles and column widths belong to
    // that language.
    BilgiPaneli p;
    p.resize(p.minimumWidth(), 600);
    p.guncelle(panel_satiri(), QIcon(), {}, {{"TCP", "203.0.113.100:443", "ESTABLISHED"}});
    p.show();
    // Lets the pending show and layout events run, since section sizes are not final before that.
    QCoreApplication::processEvents();
    QTableView* t = p.baglanti_tablosu;
    QHeaderView* b = t->horizontalHeader();
    // Checks that each title fits its column and returns the summed column widths. Contents are
    // measured in columns 0 and 2 only, because the address in column 1 may be elided.
    const auto tam = [&] {
      int toplam = 0;
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GE(norvasta::test::baslik_payi(*b, k), 0);
        toplam += b->sectionSize(k);
        for (int r = 0; r < t->model()->rowCount() && k != 1; ++r) {
          const QModelIndex i = t->model()->index(r, k);
          EXPECT_LE(t->sizeHintForIndex(i).width(), b->sectionSize(k)) << i.data().toString().toStdString();
        }
      }
      return toplam;
    };
    EXPECT_LE(tam(), t->viewport()->width());
    EXPECT_FALSE(t->horizontalScrollBar()->isVisible());
    p.guncelle(panel_satiri(), QIcon(), {}, {{"TCP", "203.0.113.10:443", "CLOSE_WAIT"}});
    QCoreApplication::processEvents();
    // The sum is dropped on purpose: with this state the columns may be wider than the viewport,
    // but titles and states must still be whole.
    tam();
  }
  // The language is global, so English is put back for the tests that follow.
  norvasta::test::dil_ayarla("en");
}

TEST_F(PanelTest, WidgetsAndTableAsSetUp) {
  EXPECT_EQ(BilgiPaneli::GENISLIK, 300);
  EXPECT_GE(panel.minimumWidth(), 240);
  EXPECT_EQ(panel.duzenle->text(), D("panel.duzenle"));
  EXPECT_EQ(panel.kural_basligi->text(), D("panel.kural"));
  EXPECT_TRUE(panel.kural_basligi->font().bold());
  // Section headings stand out by weight alone, at the same point size as the body text.
  EXPECT_EQ(panel.kural_basligi->font().pointSizeF(), panel.kural->font().pointSizeF());
  EXPECT_TRUE(panel.ad->font().bold());
  EXPECT_EQ(panel.ad->font().pointSizeF(), 11.0);
  // A palette role instead of a fixed colour lets the path text follow the palette.
  EXPECT_EQ(panel.yol->foregroundRole(), QPalette::PlaceholderText);
  EXPECT_TRUE(panel.yol->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  EXPECT_FALSE(panel.trafik->wordWrap());
  EXPECT_EQ(panel.bos_etiketi->alignment(), Qt::AlignTop);
  EXPECT_TRUE(panel.styleSheet().isEmpty());

  const QTableView* t = panel.baglanti_tablosu;
  EXPECT_EQ(t->model(), panel.baglanti_modeli);
  EXPECT_EQ(t->selectionMode(), QAbstractItemView::NoSelection);
  EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(t->alternatingRowColors());
  EXPECT_FALSE(t->showGrid());
  EXPECT_FALSE(t->wordWrap());
  EXPECT_EQ(t->textElideMode(), Qt::ElideMiddle);
  EXPECT_TRUE(t->verticalHeader()->isHidden());
  EXPECT_EQ(t->verticalHeader()->defaultSectionSize(), 24);
  // The panel fits the columns itself (the screenshot test measures the fit); the user may drag
  // them.
  EXPECT_FALSE(t->horizontalHeader()->stretchLastSection());
  EXPECT_FALSE(t->horizontalHeader()->highlightSections());
  for (int k = 0; k < 3; ++k) EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(k), QHeaderView::Interactive);
  EXPECT_EQ(t->minimumHeight(), 120);
  // The model already delivers sorted rows, so the view must not offer an order of its own.
  EXPECT_FALSE(t->isSortingEnabled());

  const auto* alan = panel.findChild<QScrollArea*>();
  ASSERT_TRUE(alan);
  EXPECT_TRUE(alan->widgetResizable());
  EXPECT_EQ(alan->frameShape(), QFrame::NoFrame);
}

}  // namespace

// ---- On the real engine ----
#include "norvasta/kurallar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/sahte_surec_bilgisi.h"

namespace {

namespace sb = norvasta::platform::surec_bilgisi;
using norvasta::sistem::motor::Motor;

// Walks the engine through collection on, off and on again, with an explicit scan at each step,
// and checks what the panel shows after each.
TEST(PanelMotor, ConnectionsAndServicesOnlyWhileCollectionIsOn) {
  const std::string yol = "C:\\Windows\\svchost.exe";
  // Engine lookups go by this key, so it is derived with the same function the program uses
  // instead of being typed in.
  const std::string anahtar = norvasta::yollar::yol_anahtari(yol);
  norvasta::kurallar::KuralDeposu depo{norvasta::test::yeni_klasor("panel_motor") / "kurallar.json"};
  auto bilgi = std::make_shared<norvasta::test::SahteSurecBilgisi>();
  bilgi->surecler_ayarla({{40, "svchost.exe", yol}});
  sb::Soket soket;
  soket.sahip = 40;
  soket.uzak = sb::Uc{"93.184.216.34", 443};
  soket.durum = "ESTABLISHED";
  bilgi->soketler_ayarla({soket});
  // The service is tied to process 40, which also owns the socket. The panel is later expected to
  // show the display name "DNS Client", not the short name.
  bilgi->hizmetler_ayarla({{{"Dnscache", "DNS Client", "h1"}, {40}}});
  Motor::Secenekler secenekler;
  secenekler.surucu = std::make_shared<norvasta::platform::sanal_surucu::SanalSurucu>();
  secenekler.bilgi = bilgi;
  // The long interval leaves the timing to the explicit tara() calls, so no periodic scan changes
  // the data between two checks.
  secenekler.tarama_sn = 3600;
  Motor motor(depo, std::move(secenekler));

  BilgiPaneli panel;
  panel.show();
  UygulamaSatiri s = panel_satiri();
  s.anahtar = QString::fromStdString(anahtar);
  // Captures by reference and asks the engine afresh on each call, so the panel sees the state at
  // that moment.
  auto besle = [&] { panel.guncelle(s, QIcon(), motor.hizmetler(anahtar), motor.baglantilar(anahtar)); };

  motor.baglanti_toplama(true);
  motor.surecler().tara();
  besle();
  EXPECT_EQ(panel.hizmetler->text(), QStringLiteral("DNS Client"));
  EXPECT_TRUE(panel.baglanti_tablosu->isVisible());
  ASSERT_EQ(panel.baglanti_modeli->rowCount(), 1);
  EXPECT_EQ(panel.baglanti_modeli->index(0, 1).data(), QStringLiteral("93.184.216.34:443"));

  // Switching off takes effect here together with a scan, after which the socket is still in the
  // fake source but no longer reaches the panel.
  motor.baglanti_toplama(false);
  motor.surecler().tara();
  besle();
  EXPECT_FALSE(panel.baglanti_tablosu->isVisible());
  EXPECT_EQ(panel.bos_etiketi->text(), D("panel.baglanti_yok"));
  motor.baglanti_toplama(true);
  besle();  // until the next scan
  EXPECT_EQ(panel.bos_etiketi->text(), D("panel.baglanti_yok"));
  motor.surecler().tara();
  besle();
  EXPECT_TRUE(panel.baglanti_tablosu->isVisible());
  motor.durdur();
}

}  // namespace
