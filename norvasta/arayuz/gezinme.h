#pragma once
// The page list at the left edge of the main window: one row per page, an icon and a text.
// It has no colours of its own (no style sheet): the selection follows the palette, so it
// follows the theme by itself. The owner reacts to currentRowChanged. UI thread only.

#include <QListWidget>
#include <QString>
#include <QStringList>

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"

namespace norvasta::arayuz::gezinme {

class Gezinme : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int GENISLIK = 176;
  // A row's width: the list's width less 8 px of margin and 4 px of row spacing on each side.
  static constexpr int SATIR_GENISLIGI =
      GENISLIK - 2 * telmirex_tema::belirtecler::BOSLUK_8 - 2 * telmirex_tema::belirtecler::BOSLUK_4;

  explicit Gezinme(QWidget* ebeveyn = nullptr);

  // Appends a row with the icon simge_adi (20 px) and metin; a tooltip only for a non-empty
  // ipucu. Returns the new row's index. A failing icon throws before anything is added.
  int ekle(const QString& simge_adi, const QString& metin, const QString& ipucu = {});

  // Draws every row's icon again in the current text colour (after a theme change). A failing
  // icon stops the pass: the rows before it have new icons, the rest keep theirs.
  void simgeleri_tazele();

 private:
  QStringList _simge_adlari;
};

}  // namespace norvasta::arayuz::gezinme
