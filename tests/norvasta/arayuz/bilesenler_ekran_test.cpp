// The toolkit's components on a real X display, in light, dark and Arabic: a card, a statistic
// box, the primary button enabled and disabled, the navigation list with a selected row, and the
// logo plain and with each state dot. The pictures are kept in the build tree; pixels are
// checked against the tokens.
#include <array>

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/ceviri.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace {

namespace gorsel = norvasta::arayuz::gorsel;
using norvasta::arayuz::gezinme::Gezinme;
using norvasta::arayuz::telmirex_tema::belirtecler::ACIK;
using norvasta::arayuz::telmirex_tema::belirtecler::Belirtecler;
using norvasta::arayuz::telmirex_tema::belirtecler::KOYU;
using norvasta::arayuz::telmirex_tema::tema::RenkSemasi;
using norvasta::ceviri::D;
using norvasta::test::ornek;
using norvasta::test::renk;
namespace bilesenler = norvasta::arayuz::telmirex_tema::bilesenler;

constexpr std::array<const char*, 5> DURUMLAR{"engelli", "limitli", "kota", "zamanlama", "etkin"};

struct Vitrin {
  QWidget pencere;
  Gezinme* gezinme = nullptr;
  bilesenler::Kart* kart = nullptr;
  bilesenler::IstatistikKutusu* kutu = nullptr;
  bilesenler::BirincilDugme* etkin = nullptr;
  bilesenler::BirincilDugme* kapali = nullptr;
  std::array<QLabel*, DURUMLAR.size() + 1> logolar{};

  Vitrin() {
    auto* yatay = new QHBoxLayout(&pencere);
    gezinme = new Gezinme;
    gezinme->ekle(QStringLiteral("arrow_sync"), D("sekme.etkinlik"));
    gezinme->ekle(QStringLiteral("document"), D("sekme.kurallar"));
    gezinme->setCurrentRow(1);
    yatay->addWidget(gezinme);

    auto* icerik = new QVBoxLayout;
    kart = new bilesenler::Kart(D("kural.hiz_limiti"));
    kart->duzen->addWidget(new QLabel(D("kural.sinirla")));
    icerik->addWidget(kart);
    kutu = new bilesenler::IstatistikKutusu(D("kural.kota"));
    kutu->ayarla(QStringLiteral("1,2 MB"));
    icerik->addWidget(kutu);
    auto* dugmeler = new QHBoxLayout;
    etkin = new bilesenler::BirincilDugme(D("profil.kaydet"));
    kapali = new bilesenler::BirincilDugme(D("profil.kaydet"));
    kapali->setEnabled(false);
    dugmeler->addWidget(etkin);
    dugmeler->addWidget(kapali);
    icerik->addLayout(dugmeler);

    auto* logo_satiri = new QGridLayout;
    const auto renkler = gorsel::durum_renkleri();
    for (std::size_t i = 0; i < logolar.size(); ++i) {
      const auto ikon =
          i == 0 ? gorsel::uygulama_ikonu() : gorsel::uygulama_ikonu(renkler->at(QString::fromLatin1(DURUMLAR[i - 1])));
      logolar[i] = new QLabel;
      logolar[i]->setPixmap(ikon.pixmap(QSize(48, 48)));
      logolar[i]->setAlignment(Qt::AlignCenter);
      logo_satiri->addWidget(logolar[i], 0, static_cast<int>(i));
      auto* ad = new QLabel(i == 0 ? QStringLiteral("-") : D(std::string("durum.") + DURUMLAR[i - 1]));
      logo_satiri->addWidget(ad, 1, static_cast<int>(i));
    }
    icerik->addLayout(logo_satiri);
    yatay->addLayout(icerik);
    pencere.resize(720, 420);
  }

  QPoint konum(QWidget* w, QPoint p) const { return w->mapTo(&pencere, p); }
};

void dogrula(const QImage& resim, Vitrin& v, const Belirtecler& b) {
  EXPECT_EQ(ornek(resim, 2, 2), renk(b.zemin));
  const QPoint kart = v.konum(v.kart, QPoint(v.kart->width() / 2, v.kart->height() - 4));
  EXPECT_EQ(ornek(resim, kart.x(), kart.y()), renk(b.zemin_alt));
  const QPoint kutu = v.konum(v.kutu, QPoint(4, v.kutu->height() / 2));
  EXPECT_EQ(ornek(resim, kutu.x(), kutu.y()), renk(b.zemin_alt));
  const QPoint etkin = v.konum(v.etkin, QPoint(4, v.etkin->height() / 2));
  EXPECT_EQ(ornek(resim, etkin.x(), etkin.y()), renk(b.vurgu_dolgu));
  const QPoint kapali = v.konum(v.kapali, QPoint(4, v.kapali->height() / 2));
  EXPECT_EQ(ornek(resim, kapali.x(), kapali.y()), renk(b.zemin_alt));
  // The selected row in the light accent, at its leading edge below the icon: in an active window
  // (under Wine always; on Xvfb without a window manager never) the focused row's text part also
  // carries the style's tinted focus frame. The other row on the window colour.
  const QRect secili = v.gezinme->visualItemRect(v.gezinme->item(1));
  const int bas = v.gezinme->isRightToLeft() ? secili.right() - 4 : secili.left() + 4;
  const QPoint s = v.konum(v.gezinme->viewport(), QPoint(bas, secili.bottom() - 2));
  EXPECT_EQ(ornek(resim, s.x(), s.y()), renk(b.vurgu_acik));
  const QRect diger = v.gezinme->visualItemRect(v.gezinme->item(0));
  const QPoint d = v.konum(v.gezinme->viewport(), QPoint(diger.center().x(), diger.bottom() - 2));
  EXPECT_NE(ornek(resim, d.x(), d.y()), renk(b.vurgu_acik));
  // Each dot carries its state's colour at the centre of its circle (48 px: 24.96 + 10.08).
  const auto renkler = gorsel::durum_renkleri();
  for (std::size_t i = 0; i < DURUMLAR.size(); ++i) {
    QLabel* logo = v.logolar[i + 1];
    const QPoint ust_sol = logo->contentsRect().center() - QPoint(23, 23);
    const QPoint nokta = v.konum(logo, ust_sol + QPoint(35, 35));
    EXPECT_EQ(ornek(resim, nokta.x(), nokta.y()), renkler->at(QString::fromLatin1(DURUMLAR[i]))) << DURUMLAR[i];
  }
}

void vitrin_cek(RenkSemasi sema, const char* dil, const QString& ad, const Belirtecler& b) {
  norvasta::test::sema_ayarla(sema);
  norvasta::test::dil_ayarla(dil);
  Vitrin v;
  const QImage resim = norvasta::test::yakala(v.pencere);
  norvasta::test::kaydet(resim, ad);
  dogrula(resim, v, b);
  if (norvasta::ceviri::sagdan_sola()) {
    // Mirrored: the navigation list stands at the right, its icons at the right of each row.
    EXPECT_GT(v.gezinme->x(), v.kart->x());
  } else {
    EXPECT_LT(v.gezinme->x(), v.kart->x());
  }
}

TEST(BilesenlerEkran, Acik) { vitrin_cek(RenkSemasi::Acik, "en", QStringLiteral("bilesenler_acik"), ACIK); }
TEST(BilesenlerEkran, Koyu) { vitrin_cek(RenkSemasi::Koyu, "en", QStringLiteral("bilesenler_koyu"), KOYU); }
TEST(BilesenlerEkran, ArapcaAynalanir) { vitrin_cek(RenkSemasi::Acik, "ar", QStringLiteral("bilesenler_arapca"), ACIK); }

}  // namespace
