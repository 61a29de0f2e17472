// The control gallery on a real X display, in light, dark and Arabic: the pictures are kept in
// the build tree, and the pixels are checked against the tokens.
#include <algorithm>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QWidget>

#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace {

namespace tema = norvasta::arayuz::telmirex_tema::tema;
using norvasta::arayuz::telmirex_tema::belirtecler::ACIK;
using norvasta::arayuz::telmirex_tema::belirtecler::Belirtecler;
using norvasta::arayuz::telmirex_tema::belirtecler::KOYU;
using tema::RenkSemasi;

struct Galeri {
  QWidget pencere;
  QCheckBox* secili = nullptr;
  QCheckBox* bos = nullptr;
  QCheckBox* kapali = nullptr;
  QRadioButton* radyo = nullptr;
  QDialogButtonBox* dugmeler = nullptr;

  Galeri() {
    auto* duzen = new QVBoxLayout(&pencere);
    secili = new QCheckBox(QStringLiteral("Secili"));
    secili->setChecked(true);
    bos = new QCheckBox(QStringLiteral("Bos"));
    kapali = new QCheckBox(QStringLiteral("Kapali"));
    kapali->setEnabled(false);
    radyo = new QRadioButton(QStringLiteral("Radyo"));
    auto* radyo2 = new QRadioButton(QStringLiteral("Radyo 2"));
    radyo->setChecked(true);
    dugmeler = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    for (QWidget* w : std::initializer_list<QWidget*>{secili, bos, kapali, radyo, radyo2, dugmeler})
      duzen->addWidget(w);
    pencere.resize(320, 220);
  }

  // The indicator's rectangle in the window's coordinates.
  QRect gosterge(QCheckBox* k) const {
    QStyleOptionButton o;
    o.initFrom(k);
    const QRect r = k->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &o, k);
    return QRect(k->mapTo(&pencere, r.topLeft()), r.size());
  }
};

// Sets scheme and language, grabs the gallery, keeps the picture and checks what every variant
// shares: the tokens' colours and the side the indicators sit on.
QImage cek(Galeri& g, RenkSemasi sema, const char* dil, const char* ad, const Belirtecler& b) {
  norvasta::test::sema_ayarla(sema);
  norvasta::test::dil_ayarla(dil);
  const QImage resim = norvasta::test::yakala(g.pencere);
  norvasta::test::kaydet(resim, QString::fromLatin1(ad));
  // The window background, away from every control.
  EXPECT_EQ(norvasta::test::ornek(resim, 2, 2), norvasta::test::renk(b.zemin));
  // Enabled boxes have their frame in the faded text colour, fully opaque.
  for (QCheckBox* k : {g.secili, g.bos}) {
    const QRect r = g.gosterge(k);
    EXPECT_GT(norvasta::test::renk_sayisi(resim, r, norvasta::test::renk(b.metin_soluk)), r.width()) << r.x();
  }
  // The disabled box's frame is fainter than that.
  EXPECT_EQ(norvasta::test::renk_sayisi(resim, g.gosterge(g.kapali), norvasta::test::renk(b.metin_soluk)), 0);
  // Mirrored in a right-to-left language: the indicator at the right end of its box.
  const bool sagda = g.gosterge(g.secili).center().x() > g.secili->mapTo(&g.pencere, g.secili->rect().center()).x();
  EXPECT_EQ(sagda, QGuiApplication::layoutDirection() == Qt::RightToLeft);
  return resim;
}

QString dugme_metni(const Galeri& g, QDialogButtonBox::StandardButton tur) {
  return g.dugmeler->button(tur)->text().remove(QLatin1Char('&'));
}

TEST(GaleriEkran, Acik) {
  Galeri g;
  cek(g, RenkSemasi::Acik, "en", "galeri_acik", ACIK);
  EXPECT_EQ(dugme_metni(g, QDialogButtonBox::Ok), QStringLiteral("OK"));
  EXPECT_EQ(dugme_metni(g, QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
}

TEST(GaleriEkran, Koyu) {
  Galeri g;
  cek(g, RenkSemasi::Koyu, "en", "galeri_koyu", KOYU);
}

TEST(GaleriEkran, Arapca) {
  Galeri g;
  cek(g, RenkSemasi::Acik, "ar", "galeri_arapca", ACIK);
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
  // Qt's own buttons speak Arabic.
  for (auto tur : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
    const QString metin = dugme_metni(g, tur);
    EXPECT_NE(metin, QStringLiteral("OK"));
    EXPECT_NE(metin, QStringLiteral("Cancel"));
    EXPECT_TRUE(std::any_of(metin.begin(), metin.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; }))
        << metin.toStdString();
  }
}

}  // namespace
