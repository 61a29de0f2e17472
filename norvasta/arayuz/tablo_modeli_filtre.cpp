// The filter and sort proxy and the state dot delegate of the application table.
#include <QPainter>

#include "norvasta/arayuz/tablo_modeli.h"

namespace norvasta::arayuz::tablo_modeli {

FiltreModeli::FiltreModeli(QObject* ebeveyn) : QSortFilterProxyModel(ebeveyn) {
  // Rows stand still while their values change: sorting happens only when asked for.
  setDynamicSortFilter(false);
  setSortRole(SIRALAMA_ROLU);
  setSortCaseSensitivity(Qt::CaseInsensitive);
}

const UygulamaModeli& FiltreModeli::_kaynak() const {
  return *static_cast<const UygulamaModeli*>(sourceModel());
}

void FiltreModeli::arama_ayarla(const QString& metin) {
  arama_ = metin.trimmed().toLower();
  invalidateRowsFilter();
}

void FiltreModeli::yalniz_etkin_ayarla(bool acik) {
  yalniz_etkin_ = acik;
  invalidateRowsFilter();
}

int FiltreModeli::uygulama_sayisi() const {
  if (!sourceModel()) return 0;
  const auto& kaynak = _kaynak();
  int sayi = 0;
  for (int r = 0; r < rowCount(); ++r) {
    if (!toplam_satiri_mi(kaynak.satir_no(mapToSource(index(r, 0)).row()))) ++sayi;
  }
  return sayi;
}

void FiltreModeli::yeniden_uygula() {
  invalidateRowsFilter();
  if (sortColumn() < 0) return;
  // A stable sort leaves rows that already stand in its order where they are, which is what a
  // tick usually finds: then the sort, with its layout change over every row, is left out.
  _anahtarlari_oku(sortColumn());
  if (!_sirali_mi()) QSortFilterProxyModel::sort(sortColumn(), sortOrder());
  std::vector<QVariant>().swap(siralama_anahtarlari_);
}

void FiltreModeli::sort(int kolon, Qt::SortOrder sira) {
  if (kolon >= 0) _anahtarlari_oku(kolon);
  QSortFilterProxyModel::sort(kolon, sira);
  std::vector<QVariant>().swap(siralama_anahtarlari_);
}

void FiltreModeli::_anahtarlari_oku(int kolon) {
  // Lower-casing a name at each of the thousands of comparisons cost more than the sort itself.
  siralama_anahtarlari_.clear();
  if (!sourceModel()) return;
  const int n = sourceModel()->rowCount();
  siralama_anahtarlari_.reserve(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) siralama_anahtarlari_.push_back(sourceModel()->index(r, kolon).data(sortRole()));
}

bool FiltreModeli::_sirali_mi() const {
  // The sort's own test: ascending compares (a, b), descending (b, a); no row may come before
  // the one above it.
  const bool artan = sortOrder() == Qt::AscendingOrder;
  const int n = rowCount();
  const int kolon = sortColumn();
  QModelIndex ust = n > 0 ? mapToSource(index(0, kolon)) : QModelIndex();
  for (int r = 1; r < n; ++r) {
    const QModelIndex alt = mapToSource(index(r, kolon));
    if (artan ? lessThan(alt, ust) : lessThan(ust, alt)) return false;
    ust = alt;
  }
  return true;
}

bool FiltreModeli::lessThan(const QModelIndex& sol, const QModelIndex& sag) const {
  const auto& kaynak = _kaynak();
  const bool sol_toplam = toplam_satiri_mi(kaynak.satir_no(sol.row()));
  const bool sag_toplam = toplam_satiri_mi(kaynak.satir_no(sag.row()));
  // Descending sorts call us with the rows swapped: invert so the total row stays on top.
  if (sol_toplam != sag_toplam) return sortOrder() == Qt::AscendingOrder ? sol_toplam : sag_toplam;
  if (siralama_anahtarlari_.empty()) return QSortFilterProxyModel::lessThan(sol, sag);
  // The base comparison of the two keys: numbers by value, texts by the sort's case sensitivity.
  const QVariant& a = siralama_anahtarlari_[static_cast<std::size_t>(sol.row())];
  const QVariant& b = siralama_anahtarlari_[static_cast<std::size_t>(sag.row())];
  if (a.userType() == QMetaType::Double && b.userType() == QMetaType::Double) return a.toDouble() < b.toDouble();
  return QString::compare(a.toString(), b.toString(), sortCaseSensitivity()) < 0;
}

bool FiltreModeli::filterAcceptsRow(int kaynak_satir, const QModelIndex&) const {
  const auto& s = _kaynak().satir_no(kaynak_satir);
  if (toplam_satiri_mi(s)) return arama_.isEmpty();
  if (!arama_.isEmpty()) {
    return s.ad.toLower().contains(arama_) || s.yol.value_or(QString()).toLower().contains(arama_);
  }
  return !(yalniz_etkin_ && !s.kurali_var && s.sessiz_sn > ETKIN_SN);
}

void DurumDelegesi::paint(QPainter* boyaci, const QStyleOptionViewItem& secenek, const QModelIndex& indeks) const {
  const auto renk = _durum_rengi(indeks.data(DURUM_ROLU).toString());
  // The dot stands at the side the word starts from: the left, or the right in a right-to-left
  // window, where the word stands at the right.
  const bool sagdan = secenek.direction == Qt::RightToLeft;
  QStyleOptionViewItem kopya(secenek);
  if (renk) {
    if (sagdan) {
      kopya.rect.setRight(kopya.rect.right() - NOKTA - BOSLUK);
    } else {
      kopya.rect.setLeft(kopya.rect.left() + NOKTA + BOSLUK);
    }
  }
  QStyledItemDelegate::paint(boyaci, kopya, indeks);
  if (!renk) return;
  const double y = secenek.rect.center().y() - NOKTA / 2.0 + 1;
  const double x = sagdan ? secenek.rect.left() + secenek.rect.width() - BOSLUK - NOKTA : secenek.rect.left() + BOSLUK;
  boyaci->save();
  boyaci->setRenderHint(QPainter::Antialiasing, true);
  boyaci->setPen(Qt::NoPen);
  boyaci->setBrush(QBrush(*renk, Qt::SolidPattern));
  boyaci->drawEllipse(QRectF(x, y, NOKTA, NOKTA));
  boyaci->restore();
}

QSize DurumDelegesi::sizeHint(const QStyleOptionViewItem& secenek, const QModelIndex& indeks) const {
  QSize boyut = QStyledItemDelegate::sizeHint(secenek, indeks);
  if (_durum_rengi(indeks.data(DURUM_ROLU).toString())) boyut.rwidth() += NOKTA + BOSLUK;
  return boyut;
}

}  // namespace norvasta::arayuz::tablo_modeli
