#pragma once
// A time-of-day box (hours and minutes) that takes digits as people type them: a click on a part
// and digits replace that part, and a time typed over a selected whole ("09:31" after Ctrl+A)
// becomes that time. A plain time box ignores both. It reads hours first and left to right in
// every language, in the language's own digits. UI thread only.

#include <QTimeEdit>

class QKeyEvent;

namespace norvasta::arayuz::saat_kutusu {

class SaatKutusu : public QTimeEdit {
 public:
  explicit SaatKutusu(QWidget* ebeveyn = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* olay) override;
  bool eventFilter(QObject* nesne, QEvent* olay) override;
  void focusInEvent(QFocusEvent* olay) override;

 private:
  void _rakam(int rakam);
  void _bolume_gec(Section bolum);

  // The part being typed and the digits typed into it so far.
  Section _bolum = NoSection;
  int _hane = 0;
  int _deger = 0;
};

}  // namespace norvasta::arayuz::saat_kutusu
