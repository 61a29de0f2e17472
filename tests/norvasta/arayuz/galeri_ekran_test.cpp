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

void renkleri_dogrula(const QImage& resim, const Galeri& g, const Belirtecler& b) {
  // The window background, away from every control.
  EXPECT_EQ(norvasta::test::ornek(resim, 2, 2), norvasta::test::renk(b.zemin));
  // Enabled boxes have their frame in the faded text colour, fully opaque.
  for (QCheckBox* k : {g.secili, g.bos}) {
    const QRect r = g.gosterge(k);
    EXPECT_GT(norvasta::test::renk_sayisi(resim, r, norvasta::test::renk(b.metin_soluk)), r.width()) << r.x();
  }
}

TEST(GaleriEkran, Acik) {
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  norvasta::test::dil_ayarla("en");
  Galeri g;
  const QImage resim = norvasta::test::yakala(g.pencere);
  norvasta::test::kaydet(resim, QStringLiteral("galeri_acik"));
  renkleri_dogrula(resim, g, ACIK);
  EXPECT_EQ(g.dugmeler->button(QDialogButtonBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
}

TEST(GaleriEkran, Koyu) {
  norvasta::test::sema_ayarla(RenkSemasi::Koyu);
  norvasta::test::dil_ayarla("en");
  Galeri g;
  const QImage resim = norvasta::test::yakala(g.pencere);
  norvasta::test::kaydet(resim, QStringLiteral("galeri_koyu"));
  renkleri_dogrula(resim, g, KOYU);
}

TEST(GaleriEkran, ArapcaAynalanir) {
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  norvasta::test::dil_ayarla("ar");
  Galeri g;
  const QImage resim = norvasta::test::yakala(g.pencere);
  norvasta::test::kaydet(resim, QStringLiteral("galeri_arapca"));
  renkleri_dogrula(resim, g, ACIK);
  // Mirrored: the indicator sits at the right end of its box.
  const QRect r = g.gosterge(g.secili);
  EXPECT_GT(r.center().x(), g.secili->mapTo(&g.pencere, g.secili->rect().center()).x());
  // Qt's own buttons speak Arabic.
  for (auto tur : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
    const QString metin = g.dugmeler->button(tur)->text();
    EXPECT_FALSE(metin.contains(QLatin1String("OK")) || metin.contains(QLatin1String("Cancel"))) << metin.toStdString();
    EXPECT_TRUE(std::any_of(metin.begin(), metin.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; }))
        << metin.toStdString();
  }
}

}  // namespace
