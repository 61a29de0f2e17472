#pragma once
// The first-run introduction: three steps shown over the main window until the user answers
// once (Skip, Finish or the add button), remembered by one preference. What it can start
// (adding an application, start at logon) leaves it as signals. UI thread only.

#include <string_view>

#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace norvasta::arayuz::telmirex_tema::bilesenler {
class BirincilDugme;
}

namespace norvasta::arayuz::karsilama {

// The preference that records an answer.
inline constexpr std::string_view BAYRAK = "karsilama_gosterildi";

// True unless the preferences hold a true value under BAYRAK. Never fails.
bool gosterilsin_mi();
// Stores BAYRAK = true. A write failure (std::system_error) reaches the caller.
void gosterildi_isaretle();

class Karsilama : public QDialog {
  Q_OBJECT

 public:
  // baslangic_acik: the start-at-logon box's initial state. Builds all three pages; throws
  // when a step icon cannot be drawn.
  explicit Karsilama(QWidget* ebeveyn = nullptr, bool baslangic_acik = false);

  QStackedWidget* sayfalar;
  QVBoxLayout* _son_duzen = nullptr;
  QCheckBox* baslangic = nullptr;
  QPushButton* atla;
  QPushButton* geri;
  telmirex_tema::bilesenler::BirincilDugme* ileri;

 signals:
  void uygulama_ekle_istendi();
  void baslangic_istendi(bool acik);

 private:
  QWidget* _sayfa(const QString& simge_adi, const QString& baslik, const QString& metin);
  QWidget* _adim1();
  QWidget* _adim2();
  QWidget* _adim3(bool baslangic_acik);

  void _dugmeleri_tazele();
  void _geri();
  void _ileri();
  void _hemen_ekle();
  // Marks the introduction answered and accepts; a flag that cannot be written gives a box
  // instead and false, the dialog left open.
  bool _bitir();

  // The box's state when built: Finish reports the box only when the user changed it, since
  // the start-up query may answer while the dialog is open and a stale state would undo it.
  bool _ilk_baslangic;
};

}  // namespace norvasta::arayuz::karsilama
