/*
 * Drives a BaglantiModeli directly, without a view, and checks when it resets, what its cells and
 * headers return and how its texts follow the active language. In the fixture, Qt's model tester
 * watches the model while two signal spies record the start and end of every reset. A test updates
 * the model through guncelle, then reads the reset count or the cells. The language test stands
 * outside the fixture and builds its own model.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "norvasta/arayuz/bilgi_paneli.h"
#include "norvasta/ceviri.h"

namespace {

using namespace norvasta::arayuz::bilgi_paneli;
using norvasta::ceviri::D;

const BaglantiUclusu TCP{"TCP", "10.0.0.5:443", "ESTABLISHED"};
const BaglantiUclusu UDP{"UDP", "9.9.9.9:53", "NONE"};
const BaglantiUclusu BEKLEYEN{"TCP", "fe80::1:22", "TIME_WAIT"};

struct BaglantiTest : ::testing::Test {
  BaglantiModeli model;
  // The tester and the spies take the model's address, so they have to stay declared after it:
  // members are built in this order and destroyed in reverse. Fatal makes a broken model contract
  // end the run instead of only logging it.
  QAbstractItemModelTester denetci{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  QSignalSpy once{&model, &QAbstractItemModel::modelAboutToBeReset};
  QSignalSpy sonra{&model, &QAbstractItemModel::modelReset};

  // Returns the resets since the previous call, after checking that both signals came equally
  // often. Clearing both spies makes each step count from zero.
  int sifirlamalar() {
    EXPECT_EQ(once.count(), sonra.count());
    const int n = static_cast<int>(sonra.count());
    once.clear();
    sonra.clear();
    return n;
  }
  QString hucre(int r, int c, int rol = Qt::DisplayRole) const { return model.index(r, c).data(rol).toString(); }
};

TEST_F(BaglantiTest, ResetsOnlyOnARealChange) {
  struct Adim {
    std::vector<BaglantiUclusu> liste;
    int sifirlama;
  };
  // The steps build on each other: every list is compared with the one the step before left in the
  // model, so reordering them changes the expected counts.
  const std::vector<Adim> adimlar = {
      {{}, 0},                     // empty at construction: equal
      {{TCP, UDP}, 1},
      {{TCP, UDP}, 0},             // an equal new list
      {{UDP, TCP}, 1},             // reordered counts as different
      {{UDP, {"TCP", "10.0.0.5:443", "CLOSE_WAIT"}}, 1},  // one element differs
      {{}, 1},
      {{}, 0},
  };
  for (std::size_t i = 0; i < adimlar.size(); ++i) {
    model.guncelle(adimlar[i].liste);
    EXPECT_EQ(sifirlamalar(), adimlar[i].sifirlama) << i;
    EXPECT_EQ(model.rowCount(), static_cast<int>(adimlar[i].liste.size())) << i;
    EXPECT_EQ(model.satirlar(), adimlar[i].liste) << i;
  }
}

TEST_F(BaglantiTest, CellsStateTextsAndTooltip) {
  model.guncelle({TCP, UDP, BEKLEYEN, {"UDP", "1.2.3.4:5", "WEIRD_STATE"}});
  EXPECT_EQ(hucre(0, 0), QStringLiteral("TCP"));
  EXPECT_EQ(hucre(0, 1), QStringLiteral("10.0.0.5:443"));
  // A word with a text under "baglanti." + lower case shows that text; without one, the raw word.
  ASSERT_NE(D("baglanti.established"), QStringLiteral("baglanti.established"));
  EXPECT_EQ(hucre(0, 2), D("baglanti.established"));
  EXPECT_EQ(hucre(2, 2), D("baglanti.time_wait"));
  EXPECT_EQ(hucre(3, 2), QStringLiteral("WEIRD_STATE"));
  // The tooltip shows the raw word, three blanks apart, in every column.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(hucre(0, c, Qt::ToolTipRole), QStringLiteral("TCP   10.0.0.5:443   ESTABLISHED"));
  EXPECT_EQ(hucre(2, 0, Qt::ToolTipRole), QStringLiteral("TCP   fe80::1:22   TIME_WAIT"));
  for (const int rol : {Qt::TextAlignmentRole, Qt::FontRole, Qt::DecorationRole, Qt::ForegroundRole, Qt::EditRole}) {
    // Checked on the variant itself, because hucre would turn a missing value into an empty
    // string.
    EXPECT_FALSE(model.index(0, 0).data(rol).isValid()) << rol;
  }
  EXPECT_FALSE(model.data(QModelIndex()).isValid());
}

TEST_F(BaglantiTest, HeadersAndAFlatTable) {
  model.guncelle({TCP});
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(model.headerData(c, Qt::Horizontal), D(BASLIK_ANAHTARLARI[static_cast<std::size_t>(c)]));
    EXPECT_FALSE(model.headerData(c, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(c, Qt::Horizontal, Qt::ToolTipRole).isValid());
  }
  EXPECT_EQ(model.columnCount(), 3);
  // A cell used as parent has no rows or columns, which keeps the model a table and not a tree.
  EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
  EXPECT_EQ(model.columnCount(model.index(0, 0)), 0);
  EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
}

TEST(BaglantiDil, TheStateTextFollowsTheActiveLanguage) {
  BaglantiModeli model;
  model.guncelle({TCP});
  norvasta::ceviri::dili_ayarla("de");
  // The model gets no new list after the language switch, so German text here shows that the state
  // is translated when read, not when stored.
  const QString almanca = model.index(0, 2).data().toString();
  EXPECT_EQ(almanca, D("baglanti.established"));
  EXPECT_EQ(model.headerData(0, Qt::Horizontal), D("baglanti.protokol"));  // looked up at every call
  norvasta::ceviri::dili_ayarla("en");
  EXPECT_NE(model.index(0, 2).data().toString(), almanca);
}

}  // namespace
