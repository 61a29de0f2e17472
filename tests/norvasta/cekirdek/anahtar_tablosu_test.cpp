/*
 * Checks a string-keyed hash table, first through single calls, including removal of an absent
 * key, then by running the same random steps on it and on a std::map and comparing the two.
 */
#include "norvasta/cekirdek/anahtar_tablosu.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

using norvasta::cekirdek::uygulama::AnahtarTablosu;

TEST(AnahtarTablosuTest, BulEkleSil) {
  AnahtarTablosu<int> t;
  EXPECT_EQ(t.bul("a"), nullptr);
  t.sil("a");
  EXPECT_EQ(t.ekle("a", 1), 1);
  EXPECT_EQ(t.ekle("a", 2), 1) << "an existing key keeps its value";
  ASSERT_NE(t.bul(std::string("a")), nullptr);
  EXPECT_EQ(t.size(), 1u);
  t.sil("a");
  EXPECT_EQ(t.bul("a"), nullptr);
  EXPECT_TRUE(t.empty());
}

// Random inserts and removals against a reference map, with enough keys that probe chains
// overlap and removals must shift entries back across them (and across the table's end).
TEST(AnahtarTablosuTest, RastgeleIslemlerKaynakHaritayaUyar) {
  AnahtarTablosu<int> t;
  std::map<std::string, int> kaynak;
  // The fixed seed repeats the same steps on each run, so a failure can be reproduced.
  std::mt19937 rastgele(12345);
  for (int adim = 0; adim < 200000; ++adim) {
    const std::string anahtar = "c:\\uygulama\\" + std::to_string(rastgele() % 3000) + ".exe";
    // One step in three removes, so about 2,000 of the 3,000 keys are present once the table has
    // filled.
    if (rastgele() % 3 == 0) {
      t.sil(anahtar);
      kaynak.erase(anahtar);
    } else {
      // Like ekle, try_emplace keeps the value of an existing key, so both must return the same
      // number.
      EXPECT_EQ(t.ekle(anahtar, adim), kaynak.try_emplace(anahtar, adim).first->second);
    }
    if (adim % 10000 == 0) {
      ASSERT_EQ(t.size(), kaynak.size());
      for (int i = 0; i < 3000; ++i) {
        const std::string k = "c:\\uygulama\\" + std::to_string(i) + ".exe";
        auto it = kaynak.find(k);
        const int* deger = t.bul(k);
        ASSERT_EQ(deger != nullptr, it != kaynak.end()) << k;
        if (deger) {
          ASSERT_EQ(*deger, it->second);
        }
      }
    }
  }
}

}  // namespace
