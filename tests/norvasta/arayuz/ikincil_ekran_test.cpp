// The secondary windows on a real X display, in light, dark and Arabic: the introduction's three
// steps, the help window on its pages and the about dialog. The pictures stay in the build tree.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include "norvasta/arayuz/ayarlar_penceresi.h"
#include "norvasta/arayuz/hakkinda.h"
#include "norvasta/arayuz/karsilama.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/arayuz/yardim_penceresi.h"
#include "norvasta/ceviri.h"
#include "tests/norvasta/arayuz/ikincil_ana_pencere.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace norvasta::arayuz {
namespace {

namespace tema = telmirex_tema::tema;
using telmirex_tema::belirtecler::ACIK;
using telmirex_tema::belirtecler::Belirtecler;
using telmirex_tema::belirtecler::KOYU;
using tema::RenkSemasi;

// One view the suite runs in. `belirtecler` must be the token table that `sema` paints with,
// because the background check reads its expected colour from there; `ad` ends up in both the test
// name and the picture name.
struct Gorunum {
  const char* ad;
  RenkSemasi sema;
  const char* dil;
  const Belirtecler* belirtecler;
};
const Gorunum GORUNUMLER[] = {
    {"acik", RenkSemasi::Acik, "en", &ACIK},
    {"koyu", RenkSemasi::Koyu, "en", &KOYU},
    {"arapca", RenkSemasi::Acik, "ar", &ACIK},
    {"hintce", RenkSemasi::Acik, "hi", &ACIK},
};

class IkincilEkran : public ::testing::TestWithParam<Gorunum> {
 protected:
  // Scheme, language and help folder are set before a test body builds its window. NORVASTA_CIKTI
  // must be set in the environment, since its value goes straight into a path.
  void SetUp() override {
    test::sema_ayarla(GetParam().sema);
    test::dil_ayarla(GetParam().dil);
    // The help pages the build copied beside the program.
    yardim_penceresi::klasor_ayarla(std::filesystem::path(std::getenv("NORVASTA_CIKTI")) / "norvasta" / "yardim");
  }
  // Folder and language are set through free functions and so outlive the test object; they are
  // put back for the tests that follow.
  void TearDown() override {
    yardim_penceresi::klasor_ayarla(std::nullopt);
    test::dil_ayarla("en");
  }
  bool sagdan_sola() const { return std::string(GetParam().dil) == "ar"; }
  // Picture name of a window in this view: "karsilama" in the Arabic view gives
  // "karsilama_arapca", to which the step tests append their number, as in "karsilama_arapca1".
  QString ad(const char* pencere) const {
    return QString::fromLatin1(pencere) + QLatin1Char('_') + QString::fromLatin1(GetParam().ad);
  }
  void zemin(const QImage& resim) const {
    EXPECT_EQ(test::ornek(resim, 2, 2), test::renk(GetParam().belirtecler->zemin));
  }
  // Leading edge: left, or right when mirrored.
  bool once_mi(const QWidget& a, const QWidget& b, const QWidget& kok) const {
    // Both positions are taken in the root's coordinates, so widgets with different parents can be
    // compared. Equal positions fail in either direction.
    const int ax = a.mapTo(&kok, QPoint()).x(), bx = b.mapTo(&kok, QPoint()).x();
    return sagdan_sola() ? ax > bx : ax < bx;
  }
};

TEST_P(IkincilEkran, KarsilamaAdimlari) {
  karsilama::Karsilama k(nullptr, true);
  for (int adim = 0; adim < 3; ++adim) {
    k.sayfalar->setCurrentIndex(adim);
    const QImage resim = test::yakala(k);
    test::kaydet(resim, ad("karsilama") + QString::number(adim + 1));
    zemin(resim);
    EXPECT_EQ(k.layoutDirection(), sagdan_sola() ? Qt::RightToLeft : Qt::LeftToRight);
    EXPECT_TRUE(once_mi(*k.geri, *k.ileri, k));
    // The last step hides Skip, so its place is checked on the first two only.
    if (adim < 2) {
      EXPECT_TRUE(once_mi(*k.atla, *k.geri, k));
    }
  }
}

TEST_P(IkincilEkran, Yardim) {
  for (const char* konu : {"baslarken", "kisayollar"}) {
    yardim_penceresi::YardimPenceresi p(nullptr, konu);
    const QImage resim = test::yakala(p);
    // The joined string is a temporary that lives to the end of this statement, long enough for
    // `ad` to copy its characters.
    test::kaydet(resim, ad((std::string("yardim_") + konu).c_str()));
    zemin(resim);
    EXPECT_TRUE(once_mi(*p.konular, *p.metin, p));
    // Fails when the window shows the translated not-found text in place of the page.
    EXPECT_NE(p.metin->toPlainText(), ceviri::D("yardim.bulunamadi")) << konu;
  }
}

TEST_P(IkincilEkran, Hakkinda) {
  hakkinda::HakkindaPenceresi d;
  const QImage resim = test::yakala(d);
  test::kaydet(resim, ad("hakkinda"));
  zemin(resim);
  // The privacy sentence wraps within the dialog; the name line comes after the logo.
  const auto* gizlilik = d.findChild<QLabel*>(QStringLiteral("gizlilik_cumlesi"));
  // Position plus width is the label's right edge in dialog coordinates; past the dialog's width
  // the sentence would be cut off.
  EXPECT_LE(gizlilik->mapTo(&d, QPoint()).x() + gizlilik->width(), d.width());
  const auto* isim = d.findChild<QLabel*>(QStringLiteral("ad"));
  const auto* surum = d.findChild<QLabel*>(QStringLiteral("surum"));
  EXPECT_EQ(isim->mapTo(&d, QPoint()).x(), surum->mapTo(&d, QPoint()).x());
}

TEST_P(IkincilEkran, Ayarlar) {
  // Declared before the dialog so that it is destroyed after it: the dialog is built on a
  // reference to this main window.
  test::IkincilAnaPencere ortam;
  ayarlar_penceresi::AyarlarPenceresi d(*ortam.pencere);
  for (int bolum = 0; bolum < 3; ++bolum) {
    d.bolumler->setCurrentRow(bolum);
    const QImage resim = test::yakala(d);
    test::kaydet(resim, ad("ayarlar") + QString::number(bolum + 1));
    zemin(resim);
    EXPECT_EQ(d.layoutDirection(), sagdan_sola() ? Qt::RightToLeft : Qt::LeftToRight);
    EXPECT_TRUE(once_mi(*d.bolumler, *d.icerik, d));
  }
  // Qt's standard button reads the window's language.
  const auto* kapat = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
  EXPECT_EQ(kapat->text(), D("genel.kapat"));
}

// Each of the four tests runs once per view, sixteen in all. The view's name becomes the test's
// suffix, so it has to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Gorunumler, IkincilEkran, ::testing::ValuesIn(GORUNUMLER),
                         [](const auto& bilgi) { return std::string(bilgi.param.ad); });

}  // namespace
}  // namespace norvasta::arayuz
