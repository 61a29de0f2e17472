#pragma once
// The settings dialog: language, display unit, the info panel and start at logon, in three
// sections. It keeps no values and saves nothing: each control, when changed, calls the main
// window, which applies and stores the setting; there is no Apply and no Cancel. UI thread only.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QStackedWidget;

namespace norvasta::arayuz::telmirex_tema::bilesenler {
class Kart;
}
namespace norvasta::arayuz::ana_pencere {
class AnaPencere;
}

namespace norvasta::arayuz::ayarlar_penceresi {

// The description label of a card: word-wrapped, in the palette's muted text colour.
QLabel* _aciklama(const QString& metin);

class AyarlarPenceresi : public QDialog {
  Q_OBJECT

 public:
  // Width of the section list, in pixels.
  static constexpr int GEZINME_GENISLIK = 148;

  // A child of pencere, built on the values in force; building it changes nothing. Choosing
  // another language closes it and has the window rebuilt, which destroys the window and so
  // this dialog: an opener holds it through a QPointer, not on the stack.
  explicit AyarlarPenceresi(ana_pencere::AnaPencere& pencere);

  ana_pencere::AnaPencere& pencere;
  QListWidget* bolumler;
  QStackedWidget* icerik;
  QComboBox* dil = nullptr;
  QComboBox* birim = nullptr;
  QCheckBox* panel = nullptr;
  QCheckBox* baslangic = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* olay) override;

 private:
  telmirex_tema::bilesenler::Kart* _kart(const QString& baslik, const QString& aciklama);
  QWidget* _sayfa(std::initializer_list<QWidget*> kartlar);
  QWidget* _genel();
  QWidget* _gorunum();
  QWidget* _baslangic();

  void _dil_degisti(int _no);
  void _birim_degisti(int _no);
};

}  // namespace norvasta::arayuz::ayarlar_penceresi
