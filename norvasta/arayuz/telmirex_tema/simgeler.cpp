/*
 * Turns an icon name into a QIcon tinted with the current text colour. simge builds the path,
 * checks that the file exists, reads it as strict UTF-8 and insists on the source fill before it
 * draws anything. With NORVASTA_SVG the fill is replaced in the text and the result rendered;
 * without it a PNG mask beside the SVG supplies the shape and the colour is painted through it.
 * The folder path is the only state kept between calls.
 */
#include "norvasta/arayuz/telmirex_tema/simgeler.h"

#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QStringDecoder>
#include <QStringList>
#ifdef NORVASTA_SVG
#include <QSvgRenderer>
#else
#include <QImage>
#endif

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"

namespace norvasta::arayuz::telmirex_tema::simgeler {
namespace {

// Unset means the folder has not been worked out yet; SIMGELER_KLASORU fills it on demand and
// dizin_ayarla overwrites it whenever it is called.
std::optional<QString>& klasor_kaydi() {
  static std::optional<QString> klasor;
  return klasor;
}

QString yerel_yol(const QString& yol) { return QDir::toNativeSeparators(yol); }

// The "*.svg" file names directly in the folder, in plain character order; "(yok)" for none.
QString mevcut_simgeler(const QString& klasor) {
  QStringList adlar = QDir(klasor).entryList({QStringLiteral("*.svg")}, QDir::Files | QDir::CaseSensitive);
  // A folder that does not exist ends up here too.
  if (adlar.isEmpty()) return QStringLiteral("(yok)");
  std::sort(adlar.begin(), adlar.end());
  return adlar.join(QStringLiteral(", "));
}

[[noreturn]] void bulunamadi(const QString& yol, const QString& klasor) {
  const QString mesaj = QStringLiteral("Simge bulunamadi: ") + yerel_yol(yol) + QLatin1Char('\n') +
                        QStringLiteral(
                            "Once dosyayi bu paketin simgeler/ klasorune ekleyin (kaynak: Microsoft Fluent UI System "
                            "Icons, bkz. simgeler/KAYNAK.md).") +
                        QLatin1Char('\n') + QStringLiteral("Pakette mevcut simgeler: ") + mevcut_simgeler(klasor);
  throw SimgeBulunamadi(mesaj.toStdString());
}

QString oku(const QString& yol) {
  QFile dosya(yol);
  const auto okunamadi = [&](const QString& neden) {
    return SimgeOkunamadi((yerel_yol(yol) + QStringLiteral(": ") + neden).toStdString());
  };
  if (!dosya.open(QIODevice::ReadOnly)) throw okunamadi(dosya.errorString());
  const QByteArray baytlar = dosya.readAll();
  // readAll reports no failure through its result, so without this check a broken read would pass
  // as a short file.
  if (dosya.error() != QFileDevice::NoError) throw okunamadi(dosya.errorString());
  // Stateless: a sequence cut off at the end is an error too, not a pending state.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder's result is lazy: converting it to QString does the decoding, so hasError() is
  // meaningful only after this line.
  QString metin = utf8(baytlar);
  if (utf8.hasError()) throw okunamadi(QStringLiteral("invalid UTF-8"));
  return metin;
}

}  // namespace

QString SIMGELER_KLASORU() {
  auto& klasor = klasor_kaydi();
  if (!klasor) {
    const QString yol =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("norvasta/arayuz/telmirex_tema/simgeler"));
    const QString gercek = QFileInfo(yol).canonicalFilePath();
    // canonicalFilePath is empty when nothing exists there; the cleaned absolute path is kept
    // instead, so a later error can still name it.
    klasor = gercek.isEmpty() ? QDir::cleanPath(QFileInfo(yol).absoluteFilePath()) : gercek;
  }
  return *klasor;
}

void dizin_ayarla(const QString& klasor) { klasor_kaydi() = QDir::cleanPath(QFileInfo(klasor).absoluteFilePath()); }

QIcon simge(const QString& ad, int boyut, bool dolu) {
  const QString klasor = SIMGELER_KLASORU();
  // The 20 in the name is fixed: "ekle" with dolu at boyut 32 still reads
  // ic_fluent_ekle_20_filled.svg and is scaled.
  const QString yol =
      QDir(klasor).filePath(QStringLiteral("ic_fluent_") + ad + QStringLiteral("_20_") +
                            (dolu ? QStringLiteral("filled") : QStringLiteral("regular")) + QStringLiteral(".svg"));
  if (!QFileInfo::exists(yol)) bulunamadi(yol, klasor);

  QString metin = oku(yol);
  const QString kaynak = QString::fromLatin1(_KAYNAK_FILL);
  // Checked in both builds, although the mask branch does not use the text afterwards, so a file
  // without the fill fails alike in each.
  if (!metin.contains(kaynak)) {
    throw SimgeDolgusuYok((QStringLiteral("Simge beklenmeyen bicimde, fill='") + kaynak +
                           QStringLiteral("' bulunamadi: ") + yerel_yol(yol))
                              .toStdString());
  }
#ifndef NORVASTA_SVG
  // The host rendered the same file as an alpha mask beside it: scaled and tinted here with the
  // colour the SVG's fill would get.
  const QString maske_yolu = yol.left(yol.size() - 4) + QStringLiteral(".png");
  const QImage maske(maske_yolu);
  if (maske.isNull()) {
    throw SimgeGecersiz((QStringLiteral("Simge maskesi okunamadi: ") + yerel_yol(maske_yolu)).toStdString());
  }
  QImage resim(boyut, boyut, QImage::Format_ARGB32_Premultiplied);
  resim.fill(Qt::transparent);
  {
    QPainter boyaci(&resim);
    boyaci.setRenderHint(QPainter::SmoothPixmapTransform);
    boyaci.drawImage(QRectF(0, 0, boyut, boyut), maske);
    // SourceIn keeps the alpha already drawn and takes the colour from the fill, so the mask must
    // be drawn first.
    boyaci.setCompositionMode(QPainter::CompositionMode_SourceIn);
    boyaci.fillRect(resim.rect(), belirtecler::Belirtecler::renk(tema::etkin_belirtecler().metin));
  }
  return QIcon(QPixmap::fromImage(resim));
#else
  metin.replace(kaynak, belirtecler::Belirtecler::yazi(tema::etkin_belirtecler().metin));

  QSvgRenderer cizici(metin.toUtf8());
  if (!cizici.isValid()) {
    throw SimgeGecersiz(
        (QStringLiteral("Simge SVG'si Qt tarafindan gecersiz sayildi: ") + yerel_yol(yol)).toStdString());
  }
  QPixmap resim(boyut, boyut);
  // A new pixmap's content is undefined until it is filled.
  resim.fill(Qt::transparent);
  {
    // Scoped: the painter ends even when drawing throws.
    QPainter boyaci(&resim);
    boyaci.setRenderHint(QPainter::Antialiasing);
    cizici.render(&boyaci, QRectF(0, 0, boyut, boyut));
  }
  return QIcon(resim);
#endif
}

}  // namespace norvasta::arayuz::telmirex_tema::simgeler
