// The filter and sort proxy and the state dot delegate of the application table.
#include <QPainter>

#include "norvasta/arayuz/tablo_modeli.h"

namespace norvasta::arayuz::tablo_modeli {

FiltreModeli::FiltreModeli(QObject* ebeveyn) : QSortFilterProxyModel(ebeveyn) {
  // Rows stand still while their values change: sorting happens only when asked for.
  setDynamicSortFilter(false);
  setSortRole(SIRALAMA_ROLU);
  setSortCaseSensitivity(Qt::CaseInsensitive);
  const auto degisti = [this] { duzen_degisti_ = true; };
  connect(this, &QAbstractItemModel::rowsInserted, this, degisti);
  connect(this, &QAbstractItemModel::rowsRemoved, this, degisti);
  connect(this, &QAbstractItemModel::rowsMoved, this, degisti);
  connect(this, &QAbstractItemModel::layoutChanged, this, degisti);
  connect(this, &QAbstractItemModel::modelReset, this, degisti);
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
  // Keys are unique, so the total row is at most one row: counted out when it shows.
  const int toplam = _kaynak().satir_konumu(TOPLAM_ANAHTAR);
  const bool gorunur = toplam >= 0 && mapFromSource(sourceModel()->index(toplam, 0)).isValid();
  return rowCount() - (gorunur ? 1 : 0);
}

void FiltreModeli::yeniden_uygula() {
  invalidateRowsFilter();
  if (sortColumn() < 0) return;
  // A stable sort leaves rows that already stand in its order where they are, which is what a
  // tick usually finds: then the sort, with its layout change over every row, is left out. Rows
  // that neither moved nor changed their keys since they were last in order need no test.
  _anahtarlari_oku(sortColumn());
  const bool ayni = !duzen_degisti_ && sirali_kolon_ == sortColumn() && sirali_yon_ == sortOrder() &&
                    siralama_anahtarlari_ == sirali_anahtarlar_;
  if (!ayni && !_sirali_mi()) QSortFilterProxyModel::sort(sortColumn(), sortOrder());
  _sirayi_sakla();
}

void FiltreModeli::sort(int kolon, Qt::SortOrder sira) {
  if (kolon >= 0) _anahtarlari_oku(kolon);
  QSortFilterProxyModel::sort(kolon, sira);
  if (kolon >= 0) {
    _sirayi_sakla();
  } else {
    std::vector<QVariant>().swap(siralama_anahtarlari_);
  }
}

void FiltreModeli::_sirayi_sakla() {
  sirali_anahtarlar_ = std::move(siralama_anahtarlari_);
  siralama_anahtarlari_.clear();
  sirali_kolon_ = sortColumn();
  sirali_yon_ = sortOrder();
  duzen_degisti_ = false;
}

void FiltreModeli::_anahtarlari_oku(int kolon) {
  // Lower-casing a name at each of the thousands of comparisons cost more than the sort itself.
  siralama_anahtarlari_.clear();
  toplam_kaynak_ = -1;
  if (!sourceModel()) return;
  const auto& kaynak = _kaynak();
  const int n = kaynak.rowCount();
  siralama_anahtarlari_.reserve(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) siralama_anahtarlari_.push_back(kaynak.hucre(r, kolon, sortRole()));
  toplam_kaynak_ = kaynak.satir_konumu(TOPLAM_ANAHTAR);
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
  const bool okundu = !siralama_anahtarlari_.empty();
  const auto toplam_mi = [&](const QModelIndex& i) {
    return okundu ? i.row() == toplam_kaynak_ : toplam_satiri_mi(_kaynak().satir_no(i.row()));
  };
  const bool sol_toplam = toplam_mi(sol);
  const bool sag_toplam = toplam_mi(sag);
  // Descending sorts call us with the rows swapped: invert so the total row stays on top.
  if (sol_toplam != sag_toplam) return sortOrder() == Qt::AscendingOrder ? sol_toplam : sag_toplam;
  if (!okundu) return QSortFilterProxyModel::lessThan(sol, sag);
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
