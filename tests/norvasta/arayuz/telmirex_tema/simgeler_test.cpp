/*
 * Checks icon lookup, recolouring and error reporting, first on the icons the build supplies and
 * then on small fixture files written to a temporary folder. A request goes from a name and a fill
 * variant to an SVG file, whose source colour gives way to the text colour of the current scheme,
 * and ends as a QIcon. With NORVASTA_SVG the SVG itself is rendered; otherwise a PNG of the same
 * base name supplies the shape. The icon folder and the scheme are state shared by the whole
 * process, so tests that change them put them back.
 */
#include "norvasta/arayuz/telmirex_tema/simgeler.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "tests/yardimci/arayuz_yardimci.h"

namespace norvasta::arayuz::telmirex_tema::simgeler {
namespace {

using belirtecler::ACIK;
using belirtecler::Belirtecler;
using belirtecler::KOYU;
using tema::RenkSemasi;

// Every icon name the program asks for.
constexpr std::array<const char*, 13> KULLANILAN_ADLAR{
    "add",  "arrow_sync", "checkmark_circle", "delete",   "document", "edit",   "folder_open",
    "info", "prohibited", "search",           "settings", "shield",   "warning"};

// Asks for one exact size, so the tests can address pixels by coordinates on a known grid.
QImage resim(const QIcon& ikon, int boyut) { return ikon.pixmap(QSize(boyut, boyut)).toImage(); }

// Opaque pixels all in the colour, and at least one of them.
void tek_renkli(const QImage& img, const QColor& renk, const std::string& ad) {
  // Counted because a fully transparent picture would otherwise pass without a single comparison.
  int opak = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Antialiased edges are partly covered and their colour may be rounded, so only full
      // coverage is compared.
      if (c.alpha() != 255) continue;
      ++opak;
      ASSERT_EQ(c.rgb(), renk.rgb()) << ad << " at " << x << "," << y;
    }
  }
  EXPECT_GT(opak, 0) << ad;
}

// The icons the build copied: every name the code uses is there and renders in the text colour
// of both schemes; the first icon keeps its colour after the switch. The strokes are thin, so
// the colour is read at 64 pixels, where they cover whole pixels.
TEST(SimgeVerisi, HerKullanilanSimgeIkiSemadaMetinRenginde) {
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  // Made under light and kept until after the loop, to show that an existing icon is not
  // recoloured by a later switch.
  const QIcon ayar_acik = simge(QStringLiteral("settings"), 64);
  for (const auto sema : {RenkSemasi::Acik, RenkSemasi::Koyu}) {
    norvasta::test::sema_ayarla(sema);
    const Belirtecler& b = sema == RenkSemasi::Koyu ? KOYU : ACIK;
    for (const char* ad : KULLANILAN_ADLAR) {
      // Left without a size on purpose: the default has to give the 20 pixel picture checked
      // below.
      const QIcon ikon = simge(QString::fromLatin1(ad));
      ASSERT_FALSE(ikon.isNull()) << ad;
      ASSERT_EQ(resim(ikon, 20).size(), QSize(20, 20)) << ad;
      tek_renkli(resim(simge(QString::fromLatin1(ad), 64), 64), Belirtecler::renk(b.metin), ad);
    }
  }
  // The loop ended in the dark scheme, yet this icon must still carry the light text colour.
  tek_renkli(resim(ayar_acik, 64), Belirtecler::renk(ACIK.metin), "settings made under light");
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
}

TEST(SimgeVerisi, KlasordeYalnizKullanilanlarLisansVeKaynak) {
  QDir klasor(SIMGELER_KLASORU());
  QStringList beklenen;
  for (const char* ad : KULLANILAN_ADLAR)
    beklenen << QStringLiteral("ic_fluent_%1_20_regular.svg").arg(QLatin1String(ad));
  beklenen.sort();
  // The whole list is compared, so a surplus SVG fails just as a missing one does. Both sides are
  // in name order.
  EXPECT_EQ(klasor.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name), beklenen);
  QFile kaynak(klasor.filePath(QStringLiteral("KAYNAK.md")));
  ASSERT_TRUE(kaynak.open(QIODevice::ReadOnly));
  const QByteArray metin = kaynak.readAll();
  EXPECT_TRUE(metin.contains("@fluentui/svg-icons")) << metin.toStdString();
  EXPECT_TRUE(metin.contains("1.1.343"));
  EXPECT_TRUE(metin.contains("MIT"));
  EXPECT_TRUE(QFile::exists(klasor.filePath(QStringLiteral("LICENSE"))));
}

// A folder of fixture icons the test writes.
class SimgeKlasoru : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gecici_.isValid());
    // The previous folder is remembered before the switch, so that TearDown can restore it for
    // tests that read the real icons.
    eski_ = SIMGELER_KLASORU();
    dizin_ayarla(gecici_.path());
    norvasta::test::sema_ayarla(RenkSemasi::Acik);
  }
  void TearDown() override { dizin_ayarla(eski_); }

  QString yol(const QString& ad) const { return QDir(gecici_.path()).filePath(ad); }
  // Writes the bytes unchanged, with no text mode, which the tests with broken UTF-8 rely on. A
  // failed assertion leaves only this helper, not the calling test.
  void yaz(const QString& ad, const QByteArray& icerik) const {
    QFile f(yol(ad));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(icerik), icerik.size());
  }
  // The view box is 20 by 20, so at 20 pixels one path unit is one pixel and the coordinates in
  // the tests can be read directly.
  static QByteArray svg(const QByteArray& govde) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0 0 20 20\">" + govde +
           "</svg>";
  }
  // Returns the text of the expected error type. With no exception it records a failure and
  // returns an empty string; an exception of another type passes through and fails the test.
  template <class Hata>
  std::string hata_mesaji(const QString& ad, bool dolu = false) const {
    try {
      simge(ad, 20, dolu);
    } catch (const Hata& h) {
      return h.what();
    }
    ADD_FAILURE() << "no error of the expected type for " << ad.toStdString();
    return {};
  }
  // Error messages show paths with the platform's separators, so the expected text has to be
  // converted as well.
  std::string yerel(const QString& ad) const { return QDir::toNativeSeparators(yol(ad)).toStdString(); }

  QTemporaryDir gecici_;
  QString eski_;
};

#ifdef NORVASTA_SVG
// A centred 10 x 10 square on the 20 grid: corners stay transparent at every size.
TEST_F(SimgeKlasoru, BoyutlarSaydamZeminVeEtkinBoyaciYok) {
  // The square runs from 5 to 15. At 16 pixels that scales to 4 to 12, and at 48 to 12 to 36, so
  // the centre is covered and the corners are empty at each tested size.
  yaz(QStringLiteral("ic_fluent_kare_20_regular.svg"), svg("<path fill=\"#212121\" d=\"M5 5H15V15H5Z\"/>"));
  for (const int boyut : {16, 20, 48}) {
    SCOPED_TRACE(boyut);
    // Size 20 goes through the default argument, the other sizes through the explicit one.
    const QIcon ikon = boyut == 20 ? simge(QStringLiteral("kare")) : simge(QStringLiteral("kare"), boyut);
    QPixmap pm = ikon.pixmap(QSize(boyut, boyut));
    EXPECT_EQ(pm.size(), QSize(boyut, boyut));
    EXPECT_EQ(pm.devicePixelRatio(), 1.0);
    const QImage img = pm.toImage();
    for (const QPoint kose : {QPoint(0, 0), QPoint(boyut - 1, 0), QPoint(0, boyut - 1), QPoint(boyut - 1, boyut - 1)}) {
      EXPECT_EQ(img.pixelColor(kose).alpha(), 0);
    }
    EXPECT_EQ(img.pixelColor(boyut / 2, boyut / 2), Belirtecler::renk(ACIK.metin));
    // No painter is left on the pixmap: a new one can begin.
    QPainter boyaci;
    EXPECT_TRUE(boyaci.begin(&pm));
  }
}

TEST_F(SimgeKlasoru, DoluDolgunDosyayiOkur) {
  // The regular file fills the left half and the filled one the right half, so pixels 2 and 17 of
  // a row tell which file was read.
  yaz(QStringLiteral("ic_fluent_yarim_20_regular.svg"), svg("<path fill=\"#212121\" d=\"M0 0H10V20H0Z\"/>"));
  yaz(QStringLiteral("ic_fluent_yarim_20_filled.svg"), svg("<path fill=\"#212121\" d=\"M10 0H20V20H10Z\"/>"));
  yaz(QStringLiteral("ic_fluent_yalniz_20_filled.svg"), svg("<path fill=\"#212121\" d=\"M0 0H20V20H0Z\"/>"));
  const QImage duz = resim(simge(QStringLiteral("yarim")), 20);
  const QImage dolu = resim(simge(QStringLiteral("yarim"), 20, true), 20);
  EXPECT_EQ(duz.pixelColor(2, 10).alpha(), 255);
  EXPECT_EQ(duz.pixelColor(17, 10).alpha(), 0);
  EXPECT_EQ(dolu.pixelColor(2, 10).alpha(), 0);
  EXPECT_EQ(dolu.pixelColor(17, 10).alpha(), 255);
  EXPECT_NO_THROW(simge(QStringLiteral("yalniz"), 20, true));
  // Only the filled file exists for this name; asking for the regular one fails instead of falling
  // back to it.
  EXPECT_THROW(simge(QStringLiteral("yalniz")), SimgeBulunamadi);
}

// Every occurrence is replaced, whatever attribute it stands in.
TEST_F(SimgeKlasoru, HerKaynakDolgusuDegisir) {
  // Three occurrences in separate bands: fills over x 0 to 6 and 14 to 20, and a stroke of width 4
  // centred on 10, covering 8 to 12. The pixels read below, 2, 17 and 10, lie one in each.
  yaz(QStringLiteral("ic_fluent_uclu_20_regular.svg"),
      svg("<path fill=\"#212121\" d=\"M0 0H6V20H0Z\"/><path fill=\"#212121\" d=\"M14 0H20V20H14Z\"/>"
          "<path fill=\"none\" stroke=\"#212121\" stroke-width=\"4\" d=\"M10 0V20\"/>"));
  norvasta::test::sema_ayarla(RenkSemasi::Koyu);
  const QImage img = resim(simge(QStringLiteral("uclu")), 20);
  // The picture is already rendered, so the scheme can go back before the checks.
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
  const QColor koyu_metin = Belirtecler::renk(KOYU.metin);
  EXPECT_EQ(img.pixelColor(2, 10), koyu_metin);
  EXPECT_EQ(img.pixelColor(17, 10), koyu_metin);
  EXPECT_EQ(img.pixelColor(10, 10), koyu_metin);
}

#else
// Windows draws each icon from the alpha mask the host rendered beside its file, tinted with the
// scheme's text colour.
void maske_yaz(const QString& yol, const QRect& dolu) {
  // Only the alpha matters to the result: the rectangle is opaque, the rest is transparent, and
  // the black is replaced by the tint.
  QImage m(20, 20, QImage::Format_ARGB32);
  m.fill(Qt::transparent);
  // The temporary painter ends with this statement, so the image is no longer being painted on
  // when it is saved.
  QPainter(&m).fillRect(dolu, Qt::black);
  ASSERT_TRUE(m.save(yol));
}

TEST_F(SimgeKlasoru, MaskeBoyutlanirVeSemaninMetinRengindeBoyanir) {
  yaz(QStringLiteral("ic_fluent_kare_20_regular.svg"), svg("<path fill=\"#212121\" d=\"M5 5H15V15H5Z\"/>"));
  // The mask has the SVG's base name with a png ending, and its square matches the path: 5 to 15
  // both ways.
  maske_yaz(yol(QStringLiteral("ic_fluent_kare_20_regular.png")), QRect(5, 5, 10, 10));
  for (const auto& [sema, metin] : {std::pair{RenkSemasi::Acik, ACIK.metin}, std::pair{RenkSemasi::Koyu, KOYU.metin}}) {
    norvasta::test::sema_ayarla(sema);
    // One 20 pixel mask serves all three sizes. Scaled to 16 the square covers 4 to 12 and to 48
    // it covers 12 to 36, so the centre stays inside and the corners outside.
    for (const int boyut : {16, 20, 48}) {
      SCOPED_TRACE(boyut);
      QPixmap pm = simge(QStringLiteral("kare"), boyut).pixmap(QSize(boyut, boyut));
      EXPECT_EQ(pm.size(), QSize(boyut, boyut));
      const QImage img = pm.toImage();
      for (const QPoint kose : {QPoint(0, 0), QPoint(boyut - 1, 0), QPoint(0, boyut - 1), QPoint(boyut - 1, boyut - 1)}) {
        EXPECT_EQ(img.pixelColor(kose).alpha(), 0);
      }
      EXPECT_EQ(img.pixelColor(boyut / 2, boyut / 2), Belirtecler::renk(metin));
      QPainter boyaci;
      EXPECT_TRUE(boyaci.begin(&pm));
    }
  }
  norvasta::test::sema_ayarla(RenkSemasi::Acik);
}

TEST_F(SimgeKlasoru, DoluMaskeDolguDosyasindan) {
  yaz(QStringLiteral("ic_fluent_yarim_20_regular.svg"), svg("<path fill=\"#212121\" d=\"M0 0H10V20H0Z\"/>"));
  yaz(QStringLiteral("ic_fluent_yarim_20_filled.svg"), svg("<path fill=\"#212121\" d=\"M10 0H20V20H10Z\"/>"));
  // The two masks cover opposite halves, like their SVG files, so a mix-up of the variants would
  // swap the alpha values below.
  maske_yaz(yol(QStringLiteral("ic_fluent_yarim_20_regular.png")), QRect(0, 0, 10, 20));
  maske_yaz(yol(QStringLiteral("ic_fluent_yarim_20_filled.png")), QRect(10, 0, 10, 20));
  const QImage duz = resim(simge(QStringLiteral("yarim")), 20);
  const QImage dolu = resim(simge(QStringLiteral("yarim"), 20, true), 20);
  EXPECT_EQ(duz.pixelColor(2, 10).alpha(), 255);
  EXPECT_EQ(duz.pixelColor(17, 10).alpha(), 0);
  EXPECT_EQ(dolu.pixelColor(2, 10).alpha(), 0);
  EXPECT_EQ(dolu.pixelColor(17, 10).alpha(), 255);
}

// The file is there and has the source fill, but its mask is missing or not an image.
TEST_F(SimgeKlasoru, MaskesiOkunamayanSimgeGecersiz) {
  // The empty entry means that no mask is written at all; the other one is a file that does not
  // decode as an image.
  for (const QByteArray& maske : {QByteArray(), QByteArray("bu bir PNG degil")}) {
    const QString ad = maske.isEmpty() ? QStringLiteral("maskesiz") : QStringLiteral("bozukmaske");
    yaz(QStringLiteral("ic_fluent_%1_20_regular.svg").arg(ad), svg("<path fill=\"#212121\" d=\"M0 0H20V20H0Z\"/>"));
    const QString png = QStringLiteral("ic_fluent_%1_20_regular.png").arg(ad);
    if (!maske.isEmpty()) yaz(png, maske);
    // Both cases give the same message, and it names the PNG rather than the SVG that was found.
    EXPECT_EQ(hata_mesaji<SimgeGecersiz>(ad), "Simge maskesi okunamadi: " + yerel(png));
  }
}
#endif

TEST_F(SimgeKlasoru, BulunamadiMesajiMevcutSimgeleriSiraliListeler) {
  yaz(QStringLiteral("ic_fluent_b_20_regular.svg"), svg("<path fill=\"#212121\" d=\"M0 0H1V1Z\"/>"));
  // Listed although it neither follows the icon naming nor holds an SVG: the message goes by the
  // file ending alone. The text file and the SVG in the subfolder stay out.
  yaz(QStringLiteral("a.svg"), "x");
  yaz(QStringLiteral("notlar.txt"), "x");
  ASSERT_TRUE(QDir(gecici_.path()).mkpath(QStringLiteral("alt")));
  yaz(QStringLiteral("alt/c.svg"), "x");
  const std::string beklenen =
      "Simge bulunamadi: " + yerel(QStringLiteral("ic_fluent_yok_20_regular.svg")) +
      "\nOnce dosyayi bu paketin simgeler/ klasorune ekleyin (kaynak: Microsoft Fluent UI System Icons, bkz. "
      "simgeler/KAYNAK.md).\nPakette mevcut simgeler: a.svg, ic_fluent_b_20_regular.svg";
  EXPECT_EQ(hata_mesaji<SimgeBulunamadi>(QStringLiteral("yok")), beklenen);
}

TEST_F(SimgeKlasoru, BosVeyaEksikKlasorde_yok) {
  const std::string bos = hata_mesaji<SimgeBulunamadi>(QStringLiteral("add"));
  EXPECT_TRUE(bos.ends_with("\nPakette mevcut simgeler: (yok)")) << bos;
  // A folder that does not exist is reported like an empty one, with no error of its own.
  dizin_ayarla(yol(QStringLiteral("olmayan")));
  const std::string eksik = hata_mesaji<SimgeBulunamadi>(QStringLiteral("add"));
  EXPECT_TRUE(eksik.ends_with("\nPakette mevcut simgeler: (yok)")) << eksik;
}

// Another colour, or the same colour in another notation, is not the source fill, even in a
// valid SVG.
TEST_F(SimgeKlasoru, KaynakDolgusuOlmayanDosya) {
  // The second body is the same colour as the source fill, since hexadecimal 21 is 33, but the
  // search is for the text. The third has no fill attribute at all.
  const std::array<QByteArray, 3> govdeler{
      "<path fill=\"#000000\" d=\"M0 0H20V20H0Z\"/>",
      "<path fill=\"rgb(33,33,33)\" d=\"M0 0H20V20H0Z\"/>",
      "<path d=\"M0 0H20V20H0Z\"/>",
  };
  for (std::size_t i = 0; i < govdeler.size(); ++i) {
    SCOPED_TRACE(govdeler[i].toStdString());
    const QString ad = QStringLiteral("renk%1").arg(i);
    const QString dosya = QStringLiteral("ic_fluent_%1_20_regular.svg").arg(ad);
    yaz(dosya, svg(govdeler[i]));
    EXPECT_EQ(hata_mesaji<SimgeDolgusuYok>(ad),
              "Simge beklenmeyen bicimde, fill='#212121' bulunamadi: " + yerel(dosya));
  }
}

#ifdef NORVASTA_SVG
TEST_F(SimgeKlasoru, DolguVarAmaGecersizSvg) {
  // Both contain the source fill and so get past that check; only the SVG parser can turn them
  // down. The first is plain text, the second breaks off inside a tag.
  const std::array<QByteArray, 2> icerikler{"fill=\"#212121\" bu bir SVG degil",
                                            "<svg xmlns=\"http://www.w3.org/2000/svg\"><path fill=\"#212121\""};
  for (std::size_t i = 0; i < icerikler.size(); ++i) {
    const QString ad = QStringLiteral("bozuk%1").arg(i);
    const QString dosya = QStringLiteral("ic_fluent_%1_20_regular.svg").arg(ad);
    yaz(dosya, icerikler[i]);
    EXPECT_EQ(hata_mesaji<SimgeGecersiz>(ad), "Simge SVG'si Qt tarafindan gecersiz sayildi: " + yerel(dosya));
  }
}
#endif

TEST_F(SimgeKlasoru, GecersizUtf8OkumaHatasidir) {
  // The bytes are appended to a complete SVG with the source fill, so the encoding is the only
  // thing wrong with the file.
  const std::array<QByteArray, 2> ekler{"\xff", "\xe2\x82"};  // a stray byte; a sequence cut off at the end
  for (std::size_t i = 0; i < ekler.size(); ++i) {
    const QString ad = QStringLiteral("utf%1").arg(i);
    yaz(QStringLiteral("ic_fluent_%1_20_regular.svg").arg(ad),
        svg("<path fill=\"#212121\" d=\"M0 0H20V20H0Z\"/>") + ekler[i]);
    EXPECT_THROW(simge(ad), SimgeOkunamadi) << i;
  }
  // A folder where the file should be cannot be read.
  ASSERT_TRUE(QDir(gecici_.path()).mkpath(QStringLiteral("ic_fluent_klasor_20_regular.svg")));
  // Something does exist under that name, so this is a read error and not the not-found error with
  // its list of icons.
  EXPECT_THROW(simge(QStringLiteral("klasor")), SimgeOkunamadi);
}

}  // namespace
}  // namespace norvasta::arayuz::telmirex_tema::simgeler
