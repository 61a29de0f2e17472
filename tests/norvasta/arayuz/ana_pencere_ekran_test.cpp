// The main window on a real X display, in light, dark and Arabic: the activity page with the
// table's empty-state box, and the rules page. The pictures are kept in the build tree.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/kurallar_sekmesi.h"
#include "norvasta/ceviri.h"
#include "tests/norvasta/arayuz/ana_pencere_ortami.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace {

using norvasta::arayuz::ana_pencere::AnaPencere;
using norvasta::arayuz::telmirex_tema::tema::RenkSemasi;

struct PencereEkrani : norvasta::test::PencereOrtami {
  // Both pages, the activity page with its empty-state box as the refresh shows it.
  void cek(const QString& ad) {
    AnaPencere& p = goster();
    // A tick on a slow run would put the "only active" box's text and hide the button.
    p.zamanlayici->stop();
    p.tablo->bos_ikonu_tazele();
    p.tablo->bos_etiketi->setText(norvasta::ceviri::D("bos.trafik_yok"));
    p.tablo->bos_kutu->setGeometry(p.tablo->viewport()->rect());
    p.tablo->bos_kutu->show();
    p.tablo->bos_dugme->show();
    const QImage etkinlik = norvasta::test::yakala(p);
    norvasta::test::kaydet(etkinlik, ad + QStringLiteral("_etkinlik"));
    EXPECT_TRUE(p.tablo->bos_dugme->isVisible());
    // The box lies inside the table, below its header.
    const QRect kutu(p.tablo->bos_kutu->mapTo(&p, QPoint()), p.tablo->bos_kutu->size());
    const QRect tablo(p.tablo->mapTo(&p, QPoint()), p.tablo->size());
    EXPECT_TRUE(tablo.contains(kutu));
    // Something is drawn in the icon's place.
    const QRect simge(p.tablo->bos_ikon->mapTo(&p, QPoint()), p.tablo->bos_ikon->size());
    EXPECT_LT(norvasta::test::renk_sayisi(etkinlik, simge, norvasta::test::ornek(etkinlik, simge.left(), simge.top())),
              simge.width() * simge.height());

    p.gezinme->setCurrentRow(1);
    EXPECT_EQ(p.icerik->currentWidget(), p.kurallar_sekmesi);
    const QImage kurallar = norvasta::test::yakala(p);
    norvasta::test::kaydet(kurallar, ad + QStringLiteral("_kurallar"));
    EXPECT_NE(etkinlik, kurallar);
  }
};

TEST_F(PencereEkrani, Acik) {
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  norvasta::test::dil_ayarla("en");
  cek(QStringLiteral("ana_pencere_acik"));
}

TEST_F(PencereEkrani, Koyu) {
  norvasta::test::sema_ayarla(RenkSemasi::Koyu);
  norvasta::test::dil_ayarla("en");
  cek(QStringLiteral("ana_pencere_koyu"));
}

TEST_F(PencereEkrani, ArapcaAynalanir) {
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  norvasta::test::dil_ayarla("ar");
  cek(QStringLiteral("ana_pencere_arapca"));
  // Right to left: the navigation list stands at the right edge.
  AnaPencere& p = *pencere;
  EXPECT_GT(p.gezinme->mapTo(&p, QPoint()).x(), p.icerik->mapTo(&p, QPoint()).x());
  norvasta::test::dil_ayarla("en");
}

}  // namespace
