#pragma once
// The width a horizontal header needs to show one section's title whole, as the header paints
// it: the title in the header's font inside the style's label margins, beside the sort arrow
// only in the section that shows it. (QHeaderView::sectionSizeHint counts a bold title and an
// arrow in every section, far wider than what is painted.) UI thread only.

class QHeaderView;

namespace norvasta::arayuz::baslik_olcusu {

int genislik(const QHeaderView& baslik, int bolum);

}  // namespace norvasta::arayuz::baslik_olcusu
