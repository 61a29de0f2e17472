/*
 * Measures a section by asking the style how much of a wide trial section it leaves for the label,
 * then adding the title's own text width to the part it withholds.
 */
#include "norvasta/arayuz/baslik_olcusu.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>

namespace norvasta::arayuz::baslik_olcusu {

int genislik(const QHeaderView& baslik, int bolum) {
  QStyleOptionHeader secenek;
  secenek.initFrom(&baslik);
  secenek.orientation = Qt::Horizontal;
  secenek.state |= QStyle::State_Horizontal;
  secenek.section = bolum;
  if (baslik.model() != nullptr) secenek.text = baslik.model()->headerData(bolum, Qt::Horizontal).toString();
  if (baslik.isSortIndicatorShown() && baslik.sortIndicatorSection() == bolum) {
    // The same mapping QHeaderView uses when it paints: ascending order is SortDown in the style
    // option.
    secenek.sortIndicator = baslik.sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                              : QStyleOptionHeader::SortUp;
  }
  // What the style keeps off a section of any width: the label's margins and the arrow.
  constexpr int ORNEK = 1000;
  secenek.rect = QRect(0, 0, ORNEK, baslik.height());
  const int etiket = baslik.style()->subElementRect(QStyle::SE_HeaderLabel, &secenek, &baslik).width();
  // Example: if the style leaves 976 of the 1000 pixels and the title measures 60, the section
  // needs 24 + 60 = 84.
  return ORNEK - etiket + QFontMetrics(baslik.font(), &baslik).horizontalAdvance(secenek.text);
}

}  // namespace norvasta::arayuz::baslik_olcusu
