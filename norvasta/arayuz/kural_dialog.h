#pragma once
// The rule dialog and the pieces it is built from: the speed units and the limit row, the quota
// group and the schedule group. UI thread only. Every text is looked up once, when its widget
// is built.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include "norvasta/kurallar.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QTimeEdit;
class QWidget;

namespace norvasta::arayuz::kural_dialog {

// (text key, bytes for 1.0 shown); the position is the unit's index in its combo box.
using BirimCifti = std::pair<std::string_view, std::int64_t>;
// (text key, stored value); the position is the item's index in its combo box.
using SecenekCifti = std::pair<std::string_view, std::string_view>;

// Speed units, bytes per second for 1.0 shown.
inline constexpr std::array<BirimCifti, 3> BIRIMLER{{
    {"birim.kb", 1024},
    {"birim.mb", 1048576},
    {"birim.mbit", 125000},
}};
// Quota size units, bytes for 1.0 shown.
inline constexpr std::array<BirimCifti, 2> KOTA_BIRIMLERI{{
    {"birim.mb", 1048576},
    {"birim.gb", 1073741824},
}};
inline constexpr std::array<SecenekCifti, 2> DONEMLER{{
    {"kota.gunluk", "gunluk"},
    {"kota.aylik", "aylik"},
}};
inline constexpr std::array<SecenekCifti, 2> EYLEMLER{{
    {"kota.kes", "kes"},
    {"kota.yavaslat", "yavaslat"},
}};
// Weekday keys, Monday first; the position is the day's bit in a range's day mask.
inline constexpr std::array<std::string_view, 7> GUN_ANAHTARLARI{
    "gun.pzt", "gun.sal", "gun.car", "gun.per", "gun.cum", "gun.cmt", "gun.paz",
};

// The amount deger, shown in unit eski_no of tablo, expressed in unit yeni_no. Not rounded: the
// amount box rounds when the result is set into it.
double _birim_cevir(double deger, int eski_no, int yeni_no, std::span<const BirimCifti> tablo);

// Bytes for an amount shown with one decimal: whole tenths times the factor, divided by ten
// and cut toward zero, at least 1. Integer arithmetic, so 4.1 Mbit/s is 512500, not a byte
// short as the floating-point product would give.
std::int64_t _bayta_cevir(double miktar, std::int64_t carpan);

// Whether an amount converted to another unit can go into an amount box (one decimal, 0.1 to
// 100000) as it is, up to rounding: a box that held it in range would change the real amount.
bool _gosterilebilir(double deger);

// One speed as a check box (limit or none), an amount and a unit. Not a widget: its three
// widgets are made without a parent, the owner's layout adopts them and deletes them, and the
// owner keeps the row for as long as they live. The row never deletes them.
class _LimitSatiri : public QObject {
 public:
  // Loaded from a speed in bytes per second; 0 = no limit.
  explicit _LimitSatiri(std::int64_t baslangic_bayt_sn);

  // 0 when the box is not ticked, else the amount in bytes per second (at least 1), whatever
  // the enabled state.
  std::int64_t bayt_sn() const;
  // Switches the row as a whole; never changes the check state, the amount or the unit.
  void grup_etkin(bool acik);

  QCheckBox* const kutu;
  QDoubleSpinBox* const deger;
  QComboBox* const birim;
  // Hidden; says why a unit change was refused. The owner places it under the row.
  QLabel* const birim_notu;

 private:
  void _etkinlik(bool acik);
  void _birim_degisti(int yeni);

  int _son_birim = 0;
};

// The schedule of a rule: one range of weekdays and times, or always.
class _ZamanlamaGrubu : public QGroupBox {
 public:
  explicit _ZamanlamaGrubu(const std::optional<kurallar::Kural>& kural, QWidget* ebeveyn = nullptr);

  // The stored form: an empty array (always in force) or one Aralik::sozluk() object.
  kurallar::Json degerler() const;
  void grup_etkin(bool acik);
  // ac, the seven day boxes Monday to Sunday, baslangic, bitis.
  QList<QWidget*> odak_sirasi() const;

  QCheckBox* const ac;
  const std::array<QCheckBox*, 7> gunler;
  QTimeEdit* const baslangic;
  QTimeEdit* const bitis;
  QLabel* const uyari;

 private:
  static int _dakika(const QTimeEdit* alan);
  // The end minute, an end of 00:00 being the end of the day (1440).
  int _bitis_dakikasi() const;
  int _maske() const;
  void _sure_degisti();
  void _acik_degisti(bool acik);
};

// The quota of a rule: amount and unit, period, action, slow-down speed, warning percent.
class _KotaGrubu : public QGroupBox {
 public:
  // kullanilan_bayt: bytes used so far in the current period, shown once.
  _KotaGrubu(const std::optional<kurallar::Kural>& kural, std::int64_t kullanilan_bayt, QWidget* ebeveyn = nullptr);
  ~_KotaGrubu() override;

  // {"kota_bayt", "kota_donem", "kota_eylem", "kota_yavas", "kota_uyari"}, in this order.
  kurallar::Json degerler() const;
  void grup_etkin(bool acik);
  // ac, miktar, birim, donem, eylem, the slow-down amount and unit, uyari.
  QList<QWidget*> odak_sirasi() const;

  QCheckBox* const ac;
  QDoubleSpinBox* const miktar;
  QComboBox* const birim;
  QComboBox* const donem;
  QComboBox* const eylem;
  const std::unique_ptr<_LimitSatiri> yavas;
  QLabel* const yavas_etiketi;
  QSpinBox* const uyari;
  QLabel* const kullanilan;
  // Hidden; says why a unit change of the amount was refused.
  QLabel* const birim_notu;

 private:
  void _birim_degisti(int yeni);
  void _eylem_degisti(int _no);
  void _acik_degisti(bool acik);

  int _son_birim = 0;
};

// What the dialog gives back beside the quota and the schedule.
struct KuralDegerleri {
  bool engelli = false;
  std::int64_t indirme = 0;
  std::int64_t yukleme = 0;
  friend bool operator==(const KuralDegerleri&, const KuralDegerleri&) = default;
};

// One application's rule: block, download and upload limit, quota, schedule. Modal; changes
// nothing by itself: the caller reads the results after exec() returned Accepted.
class KuralDialog : public QDialog {
 public:
  // yol: none or empty for a process without a readable path (it cannot be blocked). kural is
  // only handed to the quota and schedule groups; the block flag and limits come from the
  // arguments.
  KuralDialog(const QString& ad, const std::optional<QString>& yol, const QIcon& ikon, bool engelli, qint64 indirme,
              qint64 yukleme, QWidget* ebeveyn = nullptr, const std::optional<kurallar::Kural>& kural = {},
              qint64 kota_kullanilan = 0);
  ~KuralDialog() override;

  // Sizes the dialog for a screen's free area: at most nine tenths of its height with room for
  // the title bar; what does not fit scrolls. The constructor calls it for the parent's screen.
  void ekrana_sigdir(const QRect& musait);
  // Room kept above the dialog for its title bar.
  static constexpr int BASLIK_PAYI = 48;

  // The limits come back whatever the block flag says, so a block lifted later keeps them.
  KuralDegerleri degerler() const;
  kurallar::Json kota_degerleri() const;
  kurallar::Json zamanlama_degerleri() const;

  QCheckBox* const engel;
  const std::unique_ptr<_LimitSatiri> indirme;
  const std::unique_ptr<_LimitSatiri> yukleme;
  QGroupBox* const limit_grubu;
  _KotaGrubu* const kota_grubu;
  _ZamanlamaGrubu* const zamanlama_grubu;

 private:
  static void _tab_sirasini_kur(const QList<QWidget*>& widgetlar);
  void _engel_degisti(bool engelli);
};

}  // namespace norvasta::arayuz::kural_dialog
