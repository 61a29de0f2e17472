// The proxy and the state dot delegate of the application table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QWidget>

#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/tablo_modeli.h"

namespace {

using namespace norvasta::arayuz::tablo_modeli;

// An infinite silence lies past every finite limit, so a row carrying it is hidden by the
// only-active filter unless something else, such as a rule, keeps it.
constexpr double FILTRE_SONSUZ = std::numeric_limits<double>::infinity();

// Fills just the fields that the filter and the name and path sorts read. Speeds, limits and quota
// keep their defaults, and a test sets them on the returned copy. The silence is in seconds.
UygulamaSatiri filtre_satiri(const QString& anahtar, const QString& ad, std::optional<QString> yol, double sessiz,
                     bool kural = false) {
  UygulamaSatiri s;
  s.anahtar = anahtar;
  s.ad = ad;
  s.yol = std::move(yol);
  s.sessiz_sn = sessiz;
  s.kurali_var = kural;
  return s;
}

// The huge download speed would put this row last in an ascending speed sort if it were ordered by
// value, so finding it first shows that its key alone pins it.
UygulamaSatiri toplam_satiri() {
  auto s = filtre_satiri(TOPLAM_ANAHTAR, QStringLiteral("Bilgisayar"), std::nullopt, 0.0);
  s.indirme_hiz = 1e9;
  return s;
}

// The model is declared before the proxy, so it is destroyed after it and the proxy keeps a live
// source throughout. The icon provider returns empty icons because no test here looks at them.
struct FiltreTest : ::testing::Test {
  UygulamaModeli model{[](const std::optional<QString>&) { return QIcon(); }};
  FiltreModeli filtre;
  FiltreTest() { filtre.setSourceModel(&model); }

  // Reads the keys through the proxy from top to bottom, so one comparison checks both which rows
  // pass the filter and the order they stand in.
  std::vector<QString> gorunen() const {
    std::vector<QString> a;
    for (int r = 0; r < filtre.rowCount(); ++r) a.push_back(filtre.index(r, 0).data(ANAHTAR_ROLU).toString());
    return a;
  }
};

// With the dynamic filter off, changed source values neither hide nor move a row by themselves;
// the later tests rely on this when they call yeniden_uygula.
TEST_F(FiltreTest, StartsOnlyActiveWithoutSearch) {
  FiltreModeli yeni;
  EXPECT_TRUE(yeni.yalniz_etkin());
  EXPECT_EQ(yeni.arama(), QString());
  EXPECT_FALSE(yeni.dynamicSortFilter());
  EXPECT_EQ(yeni.sortRole(), SIRALAMA_ROLU);
  EXPECT_EQ(yeni.sortCaseSensitivity(), Qt::CaseInsensitive);
}

// Without a search, a row is visible up to and including 30.0 s of silence, or at any silence if
// it has a rule: 30.0 passes, 30.1 does not, and the row with a rule passes at 3600. A search sets
// that test aside and matches the name or the path instead.
TEST_F(FiltreTest, SearchOnlyActiveAndRowGiveVisibility) {
  const std::vector<UygulamaSatiri> satirlar = {
      toplam_satiri(),
      filtre_satiri(QStringLiteral("otuz"), QStringLiteral("Otuz"), QStringLiteral("/a/otuz"), 30.0),
      filtre_satiri(QStringLiteral("otuzbir"), QStringLiteral("OtuzBir"), QStringLiteral("/a/otuzbir"), 30.1),
      filtre_satiri(QStringLiteral("hic"), QStringLiteral("Hic"), std::nullopt, FILTRE_SONSUZ),
      filtre_satiri(QStringLiteral("kurallı"), QStringLiteral("Kurallı"), QStringLiteral("/b/KURAL.exe"), 3600.0, true),
      filtre_satiri(QStringLiteral("saat"), QStringLiteral("Saatlik"), QStringLiteral("/c/Tarayıcı/x"), 3600.0),
  };
  model.guncelle(satirlar);
  struct Ornek {
    const char* arama;
    bool yalniz_etkin;
    std::vector<const char*> beklenen;
  };
  // The search text is trimmed and compared without case: "  OTUZ " becomes "otuz" and finds both
  // "Otuz" and "OtuzBir", while three spaces come down to no search at all.
  const std::vector<Ornek> ornekler = {
      {"", true, {"__toplam__", "otuz", "kurallı"}},
      {"   ", true, {"__toplam__", "otuz", "kurallı"}},
      {"", false, {"__toplam__", "otuz", "otuzbir", "hic", "kurallı", "saat"}},
      {"  OTUZ ", true, {"otuz", "otuzbir"}},            // the silent one too: no only-active filter
      {"kural.exe", true, {"kurallı"}},                 // the path, any case
      {"tarayıcı", true, {"saat"}},                     // non-ASCII in the path
      {"hic", false, {"hic"}},                          // a path that is none counts as empty text
      {"bilgisayar", true, {}},                         // the total row never matches a search
      {".*", false, {}},                                // a plain substring, not a pattern
  };
  for (const auto& o : ornekler) {
    // No re-run is asked for after these two calls, so each setter has to filter the rows itself.
    // All examples share one proxy, so each also checks the change from the settings before it.
    filtre.yalniz_etkin_ayarla(o.yalniz_etkin);
    filtre.arama_ayarla(QString::fromUtf8(o.arama));
    std::vector<QString> beklenen;
    for (const char* b : o.beklenen) beklenen.push_back(QString::fromUtf8(b));
    EXPECT_EQ(gorunen(), beklenen) << '"' << o.arama << "\" " << o.yalniz_etkin;
    // The total row is visible but is no application, so it is taken off the count: the first
    // example shows three rows and counts 2, while "hic" shows one row and counts 1.
    const int uygulamalar = static_cast<int>(beklenen.size()) -
                            (std::find(beklenen.begin(), beklenen.end(), TOPLAM_ANAHTAR) != beklenen.end() ? 1 : 0);
    EXPECT_EQ(filtre.uygulama_sayisi(), uygulamalar) << o.arama;
  }
  // The getter gives back the normalised text, not the text as typed.
  filtre.arama_ayarla(QStringLiteral("  AbC "));
  EXPECT_EQ(filtre.arama(), QStringLiteral("abc"));
}

// The sleeping row has infinite silence and no rule, so only the total row passes. The row count
// alone would then suggest there is something to list, which is why the application count is kept
// apart.
TEST_F(FiltreTest, OnlyTheTotalRowCountsNoApplication) {
  model.guncelle({toplam_satiri(), filtre_satiri(QStringLiteral("uyuyan"), QStringLiteral("u"), std::nullopt, FILTRE_SONSUZ)});
  EXPECT_EQ(filtre.rowCount(), 1);
  EXPECT_EQ(filtre.uygulama_sayisi(), 0);
}

// The total row is pinned in both directions, so a descending sort reverses only the rows below
// it.
TEST_F(FiltreTest, TheTotalRowIsFirstInEveryColumnAndOrder) {
  // Attached before the first filter or sort, so that an inconsistent signal or index during any
  // of them stops the test at once.
  QAbstractItemModelTester denetci(&filtre, QAbstractItemModelTester::FailureReportingMode::Fatal);
  filtre.yalniz_etkin_ayarla(false);
  auto a = filtre_satiri(QStringLiteral("a"), QStringLiteral("Zeta"), QStringLiteral("/z"), 0.0);
  a.indirme_hiz = 10;
  a.engelli = true;
  auto b = filtre_satiri(QStringLiteral("b"), QStringLiteral("alfa"), QStringLiteral("/A"), 0.0);
  b.indirme_hiz = 20;
  b.kota_yuzde = 80.0;
  auto c = filtre_satiri(QStringLiteral("c"), QStringLiteral("Beta"), std::nullopt, 50.0);
  c.indirme_hiz = 0.5;
  c.yukleme_limiti = 1;
  auto t = toplam_satiri();
  model.guncelle({a, t, b, c});  // the total row not first in the model
  struct Ornek {
    int kolon;
    std::vector<const char*> artan;
  };
  // The values give each column its own order, so sorting by the wrong column shows up. Names run
  // alfa, Beta, Zeta; speeds 0.5, 10, 20; paths run from the absent one, which sorts as empty
  // text, through "/A" to "/z".
  const std::vector<Ornek> ornekler = {
      {K_AD, {"b", "c", "a"}},
      {K_IND, {"c", "a", "b"}},
      {K_DURUM, {"a", "b", "c"}},  // "engelli", "etkin", "limitli"
      {K_YOL, {"c", "b", "a"}},
  };
  for (const auto& o : ornekler) {
    for (const auto sira : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      filtre.sort(o.kolon, sira);
      auto g = gorunen();
      ASSERT_EQ(g.size(), 4u);
      EXPECT_EQ(g[0], TOPLAM_ANAHTAR) << o.kolon << " " << sira;
      std::vector<QString> beklenen;
      for (const char* x : o.artan) beklenen.push_back(QString::fromUtf8(x));
      // An exact mirror can be expected because no two of the three rows tie in these columns.
      if (sira == Qt::DescendingOrder) std::reverse(beklenen.begin(), beklenen.end());
      EXPECT_EQ(std::vector<QString>(g.begin() + 1, g.end()), beklenen) << o.kolon << " " << sira;
    }
  }
  // No quota (-1.0) sorts ahead of every quota.
  for (const auto sira : {Qt::AscendingOrder, Qt::DescendingOrder}) {
    filtre.sort(K_KOTA, sira);
    const auto g = gorunen();
    EXPECT_EQ(g[0], TOPLAM_ANAHTAR);
    // Rows "a" and "c" have no quota and tie at -1.0, so only the place of "b", at 80.0, is
    // certain: last when ascending, and right below the total row when descending.
    EXPECT_EQ(sira == Qt::AscendingOrder ? g[3] : g[1], QStringLiteral("b"));
  }
}

// The keys read once per sort order rows exactly as the base comparison of the same role does.
TEST_F(FiltreTest, EveryColumnSortsAsTheBaseProxyWould) {
  filtre.yalniz_etkin_ayarla(false);
  std::vector<UygulamaSatiri> satirlar;
  // Mixes upper and lower case, letters outside ASCII and leading digits. "alfa" and "Alfa" tie
  // without case, and "10.exe" against "9.exe" tells a text comparison from a numeric one.
  const char* adlar[] = {"zeta", "Ärger", "alfa", "ÇAY", "beta", "İzmir", "izmir", "Alfa", "éclair", "10.exe", "9.exe"};
  int i = 0;
  for (const char* ad : adlar) {
    auto s = filtre_satiri(QString::number(i), QString::fromUtf8(ad), QStringLiteral("/p/") + QString::fromUtf8(ad), i % 3);
    // The speeds are all different (row 1 gives 37 % 11 = 4), while the upload limits cycle
    // through 0 to 3 and so make ties. Only odd rows have a quota, which mixes absent and present
    // keys in one column.
    s.indirme_hiz = (i * 37) % 11;
    s.yukleme_limiti = (i * 5) % 4;
    s.kota_yuzde = i % 2 ? std::optional<double>(i * 7.0) : std::nullopt;
    satirlar.push_back(s);
    ++i;
  }
  model.guncelle(satirlar);
  // The reference has the same source, role and case rule but nothing else. No total row is in the
  // data, because the base comparison would not pin it.
  QSortFilterProxyModel taban;
  taban.setSourceModel(&model);
  taban.setSortRole(SIRALAMA_ROLU);
  taban.setSortCaseSensitivity(Qt::CaseInsensitive);
  for (int kolon = 0; kolon < model.columnCount(); ++kolon) {
    for (const auto sira : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      // Both proxies go through the same sequence of sorts, so rows that tie enter each sort in
      // the same order on both sides.
      filtre.sort(kolon, sira);
      taban.sort(kolon, sira);
      std::vector<QString> beklenen;
      for (int r = 0; r < taban.rowCount(); ++r) beklenen.push_back(taban.index(r, 0).data(ANAHTAR_ROLU).toString());
      EXPECT_EQ(gorunen(), beklenen) << kolon << " " << sira;
    }
  }
}

// The state column sorts by the text of the code: empty, engelli, etkin, kota, limitli, zamanlama.
// The rows are added in a different order, so the result cannot come from insertion.
TEST_F(FiltreTest, StateCodesSortInTheirOwnOrder) {
  filtre.yalniz_etkin_ayarla(false);
  std::vector<UygulamaSatiri> satirlar;
  // A silence of 100 s gives no state by itself, so the code of each row comes only from the field
  // its function sets.
  auto ekle = [&](const char* anahtar, auto kur) {
    auto s = filtre_satiri(QString::fromUtf8(anahtar), QString::fromUtf8(anahtar), std::nullopt, 100.0);
    kur(s);
    satirlar.push_back(s);
  };
  ekle("z", [](UygulamaSatiri& s) { s.zamanlama_disi = true; });
  ekle("l", [](UygulamaSatiri& s) { s.indirme_limiti = 5; });
  ekle("k", [](UygulamaSatiri& s) { s.kota_engelli = true; });
  ekle("e", [](UygulamaSatiri& s) { s.sessiz_sn = 1; });
  ekle("bos", [](UygulamaSatiri&) {});
  ekle("g", [](UygulamaSatiri& s) { s.engelli = true; });
  model.guncelle(satirlar);
  filtre.sort(K_DURUM, Qt::AscendingOrder);
  EXPECT_EQ(gorunen(), (std::vector<QString>{QStringLiteral("bos"), QStringLiteral("g"), QStringLiteral("e"),
                                             QStringLiteral("k"), QStringLiteral("l"), QStringLiteral("z")}));
}

// Without a sort column, a re-run must not pick one: "b" stays ahead of "a" as in the model, and
// the column is still -1 afterwards.
TEST_F(FiltreTest, ReapplyingWithoutASortColumnOnlyFilters) {
  model.guncelle({filtre_satiri(QStringLiteral("b"), QStringLiteral("b"), std::nullopt, 0.0),
                  filtre_satiri(QStringLiteral("a"), QStringLiteral("a"), std::nullopt, 0.0)});
  ASSERT_EQ(filtre.sortColumn(), -1);
  filtre.yeniden_uygula();
  EXPECT_EQ(gorunen(), (std::vector<QString>{QStringLiteral("b"), QStringLiteral("a")}));
  EXPECT_EQ(filtre.sortColumn(), -1);

  // Falling silent hides a row only at the next re-run, and changed values do not re-sort.
  filtre.sort(K_AD, Qt::AscendingOrder);
  // "0 b" would now sort ahead of "a", and "a" has become too silent to show. Neither takes effect
  // until the re-run, which then leaves "b" alone.
  model.guncelle({filtre_satiri(QStringLiteral("b"), QStringLiteral("0 b"), std::nullopt, 0.0),
                  filtre_satiri(QStringLiteral("a"), QStringLiteral("a"), std::nullopt, 99.0)});
  EXPECT_EQ(gorunen(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
  filtre.yeniden_uygula();
  EXPECT_EQ(gorunen(), (std::vector<QString>{QStringLiteral("b")}));
}

// A selection holds persistent indexes, so a re-run that moves rows has to carry those indexes
// along; otherwise the selection would end up on another program.
TEST_F(FiltreTest, TheSelectionFollowsItsRowAcrossASort) {
  filtre.yalniz_etkin_ayarla(false);
  auto a = filtre_satiri(QStringLiteral("a"), QStringLiteral("a"), std::nullopt, 0.0);
  a.indirme_hiz = 1;
  auto b = filtre_satiri(QStringLiteral("b"), QStringLiteral("b"), std::nullopt, 0.0);
  b.indirme_hiz = 2;
  model.guncelle({toplam_satiri(), a, b});
  filtre.sort(K_IND, Qt::DescendingOrder);
  QItemSelectionModel secim(&filtre);
  // Descending speed puts the total row at 0, "b" with 2 at row 1 and "a" with 1 at row 2.
  secim.select(filtre.index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_EQ(secim.selectedRows().value(0).data(ANAHTAR_ROLU), QStringLiteral("a"));
  // At 5 against 2, "a" passes "b" and moves from row 2 to row 1 in the re-run.
  a.indirme_hiz = 5;
  model.guncelle({toplam_satiri(), a, b});
  filtre.yeniden_uygula();
  ASSERT_EQ(secim.selectedRows().size(), 1);
  EXPECT_EQ(secim.selectedRows()[0].row(), 1);
  EXPECT_EQ(secim.selectedRows()[0].data(ANAHTAR_ROLU), QStringLiteral("a"));
}

// A re-run that finds the rows in order leaves them alone (no layout change); otherwise it ends
// where the re-run that always sorts ends, ties kept in their order.
TEST_F(FiltreTest, AReRunSortsOnlyRowsThatStandOutOfOrder) {
  // Each step edits the rows the previous step left, so the order of the steps matters. The flag
  // says whether the visible keys differ once the re-run is done.
  struct Adim {
    const char* ad;
    std::function<void(std::vector<UygulamaSatiri>&)> degistir;
    bool yer_degisir;
  };
  struct Siralama {
    int kolon;
    Qt::SortOrder sira;
    std::vector<Adim> adimlar;
  };
  // Makes a step that sets the download speed of one row. The index and the speed are captured by
  // value because the step runs after this call has returned.
  const auto hiz = [](int i, double d) { return [i, d](std::vector<UygulamaSatiri>& v) { v[i].indirme_hiz = d; }; };
  // The speed steps start from c=3, b=2, a=1 below the total row, with d hidden. Setting b to 2.5
  // moves nothing, and a at 2.5 ties with b and stays below it. At 9, a leads; d then comes back
  // with 4 between a and c; and c at 20 finally goes to the top.
  const std::vector<Siralama> siralamalar{
      {K_IND,
       Qt::DescendingOrder,
       {{"nothing changes", [](std::vector<UygulamaSatiri>&) {}, false},
        {"a value changes within its place", hiz(2, 2.5), false},
        {"a tie is made: the rows keep their order", hiz(1, 2.5), false},
        {"a row overtakes the ones above", hiz(1, 9.0), true},
        {"a silent row comes back through the filter", [](std::vector<UygulamaSatiri>& v) { v[4].sessiz_sn = 0.0; },
         true},
        {"the total row stays first", hiz(0, 0.0), false},
        {"nothing changes after the rows were found in order", [](std::vector<UygulamaSatiri>&) {}, false},
        {"then a row overtakes again", hiz(3, 20.0), true}}},
      {K_AD,
       Qt::AscendingOrder,
       {{"nothing changes", [](std::vector<UygulamaSatiri>&) {}, false},
        {"only the case of a name changes", [](std::vector<UygulamaSatiri>& v) { v[1].ad = QStringLiteral("B"); },
         false},
        {"a name moves past another", [](std::vector<UygulamaSatiri>& v) { v[1].ad = QStringLiteral("zz"); }, true}}},
  };
  for (const auto& s : siralamalar) {
    SCOPED_TRACE(s.kolon);
    std::vector<UygulamaSatiri> satirlar{toplam_satiri(),
                                         filtre_satiri(QStringLiteral("a"), QStringLiteral("b"), {}, 0.0),
                                         filtre_satiri(QStringLiteral("b"), QStringLiteral("c"), {}, 0.0),
                                         filtre_satiri(QStringLiteral("c"), QStringLiteral("d"), {}, 0.0),
                                         filtre_satiri(QStringLiteral("d"), QStringLiteral("e"), {}, 99.0)};
    // Starts at 1 so that the total row keeps its own speed; rows a to d get 1 to 4.
    for (std::size_t i = 1; i < satirlar.size(); ++i) satirlar[i].indirme_hiz = static_cast<double>(i);
    UygulamaModeli m([](const std::optional<QString>&) { return QIcon(); });
    FiltreModeli f;
    FiltreModeli her_sefer;  // re-runs as filter and sort, always
    // The filter is off while the first sort runs, so d is placed among the others too. Turning it
    // on afterwards drops d, which has been silent for 99 s, and the steps begin from a sorted
    // table with one row hidden.
    for (FiltreModeli* p : {&f, &her_sefer}) {
      p->setSourceModel(&m);
      p->yalniz_etkin_ayarla(false);
    }
    m.guncelle(satirlar);
    f.sort(s.kolon, s.sira);
    her_sefer.sort(s.kolon, s.sira);
    for (FiltreModeli* p : {&f, &her_sefer}) p->yalniz_etkin_ayarla(true);
    const auto sira = [](const FiltreModeli& p) {
      std::vector<QString> a;
      for (int r = 0; r < p.rowCount(); ++r) a.push_back(p.index(r, 0).data(ANAHTAR_ROLU).toString());
      return a;
    };
    // Connected after the setup, so the layout changes of the first sort are not counted.
    QSignalSpy yerlesim(&f, &QAbstractItemModel::layoutChanged);
    for (const auto& a : s.adimlar) {
      SCOPED_TRACE(a.ad);
      a.degistir(satirlar);
      m.guncelle(satirlar);
      // Taken after the model update but before the re-run, so a difference between the two orders
      // comes from the re-run alone.
      const auto once = sira(f);
      f.yeniden_uygula();
      her_sefer.yalniz_etkin_ayarla(true);
      her_sefer.sort(s.kolon, s.sira);
      EXPECT_EQ(sira(f), sira(her_sefer));
      EXPECT_EQ(sira(f) != once, a.yer_degisir);
      // A row the filter lets in again is placed by the base proxy itself.
      if (sira(f).size() == once.size()) {
        // Exactly one layout change for a step that moves rows, and none when they are already in
        // order.
        EXPECT_EQ(yerlesim.count(), a.yer_degisir ? 1 : 0);
      }
      // The count is taken per step, so signals of this one must not carry into the next.
      yerlesim.clear();
    }
  }
}

// ---- State dot delegate ----

// Records the rectangle the style is asked to paint an item view cell in.
class KayitStili : public QProxyStyle {
 public:
  // Mutable because the style's paint functions are const. It holds the last cell only, so a test
  // reads or copies it before painting again.
  mutable QRect son;
  void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
    // Other controls are passed on without being recorded. The base style still paints the cell,
    // so the image can be checked as well as the rectangle.
    if (e == CE_ItemViewItem) son = o->rect;
    QProxyStyle::drawControl(e, o, p, w);
  }
};

struct DelegeTest : ::testing::Test {
  UygulamaModeli model{[](const std::optional<QString>&) { return QIcon(); }};
  KayitStili* stil = new KayitStili;
  QWidget gorunum;
  DelegeTest() { gorunum.setStyle(stil); }
  ~DelegeTest() override {
    gorunum.setStyle(nullptr);  // a widget does not own the style it is given
    delete stil;
  }

  // Paints one cell on a white image and returns it. The default cell starts at x = 200, so
  // anything drawn from the image's corner instead of the cell's would show.
  QImage boya(const QStyledItemDelegate& delege, const QModelIndex& indeks, QRect hucre = QRect(200, 0, 120, 34)) {
    QImage resim(400, 40, QImage::Format_ARGB32_Premultiplied);
    resim.fill(Qt::white);
    QPainter p(&resim);
    QStyleOptionViewItem o;
    o.initFrom(&gorunum);
    // The delegate takes its style from this widget; without it the recording style would not be
    // called. The rectangle is set after initFrom, which fills in the widget's own.
    o.widget = &gorunum;
    o.rect = hucre;
    o.state |= QStyle::State_Enabled;
    delege.paint(&p, o, indeks);
    p.end();
    return resim;
  }
};

// The expected numbers come from the cell at x = 200, 120 wide and 34 high. The text cell starts
// 16 px in, at 216, and is 104 wide; the 8 px dot starts at 208 and is centred at (34 - 8) / 2 =
// 13.
TEST_F(DelegeTest, ADotBeforeTheShiftedTextOfAnActiveRow) {
  auto s = filtre_satiri(QStringLiteral("a"), QStringLiteral("a"), std::nullopt, 0.0);
  model.guncelle({s});
  const QModelIndex i = model.index(0, K_DURUM);
  ASSERT_EQ(i.data(DURUM_ROLU), QStringLiteral("etkin"));
  DurumDelegesi delege;
  const QImage resim = boya(delege, i);
  EXPECT_EQ(stil->son, QRect(216, 0, 104, 34));

  // The dot's pixels: inside 208..216 x 13..21, full colour at the centre.
  const QColor renk = *_durum_rengi(QStringLiteral("etkin"));
  EXPECT_EQ(resim.pixelColor(212, 17).rgb(), renk.rgb());
  // The limits start inverted so that the first coloured pixel sets all four. The scan stops
  // before x = 216, where the text cell begins, so only the dot can widen the box.
  int sol = 1000, sag = -1, ust = 1000, alt = -1;
  for (int y = 0; y < 34; ++y) {
    for (int x = 200; x < 216; ++x) {
      if (resim.pixelColor(x, y).rgb() == QColor(Qt::white).rgb()) continue;
      sol = std::min(sol, x), sag = std::max(sag, x), ust = std::min(ust, y), alt = std::max(alt, y);
    }
  }
  // A QRect made from two points includes both, so columns 208 to 215 give a width of 8.
  EXPECT_EQ(QRect(QPoint(sol, ust), QPoint(sag, alt)), QRect(208, 13, 8, 8));
}

// The three indexes are an idle row, the total row and an invalid index. None has a state code, so
// the text must not be shifted and the pixels must equal the plain delegate's.
TEST_F(DelegeTest, NoCodeOrNoDataPaintsLikeThePlainDelegate) {
  model.guncelle({filtre_satiri(QStringLiteral("a"), QStringLiteral("a"), std::nullopt, 50.0), toplam_satiri()});
  DurumDelegesi delege;
  QStyledItemDelegate duz;
  for (const QModelIndex& i : {model.index(0, K_DURUM), model.index(1, K_DURUM), QModelIndex()}) {
    const QImage beklenen = boya(duz, i);
    // Copied because the next paint overwrites the recorded rectangle.
    const QRect duz_hucre = stil->son;
    EXPECT_EQ(boya(delege, i), beklenen) << i.row();
    EXPECT_EQ(stil->son, duz_hucre);
  }
}

// The row is blocked so that the delegate does draw a dot and has a reason to touch the pen, brush
// and hints. The painter is shared with the cells that follow, so leftovers would change how they
// look.
TEST_F(DelegeTest, ThePainterStateIsRestored) {
  auto s = filtre_satiri(QStringLiteral("a"), QStringLiteral("a"), std::nullopt, 0.0);
  s.engelli = true;
  model.guncelle({s});
  QImage resim(400, 40, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&resim);
  const QPen kalem(Qt::green, 3);
  const QBrush firca(Qt::blue, Qt::Dense4Pattern);
  p.setPen(kalem);
  p.setBrush(firca);
  // Set to off explicitly, so a delegate that switches smoothing on and leaves it on gives
  // different hints at the end.
  p.setRenderHint(QPainter::Antialiasing, false);
  const auto ipuclari = p.renderHints();
  QStyleOptionViewItem o;
  o.rect = QRect(0, 0, 120, 34);
  DurumDelegesi().paint(&p, o, model.index(0, K_DURUM));
  EXPECT_EQ(p.pen(), kalem);
  EXPECT_EQ(p.brush(), firca);
  EXPECT_EQ(p.renderHints(), ipuclari);
}

}  // namespace
