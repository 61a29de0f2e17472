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
#include <QComboBox>
#include <QLocale>
#include <QStyle>
#include <QTime>
#include <QTimeEdit>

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
  // A time box's frame stands out from the dark field it encloses.
  const QWidget* saat = d->zamanlama_grubu->baslangic;
  const QPoint sol = saat->mapTo(d.get(), QPoint(0, saat->height() / 2));
  const QColor cerceve = test::ornek(resim, sol.x(), sol.y());
  const QColor ic = test::ornek(resim, sol.x() + 4, sol.y() - saat->height() / 4);
  EXPECT_GT(std::abs(cerceve.lightness() - ic.lightness()), 40) << qPrintable(cerceve.name()) << " "
                                                                 << qPrintable(ic.name());
}

// Every option shown on a 1366 x 768 screen, in Arabic and Hindi: the pictures show the dialog
// as such a screen gets it, its groups scrolling.
TEST(KuralDialogEkran, DusukEkranArapcaHintce) {
  test::sema_ayarla(RenkSemasi::Acik);
  for (const char* kod : {"ar", "hi"}) {
    test::dil_ayarla(kod);
    const kurallar::Kural kural("anahtar", "/opt/ornek/bin/\u202Egpj.exe", "\u202Egpj.exe", false, 209715200, 65536,
                                3 * 1073741824LL / 2, "aylik", "yavaslat", 131072, 85,
                                kurallar::Json::parse(R"([{"gunler": 31, "baslangic": 1020, "bitis": 1023}])"));
    KuralDialog d(QString::fromStdString(kural.ad), QString::fromStdString(*kural.yol),
                  QApplication::style()->standardIcon(QStyle::SP_ComputerIcon), false, kural.indirme, kural.yukleme,
                  nullptr, kural, 734003200);
    d.indirme->birim->setCurrentIndex(0);  // refused: the row says why
    d.ekrana_sigdir(QRect(0, 0, 1366, 768));
    const QImage resim = test::yakala(d);
    test::kaydet(resim, QStringLiteral("kural_dialog_768_") + QString::fromLatin1(kod));
    EXPECT_LE(resim.height(), 768 * 9 / 10);
    EXPECT_FALSE(d.windowTitle().contains(QChar(0x202E)));
    const QString okunan = d.zamanlama_grubu->baslangic->text();
    EXPECT_EQ(okunan, QLocale().toString(QTime(17, 0), QStringLiteral("HH:mm")));
  }
  test::dil_ayarla("en");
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
