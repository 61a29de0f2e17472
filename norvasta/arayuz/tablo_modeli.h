#pragma once
// The live application table of the activity page: the row record and its state code, the
// table model, the filter and sort proxy and the state dot delegate. UI thread only.

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include "norvasta/sistem/uygulama_satiri.h"

namespace norvasta::arayuz::tablo_modeli {

// The key of the computer's total row; no application key takes it.
inline constexpr QLatin1String TOPLAM_ANAHTAR("__toplam__");

// One row of the table: the engine's row in UI types, the five keys the main window adds
// (absent on the total row) and the state code the model writes.
struct UygulamaSatiri {
  QString anahtar;
  QString ad;
  std::optional<QString> yol;  // none or empty: a system process
  double indirme_hiz = 0.0;    // bytes per second
  double yukleme_hiz = 0.0;
  qint64 toplam_indirme = 0;  // bytes
  qint64 toplam_yukleme = 0;
  double sessiz_sn = std::numeric_limits<double>::infinity();  // never moved traffic
  bool kurali_var = false;
  bool engelli = false;
  qint64 indirme_limiti = 0;  // bytes per second, 0 = none
  qint64 yukleme_limiti = 0;
  std::optional<bool> zamanlama_disi;
  std::optional<bool> kota_engelli;
  std::optional<bool> kota_yavas;
  std::optional<QString> kota_metin;
  std::optional<double> kota_yuzde;
  QString durum;  // written by UygulamaModeli::guncelle

  bool zamanlama_disi_mi() const { return zamanlama_disi.value_or(false); }
  bool kota_engelli_mi() const { return kota_engelli.value_or(false); }
  bool kota_yavas_mi() const { return kota_yavas.value_or(false); }
  QString kota_metni() const { return kota_metin.value_or(QString()); }
  double kota_yuzdesi() const { return kota_yuzde.value_or(-1.0); }

  bool operator==(const UygulamaSatiri&) const = default;
};

// The one crossing from the engine's row (UTF-8) to the table's; the optional keys stay absent.
UygulamaSatiri satira_cevir(const sistem::motor::UygulamaSatiri& satir);
// A row's three texts as the last crossing made them.
struct SatirMetinleri {
  QString anahtar;
  QString ad;
  std::optional<QString> yol;
};
// The same crossing, taking from onceki each text that reads the same and keeping the new ones
// there: a steady tick converts no text.
UygulamaSatiri satira_cevir(const sistem::motor::UygulamaSatiri& satir, SatirMetinleri& onceki);

// Column indices: the only way other code names a column.
inline constexpr int K_AD = 0;
inline constexpr int K_IND = 1;
inline constexpr int K_YUK = 2;
inline constexpr int K_IND_LIM = 3;
inline constexpr int K_YUK_LIM = 4;
inline constexpr int K_KOTA = 5;
inline constexpr int K_DURUM = 6;
inline constexpr int K_T_IND = 7;
inline constexpr int K_T_YUK = 8;
inline constexpr int K_YOL = 9;

struct Kolon {
  const char* baslik;  // header translation key
  const char* alan;    // row key shown in the column
  bool sayisal;
};

inline constexpr std::array<Kolon, 10> KOLONLAR{{
    {"tablo.uygulama", "ad", false},
    {"tablo.indirme", "indirme_hiz", true},
    {"tablo.yukleme", "yukleme_hiz", true},
    {"tablo.indirme_limiti", "indirme_limiti", true},
    {"tablo.yukleme_limiti", "yukleme_limiti", true},
    {"tablo.kota", "kota_metin", false},
    {"tablo.durum", "durum", false},
    {"tablo.toplam_indirilen", "toplam_indirme", true},
    {"tablo.toplam_yuklenen", "toplam_yukleme", true},
    {"tablo.konum", "yol", false},
}};

inline constexpr int SIRALAMA_ROLU = Qt::UserRole;
inline constexpr int ANAHTAR_ROLU = Qt::UserRole + 1;
inline constexpr int DURUM_ROLU = Qt::UserRole + 2;

inline constexpr double TAZE_SN = 2.0;   // silent at most this long: "etkin"
inline constexpr double ETKIN_SN = 30.0;  // only-active filter: hidden when silent longer, without a rule

bool toplam_satiri_mi(const UygulamaSatiri& satir);
// The row's state code: "engelli", "zamanlama", "kota", "limitli", "etkin" or "".
QString _durum(const UygulamaSatiri& satir);
// The state colour of the theme in force; none for "" and for a code without a colour.
std::optional<QColor> _durum_rengi(const QString& durum);

// Icon of an executable path (none or empty: a system process). The main window owns and caches.
using IkonSaglayici = std::function<QIcon(const std::optional<QString>&)>;

class UygulamaModeli : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit UygulamaModeli(IkonSaglayici ikon_saglayici, QObject* ebeveyn = nullptr);

  // One snapshot, total row first. yapisal: rows of new keys are appended and rows of missing
  // keys removed, one at a time; otherwise only kept rows change. Never resets.
  void guncelle(std::vector<UygulamaSatiri> yeni, bool yapisal = true);
  // A copy: the next update may replace the kept row.
  std::optional<UygulamaSatiri> satir(const QString& anahtar) const;
  // The kept row at a source row index (0 .. rowCount() - 1); valid until the next update.
  const UygulamaSatiri& satir_no(int satir) const;
  // The source row index of the key, -1 when no kept row has it.
  int satir_konumu(const QString& anahtar) const;
  // data() of a valid source cell, without building an index for it.
  QVariant hucre(int satir, int kolon, int rol) const;

  int rowCount(const QModelIndex& ebeveyn = QModelIndex()) const override;
  int columnCount(const QModelIndex& ebeveyn = QModelIndex()) const override;
  QVariant headerData(int bolum, Qt::Orientation yon, int rol = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& indeks, int rol = Qt::DisplayRole) const override;

 private:
  QVariant _veri(const UygulamaSatiri& s, int kolon, int rol) const;
  QVariant _simge(const UygulamaSatiri& s) const;
  // Row n takes veri's values; which of its cells changed is told with the rows around it.
  void _satiri_yenile(int n, UygulamaSatiri veri);
  // The pending notification: consecutive rows of one kind (whole row, or columns K_IND..K_T_YUK)
  // go out as one range, each row in exactly one.
  void _bildir(int n, bool tum_satir);
  void _bildirimi_gonder();

  struct Bildirim {
    int ilk = -1;
    int son = -1;
    bool tum_satir = false;
  };
  Bildirim bekleyen_;

  IkonSaglayici ikon_;
  std::vector<UygulamaSatiri> satirlar_;
  QHash<QString, int> konum_;
  mutable bool simge_hatasi_yazildi_ = false;
};

class FiltreModeli : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  // The source model must be a UygulamaModeli.
  explicit FiltreModeli(QObject* ebeveyn = nullptr);

  // Trimmed and lower-cased; re-filters without re-sorting.
  void arama_ayarla(const QString& metin);
  void yalniz_etkin_ayarla(bool acik);
  bool yalniz_etkin() const { return yalniz_etkin_; }
  const QString& arama() const { return arama_; }
  // Visible rows, the total row not counted.
  int uygulama_sayisi() const;
  // Re-filters, then re-sorts when a sort column is set.
  void yeniden_uygula();
  // The base sort, with every row's sort key read once beforehand instead of at each comparison.
  void sort(int kolon, Qt::SortOrder sira = Qt::AscendingOrder) override;

 protected:
  bool lessThan(const QModelIndex& sol, const QModelIndex& sag) const override;
  bool filterAcceptsRow(int kaynak_satir, const QModelIndex& kaynak_ebeveyn) const override;

 private:
  const UygulamaModeli& _kaynak() const;
  // Every source row's sort key in kolon, by source row.
  void _anahtarlari_oku(int kolon);
  // With the keys read: the rows already stand in the order of the sort in force.
  bool _sirali_mi() const;
  // The rows stand in order now: the keys read are what they stand in order by.
  void _sirayi_sakla();

  bool yalniz_etkin_ = true;
  QString arama_;
  std::vector<QVariant> siralama_anahtarlari_;  // by source row, only while a sort or its test runs
  int toplam_kaynak_ = -1;                      // the total row's source row while they are read
  // What the rows stood in order by when last found or put in order; a layout change of this
  // proxy since then (rows in or out, a sort, a reset) makes it void.
  std::vector<QVariant> sirali_anahtarlar_;
  int sirali_kolon_ = -1;
  Qt::SortOrder sirali_yon_ = Qt::AscendingOrder;
  bool duzen_degisti_ = true;
};

class DurumDelegesi : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  static constexpr int NOKTA = 8;   // dot diameter
  static constexpr int BOSLUK = 8;  // cell's left edge to the dot

  void paint(QPainter* boyaci, const QStyleOptionViewItem& secenek, const QModelIndex& indeks) const override;
  // The word's size with the dot and its gap beside it.
  QSize sizeHint(const QStyleOptionViewItem& secenek, const QModelIndex& indeks) const override;
};

}  // namespace norvasta::arayuz::tablo_modeli
