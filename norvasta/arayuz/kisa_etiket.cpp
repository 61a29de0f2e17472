/*
 * Shortens a label's text at paint time while QLabel keeps the whole of it. gorunen_metin computes
 * the fitting form from the current width, and paintEvent compares it with text() to choose
 * between QLabel's own painting and drawing the short form.
 */
#include "norvasta/arayuz/kisa_etiket.h"

#include <algorithm>

#include <QPainter>
#include <QStyle>
#include <QTextDocument>

namespace norvasta::arayuz::kisa_etiket {

KisaEtiket::KisaEtiket(QWidget* ebeveyn) : QLabel(ebeveyn) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void KisaEtiket::metni_ayarla(const QString& metin) {
  setText(metin);
  setToolTip(metin.isEmpty() ? QString() : Qt::convertFromPlainText(metin, Qt::WhiteSpaceNoWrap));
}

// The direction is read before it is overwritten, otherwise sagdan would always be false.
void KisaEtiket::soldan_saga() {
  const bool sagdan = layoutDirection() == Qt::RightToLeft;
  setLayoutDirection(Qt::LeftToRight);
  setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (sagdan ? Qt::AlignRight : Qt::AlignLeft));
}

// A negative indent, QLabel's default, counts as 0: contents 200 wide with margin 2 and indent -1
// leave 196 for the text.
QString KisaEtiket::gorunen_metin() const {
  const int genislik = contentsRect().width() - 2 * margin() - std::max(indent(), 0);
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(genislik, 0));
}

// With a minimum width of 90 the cap is 360: a text needing 200 asks for 200, one needing 1000
// asks for 360.
QSize KisaEtiket::sizeHint() const {
  const QSize tam = QLabel::sizeHint();
  return {std::min(tam.width(), minimumSizeHint().width() * 4), tam.height()};
}

QSize KisaEtiket::minimumSizeHint() const {
  // Room for a few letters around the ellipsis; the height of one line.
  const QSize tam = QLabel::minimumSizeHint();
  return {std::min(tam.width(), fontMetrics().horizontalAdvance(QStringLiteral("MMMM\u2026MMMM"))), tam.height()};
}

void KisaEtiket::paintEvent(QPaintEvent* olay) {
  const QString gorunen = gorunen_metin();
  // A text that fits is the plain label's, selectable as the flags say.
  if (gorunen == text()) {
    QLabel::paintEvent(olay);
    return;
  }
  QPainter boyaci(this);
  drawFrame(&boyaci);
  const QRect alan = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&boyaci, alan, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), gorunen, foregroundRole());
}

}  // namespace norvasta::arayuz::kisa_etiket
