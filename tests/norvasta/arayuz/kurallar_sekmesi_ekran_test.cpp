// The rules page on a real X display, with rules and empty, in light, dark and Arabic: the
// pictures are kept in the build tree, and the state and muted colours are checked in them.
#include "norvasta/arayuz/kurallar_sekmesi.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/ceviri.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace norvasta::arayuz::kurallar_sekmesi {
namespace {

using kurallar::Kural;
using telmirex_tema::belirtecler::ACIK;
using telmirex_tema::belirtecler::Belirtecler;
using telmirex_tema::belirtecler::KOYU;
using telmirex_tema::tema::RenkSemasi;

// Stands in for the page's icon provider. A missing path and an empty one both give the computer
// icon, so the systemd-resolved rule below, which has no path, is drawn differently from the three
// with a path.
QIcon ikon(const std::optional<QString>& yol) {
  return QApplication::style()->standardIcon(yol && !yol->isEmpty() ? QStyle::SP_FileIcon : QStyle::SP_ComputerIcon);
}

// The rules are listed out of name order so that the page has to sort them. Only Oyun is blocked,
// Bulut esitleme has no speed limit but a non-zero seventh argument, and the last rule has no
// path. The LL suffix is needed because 5 << 30 is 5368709120, which does not fit in a 32-bit int.
std::vector<Kural> dort_kural() {
  return {
      Kural("/usr/bin/oyun", "/usr/bin/oyun", "Oyun", true, 1048576, 0),
      Kural("/opt/tarayici/tarayici", "/opt/tarayici/tarayici", "Tarayici", false, 2 * 1048576, 524288),
      Kural("/usr/bin/bulut-esitle", "/usr/bin/bulut-esitle", "Bulut esitleme", false, 0, 0, 5LL << 30),
      Kural("<systemd-resolved>", std::nullopt, "systemd-resolved", false, 65536, 0),
  };
}

// Members are initialised in the order they are declared, so the page has to stay first: the
// pointers after it are looked up among its children.
struct KurallarSayfasi {
  KurallarSekmesi s{ikon};
  QTableView* tablo = s.findChild<QTableView*>(QStringLiteral("tablo"));
  QLabel* bos_etiketi = s.findChild<QLabel*>(QStringLiteral("bos_etiketi"));
  QComboBox* secici = s.findChild<QComboBox*>(QStringLiteral("profil_secici"));
  KuralModeli* model = s.findChild<KuralModeli*>(QStringLiteral("model"));

  explicit KurallarSayfasi(bool bos) {
    s.resize(1000, 420);
    s.guncelle(bos ? std::vector<Kural>{} : dort_kural());
    s.profilleri_ayarla({QStringLiteral("Ev"), QStringLiteral("Is")});
    // Entry 0 stands for no profile, so index 1 is "Ev". The page with rules is pictured with a
    // profile chosen, the empty one without.
    if (!bos) s.findChild<QComboBox*>(QStringLiteral("profil_secici"))->setCurrentIndex(1);
  }
  // The rectangle of a cell in the page's coordinates.
  QRect hucre(int satir, int kolon) const {
    // visualRect answers in viewport coordinates. Mapping the corner to the page adds the offset
    // of the header and of the widgets above the table, which the captured picture includes.
    const QRect r = tablo->visualRect(model->index(satir, kolon));
    return QRect(tablo->viewport()->mapTo(&s, r.topLeft()), r.size());
  }
  QRect pencerede(QWidget* w) const { return QRect(w->mapTo(&s, QPoint(0, 0)), w->size()); }
};

// Text pixels in a token's exact colour: anti-aliasing leaves some, a wrong colour none.
void yazi_rengi_var(const QImage& resim, const QRect& alan, std::string_view token) {
  // One matching pixel is enough, since the number left after anti-aliasing depends on the font.
  EXPECT_GT(test::renk_sayisi(resim, alan, test::renk(token)), 0) << token;
}

// The picture must come from the same page object, because the cell rectangles are read from the
// live table. A failed ASSERT leaves only this function, and the calling test goes on.
void kurallari_dogrula(const QImage& resim, const KurallarSayfasi& p, const Belirtecler& b) {
  ASSERT_EQ(p.model->rowCount(), 4);
  EXPECT_FALSE(p.bos_etiketi->isVisible());
  // Rows in name order: Bulut esitleme, Oyun, systemd-resolved, Tarayici.
  EXPECT_EQ(p.model->data(p.model->index(1, K_TUR)).toString(), ceviri::D("durum.engelli"));
  yazi_rengi_var(resim, p.hucre(1, K_TUR), b.olumsuz);
  for (int satir : {0, 2, 3}) yazi_rengi_var(resim, p.hucre(satir, K_TUR), b.uyari);
  // Each state colour is also looked for in a cell of the other state, so a page that painted both
  // colours everywhere would fail.
  EXPECT_EQ(test::renk_sayisi(resim, p.hucre(1, K_TUR), test::renk(b.uyari)), 0);
  EXPECT_EQ(test::renk_sayisi(resim, p.hucre(0, K_TUR), test::renk(b.olumsuz)), 0);
}

void bosu_dogrula(const QImage& resim, const KurallarSayfasi& p, const Belirtecler& b) {
  ASSERT_TRUE(p.bos_etiketi->isVisible());
  // The two rectangles can be compared directly because the label is a child of the viewport.
  EXPECT_EQ(p.bos_etiketi->geometry(), p.tablo->viewport()->rect());
  yazi_rengi_var(resim, p.pencerede(p.bos_etiketi), b.metin_soluk);
}

TEST(KurallarSekmesiEkran, AcikVeKoyu) {
  struct Durum {
    RenkSemasi sema;
    const Belirtecler& b;
    const char* ad;
  };
  for (const Durum& d : {Durum{RenkSemasi::Acik, ACIK, "acik"}, Durum{RenkSemasi::Koyu, KOYU, "koyu"}}) {
    SCOPED_TRACE(d.ad);
    // Scheme and language are set before the pages are built, so each page is created under them.
    // The inner blocks destroy one page before the next is made.
    test::sema_ayarla(d.sema);
    test::dil_ayarla("en");
    {
      KurallarSayfasi p(false);
      const QImage resim = test::yakala(p.s);
      test::kaydet(resim, QStringLiteral("kurallar_sekmesi_%1").arg(QLatin1String(d.ad)));
      kurallari_dogrula(resim, p, d.b);
    }
    {
      KurallarSayfasi p(true);
      const QImage resim = test::yakala(p.s);
      test::kaydet(resim, QStringLiteral("kurallar_sekmesi_bos_%1").arg(QLatin1String(d.ad)));
      bosu_dogrula(resim, p, d.b);
    }
  }
}

TEST(KurallarSekmesiEkran, ArapcaAynalanir) {
  test::sema_ayarla(RenkSemasi::Acik);
  test::dil_ayarla("ar");
  KurallarSayfasi p(false);
  const QImage resim = test::yakala(p.s);
  test::kaydet(resim, QStringLiteral("kurallar_sekmesi_arapca"));
  kurallari_dogrula(resim, p, ACIK);
  // Right to left: the name column and the profile selector start at the right.
  EXPECT_GT(p.hucre(0, K_AD).center().x(), p.hucre(0, K_YOL).center().x());
  auto* uygula = p.s.findChild<QPushButton*>(QStringLiteral("profil_uygula"));
  // The apply button serves as the reference point: in a mirrored row the selector's centre lies
  // to its right.
  EXPECT_GT(p.pencerede(p.secici).center().x(), p.pencerede(uygula).center().x());
  EXPECT_EQ(uygula->text(), ceviri::D("profil.uygula"));
  // Without this line the check above would also pass if the language had stayed English, since
  // both sides would then be the same English word.
  EXPECT_NE(ceviri::D("profil.uygula"), QStringLiteral("Apply"));

  KurallarSayfasi bos(true);
  const QImage bos_resim = test::yakala(bos.s);
  test::kaydet(bos_resim, QStringLiteral("kurallar_sekmesi_bos_arapca"));
  bosu_dogrula(bos_resim, bos, ACIK);
}

}  // namespace
}  // namespace norvasta::arayuz::kurallar_sekmesi
