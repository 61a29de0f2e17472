#pragma once
// Single-colour interface icons: an SVG file of the icon folder painted in the theme's text
// colour of the moment. No cache: a holder keeps the name and size and asks again after each
// theme change. UI thread only. Fails loudly: a missing or malformed file throws, it never
// gives an empty icon. The messages hold the file's path: log only the error's type.

#include <stdexcept>
#include <string>

#include <QIcon>
#include <QString>

namespace norvasta::arayuz::telmirex_tema::simgeler {

// The source fill every icon file must hold; it is replaced by the text colour.
inline constexpr const char* _KAYNAK_FILL = "#212121";

// Every error of simge().
class SimgeHatasi : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Nothing exists at the expected path; the third line lists the icons present.
class SimgeBulunamadi : public SimgeHatasi {
 public:
  using SimgeHatasi::SimgeHatasi;
};
// The file exists but cannot be read, or is not valid UTF-8.
class SimgeOkunamadi : public SimgeHatasi {
 public:
  using SimgeHatasi::SimgeHatasi;
};
// Unexpected content: the two kinds below.
class SimgeIcerikHatasi : public SimgeHatasi {
 public:
  using SimgeHatasi::SimgeHatasi;
};
// The text lacks the source fill.
class SimgeDolgusuYok : public SimgeIcerikHatasi {
 public:
  using SimgeIcerikHatasi::SimgeIcerikHatasi;
};
// The recoloured text is not an SVG document Qt accepts.
class SimgeGecersiz : public SimgeIcerikHatasi {
 public:
  using SimgeIcerikHatasi::SimgeIcerikHatasi;
};

// The icon folder: "norvasta/arayuz/telmirex_tema/simgeler" beside the running executable, as
// an absolute path with links resolved, fixed at the first call (needs the application object).
QString SIMGELER_KLASORU();

// Points the icon folder elsewhere (a seam for tests and tools; the program never calls it).
void dizin_ayarla(const QString& klasor);

// The icon "ic_fluent_<ad>_20_<regular|filled>.svg" in the current text colour, one transparent
// boyut x boyut pixmap without a device-pixel ratio of its own.
QIcon simge(const QString& ad, int boyut = 20, bool dolu = false);

}  // namespace norvasta::arayuz::telmirex_tema::simgeler
