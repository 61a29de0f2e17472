/*
 * Checks the rule table's model on its own and then the whole page around it. The model tests feed
 * lists of rules and read back order, cell texts, roles and the number of resets; the page tests
 * show a real widget, drive it with mouse events and compare enabled states, selections and
 * emitted signals. Both rest on one contract: a feed that changes nothing visible must not reset
 * the model, because a reset drops the user's selection. The last test feeds the page from a rule
 * store, as a list and as the store's shared copy.
 */
#include "norvasta/arayuz/kurallar_sekmesi.h"

#include "norvasta/arayuz/bicim.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/ceviri.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::arayuz::kurallar_sekmesi {
namespace {

using namespace Qt::Literals::StringLiterals;
using ceviri::D;
using kurallar::Kural;

// Builds a rule from key and name first, since most tests vary only these. The default path is the
// same for every rule, so tests that look at paths pass their own.
Kural kural(const std::string& anahtar, const std::string& ad, std::optional<std::string> yol = "/usr/bin/x",
            bool engelli = false, std::int64_t indirme = 0, std::int64_t yukleme = 0) {
  Kural k(anahtar, std::move(yol), ad, engelli, indirme, yukleme);
  k.ad = ad;  // the record would fill an empty name from the path
  return k;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// An icon provider that remembers every path it was asked for.
struct Ikonlar {
  // Requests are kept in call order, with a missing path and an empty one stored as different
  // values. The provider captures this object by pointer, so the object must stay in place for as
  // long as a model may call it.
  std::vector<std::optional<QString>> istenen;
  IkonSaglayici saglayici() {
    return [this](const std::optional<QString>& yol) {
      istenen.push_back(yol);
      QPixmap p(16, 16);
      // Filled so that the icon has real content and cells can be checked for a non-null icon.
      p.fill(Qt::red);
      return QIcon(p);
    };
  }
};

using Metinler = std::vector<std::string>;

// Reads one role down the name column in row order, so a single comparison covers both the content
// and the sorting.
Metinler sutun(const KuralModeli& m, int rol) {
  Metinler l;
  for (int r = 0; r < m.rowCount(); ++r) l.push_back(m.data(m.index(r, K_AD), rol).toString().toStdString());
  return l;
}
Metinler adlar(const KuralModeli& m) { return sutun(m, Qt::DisplayRole); }
Metinler anahtarlar(const KuralModeli& m) { return sutun(m, ANAHTAR_ROLU); }

// Each case feeds one list, then another, and counts resets after the second. Name, path, limits,
// blocked state, key, row count and row order must cause one; quota and schedule must not, as no
// cell shows them. Feeding a, b, c and then c, a, b sorts to the same rows and gives no reset.
// Feeding b, a, c does give one: "Abc" and "abc" compare equal, so the given order decides and the
// two rows swap.
TEST(KuralModeli, YalnizGorunenBirAlanDegisinceSifirlanir) {
  const auto a = kural("a", "Abc"), b = kural("b", "abc"), c = kural("c", "Zeta");
  auto kotali = a;
  kotali.kota_bayt = 5'000'000;
  auto zamanli = a;
  zamanli.zamanlama = {cekirdek::zamanlama::Aralik(1, 60, 120)};
  // Carries a download limit of 100 that stays the same when the block is lifted, so that case
  // differs in the blocked flag alone.
  auto engelli = kural("a", "Abc", "/usr/bin/x", true, 100, 0);
  auto adi_degisen = a, yolu_degisen = a, yolsuz = a, ind_degisen = a, yuk_degisen = a;
  adi_degisen.ad = "Abd";
  yolu_degisen.yol = "/usr/bin/y";
  yolsuz.yol = std::nullopt;
  ind_degisen.indirme = 1;
  yuk_degisen.yukleme = 1;

  struct Durum {
    const char* ad;
    std::vector<Kural> once, sonra;
    bool sifirlanir;
    Metinler sira;  // keys after the second feed
  };
  const Durum durumlar[] = {
      {"bos bos", {}, {}, false, {}},
      {"baska sira", {a, b, c}, {c, a, b}, false, {"a", "b", "c"}},
      {"esit adlar yer degistirir", {a, b, c}, {b, a, c}, true, {"b", "a", "c"}},
      {"yalniz kota", {a, c}, {kotali, c}, false, {"a", "c"}},
      {"yalniz zamanlama", {a, c}, {zamanli, c}, false, {"a", "c"}},
      {"engel kalkar", {engelli, c}, {kural("a", "Abc", "/usr/bin/x", false, 100, 0), c}, true, {"a", "c"}},
      {"ad", {a}, {adi_degisen}, true, {"a"}},
      {"yol", {a}, {yolu_degisen}, true, {"a"}},
      {"yol yok", {a}, {yolsuz}, true, {"a"}},
      {"indirme", {a}, {ind_degisen}, true, {"a"}},
      {"yukleme", {a}, {yuk_degisen}, true, {"a"}},
      {"eklenen", {a}, {a, c}, true, {"a", "c"}},
      {"silinen", {a, c}, {c}, true, {"c"}},
      {"anahtar", {a}, {kural("z", "Abc")}, true, {"z"}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    KuralModeli m(nullptr);
    m.guncelle(d.once);
    // Null for the case that starts empty, which is why the copy is optional and the comparison
    // below is guarded.
    const Kural* onceki = m.kural(0);
    const std::optional<Kural> onceki_kopya = onceki ? std::optional<Kural>(*onceki) : std::nullopt;
    // Attached after the first feed, so the reset that filled the model is not counted.
    QSignalSpy sifir(&m, &QAbstractItemModel::modelReset);
    m.guncelle(d.sonra);
    EXPECT_EQ(sifir.count(), d.sifirlanir ? 1 : 0);
    EXPECT_EQ(anahtarlar(m), d.sira);
    // The old pointer is used only when no reset happened, because a reset may replace the rows it
    // points into. The same address and equal content together show that the stored row was left
    // alone.
    if (!d.sifirlanir && onceki != nullptr) {
      // The row is still the rule of the last reset: the quota or schedule change is not in it.
      EXPECT_EQ(m.kural(0), onceki);
      EXPECT_EQ(*m.kural(0), *onceki_kopya);
    }
    // A second, identical feed never resets.
    m.guncelle(d.sonra);
    EXPECT_EQ(sifir.count(), d.sifirlanir ? 1 : 0);
  }
}

// Names are compared in lower case by code point. "ECLAIR" becomes "eclair" and sorts before
// "zed", while the accented name begins with U+00E9, which is 233 and above 122 for "z", so it
// comes last. U+1F600 begins with the unit D83D in UTF-16, below E000, so a plain QString
// comparison would put the first pair the other way round.
TEST(KuralModeli, AdaGoreKodNoktasiSirasiVeKararli) {
  struct Durum {
    std::vector<std::string> adlar;
    Metinler beklenen;
  };
  const Durum durumlar[] = {
      {{"beta", "Alpha", ""}, {"", "Alpha", "beta"}},
      // U+1F600 is above U+E000 as a code point, below it as UTF-16 units.
      {{"\U0001F600 gulen", "\uE000 ozel"}, {"\uE000 ozel", "\U0001F600 gulen"}},
      // Locale-independent lower case; accented letters come after z in code point order.
      {{"\u00C9clair", "zed", "ECLAIR"}, {"ECLAIR", "zed", "\u00C9clair"}},
      // Equal lower-cased names keep the order they were given in.
      {{"ABC", "abc", "Abc"}, {"ABC", "abc", "Abc"}},
      {{"Abc", "ABC", "abc"}, {"Abc", "ABC", "abc"}},
  };
  for (const auto& d : durumlar) {
    std::vector<Kural> kurallar;
    // The keys differ even where the names are equal, so every entry remains a separate rule.
    for (std::size_t i = 0; i < d.adlar.size(); ++i) kurallar.push_back(kural("k" + std::to_string(i), d.adlar[i]));
    KuralModeli m(nullptr);
    m.guncelle(kurallar);
    EXPECT_EQ(adlar(m), d.beklenen);
  }
}

// The names start with a to e so that sorting keeps the feed order and row r matches entry r of
// the expected table. The first rule has limits of 1000 and 2000, yet both cells must show the
// empty mark, because a block hides the limits. The last two rules, one with no path and one with
// an empty path, must read the same.
TEST(KuralModeli, Hucreler) {
  Ikonlar ikon;
  KuralModeli m(ikon.saglayici());
  const auto renkler = gorsel::durum_renkleri();
  const QString bos(BOS);
  const QString yarim_mb = bicim::limit(524288);
  // An empty result from the formatter would make the upload check below meaningless, so it is
  // ruled out first.
  ASSERT_FALSE(yarim_mb.isEmpty());
  m.guncelle(std::vector<Kural>{
      kural("1", "a engelli", "/opt/a", true, 1000, 2000),
      kural("2", "b yukleme", "/opt/b", false, 0, 524288),
      kural("3", "c kota", "/opt/c"),
      kural("<sistem>", "d sistem", std::nullopt),
      kural("5", "e bos yol", ""),
  });
  struct Satir {
    QString tur;
    QColor renk;
    QString ind, yuk, yol, ipucu;
  };
  const Satir beklenen[] = {
      {D("durum.engelli"), renkler->at(u"engelli"_s), bos, bos, u"/opt/a"_s, u"/opt/a"_s},
      {D("durum.limitli"), renkler->at(u"limitli"_s), bos, yarim_mb, u"/opt/b"_s, u"/opt/b"_s},
      {D("durum.limitli"), renkler->at(u"limitli"_s), bos, bos, u"/opt/c"_s, u"/opt/c"_s},
      {D("durum.limitli"), renkler->at(u"limitli"_s), bos, bos, D("tablo.sistem_sureci"), D("ipucu.sistem_sureci")},
      {D("durum.limitli"), renkler->at(u"limitli"_s), bos, bos, D("tablo.sistem_sureci"), D("ipucu.sistem_sureci")},
  };
  ASSERT_EQ(m.rowCount(), 5);
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    const auto& b = beklenen[r];
    EXPECT_EQ(m.data(m.index(r, K_TUR)).toString(), b.tur);
    EXPECT_EQ(m.data(m.index(r, K_TUR), Qt::ForegroundRole).value<QColor>(), b.renk);
    EXPECT_EQ(m.data(m.index(r, K_IND)).toString(), b.ind);
    EXPECT_EQ(m.data(m.index(r, K_YUK)).toString(), b.yuk);
    // Isolated left to right: a right-to-left window keeps the path's parts in order.
    const bool yolu_var = b.yol != D("tablo.sistem_sureci");
    // The system process text is a translated phrase and not a path, so it is expected without the
    // direction marks.
    EXPECT_EQ(m.data(m.index(r, K_YOL)).toString(), yolu_var ? bicim::soldan_saga(b.yol) : b.yol);
    // Tooltip and key must be the same whichever column is asked, because a selection or a click
    // may land on any of them. The tooltip is HTML and is turned back into plain text before it is
    // compared.
    for (int k = 0; k < 5; ++k) {
      const QString ipucu = m.data(m.index(r, k), Qt::ToolTipRole).toString();
      EXPECT_EQ(QTextDocumentFragment::fromHtml(ipucu).toPlainText(), b.ipucu) << k;
      EXPECT_EQ(m.data(m.index(r, k), ANAHTAR_ROLU), m.data(m.index(r, K_AD), ANAHTAR_ROLU)) << k;
      // Colour belongs to the type column and the icon to the name column; elsewhere the roles
      // must return an invalid value so that the view uses its defaults.
      if (k != K_TUR) {
        EXPECT_FALSE(m.data(m.index(r, k), Qt::ForegroundRole).isValid()) << k;
      }
      if (k != K_AD) {
        EXPECT_FALSE(m.data(m.index(r, k), Qt::DecorationRole).isValid()) << k;
      }
    }
  }
  EXPECT_TRUE(renkler->at(u"engelli"_s).isValid());
  // Guards the table above: if both states shared a colour, the foreground checks could not tell
  // them apart.
  EXPECT_NE(renkler->at(u"engelli"_s), renkler->at(u"limitli"_s));

  // The path goes to the provider unchanged: none stays none, an empty path stays empty.
  ikon.istenen.clear();
  // Asks for the icon once per row, so exactly five requests are expected, in row order.
  for (int r = 0; r < 5; ++r) EXPECT_FALSE(m.data(m.index(r, K_AD), Qt::DecorationRole).value<QIcon>().isNull());
  // The cells show rows 3 and 4 alike, but the provider must still be able to tell them apart: an
  // optional without a value is not equal to one holding an empty string.
  const std::vector<std::optional<QString>> yollar{QStringLiteral("/opt/a"), QStringLiteral("/opt/b"),
                                                   QStringLiteral("/opt/c"), std::nullopt, QString()};
  EXPECT_EQ(ikon.istenen, yollar);
  EXPECT_EQ(m.data(m.index(3, K_AD), ANAHTAR_ROLU).toString(), QStringLiteral("<sistem>"));
}

// The path contains tags and an entity. Put into the tooltip unescaped, it would lose its <b> and
// <i> and show &amp; as a plain ampersand; escaped, it comes back from the HTML parser character
// for character. The path cell is expected to hold it without escaping.
TEST(KuralModeli, YolIpucundaBicimOlarakOkunmaz) {
  KuralModeli m(nullptr);
  const std::string yol = "/home/u/<b>kalin</b> &amp; <i>x</i>";
  m.guncelle(std::vector<Kural>{kural("a", "a", yol)});
  const QString ipucu = m.data(m.index(0, K_YUK), Qt::ToolTipRole).toString();
  EXPECT_EQ(QTextDocumentFragment::fromHtml(ipucu).toPlainText(), q(yol));
  EXPECT_EQ(m.data(m.index(0, K_YOL)).toString(), bicim::soldan_saga(q(yol)));
}

TEST(KuralModeli, SinirlarVeDegersizIstekler) {
  KuralModeli m(nullptr);
  m.guncelle(std::vector<Kural>{kural("a", "A"), kural("b", "B")});
  // Rows outside the range give null instead of a bad reference, at -1 as well as one past the
  // end.
  EXPECT_EQ(m.kural(-1), nullptr);
  EXPECT_EQ(m.kural(m.rowCount()), nullptr);
  ASSERT_NE(m.kural(1), nullptr);
  EXPECT_EQ(m.kural(1)->anahtar, "b");

  EXPECT_EQ(m.columnCount(), 5);
  // A cell has no children. A table model that reported rows under a valid parent would look like
  // a tree to code that walks it.
  EXPECT_EQ(m.rowCount(m.index(0, 0)), 0);
  EXPECT_EQ(m.columnCount(m.index(0, 0)), 0);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(m.headerData(k, Qt::Horizontal).toString(), D(KOLONLAR[static_cast<std::size_t>(k)].first));
    // Only the display role of a horizontal header has a value. The key and tooltip roles work for
    // cells but must not answer here.
    for (int rol :
         std::array<int, 5>{Qt::DecorationRole, Qt::ToolTipRole, Qt::ForegroundRole, ANAHTAR_ROLU, Qt::EditRole})
      EXPECT_FALSE(m.headerData(k, Qt::Horizontal, rol).isValid()) << k << " " << rol;
  }
  EXPECT_FALSE(m.headerData(5, Qt::Horizontal).isValid());
  EXPECT_FALSE(m.headerData(-1, Qt::Horizontal).isValid());
  for (int r = 0; r < 2; ++r) EXPECT_FALSE(m.headerData(r, Qt::Vertical).isValid());
  // Roles that the model does not serve must give an invalid value, not the display text.
  for (int rol :
       std::array<int, 5>{Qt::EditRole, Qt::TextAlignmentRole, Qt::BackgroundRole, Qt::UserRole, Qt::FontRole})
    EXPECT_FALSE(m.data(m.index(0, K_AD), rol).isValid()) << rol;
  // Qt code may pass an invalid index, and the model has to answer with an invalid value for its
  // own role too.
  EXPECT_FALSE(m.data(QModelIndex()).isValid());
  EXPECT_FALSE(m.data(QModelIndex(), ANAHTAR_ROLU).isValid());
  EXPECT_FALSE(m.index(0, 0).flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(m.index(0, 0).flags() & Qt::ItemIsSelectable);
}

// The model is not fed again after the switch, so the new texts show that it looks translations up
// at each read and does not store them with the rows. Each text is checked against the translation
// and then against the earlier text, which proves that something really changed.
TEST(KuralModeli, DilDegisinceMetinlerDegisir) {
  KuralModeli m(nullptr);
  m.guncelle(std::vector<Kural>{kural("a", "A", std::nullopt, true)});
  const QString baslik = m.headerData(K_TUR, Qt::Horizontal).toString();
  const QString tur = m.data(m.index(0, K_TUR)).toString();
  const QString yol = m.data(m.index(0, K_YOL)).toString();
  ceviri::dili_ayarla("tr");
  EXPECT_EQ(m.headerData(K_TUR, Qt::Horizontal).toString(), D("kurallar.tur"));
  EXPECT_EQ(m.data(m.index(0, K_TUR)).toString(), D("durum.engelli"));
  EXPECT_EQ(m.data(m.index(0, K_YOL)).toString(), D("tablo.sistem_sureci"));
  EXPECT_NE(m.headerData(K_TUR, Qt::Horizontal).toString(), baslik);
  EXPECT_NE(m.data(m.index(0, K_TUR)).toString(), tur);
  EXPECT_NE(m.data(m.index(0, K_YOL)).toString(), yol);
  // The language is set outside the model and would carry over into later tests of the same
  // process.
  ceviri::dili_ayarla("en");
}

// The page with its controls found by name, shown so that geometry and input are real.
struct Sayfa {
  // Declared first because the initialisers below search it for their widgets. It gets a null icon
  // provider, which the page has to accept.
  KurallarSekmesi s{nullptr};
  QTableView* tablo = s.findChild<QTableView*>(QStringLiteral("tablo"));
  QLabel* bos_etiketi = s.findChild<QLabel*>(QStringLiteral("bos_etiketi"));
  QComboBox* secici = s.findChild<QComboBox*>(QStringLiteral("profil_secici"));
  QPushButton* duzenle = dugme("duzenle");
  QPushButton* kaldir = dugme("kaldir");
  QPushButton* hepsi = dugme("hepsi");
  QPushButton* uygula = dugme("profil_uygula");
  QPushButton* kaydet = dugme("profil_kaydet");
  QPushButton* sil = dugme("profil_sil");
  KuralModeli* model = s.findChild<KuralModeli*>(QStringLiteral("model"));

  Sayfa() {
    s.resize(800, 500);
    s.show();
    // EXPECT is used because an ASSERT macro contains a return statement that a constructor does
    // not accept. Without waiting for the window, geometry and mouse positions would not be
    // dependable.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&s));
  }
  QPushButton* dugme(const char* ad) { return s.findChild<QPushButton*>(QString::fromLatin1(ad)); }

  // Enabled states in the order: selector, save, apply, delete, edit, remove, clear all.
  std::vector<bool> etkinler() const {
    return {secici->isEnabled(),  kaydet->isEnabled(), uygula->isEnabled(), sil->isEnabled(),
            duzenle->isEnabled(), kaldir->isEnabled(), hepsi->isEnabled()};
  }
  bool etiket_kaplar() const {
    // The label lives inside the viewport, so its geometry equals the viewport's rectangle exactly
    // when it covers the whole empty area, without the header and scroll bars.
    return bos_etiketi->isVisible() && bos_etiketi->geometry() == tablo->viewport()->rect();
  }
  void satir_sec(int r) { tablo->selectRow(r); }
  // Given in viewport coordinates, which is why the clicks are sent to the viewport and not to the
  // table.
  QPoint satir_noktasi(int r) const { return tablo->visualRect(model->index(r, K_TUR)).center(); }
  // QTest's double-click alone lacks the first click that a real one starts with.
  void cift_tikla(int r, Qt::KeyboardModifiers tuslar = {}) {
    QTest::mouseClick(tablo->viewport(), Qt::LeftButton, tuslar, satir_noktasi(r));
    QTest::mouseDClick(tablo->viewport(), Qt::LeftButton, tuslar, satir_noktasi(r));
  }
  QStringList secici_metinleri() const {
    QStringList l;
    for (int i = 0; i < secici->count(); ++i) l << secici->itemText(i);
    return l;
  }
};

// The names are already in sorted order, so row r shows UC[r]. The keys differ from the paths,
// which lets the signal tests see that the key is what gets sent. The three rules are a blocked
// one, a download limit, and an upload limit without a path.
const std::vector<Kural> UC{kural("k/a", "Alpha", "/opt/a", true), kural("k/b", "beta", "/opt/b", false, 1024),
                            kural("k/c", "Gamma", std::nullopt, false, 0, 2048)};

TEST(KurallarSekmesi, KurulusVeBosDurum) {
  Sayfa p;
  // Stops here if a child was not found by name, before the lines below use the pointers.
  ASSERT_TRUE(p.tablo && p.bos_etiketi && p.secici && p.duzenle && p.kaldir && p.hepsi && p.uygula && p.kaydet &&
              p.sil && p.model);
  EXPECT_EQ(p.secici->count(), 0);
  EXPECT_EQ(p.bos_etiketi->parentWidget(), p.tablo->viewport());
  EXPECT_EQ(p.bos_etiketi->text(), D("kurallar.bos"));
  EXPECT_EQ(p.bos_etiketi->alignment(), Qt::AlignCenter);
  EXPECT_TRUE(p.bos_etiketi->wordWrap());
  EXPECT_EQ(p.bos_etiketi->foregroundRole(), QPalette::PlaceholderText);
  // With no rules and no profile chosen, only the selector and the save button can be used.
  EXPECT_EQ(p.etkinler(), (std::vector<bool>{true, true, false, false, false, false, false}));
  for (std::size_t k = 0; k < KOLONLAR.size(); ++k)
    EXPECT_EQ(p.tablo->horizontalHeader()->sectionSize(static_cast<int>(k)), KOLONLAR[k].second) << k;
  // Keyboard focus follows the order in which the widgets enter the layout.
  std::vector<QString> sira;
  // Walks Qt's circular focus chain from the selector and keeps the widgets that accept Tab. The
  // loop ends at eight entries; if there were fewer such widgets, the chain would come round and
  // names would repeat, failing the comparison.
  for (QWidget* w = p.secici; sira.size() < 8; w = w->nextInFocusChain())
    if (w->focusPolicy() & Qt::TabFocus) sira.push_back(w->objectName());
  EXPECT_EQ(sira, (std::vector<QString>{u"profil_secici"_s, u"profil_uygula"_s, u"profil_kaydet"_s, u"profil_sil"_s,
                                        u"tablo"_s, u"duzenle"_s, u"kaldir"_s, u"hepsi"_s}));

  p.s.guncelle({});
  EXPECT_TRUE(p.etiket_kaplar());
  QScrollBar* kaydirma = p.tablo->horizontalScrollBar();
  // The scroll bar appears only after events have been handled, so the test waits for it. The
  // label must then shrink with the viewport.
  ASSERT_TRUE(QTest::qWaitFor([&] { return kaydirma->isVisible(); }));  // 800 px < the columns
  EXPECT_TRUE(p.etiket_kaplar());
  // Wider than the columns: the scroll bar goes some time after the page's resize.
  p.s.resize(1100, 700);
  // Checked at once and again after the bar has gone, because the viewport changes twice: first
  // with the page and later when the bar gives its height back.
  EXPECT_TRUE(p.etiket_kaplar());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !kaydirma->isVisible(); }));
  EXPECT_TRUE(p.etiket_kaplar());
  EXPECT_GT(p.bos_etiketi->width(), 1000);
  // A column widened by the user brings it back without any resize of the page.
  const int yukseklik = p.bos_etiketi->height();
  p.tablo->horizontalHeader()->resizeSection(K_AD, 900);
  ASSERT_TRUE(QTest::qWaitFor([&] { return kaydirma->isVisible(); }));
  EXPECT_TRUE(p.etiket_kaplar());
  // The bar takes its height from the viewport, and the label has to follow although the page
  // itself kept its size.
  EXPECT_LT(p.bos_etiketi->height(), yukseklik);
  p.s.resize(500, 300);
  EXPECT_TRUE(p.etiket_kaplar());

  p.s.guncelle(UC);
  EXPECT_FALSE(p.bos_etiketi->isVisible());
  // Clear all needs only rows, whereas edit and remove also need a selected one.
  EXPECT_EQ(p.etkinler(), (std::vector<bool>{true, true, false, false, false, false, true}));
  p.s.guncelle({});
  EXPECT_TRUE(p.etiket_kaplar());
  EXPECT_FALSE(p.hepsi->isEnabled());
}

// The busy flag switches off all seven controls but leaves the table usable. Row 1 and profile 1
// are chosen first so that every control starts enabled and each one is seen to change.
TEST(KurallarSekmesi, MesgulkenYediDenetimKapaliTabloCalisir) {
  Sayfa p;
  p.s.guncelle(UC);
  p.s.profilleri_ayarla({QStringLiteral("Ev"), QStringLiteral("Is")});
  p.secici->setCurrentIndex(1);
  p.satir_sec(1);
  EXPECT_EQ(p.etkinler(), std::vector<bool>(7, true));

  p.s.guncelle(UC, true);
  EXPECT_EQ(p.etkinler(), std::vector<bool>(7, false));
  // Refilling the profiles must not switch the selector or its buttons back on while the page is
  // busy.
  p.s.profilleri_ayarla({QStringLiteral("Ev"), QStringLiteral("Is")});
  EXPECT_EQ(p.etkinler(), std::vector<bool>(7, false));

  // The table still selects, and a double-click still asks; refusing is the owner's business.
  QSignalSpy duzenle(&p.s, &KurallarSekmesi::duzenle_istendi);
  QTest::mouseClick(p.tablo->viewport(), Qt::LeftButton, {}, p.satir_noktasi(0));
  ASSERT_EQ(p.tablo->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(p.tablo->selectionModel()->selectedRows().first().row(), 0);
  p.cift_tikla(2);
  ASSERT_EQ(duzenle.count(), 1);
  // The double-click on row 2 sends that row's key even though the edit button is disabled.
  EXPECT_EQ(duzenle.at(0).at(0).toString(), QStringLiteral("k/c"));
  EXPECT_EQ(p.etkinler(), std::vector<bool>(7, false));

  p.s.guncelle(UC, false);
  // All seven return at once: the feeds caused no reset, so the profile is still chosen, and the
  // row selected while busy still counts.
  EXPECT_EQ(p.etkinler(), std::vector<bool>(7, true));
}

// "ev" and "Ev" are two profiles, so the choice has to be matched by exact case. The model part
// checks the other side: a row selection outlives feeds that change nothing visible and is lost on
// a reset.
TEST(KurallarSekmesi, SecimlerBeslemelerdeKalirYaDaDuser) {
  Sayfa p;
  p.s.guncelle(UC);
  const QStringList profiller{QStringLiteral("ev"), QStringLiteral("Ev"), QStringLiteral("Is")};
  p.s.profilleri_ayarla(profiller);
  EXPECT_EQ(p.secici_metinleri(), (QStringList{D("profil.yok"), u"ev"_s, u"Ev"_s, u"Is"_s}));
  EXPECT_EQ(p.secici->currentIndex(), 0);
  // The first entry shows a translated label but carries empty data, which tells it apart from
  // real profiles.
  EXPECT_EQ(p.secici->itemData(0).toString(), QString());
  EXPECT_FALSE(p.uygula->isEnabled());
  EXPECT_FALSE(p.sil->isEnabled());
  EXPECT_TRUE(p.kaydet->isEnabled());

  p.secici->setCurrentIndex(2);  // "Ev": apply and delete at once
  EXPECT_TRUE(p.uygula->isEnabled());
  EXPECT_TRUE(p.sil->isEnabled());
  p.satir_sec(1);
  EXPECT_TRUE(p.duzenle->isEnabled());

  // Created after the choice above, so it counts only index changes caused by feeds. These must be
  // zero, even when the choice falls back to entry 0.
  QSignalSpy indeks(p.secici, &QComboBox::currentIndexChanged);
  // Unchanged rules (a quota-only change included) and names: both choices stay.
  auto kotali = UC;
  kotali[1].kota_bayt = 1 << 20;
  p.s.guncelle(kotali);
  p.s.profilleri_ayarla(profiller);
  EXPECT_EQ(p.secici->currentText(), QStringLiteral("Ev"));
  ASSERT_EQ(p.tablo->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(p.tablo->selectionModel()->selectedRows().first().data(ANAHTAR_ROLU).toString(), QStringLiteral("k/b"));

  // A refill keeps the exact name, wherever it now stands, and emits nothing.
  p.s.profilleri_ayarla({QStringLiteral("A"), QStringLiteral("Ev"), QStringLiteral("ev")});
  EXPECT_EQ(p.secici->currentIndex(), 2);
  EXPECT_EQ(p.secici->currentText(), QStringLiteral("Ev"));
  // Gone (only "ev" is left): back to the first entry, still without a signal.
  p.s.profilleri_ayarla({QStringLiteral("ev")});
  // Matching without regard to case would have picked "ev" at index 1 and left apply and delete
  // aimed at a different profile.
  EXPECT_EQ(p.secici->currentIndex(), 0);
  EXPECT_FALSE(p.uygula->isEnabled());
  EXPECT_FALSE(p.sil->isEnabled());
  EXPECT_EQ(indeks.count(), 0);

  // A shown field changed: the model resets, nothing is selected, edit and remove are off.
  auto degisen = UC;
  // The change is in row 0 while row 1 is selected. The selection is still lost, since a reset
  // covers the whole table.
  degisen[0].engelli = false;
  p.s.guncelle(degisen);
  EXPECT_TRUE(p.tablo->selectionModel()->selectedRows().isEmpty());
  EXPECT_FALSE(p.duzenle->isEnabled());
  EXPECT_FALSE(p.kaldir->isEnabled());
  EXPECT_TRUE(p.hepsi->isEnabled());
}

TEST(KurallarSekmesi, Sinyaller) {
  Sayfa p;
  QSignalSpy duzenle(&p.s, &KurallarSekmesi::duzenle_istendi);
  QSignalSpy kaldir(&p.s, &KurallarSekmesi::kaldir_istendi);
  QSignalSpy hepsi(&p.s, &KurallarSekmesi::hepsini_kaldir_istendi);
  QSignalSpy uygula(&p.s, &KurallarSekmesi::profil_uygula_istendi);
  QSignalSpy kaydet(&p.s, &KurallarSekmesi::profil_kaydet_istendi);
  QSignalSpy sil(&p.s, &KurallarSekmesi::profil_sil_istendi);
  p.s.guncelle(UC);
  p.s.profilleri_ayarla({QStringLiteral("Ev")});

  // The first click of the double-click selects row 1, so the edit and remove buttons that follow
  // act on "k/b" without a separate selection.
  p.cift_tikla(1);
  QTest::mouseClick(p.duzenle, Qt::LeftButton);
  QTest::mouseClick(p.kaldir, Qt::LeftButton);
  ASSERT_EQ(duzenle.count(), 2);
  EXPECT_EQ(duzenle.at(0).at(0).toString(), QStringLiteral("k/b"));
  EXPECT_EQ(duzenle.at(1).at(0).toString(), QStringLiteral("k/b"));
  ASSERT_EQ(kaldir.count(), 1);
  EXPECT_EQ(kaldir.at(0).at(0).toString(), QStringLiteral("k/b"));

  // Save needs no profile; apply and delete carry the chosen name.
  QTest::mouseClick(p.kaydet, Qt::LeftButton);
  QTest::mouseClick(p.hepsi, Qt::LeftButton);
  ASSERT_EQ(kaydet.count(), 1);
  EXPECT_TRUE(kaydet.at(0).isEmpty());
  ASSERT_EQ(hepsi.count(), 1);
  EXPECT_TRUE(hepsi.at(0).isEmpty());
  // Index 1 is "Ev", after the entry for no profile. Until this line apply and delete are
  // disabled.
  p.secici->setCurrentIndex(1);
  QTest::mouseClick(p.uygula, Qt::LeftButton);
  QTest::mouseClick(p.sil, Qt::LeftButton);
  ASSERT_EQ(uygula.count(), 1);
  EXPECT_EQ(uygula.at(0).at(0).toString(), QStringLiteral("Ev"));
  ASSERT_EQ(sil.count(), 1);
  EXPECT_EQ(sil.at(0).at(0).toString(), QStringLiteral("Ev"));
  // Feeds emit nothing.
  p.s.guncelle({});
  p.s.profilleri_ayarla({});
  // The total is two edit requests plus one from each of the other five signals, so both clearing
  // feeds added nothing.
  EXPECT_EQ(duzenle.count() + kaldir.count() + hepsi.count() + uygula.count() + kaydet.count() + sil.count(), 7);
}

// Starts with a selected row, so the empty selection afterwards is the result of the click. The
// buttons are then clicked while disabled, which must not emit a request with an empty or old key.
TEST(KurallarSekmesi, SecimYokkenBirSeyIstenmez) {
  Sayfa p;
  p.s.guncelle(UC);
  p.satir_sec(1);
  QSignalSpy duzenle(&p.s, &KurallarSekmesi::duzenle_istendi);
  QSignalSpy kaldir(&p.s, &KurallarSekmesi::kaldir_istendi);
  // Below the rows: the click clears the selection and the double-click hits no row.
  const QPoint alt(20, p.tablo->viewport()->height() - 20);
  QTest::mouseClick(p.tablo->viewport(), Qt::LeftButton, {}, alt);
  QTest::mouseDClick(p.tablo->viewport(), Qt::LeftButton, {}, alt);
  EXPECT_TRUE(p.tablo->selectionModel()->selectedRows().isEmpty());
  EXPECT_FALSE(p.duzenle->isEnabled());
  EXPECT_FALSE(p.kaldir->isEnabled());
  QTest::mouseClick(p.duzenle, Qt::LeftButton);
  QTest::mouseClick(p.kaldir, Qt::LeftButton);
  EXPECT_EQ(duzenle.count(), 0);
  EXPECT_EQ(kaldir.count(), 0);
}

// Feeds may arrive while the user has the profile list open. Refilling it then would close it or
// move the highlight under the mouse, so a changed list has to wait for a feed after closing.
TEST(KurallarSekmesi, AcikListeBeslemedeKapanmaz) {
  Sayfa p;
  const QStringList adlar{QStringLiteral("Ev"), QStringLiteral("Is"), QStringLiteral("Okul")};
  p.s.profilleri_ayarla(adlar);
  p.secici->setCurrentIndex(1);
  p.secici->showPopup();
  QAbstractItemView* liste = p.secici->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return liste->isVisible(); }));
  // Moves the highlight to "Okul" while "Ev" stays the chosen entry, so that a refill which reset
  // the highlight to the choice would be noticed.
  liste->setCurrentIndex(liste->model()->index(3, 0));
  QSignalSpy indeks(p.secici, &QComboBox::currentIndexChanged);

  p.s.profilleri_ayarla(adlar);
  EXPECT_TRUE(liste->isVisible());
  EXPECT_EQ(liste->currentIndex().row(), 3);
  // A new name waits while the list is open...
  p.s.profilleri_ayarla(adlar + QStringList{QStringLiteral("Tatil")});
  EXPECT_TRUE(liste->isVisible());
  EXPECT_EQ(liste->currentIndex().row(), 3);
  // Still the entry for no profile plus three names: the fourth name was not added behind the open
  // list.
  EXPECT_EQ(p.secici->count(), 4);
  EXPECT_EQ(indeks.count(), 0);

  // ...and is listed by the first feed after it closes, the choice kept.
  p.secici->hidePopup();
  // The next feed must come after the list has really closed, or it would be held back again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !liste->isVisible(); }));
  p.s.profilleri_ayarla(adlar + QStringList{QStringLiteral("Tatil")});
  EXPECT_EQ(p.secici_metinleri(), (QStringList{D("profil.yok"), u"Ev"_s, u"Is"_s, u"Okul"_s, u"Tatil"_s}));
  EXPECT_EQ(p.secici->currentText(), QStringLiteral("Ev"));
  EXPECT_EQ(indeks.count(), 0);
}

TEST(KurallarSekmesi, DepodakiKurallar) {
  // A fresh folder keeps rules from other tests out of the store.
  kurallar::KuralDeposu depo(test::yeni_klasor("kurallar") / "kurallar.json");
  depo.yaz(Kural("/usr/bin/zeta", "/usr/bin/zeta", "zeta", true));
  depo.yaz(Kural("/usr/bin/alfa", "/usr/bin/alfa", "Alfa", false, 256 * 1024));
  // Its last argument is 1073741824 and both limits are zero, yet the page must still call the
  // rule limited, as checked for row 1 below.
  depo.yaz(Kural("/usr/bin/mu", "/usr/bin/mu", "Mu", false, 0, 0, 1 << 30));
  std::vector<Kural> hepsi;
  // The page sorts the rules itself, so the order in which the store hands them out does not
  // matter.
  for (const auto& [anahtar, k] : depo.hepsi()) hepsi.push_back(k);

  Sayfa p;
  p.s.guncelle(hepsi);
  ASSERT_EQ(p.model->rowCount(), 3);
  EXPECT_EQ(adlar(*p.model), (Metinler{"Alfa", "Mu", "zeta"}));
  EXPECT_EQ(p.model->data(p.model->index(0, K_IND)).toString(), bicim::limit(256 * 1024));
  EXPECT_EQ(p.model->data(p.model->index(1, K_TUR)).toString(), D("durum.limitli"));
  EXPECT_EQ(p.model->data(p.model->index(2, K_TUR)).toString(), D("durum.engelli"));
  EXPECT_FALSE(p.bos_etiketi->isVisible());

  // The store's shared copy: the same copy again only carries the busy flag; a new copy, or
  // the copy after a list, is read again.
  Sayfa k;
  // Attached before the first feed, so filling the empty page counts as the first reset.
  QSignalSpy sifirlama(k.model, &QAbstractItemModel::modelReset);
  k.s.depodan_guncelle(depo.anlik(), false);
  EXPECT_EQ(adlar(*k.model), (Metinler{"Alfa", "Mu", "zeta"}));
  EXPECT_EQ(sifirlama.count(), 1);
  // The rows stay as they are, but the flag must still get through: clear all goes off here and
  // comes back on with the next call.
  k.s.depodan_guncelle(depo.anlik(), true);
  EXPECT_EQ(sifirlama.count(), 1);
  EXPECT_FALSE(k.hepsi->isEnabled());
  k.s.depodan_guncelle(depo.anlik(), false);
  EXPECT_TRUE(k.hepsi->isEnabled());
  // Writing makes the store hand out a different copy, so the next feed is read in full and gives
  // the second reset with four rows.
  depo.yaz(Kural("/usr/bin/beta", "/usr/bin/beta", "Beta", true));
  k.s.depodan_guncelle(depo.anlik(), false);
  EXPECT_EQ(adlar(*k.model), (Metinler{"Alfa", "Beta", "Mu", "zeta"}));
  EXPECT_EQ(sifirlama.count(), 2);
  // The list feed replaces the rows and must make the page forget which copy it read last.
  // Otherwise the next call, with the unchanged copy, would be skipped and the single rule "x"
  // would stay on show.
  k.s.guncelle(std::vector<Kural>{kural("/usr/bin/x", "x")}, false);
  k.s.depodan_guncelle(depo.anlik(), false);
  EXPECT_EQ(adlar(*k.model), (Metinler{"Alfa", "Beta", "Mu", "zeta"}));
  // A null pointer counts as a store without rules: the rows are cleared and the empty label comes
  // back.
  k.s.depodan_guncelle(std::shared_ptr<const kurallar::KuralHaritasi>(), false);
  EXPECT_EQ(k.model->rowCount(), 0);
  EXPECT_TRUE(k.bos_etiketi->isVisible());
}

}  // namespace
}  // namespace norvasta::arayuz::kurallar_sekmesi
