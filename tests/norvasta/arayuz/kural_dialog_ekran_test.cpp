// The rule dialog on a real X display for a blocked program with limits, a quota and a
// schedule, in light, dark and Arabic: the pictures are kept in the build tree.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "norvasta/arayuz/kural_dialog.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace norvasta::arayuz::kural_dialog {
namespace {

namespace tema = telmirex_tema::tema;
using telmirex_tema::belirtecler::ACIK;
using telmirex_tema::belirtecler::Belirtecler;
using telmirex_tema::belirtecler::KOYU;
using tema::RenkSemasi;

std::unique_ptr<KuralDialog> engelli_dialog() {
  const kurallar::Kural kural("anahtar", "/opt/ornek/bin/ornek", "ornek", true, 524288, 65536, 3 * 1073741824LL / 2,
                              "aylik", "yavaslat", 131072, 80,
                              kurallar::Json::parse(R"([{"gunler": 31, "baslangic": 540, "bitis": 1020}])"));
  return std::make_unique<KuralDialog>(QStringLiteral("Ornek <Tarayici> & Co"), QStringLiteral("/opt/ornek/bin/ornek"),
                                       QApplication::style()->standardIcon(QStyle::SP_ComputerIcon), true,
                                       kural.indirme, kural.yukleme, nullptr, kural, 734003200);
}

void dialog_dogrula(const QImage& resim, const KuralDialog& d, const Belirtecler& b) {
  EXPECT_EQ(test::ornek(resim, 2, 2), test::renk(b.zemin));
  // Blocked: limits and quota are greyed, the schedule stays usable.
  EXPECT_FALSE(d.limit_grubu->isEnabled());
  EXPECT_FALSE(d.kota_grubu->ac->isEnabled());
  EXPECT_TRUE(d.zamanlama_grubu->gunler[0]->isEnabled());
  EXPECT_EQ(d.degerler(), (KuralDegerleri{true, 524288, 65536}));
  // The note icon is drawn in the theme's text colour: its strongest pixel lies nearer to the
  // text than to the background.
  const auto* not_ikonu = d.findChild<QLabel*>(QStringLiteral("not_ikonu"));
  const QRect alan(not_ikonu->mapTo(&d, QPoint()), not_ikonu->size());
  const QColor zemin = test::renk(b.zemin), metin = test::renk(b.metin);
  const auto uzaklik = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  QColor en_guclu = zemin;
  for (int y = alan.top(); y <= alan.bottom(); ++y)
    for (int x = alan.left(); x <= alan.right(); ++x)
      if (uzaklik(test::ornek(resim, x, y), zemin) > uzaklik(en_guclu, zemin)) en_guclu = test::ornek(resim, x, y);
  EXPECT_LT(uzaklik(en_guclu, metin), uzaklik(en_guclu, zemin)) << qPrintable(en_guclu.name());
}

TEST(KuralDialogEkran, Acik) {
  test::sema_ayarla(RenkSemasi::Acik);
  test::dil_ayarla("en");
  auto d = engelli_dialog();
  const QImage resim = test::yakala(*d);
  test::kaydet(resim, QStringLiteral("kural_dialog_acik"));
  dialog_dogrula(resim, *d, ACIK);
}

TEST(KuralDialogEkran, Koyu) {
  test::sema_ayarla(RenkSemasi::Koyu);
  test::dil_ayarla("en");
  auto d = engelli_dialog();
  const QImage resim = test::yakala(*d);
  test::kaydet(resim, QStringLiteral("kural_dialog_koyu"));
  dialog_dogrula(resim, *d, KOYU);
}

TEST(KuralDialogEkran, ArapcaSagdanSola) {
  test::sema_ayarla(RenkSemasi::Acik);
  test::dil_ayarla("ar");
  auto d = engelli_dialog();
  const QImage resim = test::yakala(*d);
  test::kaydet(resim, QStringLiteral("kural_dialog_arapca"));
  dialog_dogrula(resim, *d, ACIK);
  EXPECT_EQ(d->layoutDirection(), Qt::RightToLeft);
  // Mirrored: the icon stands right of the name.
  const auto* ikon = d->findChild<QLabel*>(QStringLiteral("ikon_etiketi"));
  const auto* ad = d->findChild<QLabel*>(QStringLiteral("ad_etiketi"));
  EXPECT_GT(ikon->mapTo(d.get(), QPoint()).x(), ad->mapTo(d.get(), QPoint()).x());
  const QString uygula = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->text();
  EXPECT_TRUE(std::any_of(uygula.begin(), uygula.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; }))
      << uygula.toStdString();
}

}  // namespace
}  // namespace norvasta::arayuz::kural_dialog
