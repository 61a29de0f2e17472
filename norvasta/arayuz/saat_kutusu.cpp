#include "norvasta/arayuz/saat_kutusu.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTime>

namespace norvasta::arayuz::saat_kutusu {

SaatKutusu::SaatKutusu(QWidget* ebeveyn) : QTimeEdit(ebeveyn) {
  // Mirrored, a time box lists its parts backwards ("00:17" for 17:00); a time reads hours
  // first in right-to-left languages too.
  setLayoutDirection(Qt::LeftToRight);
  setDisplayFormat(QStringLiteral("HH:mm"));
  lineEdit()->installEventFilter(this);
}

void SaatKutusu::keyPressEvent(QKeyEvent* olay) {
  const QString metin = olay->text();
  const bool duz = !(olay->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (duz && metin.size() == 1) {
    // Any script's digits: a keyboard may give the language's own.
    if (const int rakam = metin.front().digitValue(); rakam >= 0) {
      _rakam(rakam);
      olay->accept();
      return;
    }
    if (metin.front() == u':' || metin.front() == u'.') {
      // The separator ends the hours early ("9:30"); after two hour digits the minutes are
      // already current.
      if (_bolum == HourSection && _hane > 0) {
        _hane = 0;
        _bolume_gec(MinuteSection);
      }
      olay->accept();
      return;
    }
  }
  _bolum = NoSection;
  _hane = 0;
  QTimeEdit::keyPressEvent(olay);
}

bool SaatKutusu::eventFilter(QObject* nesne, QEvent* olay) {
  if (nesne == lineEdit() && olay->type() == QEvent::MouseButtonRelease) {
    const bool sonuc = QTimeEdit::eventFilter(nesne, olay);
    // The part clicked is the one the next digits replace.
    _bolum = NoSection;
    _hane = 0;
    if (!lineEdit()->hasSelectedText() && currentSection() != NoSection) setSelectedSection(currentSection());
    return sonuc;
  }
  return QTimeEdit::eventFilter(nesne, olay);
}

void SaatKutusu::focusInEvent(QFocusEvent* olay) {
  _bolum = NoSection;
  _hane = 0;
  QTimeEdit::focusInEvent(olay);
}

void SaatKutusu::_rakam(int rakam) {
  const QLineEdit* alan = lineEdit();
  const bool hepsi = alan->hasSelectedText() && alan->selectedText().size() >= alan->text().size();
  Section bolum = hepsi ? HourSection : currentSection();
  if (bolum != HourSection && bolum != MinuteSection) bolum = HourSection;
  if (hepsi || bolum != _bolum) {
    _bolum = bolum;
    _hane = 0;
  }
  const int ust = bolum == HourSection ? 23 : 59;
  int yeni = _hane == 0 ? rakam : _deger * 10 + rakam;
  // A second digit that makes no time starts the part again ("7" after "3" in the hours).
  if (yeni > ust) {
    yeni = rakam;
    _hane = 0;
  }
  _deger = yeni;
  ++_hane;
  const QTime simdi = time();
  setTime(bolum == HourSection ? QTime(yeni, simdi.minute()) : QTime(simdi.hour(), yeni));
  // Complete after two digits, or after one that no second digit can follow ("9" in the hours);
  // complete hours pass on to the minutes.
  if (_hane >= 2 || yeni * 10 > ust) {
    _hane = 0;
    if (bolum == HourSection) bolum = MinuteSection;
  }
  _bolume_gec(bolum);
}

void SaatKutusu::_bolume_gec(Section bolum) {
  _bolum = bolum;
  setCurrentSection(bolum);
  setSelectedSection(bolum);
}

}  // namespace norvasta::arayuz::saat_kutusu
