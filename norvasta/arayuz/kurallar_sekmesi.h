#pragma once
// The rules page: every stored rule in one table (KuralModeli) with edit, remove and clear-all,
// and the profile row above it. The page only shows what its owner feeds it and reports every
// request by a signal; it touches no engine, store, worker or file. UI thread only.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "norvasta/kurallar.h"

class QComboBox;
class QEvent;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QResizeEvent;
class QTableView;

namespace norvasta::arayuz::kurallar_sekmesi {

// Maps an executable path, or none, to its icon (the main window backs it with a cache).
using IkonSaglayici = std::function<QIcon(const std::optional<QString>&)>;

inline constexpr int K_AD = 0;
inline constexpr int K_TUR = 1;
inline constexpr int K_IND = 2;
inline constexpr int K_YUK = 3;
inline constexpr int K_YOL = 4;
// Views read a row's application key through this role, never through a column text.
inline constexpr int ANAHTAR_ROLU = Qt::UserRole + 1;
// A limit cell that shows no limit.
inline constexpr QChar BOS{u'\u2014'};

// (header key, initial width in pixels), one per column in column order.
inline constexpr std::array<std::pair<std::string_view, int>, 5> KOLONLAR{{
    {"tablo.uygulama", 240},
    {"kurallar.tur", 110},
    {"tablo.indirme_limiti", 130},
    {"tablo.yukleme_limiti", 130},
    {"tablo.konum", 320},
}};

// Read-only table of the stored rules, sorted by name. Fed once a second; it resets only when
// a shown field (key, name, path, block flag, either limit) of some row changed, so the feed
// does not disturb the view or its selection. Rows are copies taken at the last reset. Texts
// are looked up on every request, so they follow a language change.
class KuralModeli : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit KuralModeli(IkonSaglayici ikon_saglayici, QObject* ebeveyn = nullptr);

  // Any order; each rule with a different key.
  void guncelle(std::span<const kurallar::Kural> kurallar);
  // The rule at that row, or null outside 0..rowCount()-1. Valid until the next reset.
  const kurallar::Kural* kural(int satir_no) const;

  int rowCount(const QModelIndex& ebeveyn = QModelIndex()) const override;
  int columnCount(const QModelIndex& ebeveyn = QModelIndex()) const override;
  QVariant headerData(int bolum, Qt::Orientation yon, int rol = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& indeks, int rol = Qt::DisplayRole) const override;

 private:
  IkonSaglayici ikon_;
  std::vector<kurallar::Kural> satirlar_;
  // For each position of the last feed, the row its rule sorted to: a feed whose rules show the
  // same fields position by position sorts the same way, so it needs no sort at all.
  std::vector<int> girdi_sirasi_;
};

class KurallarSekmesi : public QWidget {
  Q_OBJECT

 public:
  explicit KurallarSekmesi(IkonSaglayici ikon_saglayici, QWidget* ebeveyn = nullptr);

  // The rules (any order) and the worker's busy flag.
  void guncelle(std::span<const kurallar::Kural> kurallar, bool mesgul = false);
  // The store's shared copy: the table is fed only when it is another copy than the last one.
  void depodan_guncelle(std::shared_ptr<const kurallar::KuralHaritasi> kurallar, bool mesgul = false);
  // The profile names, listed in the given order after the "no profile" entry.
  void profilleri_ayarla(const QStringList& adlar);

 signals:
  void duzenle_istendi(const QString& anahtar);
  void kaldir_istendi(const QString& anahtar);
  void hepsini_kaldir_istendi();
  void profil_uygula_istendi(const QString& ad);
  void profil_kaydet_istendi();
  void profil_sil_istendi(const QString& ad);

 protected:
  void resizeEvent(QResizeEvent* olay) override;
  bool eventFilter(QObject* nesne, QEvent* olay) override;

 private:
  QPushButton* _dugme(std::string_view metin_anahtari, const char* ad, void (KurallarSekmesi::*tik)());
  QHBoxLayout* _profil_satiri();
  QString _secili_profil() const;
  std::optional<QString> _secili_anahtar() const;
  void _butonlari_tazele();
  void _etiketi_yerlestir();
  bool _secici_ayni_mi(const QStringList& adlar) const;
  void _duzenle();
  void _kaldir();
  void _profil_uygula();
  void _profil_sil();

  KuralModeli* model_;
  QTableView* tablo_;
  QLabel* bos_etiketi_;
  QPushButton* duzenle_;
  QPushButton* kaldir_;
  QPushButton* hepsi_;
  QComboBox* profil_secici_ = nullptr;
  QPushButton* profil_uygula_ = nullptr;
  QPushButton* profil_kaydet_ = nullptr;
  QPushButton* profil_sil_ = nullptr;
  bool mesgul_ = false;
  std::shared_ptr<const kurallar::KuralHaritasi> son_kopya_;  // the copy fed last; none after a list
};

}  // namespace norvasta::arayuz::kurallar_sekmesi
