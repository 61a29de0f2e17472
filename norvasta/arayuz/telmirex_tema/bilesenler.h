#pragma once
// The themed components the windows share: a card, a statistic box and the primary button,
// and the title and subtitle fonts. They are the only widgets that carry style sheets; each
// builds its sheet from the token set in force and again on every theme change. UI thread only.

#include <QFont>
#include <QFrame>
#include <QPushButton>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace norvasta::arayuz::telmirex_tema::bilesenler {

// A copy of kaynak's font at the title size (14 pt) or the subtitle size (11 pt), bold; the
// widget itself is left alone.
QFont baslik_yazisi(const QWidget& kaynak);
QFont alt_baslik_yazisi(const QWidget& kaynak);

// The style sheets as set from the token set in force (exposed for tests).
QString kart_stili();
QString aciklama_stili();
QString birincil_dugme_stili();

// A rounded section box; callers add their content to duzen (margins 16, spacing 8). The title
// label exists only when the card was built with a non-empty title.
class Kart : public QFrame {
  Q_OBJECT

 public:
  explicit Kart(const QString& baslik = {}, QWidget* ebeveyn = nullptr);

  // Rewrites the title; nothing for a card without a title label.
  void baslik_ayarla(const QString& metin);

  QVBoxLayout* duzen;
  QLabel* baslik_etiketi = nullptr;

 private:
  void _boya();
};

// A card with one large value ("--" until set) over a faded caption; layout spacing 4.
class IstatistikKutusu : public Kart {
  Q_OBJECT

 public:
  explicit IstatistikKutusu(const QString& aciklama = {}, QWidget* ebeveyn = nullptr);

  // The value text, then the whole box's tooltip (an empty ipucu clears it).
  void ayarla(const QString& deger, const QString& ipucu = {});
  void aciklama_ayarla(const QString& metin);

  QLabel* deger;
  QLabel* aciklama;

 protected:
  void changeEvent(QEvent* olay) override;

 private:
  void _aciklama_boya();
  void _hizala();
};

// The accent-filled primary button; at most one per window.
class BirincilDugme : public QPushButton {
  Q_OBJECT

 public:
  explicit BirincilDugme(const QString& metin = {}, QWidget* ebeveyn = nullptr);

 private:
  void _boya();
};

}  // namespace norvasta::arayuz::telmirex_tema::bilesenler
