// Build-time tool: writes the program logo as a Windows .ico file for the executable's icon
// resource: one entry per size of IKON_BOYUTLARI, each a 32-bit PNG image.
//   ikon_uret <output.ico>
#include <cstdint>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>

#include "norvasta/arayuz/gorsel.h"

namespace {

// Appends the low byte first whatever the byte order of the building machine: 0x0102 becomes 02
// 01.
void le16(QByteArray& b, std::uint16_t v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>(v >> 8));
}
// The low half goes first, so the four bytes come out in little-endian order: 0x00010203 becomes
// 03 02 01 00.
void le32(QByteArray& b, std::uint32_t v) {
  le16(b, static_cast<std::uint16_t>(v & 0xFFFF));
  le16(b, static_cast<std::uint16_t>(v >> 16));
}

QByteArray png(int u) {
  // A fixed 32-bit format with alpha matches the bit depth that ico() declares for each entry.
  const QImage resim = norvasta::arayuz::gorsel::logo_pixmap(u).toImage().convertToFormat(QImage::Format_ARGB32);
  QByteArray veri;
  QBuffer tampon(&veri);
  tampon.open(QIODevice::WriteOnly);
  if (!resim.save(&tampon, "PNG")) throw std::runtime_error("PNG could not be written");
  return veri;
}

QByteArray ico() {
  const auto& boyutlar = norvasta::arayuz::gorsel::IKON_BOYUTLARI;
  std::vector<QByteArray> resimler;
  for (const int u : boyutlar) resimler.push_back(png(u));

  QByteArray b;
  le16(b, 0);  // reserved
  le16(b, 1);  // type: icon
  le16(b, static_cast<std::uint16_t>(resimler.size()));
  // The image data begins after the 6-byte header and one 16-byte entry per image: with three
  // images the first starts at 6 + 48 = 54.
  std::uint32_t konum = 6 + 16 * static_cast<std::uint32_t>(resimler.size());
  for (std::size_t i = 0; i < resimler.size(); ++i) {
    const int u = boyutlar[i];
    b.append(static_cast<char>(u >= 256 ? 0 : u));  // 0 stands for 256
    b.append(static_cast<char>(u >= 256 ? 0 : u));
    b.append('\0');  // no palette
    b.append('\0');  // reserved
    le16(b, 1);      // planes
    le16(b, 32);     // bits per pixel
    le32(b, static_cast<std::uint32_t>(resimler[i].size()));
    le32(b, konum);
    konum += static_cast<std::uint32_t>(resimler[i].size());
  }
  // Same order as the entries and without gaps, because the offsets above were summed on that
  // assumption.
  for (const auto& r : resimler) b.append(r);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ikon_uret <output.ico>\n";
    return 2;
  }
  try {
    // Must exist before ico() runs: the logo is drawn as a QPixmap, which needs a GUI application
    // object.
    QGuiApplication uygulama(argc, argv);
    QSaveFile dosya(QString::fromLocal8Bit(argv[1]));
    // QSaveFile replaces the target in commit(), so a failed write or an exception from ico()
    // leaves an earlier icon file as it was.
    if (!dosya.open(QIODevice::WriteOnly) || dosya.write(ico()) < 0 || !dosya.commit()) {
      std::cerr << "ikon_uret: " << dosya.errorString().toStdString() << '\n';
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ikon_uret: " << e.what() << '\n';
    return 1;
  }
}
