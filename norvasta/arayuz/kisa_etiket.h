#pragma once
// A one-line label for outside text that may be longer than any window (a path with no
// blanks, a long program name): what does not fit loses its middle, the whole text stays in
// text() and is shown in the tooltip. It never asks for more width than a few letters, so it
// neither widens nor scrolls the layout it is in. Plain text only. UI thread only.

#include <QLabel>
#include <QString>

namespace norvasta::arayuz::kisa_etiket {

class KisaEtiket : public QLabel {
 public:
  explicit KisaEtiket(QWidget* ebeveyn = nullptr);

  // Sets the whole text and its tooltip (escaped: outside text never becomes markup).
  void metni_ayarla(const QString& metin);
  // For left-to-right text (a path): laid out left to right in either window direction, so the
  // bidirectional algorithm keeps its parts in order, and aligned to the side the window reads
  // from. Call before the label gets a parent.
  void soldan_saga();
  // The text as drawn at the current width.
  QString gorunen_metin() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* olay) override;
};

}  // namespace norvasta::arayuz::kisa_etiket
