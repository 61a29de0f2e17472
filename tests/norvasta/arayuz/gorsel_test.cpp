#include "norvasta/arayuz/gorsel.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <QFile>
#include <QImage>

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta::arayuz::gorsel {
namespace {

using telmirex_tema::belirtecler::ACIK;
using telmirex_tema::belirtecler::Belirtecler;
using telmirex_tema::belirtecler::KOYU;
using telmirex_tema::tema::RenkSemasi;

QImage boyutta(const QIcon& ikon, int u) { return ikon.pixmap(QSize(u, u)).toImage(); }

TEST(UygulamaIkonu, SekizBoyutSaydamKoseler) {
  const QIcon ikon = uygulama_ikonu();
  QList<QSize> beklenen;
  for (const int u : IKON_BOYUTLARI) beklenen << QSize(u, u);
  EXPECT_EQ(ikon.availableSizes(), beklenen);
  for (const int u : IKON_BOYUTLARI) {
    SCOPED_TRACE(u);
    const QImage img = boyutta(ikon, u);
    ASSERT_EQ(img.size(), QSize(u, u));
    for (const QPoint kose : {QPoint(0, 0), QPoint(u - 1, 0), QPoint(0, u - 1), QPoint(u - 1, u - 1)}) {
      EXPECT_EQ(img.pixelColor(kose).alpha(), 0);
    }
    // Inside the rounded square, between the arrows: the opaque gradient.
    EXPECT_EQ(img.pixelColor(u / 2, u / 2).alpha(), 255);
  }
}

// The dot: a circle whose bounding square starts at u - cap - pay with side cap, outlined in the
// light set's white; its fill is the given colour.
TEST(UygulamaIkonu, DurumNoktasi) {
  const QColor rozet = Belirtecler::renk(ACIK.olumsuz);
  const QIcon ikon = uygulama_ikonu(rozet);
  const QIcon duz = uygulama_ikonu();
  // 16 px: square from 8.32, side 6.72, centre 11.68.
  const QImage k = boyutta(ikon, 16);
  EXPECT_EQ(k.pixelColor(11, 11), rozet);
  EXPECT_NE(boyutta(duz, 16).pixelColor(11, 11), rozet);
  EXPECT_EQ(k.pixelColor(4, 4), boyutta(duz, 16).pixelColor(4, 4));  // the logo elsewhere is untouched
  // 256 px: square from 133.12, side 107.52, centre 186.88; the 12.8 px outline spans
  // 234.24..247.04 (and 126.72..139.52 on the left) on the horizontal through the centre.
  const QImage b = boyutta(ikon, 256);
  EXPECT_EQ(b.pixelColor(186, 186), rozet);
  EXPECT_EQ(b.pixelColor(240, 186), QColor(Qt::white));
  EXPECT_EQ(b.pixelColor(186, 240), QColor(Qt::white));
  EXPECT_EQ(b.pixelColor(250, 186), boyutta(duz, 256).pixelColor(250, 186));
  EXPECT_EQ(b.pixelColor(120, 186), boyutta(duz, 256).pixelColor(120, 186));
}

TEST(UygulamaIkonu, LogoVeNoktaCevresiIkiSemadaAyni) {
  const QColor rozet(0x12, 0x34, 0x56);
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  const QImage acik_logo = logo_pixmap(64).toImage();
  const QImage acik_nokta = boyutta(uygulama_ikonu(rozet), 256);
  norvasta::test::sema_ayarla(RenkSemasi::Koyu);
  EXPECT_EQ(logo_pixmap(64).toImage(), acik_logo);
  EXPECT_EQ(boyutta(uygulama_ikonu(rozet), 256), acik_nokta);
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
}

TEST(UygulamaIkonu, Logo512VektordenCizilir) {
  const QPixmap buyuk = logo_pixmap(512);
  ASSERT_EQ(buyuk.size(), QSize(512, 512));
  EXPECT_EQ(buyuk.toImage().pixelColor(0, 0).alpha(), 0);
  // Not the 256 picture blown up: that would blur every edge.
  EXPECT_NE(buyuk.toImage(),
            logo_pixmap(256).scaled(512, 512, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).toImage());
  // Why logo_pixmap is public: the icon gives at most its largest stored size.
  EXPECT_EQ(uygulama_ikonu().pixmap(QSize(512, 512)).size(), QSize(256, 256));
}

TEST(DurumRenkleri, TokenlerdenVeTemaDegisinceYenilenir) {
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  const auto acik = durum_renkleri();
  EXPECT_EQ(durum_renkleri(), acik);  // the same map object
  const DurumRenkleri beklenen{
      {QStringLiteral("engelli"), Belirtecler::renk(ACIK.olumsuz)},
      {QStringLiteral("limitli"), Belirtecler::renk(ACIK.uyari)},
      {QStringLiteral("kota"), Belirtecler::renk(ACIK.uyari)},
      {QStringLiteral("zamanlama"), Belirtecler::renk(ACIK.metin_soluk)},
      {QStringLiteral("etkin"), Belirtecler::renk(ACIK.olumlu)},
  };
  EXPECT_EQ(*acik, beklenen);
  EXPECT_EQ(acik->count(QString()), 0u);
  EXPECT_EQ(acik->count(QStringLiteral("bilinmeyen")), 0u);

  norvasta::test::sema_ayarla(RenkSemasi::Koyu);
  const auto koyu = durum_renkleri();
  EXPECT_NE(koyu, acik);
  EXPECT_EQ(koyu->at(QStringLiteral("engelli")), Belirtecler::renk(KOYU.olumsuz));
  EXPECT_EQ(koyu->at(QStringLiteral("kota")), koyu->at(QStringLiteral("limitli")));
  EXPECT_EQ(durum_renkleri(), koyu);
  // A map handed out before the switch stays whole for its holder.
  EXPECT_EQ(acik->at(QStringLiteral("engelli")), Belirtecler::renk(ACIK.olumsuz));

  // A rebuild that repeats the scheme drops the cache too: a new object, the same colours.
  norvasta::test::sema_ayarla(RenkSemasi::Koyu);
  const auto yine = durum_renkleri();
  EXPECT_NE(yine, koyu);
  EXPECT_EQ(*yine, *koyu);
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
}

std::uint32_t le(const QByteArray& b, qsizetype i, int bayt) {
  std::uint32_t v = 0;
  for (int k = bayt - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b.at(i + k));
  return v;
}

// The generated Windows icon: eight 32-bit PNG entries at the icon sizes, back to back.
TEST(IkonDosyasi, SekizPngGirdisi) {
  QFile dosya(QString::fromStdString(NORVASTA_IKON));
  ASSERT_TRUE(dosya.open(QIODevice::ReadOnly));
  const QByteArray b = dosya.readAll();
  ASSERT_GE(b.size(), 6 + 8 * 16);
  EXPECT_EQ(le(b, 0, 2), 0u);
  EXPECT_EQ(le(b, 2, 2), 1u);
  ASSERT_EQ(le(b, 4, 2), 8u);
  std::uint32_t beklenen_konum = 6 + 8 * 16;
  for (int i = 0; i < 8; ++i) {
    const int u = IKON_BOYUTLARI[static_cast<std::size_t>(i)];
    SCOPED_TRACE(u);
    const qsizetype g = 6 + 16 * i;
    EXPECT_EQ(le(b, g, 1), static_cast<std::uint32_t>(u % 256));
    EXPECT_EQ(le(b, g + 1, 1), static_cast<std::uint32_t>(u % 256));
    EXPECT_EQ(le(b, g + 4, 2), 1u);
    EXPECT_EQ(le(b, g + 6, 2), 32u);
    const std::uint32_t uzunluk = le(b, g + 8, 4);
    const std::uint32_t konum = le(b, g + 12, 4);
    EXPECT_EQ(konum, beklenen_konum);
    ASSERT_LE(static_cast<qsizetype>(konum + uzunluk), b.size());
    const QByteArray png = b.mid(konum, uzunluk);
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage img = QImage::fromData(png, "PNG");
    EXPECT_EQ(img.size(), QSize(u, u));
    EXPECT_TRUE(img.hasAlphaChannel());
    EXPECT_EQ(img.convertToFormat(QImage::Format_ARGB32),
              logo_pixmap(u).toImage().convertToFormat(QImage::Format_ARGB32));
    beklenen_konum = konum + uzunluk;
  }
  EXPECT_EQ(static_cast<qsizetype>(beklenen_konum), b.size());
}

}  // namespace
}  // namespace norvasta::arayuz::gorsel
