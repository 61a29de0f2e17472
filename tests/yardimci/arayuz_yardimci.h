#pragma once
// Widget test support: the light/dark scheme and the language of the test process, grabbing a
// widget as it is on screen, and sampling its pixels.

#include <ostream>
#include <string_view>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include "norvasta/arayuz/telmirex_tema/sema_kaynagi.h"

class QHeaderView;
class QWidget;

namespace norvasta::test {

// Puts a scheme source of the test's own in place (first call: also applies the theme) and
// switches it to sema, which rebuilds the theme as a system switch would.
void sema_ayarla(arayuz::telmirex_tema::tema::RenkSemasi sema);

// Applies a language as start-up does (catalogue, Qt's texts, locale, layout direction).
void dil_ayarla(std::string_view kod);

// Every text a widget tree shows: window titles, labels, buttons, group titles, list items and
// tooltips.
QStringList gorunen_metinler(const QWidget& kok);

// Shows the widget, waits until it is exposed and painted, and grabs it at its device pixel
// ratio 1 size.
QImage yakala(QWidget& widget);

// Saves the picture as <NORVASTA_EKRAN_DIZINI>/<ad>.png (the folder is made); its path.
// Fails the test when it cannot be written. With NORVASTA_EKRAN_DIZINI unset, writes nothing and
// returns an empty path.
QString kaydet(const QImage& resim, const QString& ad);

// The colour of one pixel, opaque.
QColor ornek(const QImage& resim, int x, int y);

// The mean lightness of a 10 x 10 grid of pixels over the picture: a dark scheme's is lower.
double parlaklik(const QImage& resim);

// How many pixels of alan (clipped to the picture) have exactly this colour.
int renk_sayisi(const QImage& resim, const QRect& alan, const QColor& renk);
inline int renk_sayisi(const QImage& resim, const QColor& renk) { return renk_sayisi(resim, resim.rect(), renk); }

// The colour of a token text.
QColor renk(std::string_view onaltilik);

// How much wider than its title the label room is that a horizontal header paints section
// bolum's title in, at the section's width (with the sort arrow where it stands): negative when
// the title is cut.
int baslik_payi(const QHeaderView& baslik, int bolum);

}  // namespace norvasta::test

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name(QColor::HexArgb).toStdString(); }
