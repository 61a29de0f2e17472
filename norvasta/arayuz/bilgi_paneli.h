#pragma once
// The info panel of the selected application and the model of its connection table.
// UI thread only; both keep only the last data they were handed.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>
#include <QWidget>

#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/sistem/surecler.h"

class QLabel;
class QPushButton;
class QTableView;

namespace norvasta::arayuz::kisa_etiket {
class KisaEtiket;
}

namespace norvasta::arayuz::bilgi_paneli {

using BaglantiUclusu = sistem::surecler::BaglantiUclusu;

inline constexpr std::array<const char*, 3> BASLIK_ANAHTARLARI{"baglanti.protokol", "baglanti.uzak",
                                                               "baglanti.durum"};

// Read-only rows of (protocol, remote address, state word), in the order handed over.
class BaglantiModeli : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit BaglantiModeli(QObject* ebeveyn = nullptr);

  // Resets only when the list differs (order included) from the one held.
  void guncelle(std::vector<BaglantiUclusu> satirlar);
  const std::vector<BaglantiUclusu>& satirlar() const { return satirlar_; }

  int rowCount(const QModelIndex& ebeveyn = QModelIndex()) const override;
  int columnCount(const QModelIndex& ebeveyn = QModelIndex()) const override;
  QVariant headerData(int bolum, Qt::Orientation yon, int rol = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& indeks, int rol = Qt::DisplayRole) const override;

 private:
  std::vector<BaglantiUclusu> satirlar_;
};

// Shown for a limit of 0 in the rule text and for a total of 0 in the traffic text.
inline const QString BOS = QString(QChar(0x2014));

// A section heading: the body size in bold; outside text never becomes markup.
QLabel* _baslik(const QString& metin);

// The selected application at the right of the activity page. It holds no data of its own:
// every guncelle rewrites every shown text. Colours come from palette roles, so a theme switch
// shows at once; no style sheet.
class BilgiPaneli : public QWidget {
  Q_OBJECT

 public:
  static constexpr int GENISLIK = 300;  // the main window's initial pane width

  explicit BilgiPaneli(QWidget* ebeveyn = nullptr);

  // satir none: only the no-selection text. hizmet_adlari are the engine's UTF-8 names, in the
  // scanner's order; baglantilar are shown sorted (the caller's list is a copy).
  void guncelle(const std::optional<tablo_modeli::UygulamaSatiri>& satir, const QIcon& simge,
                const std::vector<std::string>& hizmet_adlari, std::vector<BaglantiUclusu> baglantilar);

  QLabel* ikon;
  QLabel* ad;
  QLabel* yol;
  QLabel* durum;
  QLabel* kural_basligi;
  QLabel* kural;
  QPushButton* duzenle;
  QLabel* trafik_basligi;
  QLabel* trafik;
  QLabel* hizmet_basligi;
  QLabel* hizmetler;
  QLabel* baglanti_basligi;
  BaglantiModeli* baglanti_modeli;
  QTableView* baglanti_tablosu;
  QLabel* bos_etiketi;

 private:
  kisa_etiket::KisaEtiket* ad_;
  kisa_etiket::KisaEtiket* yol_;

  void _bolumleri_goster(bool acik, bool hizmet_var = false);
  void _durumu_yaz(const tablo_modeli::UygulamaSatiri& satir);
  void _kurali_yaz(const tablo_modeli::UygulamaSatiri& satir);
  void _trafigi_yaz(const tablo_modeli::UygulamaSatiri& satir);
};

}  // namespace norvasta::arayuz::bilgi_paneli
