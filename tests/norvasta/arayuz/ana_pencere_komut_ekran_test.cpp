// The two questions the window's commands ask, grabbed on a real X display as the command opens
// them: blocking a program of the Windows folder, and removing every rule; light theme, in
// English and in Arabic. The pictures are kept in the build tree.
#include <algorithm>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "norvasta/arayuz/kurallar_sekmesi.h"
#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/ceviri.h"
#include "tests/norvasta/arayuz/ana_pencere_komut_ortami.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace norvasta::test {
namespace {

using arayuz::telmirex_tema::belirtecler::ACIK;
using arayuz::telmirex_tema::tema::RenkSemasi;
using kurallar::Kural;

struct Dil {
  const char* kod;
  const char* ek;  // of the picture's name
};
void PrintTo(const Dil& dil, std::ostream* os) { *os << dil.kod; }

bool arapca_var(const QString& s) {
  return std::any_of(s.begin(), s.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

class KomutEkrani : public KomutPencereOrtami, public ::testing::WithParamInterface<Dil> {
 protected:
  KomutEkrani() {
    sema_ayarla(RenkSemasi::Acik);
    dil_ayarla(GetParam().kod);
  }
  ~KomutEkrani() override { dil_ayarla("en"); }

  // Grabs the box the command opened and keeps the picture, checks what every question must
  // show, then presses the button named by cevap.
  ModalYanitlari::Yanit yakala_ve_bas(const QString& ad, QMessageBox::ButtonRole cevap) {
    return [this, ad, cevap](QWidget* w) {
      auto* kutu = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(kutu, nullptr);
      const QImage resim = yakala(*kutu);
      kaydet(resim, ad + QStringLiteral("_") + QString::fromLatin1(GetParam().ek));
      dogrula(*kutu, resim);
      // The answer pressed here, the harmless one, is the default.
      ASSERT_NE(kutu->defaultButton(), nullptr);
      EXPECT_EQ(kutu->buttonRole(kutu->defaultButton()), cevap);
      for (QAbstractButton* d : kutu->buttons()) {
        if (kutu->buttonRole(d) == cevap) {
          d->click();
          return;
        }
      }
      ADD_FAILURE() << "no button of role " << cevap;
      kutu->reject();
    };
  }

  void dogrula(const QMessageBox& kutu, const QImage& resim) {
    sorulan = kutu.text();
    ASSERT_FALSE(resim.isNull());
    EXPECT_EQ(ornek(resim, 2, 2), renk(ACIK.zemin));
    // Something is drawn on the background: text, icon and buttons.
    EXPECT_LT(renk_sayisi(resim, renk(ACIK.zemin)), resim.width() * resim.height() * 95 / 100);
    const bool arapca = std::string(GetParam().kod) == "ar";
    EXPECT_EQ(kutu.layoutDirection(), arapca ? Qt::RightToLeft : Qt::LeftToRight);
    EXPECT_EQ(arapca_var(kutu.text()), arapca) << kutu.text().toStdString();
    // Mirrored in Arabic: the icon stands right of the question.
    const auto* ikon = kutu.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    const auto* metin = kutu.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(ikon, nullptr);
    ASSERT_NE(metin, nullptr);
    EXPECT_EQ(ikon->mapTo(&kutu, QPoint()).x() > metin->mapTo(&kutu, QPoint()).x(), arapca);
    EXPECT_TRUE(resim.rect().contains(QRect(metin->mapTo(&kutu, QPoint()), metin->size())));
  }

  QString sorulan;
};

TEST_P(KomutEkrani, BlockingASystemProgramAsksFirst) {
  const std::string svc = program("spoolsv.exe", true);
  kural(Kural(anahtar(svc), svc, "spoolsv.exe", false, 1000, 0));
  ac();
  sec(anahtar(svc));
  modal.ekle(yakala_ve_bas(QStringLiteral("komut_sistem_sorusu"), QMessageBox::RejectRole));
  pencere->_engeli_degistir();
  bosalt();
  EXPECT_EQ(modal.yanitlanan(), 1);
  EXPECT_EQ(modal.beklenmeyen(), 0);
  EXPECT_EQ(sorulan, ceviri::D("sistem.metin", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("spoolsv.exe"))}}));
  EXPECT_TRUE(fw(svc).empty());
}

TEST_P(KomutEkrani, RemovingEveryRuleAsksFirst) {
  const std::string oyun = program("oyun");
  kural(Kural(anahtar(oyun), oyun, "Oyun", true, 0, 0));
  ac();
  modal.ekle(yakala_ve_bas(QStringLiteral("komut_temizle_sorusu"), QMessageBox::NoRole));
  emit pencere->kurallar_sekmesi->hepsini_kaldir_istendi();
  bosalt();
  EXPECT_EQ(modal.yanitlanan(), 1);
  EXPECT_EQ(modal.beklenmeyen(), 0);
  EXPECT_EQ(sorulan, ceviri::D("temizle.soru"));
  EXPECT_TRUE(depo.al(anahtar(oyun)).has_value());
}

INSTANTIATE_TEST_SUITE_P(Diller, KomutEkrani, ::testing::Values(Dil{"en", "acik"}, Dil{"ar", "arapca"}),
                         [](const ::testing::TestParamInfo<Dil>& bilgi) { return std::string(bilgi.param.ek); });

}  // namespace
}  // namespace norvasta::test
