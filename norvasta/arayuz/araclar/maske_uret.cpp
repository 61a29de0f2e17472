// Build-time tool of the host: renders icon SVG files as alpha masks (PNG) for a toolkit built
// without SVG support, which tints them at run time.
//   maske_uret <size> <folder>
// Writes <name>.png beside every <name>.svg of the folder, <size> pixels square.
#include <exception>
#include <iostream>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

int main(int argc, char** argv) {
  try {
    if (argc != 3) {
      std::cerr << "usage: maske_uret <size> <folder>\n";
      return 2;
    }
    QGuiApplication uygulama(argc, argv);
    const int boyut = std::stoi(argv[1]);
    if (boyut <= 0 || boyut > 1024) throw std::invalid_argument("size");
    const QDir klasor(QString::fromLocal8Bit(argv[2]));
    const QStringList adlar = klasor.entryList({QStringLiteral("*.svg")}, QDir::Files);
    if (adlar.isEmpty()) throw std::runtime_error("no SVG files in the folder");
    for (const QString& ad : adlar) {
      QSvgRenderer cizici(klasor.filePath(ad));
      if (!cizici.isValid()) throw std::runtime_error("invalid SVG: " + ad.toStdString());
      QImage resim(boyut, boyut, QImage::Format_ARGB32_Premultiplied);
      resim.fill(Qt::transparent);
      {
        QPainter boyaci(&resim);
        boyaci.setRenderHint(QPainter::Antialiasing);
        cizici.render(&boyaci, QRectF(0, 0, boyut, boyut));
      }
      QSaveFile cikti(klasor.filePath(QFileInfo(ad).completeBaseName() + QStringLiteral(".png")));
      if (!cikti.open(QIODevice::WriteOnly) || !resim.save(&cikti, "PNG") || !cikti.commit()) {
        throw std::runtime_error("cannot write the mask of " + ad.toStdString());
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "maske_uret: " << e.what() << '\n';
    return 1;
  }
}
