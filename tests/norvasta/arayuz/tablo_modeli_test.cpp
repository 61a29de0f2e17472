/*
 * Checks the application table's model without a view: the state code of a row, the crossing from
 * an engine row, the notifications of an update, and what each cell answers. A test builds rows,
 * changes a field or two, hands them to guncelle, and then reads the recorded notifications or
 * asks for cell data. The notification log is shared by the steps of a test, so it is emptied
 * after the setup and holds only what the next update sends. The icon tests build their own
 * models, because they need their own provider or icon folder.
 */
#include "norvasta/arayuz/tablo_modeli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QFont>
#include <QTextDocument>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/ceviri.h"
#include "norvasta/gunluk.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/tablo_satiri.h"

namespace {

using namespace norvasta::arayuz::tablo_modeli;
using norvasta::ceviri::D;

// The silence of a program that has never moved data; an engine row with nothing set crosses with
// this value too.
constexpr double SONSUZ = std::numeric_limits<double>::infinity();

// A silence of 100 s is well past the 2 s that count as active, so the row has no state until a
// test gives it one. The name and the path are both built from the key.
UygulamaSatiri uygulama(const QString& anahtar, double sessiz = 100.0) {
  UygulamaSatiri s = norvasta::test::tablo_satiri(anahtar, anahtar + QStringLiteral(".exe"));
  s.yol = QStringLiteral("C:\\Programlar\\") + s.ad;
  s.sessiz_sn = sessiz;
  return s;
}

// A silence of 0 would make any other row active, so the empty state of this one has to come from
// its key.
UygulamaSatiri toplam() {
  UygulamaSatiri s;
  s.anahtar = TOPLAM_ANAHTAR;
  s.ad = QStringLiteral("BILGISAYAR");
  s.sessiz_sn = 0.0;
  return s;
}

QIcon bos_ikon(const std::optional<QString>&) { return QIcon(); }

// Every notification of a model as one line, in order.
struct Kayitci {
  std::vector<std::string> olaylar;
  // The lambdas hold this object's address, so a recorder must stay where it is, and the model
  // must send nothing after the recorder is gone.
  explicit Kayitci(QAbstractItemModel& m) {
    // Recorded before the rows go, so the numbers are positions in the model as it stood at that
    // moment. A valid parent adds a word that no expected line contains, so rows reported below
    // another row fail the comparison.
    QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeRemoved, &m, [this](const QModelIndex& e, int a, int b) {
      olaylar.push_back("sil " + std::to_string(a) + "-" + std::to_string(b) + (e.isValid() ? " ebeveynli" : ""));
    });
    QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeInserted, &m, [this](const QModelIndex& e, int a, int b) {
      olaylar.push_back("ekle " + std::to_string(a) + "-" + std::to_string(b) + (e.isValid() ? " ebeveynli" : ""));
    });
    // Written as rows, then columns: "degisti 0-1 1-8" is rows 0 to 1, columns 1 to 8. A list of
    // roles adds " rollu", which no expectation has, so changes must go out for all roles.
    QObject::connect(&m, &QAbstractItemModel::dataChanged, &m,
                     [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& roller) {
                       const std::string satirlar = a.row() == b.row()
                                                        ? std::to_string(a.row())
                                                        : std::to_string(a.row()) + "-" + std::to_string(b.row());
                       olaylar.push_back("degisti " + satirlar + " " + std::to_string(a.column()) + "-" +
                                         std::to_string(b.column()) + (roller.isEmpty() ? "" : " rollu"));
                     });
    // No expected list contains a reset, so a model that resets instead of inserting or removing
    // rows fails.
    QObject::connect(&m, &QAbstractItemModel::modelAboutToBeReset, &m, [this] { olaylar.push_back("sifirla"); });
  }
  // Hands over the log and empties it in one step, so two calls in a row never return the same
  // event twice.
  std::vector<std::string> al() { return std::exchange(olaylar, {}); }
};

using Olaylar = std::vector<std::string>;

// ---- State code ----

TEST(Durum, PrecedenceSilenceAndAbsentKeys) {
  struct Ornek {
    const char* ad;
    std::function<void(UygulamaSatiri&)> kur;
    const char* beklenen;
  };
  // The first that applies wins: block, schedule, quota, limit, then activity, which includes
  // exactly 2.0 s. Every case changes an idle row, so the fields it does not name play no part.
  const std::vector<Ornek> ornekler = {
      {"idle", [](UygulamaSatiri&) {}, ""},
      {"silent exactly 2.0", [](UygulamaSatiri& s) { s.sessiz_sn = 2.0; }, "etkin"},
      {"silent 2.01", [](UygulamaSatiri& s) { s.sessiz_sn = 2.01; }, ""},
      {"never moved", [](UygulamaSatiri& s) { s.sessiz_sn = SONSUZ; }, ""},
      {"limit beats activity",
       [](UygulamaSatiri& s) {
         // Zero silence alone would give "etkin"; the limit has to hide it.
         s.sessiz_sn = 0;
         s.indirme_limiti = 500;
       },
       "limitli"},
      {"upload limit alone", [](UygulamaSatiri& s) { s.yukleme_limiti = 1; }, "limitli"},
      {"quota slow beats limit",
       [](UygulamaSatiri& s) {
         s.kota_yavas = true;
         s.indirme_limiti = 100;
       },
       "kota"},
      {"quota cut", [](UygulamaSatiri& s) { s.kota_engelli = true; }, "kota"},
      {"schedule beats quota",
       [](UygulamaSatiri& s) {
         s.zamanlama_disi = true;
         s.kota_engelli = true;
       },
       "zamanlama"},
      {"block beats schedule",
       [](UygulamaSatiri& s) {
         // Every lower state is set as well, so the block must win against all of them at once.
         s.engelli = true;
         s.zamanlama_disi = true;
         s.kota_engelli = true;
         s.yukleme_limiti = 9;
         s.sessiz_sn = 0;
       },
       "engelli"},
      {"infinite silence with a limit",
       [](UygulamaSatiri& s) {
         s.sessiz_sn = SONSUZ;
         s.indirme_limiti = 1;
       },
       "limitli"},
      {"absent optional keys",
       [](UygulamaSatiri& s) {
         // An optional flag without a value counts as not set, so only the activity of 1.0 s is
         // left to decide.
         s.zamanlama_disi.reset();
         s.kota_engelli.reset();
         s.kota_yavas.reset();
         s.sessiz_sn = 1.0;
       },
       "etkin"},
      {"total row whatever it holds",
       [](UygulamaSatiri& s) {
         // The key is tested before anything else: even a blocked total row has no state.
         s.anahtar = TOPLAM_ANAHTAR;
         s.engelli = true;
         s.zamanlama_disi = true;
         s.indirme_limiti = 5;
         s.sessiz_sn = 0;
       },
       ""},
      {"no key is not the total row",
       [](UygulamaSatiri& s) {
         s.anahtar.clear();
         s.sessiz_sn = 0;
       },
       "etkin"},
  };
  for (const auto& o : ornekler) {
    UygulamaSatiri s = uygulama(QStringLiteral("a"));
    o.kur(s);
    EXPECT_EQ(_durum(s), QString::fromUtf8(o.beklenen)) << o.ad;
  }
  // A row built with no key at all must not be taken for the total row.
  UygulamaSatiri anahtarsiz;
  EXPECT_FALSE(toplam_satiri_mi(anahtarsiz));
  EXPECT_TRUE(toplam_satiri_mi(toplam()));
}

// An unknown code gives no colour rather than a default one, so a caller has to test the result
// before using it.
TEST(Durum, ColourOnlyForCodesTheMapHolds) {
  EXPECT_FALSE(_durum_rengi(QString()));
  EXPECT_FALSE(_durum_rengi(QStringLiteral("bilinmeyen")));
  const auto renk = _durum_rengi(QStringLiteral("etkin"));
  ASSERT_TRUE(renk);
  EXPECT_EQ(*renk, norvasta::arayuz::gorsel::durum_renkleri()->at(QStringLiteral("etkin")));
}

// Texts cross from UTF-8, and what the engine row does not hold stays absent instead of turning
// into zero or false.
TEST(SatiraCevir, TheEngineRowCrossesWithTheOptionalKeysAbsent) {
  norvasta::sistem::motor::UygulamaSatiri m;
  m.anahtar = "c:\\ü\\a.exe";
  m.ad = "Ağ İstemcisi";
  m.indirme_hiz = 1.5;
  // This total and the limit of 3000000000 are both too large for 32 bits, so a narrowing anywhere
  // on the way would change them.
  m.toplam_yukleme = 1LL << 40;
  m.indirme_limiti = 3000000000LL;
  m.kurali_var = true;
  const UygulamaSatiri s = satira_cevir(m);
  EXPECT_EQ(s.anahtar, QStringLiteral("c:\\ü\\a.exe"));
  EXPECT_EQ(s.ad, QStringLiteral("Ağ İstemcisi"));
  EXPECT_FALSE(s.yol);
  EXPECT_EQ(s.toplam_yukleme, 1LL << 40);
  EXPECT_EQ(s.indirme_limiti, 3000000000LL);
  EXPECT_TRUE(std::isinf(s.sessiz_sn));
  EXPECT_FALSE(s.zamanlama_disi || s.kota_engelli || s.kota_yavas || s.kota_metin || s.kota_yuzde);
  // An absent quota reads as -1.0, below any real percentage, so it stays apart from a quota of
  // which 0 % is used.
  EXPECT_EQ(s.kota_yuzdesi(), -1.0);
  // An empty path is not an absent one: the comparison holds only if the result has a value and
  // that value is empty.
  m.yol = "";
  EXPECT_EQ(satira_cevir(m).yol, QString());
}

// The kept texts: each one that reads the same is taken over (shared, not converted again),
// each one that differs replaces the kept one; the row always equals the plain crossing's.
TEST(SatiraCevir, KeptTextsAreTakenOverOnlyWhileTheyReadTheSame) {
  // Each step changes the same engine row further. The two flags say whether the new row's name
  // and path share their storage with those of the row before.
  struct Adim {
    const char* ad;
    std::function<void(norvasta::sistem::motor::UygulamaSatiri&)> degistir;
    bool ad_paylasilir;
    bool yol_paylasilir;
  };
  // Sharing goes by the text and not by the row, so a new key leaves the name and path shared. A
  // path that comes back is not shared, as the row before had none. The byte that is not UTF-8 is
  // converted once and must then be recognised as unchanged, or it would be converted again on
  // each crossing.
  const std::vector<Adim> adimlar{
      {"the first crossing", [](auto&) {}, false, false},
      {"nothing changes", [](auto&) {}, true, true},
      {"only the numbers change", [](auto& m) { m.indirme_hiz = 7.0; }, true, true},
      {"the name changes", [](auto& m) { m.ad = "Ağ İstemcisi 2"; }, false, true},
      {"the path goes", [](auto& m) { m.yol.reset(); }, true, false},
      {"the path comes back", [](auto& m) { m.yol = "c:\\ü\\b.exe"; }, true, false},
      {"another row takes the place", [](auto& m) { m.anahtar = "c:\\x.exe"; }, true, true},
      {"one byte that is not UTF-8", [](auto& m) { m.ad = "a\xff"; }, false, true},
      {"and again", [](auto&) {}, true, true},
  };
  norvasta::sistem::motor::UygulamaSatiri m;
  m.anahtar = "c:\\ü\\a.exe";
  m.ad = "Ağ İstemcisi";
  m.yol = "c:\\ü\\a.exe";
  // The kept texts and the previous row live across all steps; created inside the loop, they would
  // leave nothing to share.
  SatirMetinleri kept;
  UygulamaSatiri onceki;
  for (const auto& a : adimlar) {
    SCOPED_TRACE(a.ad);
    a.degistir(m);
    const UygulamaSatiri s = satira_cevir(m, kept);
    // The plain crossing keeps nothing, so it is the reference for the value; the kept texts may
    // only save work.
    EXPECT_EQ(s, satira_cevir(m));
    EXPECT_EQ(kept.anahtar, s.anahtar);
    EXPECT_EQ(kept.ad, s.ad);
    EXPECT_EQ(kept.yol, s.yol);
    // Equal texts converted separately do not share storage, so this tells a text taken over from
    // one converted again.
    EXPECT_EQ(s.ad.isSharedWith(onceki.ad), a.ad_paylasilir);
    // Both paths are tested for a value first, because dereferencing an absent one is undefined.
    EXPECT_EQ(s.yol && onceki.yol && s.yol->isSharedWith(*onceki.yol), a.yol_paylasilir);
    onceki = s;
  }
}

// ---- Table model: update sequences ----

struct ModelTest : ::testing::Test {
  // The model comes first because the tester and the recorder both connect to it while they are
  // built. The tester stops the run on an update that breaks the rules of Qt's item models, even
  // where a test compares only the events.
  UygulamaModeli model{bos_ikon};
  QAbstractItemModelTester denetci{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  Kayitci kayit{model};

  // Keys in the order of the model's own rows, with no proxy in between.
  std::vector<QString> anahtarlar() const {
    std::vector<QString> a;
    for (int i = 0; i < model.rowCount(); ++i) a.push_back(model.satir_no(i).anahtar);
    return a;
  }
  QVariant veri(int satir, int kolon, int rol = Qt::DisplayRole) const {
    return model.data(model.index(satir, kolon), rol);
  }
};

// The second "a" replaces the values of the first but not its place, so four rows given become
// three in the table, each inserted once.
TEST_F(ModelTest, DuplicateKeysTheLastRowWinsAtTheFirstPlace) {
  auto a1 = uygulama(QStringLiteral("a"));
  auto a2 = uygulama(QStringLiteral("a"));
  a2.ad = QStringLiteral("ikinci");
  model.guncelle({toplam(), a1, uygulama(QStringLiteral("b")), a2});
  EXPECT_EQ(anahtarlar(), (std::vector<QString>{TOPLAM_ANAHTAR, QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(model.satir(QStringLiteral("a"))->ad, QStringLiteral("ikinci"));
  EXPECT_EQ(kayit.al(), (Olaylar{"ekle 0-0", "ekle 1-1", "ekle 2-2"}));
}

// A file named with a right-to-left override must not read as another ("exe.jpg"): the name and
// the path show the control as a visible mark, and the stored row keeps them as they are.
TEST_F(ModelTest, ABidirectionalControlInANameOrPathIsShownNotObeyed) {
  auto a = uygulama(QStringLiteral("a"));
  a.ad = QStringLiteral(u"\u202Egpj.exe");
  a.yol = QStringLiteral(u"/home/u/\u202Egpj.exe");
  model.guncelle({toplam(), a});
  EXPECT_EQ(veri(1, K_AD).toString(), QStringLiteral("[U+202E]gpj.exe"));
  const QString yol = veri(1, K_YOL).toString();
  EXPECT_FALSE(yol.contains(QChar(0x202E)));
  // Searched for rather than compared whole, because the shown path is also wrapped in marks that
  // keep it left to right.
  EXPECT_TRUE(yol.contains(QStringLiteral("/home/u/[U+202E]gpj.exe")));
  EXPECT_EQ(model.satir(QStringLiteral("a"))->ad, a.ad);
}

// Removing from the end leaves the numbers of the rows still to go unchanged. Lookups by key must
// fail afterwards, for the total row as well.
TEST_F(ModelTest, AnEmptyStructuralUpdateRemovesLastToFirst) {
  model.guncelle({toplam(), uygulama(QStringLiteral("a")), uygulama(QStringLiteral("b"))});
  kayit.al();
  model.guncelle({});
  EXPECT_EQ(kayit.al(), (Olaylar{"sil 2-2", "sil 1-1", "sil 0-0"}));
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.satir(QStringLiteral("a")));
  EXPECT_FALSE(model.satir(TOPLAM_ANAHTAR));
}

// With false as the second argument, rows are neither added nor removed. Known keys take their new
// values, a missing key keeps its old row and an unknown one is passed over, so the view's rows
// stay put.
TEST_F(ModelTest, ANonStructuralUpdateFreezesTheRowsUntilTheNextStructuralOne) {
  model.guncelle({toplam(), uygulama(QStringLiteral("a")), uygulama(QStringLiteral("b"))});
  kayit.al();

  auto b = uygulama(QStringLiteral("b"));
  b.indirme_hiz = 5000;
  model.guncelle({toplam(), b, uygulama(QStringLiteral("yeni"))}, false);
  EXPECT_EQ(kayit.al(), (Olaylar{"degisti 0 1-8", "degisti 2 1-8"}));  // "a" kept silently, "yeni" skipped
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_TRUE(model.satir(QStringLiteral("a")));
  EXPECT_FALSE(model.satir(QStringLiteral("yeni")));
  EXPECT_EQ(model.satir(QStringLiteral("b"))->indirme_hiz, 5000);

  model.guncelle({toplam(), b, uygulama(QStringLiteral("yeni"))});
  // The removal goes first, so "b" is already row 1 when its change is sent and can share a range
  // with the total row; the insertion follows at the end.
  EXPECT_EQ(kayit.al(), (Olaylar{"sil 1-1", "degisti 0-1 1-8", "ekle 2-2"}));
  EXPECT_EQ(anahtarlar(), (std::vector<QString>{TOPLAM_ANAHTAR, QStringLiteral("b"), QStringLiteral("yeni")}));
  // The key map follows the removal: "b" moved up.
  model.guncelle({toplam(), b, uygulama(QStringLiteral("yeni"))}, false);
  EXPECT_EQ(kayit.al(), (Olaylar{"degisti 0-2 1-8"}));
}

// A changed name, limit or state sends columns 0 to 9, anything else columns 1 to 8. In the last
// example the silence falls from 100 to 0.5 s, under the 2 s limit, so the code goes from empty to
// "etkin" and the whole row is sent.
TEST_F(ModelTest, WholeRowOnlyWhenStateLimitsOrNameChange) {
  model.guncelle({toplam(), uygulama(QStringLiteral("a"))});
  kayit.al();
  struct Ornek {
    const char* ad;
    std::function<void(UygulamaSatiri&)> degistir;
    Olaylar beklenen;
  };
  const std::vector<Ornek> ornekler = {
      // The total row's columns 1 to 8 and the row's own go out as one range.
      {"nothing", [](UygulamaSatiri&) {}, {"degisti 0-1 1-8"}},
      {"speeds and totals",
       [](UygulamaSatiri& s) {
         s.yukleme_hiz = 10;
         s.toplam_indirme = 99;
       },
       {"degisti 0-1 1-8"}},
      {"path", [](UygulamaSatiri& s) { s.yol = QStringLiteral("D:\\baska.exe"); }, {"degisti 0-1 1-8"}},
      {"name", [](UygulamaSatiri& s) { s.ad = QStringLiteral("yeni ad"); }, {"degisti 0 1-8", "degisti 1 0-9"}},
      {"download limit", [](UygulamaSatiri& s) { s.indirme_limiti = 7; }, {"degisti 0 1-8", "degisti 1 0-9"}},
      {"upload limit", [](UygulamaSatiri& s) { s.yukleme_limiti = 7; }, {"degisti 0 1-8", "degisti 1 0-9"}},
      {"state only", [](UygulamaSatiri& s) { s.sessiz_sn = 0.5; }, {"degisti 0 1-8", "degisti 1 0-9"}},
  };
  for (const auto& o : ornekler) {
    auto a = uygulama(QStringLiteral("a"));
    o.degistir(a);
    model.guncelle({toplam(), a});
    EXPECT_EQ(kayit.al(), o.beklenen) << o.ad;
    // An update is compared with the row the model holds, so each example must begin from the same
    // one; the events of going back are thrown away.
    model.guncelle({toplam(), uygulama(QStringLiteral("a"))});  // back to the start
    kayit.al();
  }
}

TEST_F(ModelTest, ConsecutiveRowsOfOneKindShareARangeAndEachRowIsInOne) {
  model.guncelle({toplam(), uygulama(QStringLiteral("a")), uygulama(QStringLiteral("b")), uygulama(QStringLiteral("c")),
                  uygulama(QStringLiteral("d"))});
  kayit.al();
  auto b = uygulama(QStringLiteral("b"));
  b.indirme_limiti = 7;
  auto c = uygulama(QStringLiteral("c"));
  c.ad = QStringLiteral("yeni ad");
  // "b" has a new limit and "c" a new name. Both need the whole row, so rows 2 and 3 share a
  // range, while "a" and "d" on either side need only the inner columns.
  model.guncelle({toplam(), uygulama(QStringLiteral("a")), b, c, uygulama(QStringLiteral("d"))});
  EXPECT_EQ(kayit.al(), (Olaylar{"degisti 0-1 1-8", "degisti 2-3 0-9", "degisti 4 1-8"}));
  // Out of model order (a structural update with a new key): a range holds only neighbours, and
  // the notifications before an insertion go out before it.
  model.guncelle({toplam(), uygulama(QStringLiteral("d")), uygulama(QStringLiteral("yeni")), b, c,
                  uygulama(QStringLiteral("a"))});
  // "d" is row 4 and no neighbour of row 0, so it starts its own range, which is sent before the
  // insertion. "b" and "c" are unchanged by now and join as 2-3. "a" is row 1 and comes after row
  // 3, so it stands alone.
  EXPECT_EQ(kayit.al(), (Olaylar{"degisti 0 1-8", "degisti 4 1-8", "ekle 5-5", "degisti 2-3 1-8", "degisti 1 1-8"}));
}

// The model works out the code itself and overwrites what the caller put there: "eski" is gone
// after the update.
TEST_F(ModelTest, TheRowCarriesItsStateCodeInEveryCopy) {
  auto a = uygulama(QStringLiteral("a"));
  a.engelli = true;
  a.durum = QStringLiteral("eski");
  model.guncelle({toplam(), a});
  EXPECT_EQ(model.satir(QStringLiteral("a"))->durum, QStringLiteral("engelli"));
  EXPECT_EQ(model.satir_no(0).durum, QString());
  // The state and the key are answered in columns other than their own, so a caller can ask
  // whichever cell of the row it has.
  EXPECT_EQ(veri(1, K_YOL, DURUM_ROLU), QStringLiteral("engelli"));
  EXPECT_EQ(veri(1, K_AD, ANAHTAR_ROLU), QStringLiteral("a"));
}

// ---- Table model: cells ----

TEST_F(ModelTest, TheTotalRow) {
  auto t = toplam();
  t.indirme_hiz = 2048;
  t.toplam_indirme = 1 << 20;
  model.guncelle({t});
  // Font, tooltip and colour belong to the whole row, so every column is asked.
  for (int k = 0; k < model.columnCount(); ++k) {
    EXPECT_TRUE(qvariant_cast<QFont>(veri(0, k, Qt::FontRole)).bold()) << k;
    EXPECT_EQ(veri(0, k, Qt::ToolTipRole), D("toplam.ipucu")) << k;
    EXPECT_FALSE(veri(0, k, Qt::ForegroundRole).isValid()) << k;
  }
  // The path cell matters most here: an application without a path shows the system process text,
  // and the total row, which has none either, must not.
  for (const int k : {K_IND_LIM, K_YUK_LIM, K_KOTA, K_YOL}) EXPECT_EQ(veri(0, k), QString()) << k;
  EXPECT_EQ(veri(0, K_DURUM), QString());
  EXPECT_EQ(veri(0, K_AD), QStringLiteral("BILGISAYAR"));
  EXPECT_EQ(veri(0, K_IND), norvasta::arayuz::bicim::hiz(2048));
  EXPECT_EQ(veri(0, K_T_IND), norvasta::arayuz::bicim::toplam(1 << 20));
  const QIcon ikon = qvariant_cast<QIcon>(veri(0, K_AD, Qt::DecorationRole));
  ASSERT_FALSE(ikon.isNull());
  // An icon engine may list no sizes, and the size it would really draw is used instead.
  EXPECT_EQ(ikon.availableSizes().value(0, ikon.actualSize(QSize(64, 64))), QSize(16, 16));
  EXPECT_FALSE(veri(0, K_IND, Qt::DecorationRole).isValid());
}

// An absent path and an empty one are treated alike, as a system process, both in the cells and in
// the tooltips.
TEST_F(ModelTest, PathsNamesAndTooltips) {
  auto sistem = uygulama(QStringLiteral("sistem"));
  sistem.yol.reset();
  auto bos = uygulama(QStringLiteral("bos"));
  bos.yol = QString();
  auto isaretli = uygulama(QStringLiteral("isaretli"));
  isaretli.yol = QStringLiteral("/opt/<b>kalin</b>/a & b");
  isaretli.ad = QStringLiteral("<i>ad</i>");
  model.guncelle({sistem, bos, isaretli});
  for (const int r : {0, 1}) {
    EXPECT_EQ(veri(r, K_YOL), D("tablo.sistem_sureci"));
    EXPECT_EQ(veri(r, K_AD, Qt::ToolTipRole), D("ipucu.sistem_sureci"));
    EXPECT_EQ(veri(r, K_YOL, Qt::ToolTipRole), D("ipucu.sistem_sureci"));
    // The sort key stays empty although the cell shows a text, so the translated wording does not
    // affect where these rows are sorted.
    EXPECT_EQ(veri(r, K_YOL, SIRALAMA_ROLU), QString());
  }
  // The display text stays literal; the tooltip is escaped rich text so that Qt shows it literally.
  EXPECT_EQ(veri(2, K_YOL), norvasta::arayuz::bicim::soldan_saga(*isaretli.yol));  // isolated left to right
  EXPECT_EQ(veri(2, K_AD), QStringLiteral("<i>ad</i>"));
  const QString ipucu = veri(2, K_AD, Qt::ToolTipRole).toString();
  // Qt decides by the look of the text whether a tooltip is rich. If this one did not pass, the
  // escapes themselves would be shown.
  EXPECT_TRUE(Qt::mightBeRichText(ipucu));
  EXPECT_TRUE(ipucu.contains(QStringLiteral("&lt;b&gt;kalin&lt;/b&gt;/a &amp; b"))) << ipucu.toStdString();
  EXPECT_EQ(veri(2, K_YOL, Qt::ToolTipRole), ipucu);
  // A plain path is its own tooltip.
  auto duz = uygulama(QStringLiteral("duz"));
  // Replaces the three rows above, so row 0 is now the plain one.
  model.guncelle({duz});
  EXPECT_EQ(veri(0, K_AD, Qt::ToolTipRole), *duz.yol);
  EXPECT_FALSE(veri(0, K_IND, Qt::ToolTipRole).isValid());
}

// The display text and the sort key of a cell are separate: numbers sort as doubles and names in
// lower case, whatever the cell shows.
TEST_F(ModelTest, NumbersQuotaAndSortKeys) {
  auto a = uygulama(QStringLiteral("a"));
  // Too small to be shown, so the cell is empty, but the sort key keeps 0.5 and still places the
  // row above one at zero.
  a.indirme_hiz = 0.5;
  a.ad = QStringLiteral("Büyük AD");
  auto k = uygulama(QStringLiteral("k"));
  k.kota_metin = QStringLiteral("1 MB / 2 MB");
  k.kota_yuzde = 50.0;
  k.yukleme_limiti = 4096;
  auto yok = uygulama(QStringLiteral("yok"));
  yok.kota_metin.reset();
  yok.kota_yuzde.reset();
  model.guncelle({a, k, yok});

  EXPECT_EQ(veri(0, K_IND), QString());
  EXPECT_EQ(veri(0, K_IND, SIRALAMA_ROLU), 0.5);
  EXPECT_EQ(veri(0, K_AD, SIRALAMA_ROLU), QStringLiteral("büyük ad"));
  EXPECT_EQ(veri(0, K_IND_LIM), QString());
  EXPECT_EQ(veri(0, K_IND_LIM, SIRALAMA_ROLU), 0.0);
  EXPECT_EQ(veri(1, K_KOTA), norvasta::arayuz::bicim::soldan_saga(QStringLiteral("1 MB / 2 MB")));
  EXPECT_EQ(veri(1, K_KOTA, SIRALAMA_ROLU), 50.0);
  EXPECT_EQ(veri(1, K_YUK_LIM), norvasta::arayuz::bicim::limit(4096));
  EXPECT_EQ(veri(1, K_YUK_LIM, SIRALAMA_ROLU), 4096.0);
  EXPECT_EQ(veri(2, K_KOTA), QString());
  // No quota sorts as -1.0, below every quota a program can have.
  EXPECT_EQ(veri(2, K_KOTA, SIRALAMA_ROLU), -1.0);

  for (int kol = 0; kol < model.columnCount(); ++kol) {
    const QVariant hiza = veri(0, kol, Qt::TextAlignmentRole);
    // The column table decides the alignment. Text columns answer nothing, which leaves the choice
    // to the view.
    if (KOLONLAR[static_cast<std::size_t>(kol)].sayisal) {
      EXPECT_EQ(hiza, static_cast<int>(Qt::AlignRight | Qt::AlignVCenter)) << kol;
    } else {
      EXPECT_FALSE(hiza.isValid()) << kol;
    }
  }
  // Roles the model does not handle must give an invalid value, since an empty but valid one would
  // override the view's default.
  EXPECT_FALSE(veri(0, K_AD, Qt::EditRole).isValid());
  EXPECT_FALSE(veri(0, K_AD, Qt::SizeHintRole).isValid());
}

// Only the blocked and limited states colour their text; the others still have a text and a
// tooltip but leave the foreground to the view.
TEST_F(ModelTest, StateCellTextTooltipAndForeground) {
  const auto renkler = norvasta::arayuz::gorsel::durum_renkleri();
  struct Ornek {
    std::function<void(UygulamaSatiri&)> kur;
    const char* kod;
    bool renkli;
  };
  const std::vector<Ornek> ornekler = {
      {[](UygulamaSatiri& s) { s.engelli = true; }, "engelli", true},
      {[](UygulamaSatiri& s) { s.indirme_limiti = 1; }, "limitli", true},
      {[](UygulamaSatiri& s) { s.kota_yavas = true; }, "kota", false},
      {[](UygulamaSatiri& s) { s.zamanlama_disi = true; }, "zamanlama", false},
      {[](UygulamaSatiri& s) { s.sessiz_sn = 0; }, "etkin", false},
  };
  for (const auto& o : ornekler) {
    auto s = uygulama(QStringLiteral("a"));
    o.kur(s);
    // The key is the same each time, so the one row changes its state in place, and a text or
    // colour left from the example before would show.
    model.guncelle({s});
    const QString kod = QString::fromUtf8(o.kod);
    EXPECT_EQ(veri(0, K_DURUM), D(std::string("durum.") + o.kod)) << o.kod;
    EXPECT_EQ(veri(0, K_DURUM, Qt::ToolTipRole), D(std::string("ipucu.") + o.kod)) << o.kod;
    // The untranslated code is the sort key, so the order of states does not depend on the
    // language.
    EXPECT_EQ(veri(0, K_DURUM, SIRALAMA_ROLU), kod);
    const QVariant on = veri(0, K_DURUM, Qt::ForegroundRole);
    if (o.renkli) {
      EXPECT_EQ(qvariant_cast<QColor>(on), renkler->at(kod)) << o.kod;
    } else {
      EXPECT_FALSE(on.isValid()) << o.kod;
    }
    EXPECT_FALSE(veri(0, K_AD, Qt::ForegroundRole).isValid());
  }
  // An idle row has no tooltip either, rather than one with empty text.
  model.guncelle({uygulama(QStringLiteral("a"))});  // idle
  EXPECT_EQ(veri(0, K_DURUM), QString());
  EXPECT_FALSE(veri(0, K_DURUM, Qt::ToolTipRole).isValid());
}

TEST_F(ModelTest, HeadersCountsAndInvalidIndexes) {
  model.guncelle({toplam(), uygulama(QStringLiteral("a"))});
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(model.headerData(k, Qt::Horizontal), D(KOLONLAR[static_cast<std::size_t>(k)].baslik));
    EXPECT_FALSE(model.headerData(k, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(k, Qt::Horizontal, Qt::ToolTipRole).isValid());
  }
  const QModelIndex gecerli = model.index(1, 0);
  // The table is flat: a valid parent has neither rows nor columns, as otherwise a view could take
  // the cells for a tree.
  EXPECT_EQ(model.rowCount(gecerli), 0);
  EXPECT_EQ(model.columnCount(gecerli), 0);
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.columnCount(), 10);
  EXPECT_FALSE(model.data(QModelIndex(), ANAHTAR_ROLU).isValid());
  EXPECT_TRUE(model.flags(gecerli).testFlag(Qt::ItemIsSelectable));
  EXPECT_FALSE(model.flags(gecerli).testFlag(Qt::ItemIsEditable));
}

// The icon is asked for only when the cell's decoration is read, so the provider's calls follow
// the order of the reads.
TEST(ModelSimge, TheProviderGetsThePathAndItsFailureLeavesTheCellWithoutAnIcon) {
  std::vector<std::optional<QString>> sorulan;
  bool patlasin = false;
  // The flag is captured by reference, so the same provider can be made to fail later in the test.
  UygulamaModeli model([&](const std::optional<QString>& yol) {
    sorulan.push_back(yol);
    if (patlasin) throw std::runtime_error("ikon");
    QPixmap p(8, 8);
    p.fill(Qt::red);
    return QIcon(p);
  });
  auto a = uygulama(QStringLiteral("a"));
  auto s = uygulama(QStringLiteral("s"));
  s.yol.reset();
  model.guncelle({a, s});
  EXPECT_FALSE(qvariant_cast<QIcon>(model.data(model.index(0, K_AD), Qt::DecorationRole)).isNull());
  model.data(model.index(1, K_AD), Qt::DecorationRole);
  // A program without a path still reaches the provider, as an absent value and not as an empty
  // text.
  EXPECT_EQ(sorulan, (std::vector<std::optional<QString>>{a.yol, std::nullopt}));
  patlasin = true;
  QVariant v;
  // The exception must end inside data(): Qt calls it while painting, and its event handling does
  // not support exceptions passing through.
  EXPECT_NO_THROW(v = model.data(model.index(0, K_AD), Qt::DecorationRole));
  EXPECT_FALSE(v.isValid());
  EXPECT_EQ(model.data(model.index(0, K_AD)), a.ad);  // the other roles go on
}

TEST(ModelSimge, AMissingIconFileLeavesTheTotalRowWithoutAnIconAndIsLoggedOnce) {
  namespace simgeler = norvasta::arayuz::telmirex_tema::simgeler;
  // The folder is shared by the whole process, so the old one is kept and put back for the tests
  // that run after this one.
  const QString eski = simgeler::SIMGELER_KLASORU();
  simgeler::dizin_ayarla(QString::fromStdString(norvasta::test::yeni_klasor("simgesiz").string()));
  norvasta::gunluk::g();
  const auto gunluk = norvasta::yollar::gunluk_dosyasi();
  // The log may already hold lines of other tests. Its length now marks where the new part starts,
  // or 0 if there is no file yet.
  const auto bas = std::filesystem::exists(gunluk) ? norvasta::test::dosya_oku(gunluk).size() : 0;
  UygulamaModeli model(bos_ikon);
  model.guncelle({toplam()});
  // Read three times, because the first failure has to be remembered: a view asks again at each
  // paint and would otherwise fill the log.
  for (int i = 0; i < 3; ++i) {
    QVariant v;
    EXPECT_NO_THROW(v = model.data(model.index(0, K_AD), Qt::DecorationRole));
    EXPECT_FALSE(v.isValid());
  }
  simgeler::dizin_ayarla(eski);
  const std::string yeni = norvasta::test::dosya_oku(gunluk).substr(bas);
  EXPECT_NE(yeni.find("simge alinamadi tur="), std::string::npos) << yeni;
  // The first and the last match are the same position, so the line was written exactly once.
  EXPECT_EQ(yeni.find("simge alinamadi"), yeni.rfind("simge alinamadi"));
  EXPECT_EQ(yeni.find("simgesiz"), std::string::npos);  // the type only, never the path
}

}  // namespace
