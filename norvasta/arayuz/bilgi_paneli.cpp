/*
 * Serves the connection list to a Qt table view from one vector that guncelle replaces as a whole.
 * The view asks for counts, titles and cells, and data() turns them into text on each request, so
 * nothing translated is stored.
 */
#include "norvasta/arayuz/bilgi_paneli.h"

#include <string>
#include <utility>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::bilgi_paneli {

using ceviri::D;

namespace {

using bicim::metin;

// The state word's text under "baglanti." + the word in lower case, else the word as received.
QString durum_metni(const std::string& durum) {
  // "ESTABLISHED" is looked up as "baglanti.established". A result equal to the key counts as
  // untranslated, and the word is then shown as it came.
  std::string anahtar = "baglanti.";
  for (const char c : durum) anahtar += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  const QString cevrilmis = D(anahtar);
  return cevrilmis == metin(anahtar) ? metin(durum) : cevrilmis;
}

}  // namespace

BaglantiModeli::BaglantiModeli(QObject* ebeveyn) : QAbstractTableModel(ebeveyn) {}

void BaglantiModeli::guncelle(std::vector<BaglantiUclusu> satirlar) {
  // A reset makes the view drop its state and lay out again, which an unchanged list should not
  // cost.
  if (satirlar == satirlar_) return;
  beginResetModel();
  satirlar_ = std::move(satirlar);
  endResetModel();
}

int BaglantiModeli::rowCount(const QModelIndex& ebeveyn) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return ebeveyn.isValid() ? 0 : static_cast<int>(satirlar_.size());
}

int BaglantiModeli::columnCount(const QModelIndex& ebeveyn) const {
  return ebeveyn.isValid() ? 0 : static_cast<int>(BASLIK_ANAHTARLARI.size());
}

QVariant BaglantiModeli::headerData(int bolum, Qt::Orientation yon, int rol) const {
  if (yon != Qt::Horizontal || rol != Qt::DisplayRole) return {};
  if (bolum < 0 || bolum >= static_cast<int>(BASLIK_ANAHTARLARI.size())) return {};
  return D(BASLIK_ANAHTARLARI[static_cast<std::size_t>(bolum)]);
}

QVariant BaglantiModeli::data(const QModelIndex& indeks, int rol) const {
  if (!indeks.isValid()) return {};
  // Checks row and column against the current counts before satirlar_ is indexed, so an index kept
  // from a longer list yields nothing.
  if (!checkIndex(indeks, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const auto& u = satirlar_[static_cast<std::size_t>(indeks.row())];
  if (rol == Qt::DisplayRole) {
    switch (indeks.column()) {
      case 0: return metin(u.protokol);
      case 1: return metin(u.uzak_adres);
      default: return durum_metni(u.durum);
    }
  }
  if (rol == Qt::ToolTipRole) {
    // The whole row in any column, with the state word as received rather than translated.
    return metin(u.protokol) + QStringLiteral("   ") + metin(u.uzak_adres) + QStringLiteral("   ") + metin(u.durum);
  }
  return {};
}

}  // namespace norvasta::arayuz::bilgi_paneli
