// The time box typed as people type: a click on a part then digits, a whole selection then a
// time, the keyboard's own digits; and how an Arabic time reads.
#include "norvasta/arayuz/saat_kutusu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTime>

#include "tests/yardimci/arayuz_yardimci.h"

namespace norvasta::arayuz::saat_kutusu {
namespace {

class Kutu : public SaatKutusu {
 public:
  using SaatKutusu::lineEdit;
};

// One step a user takes: a click on a character of the shown text, Ctrl+A, or typed text.
struct Adim {
  enum class Tur { tikla, hepsini_sec, yaz } tur;
  int konum = 0;      // the character clicked
  QString metin = {};  // typed, one key per character
};

Adim tikla(int konum) { return {Adim::Tur::tikla, konum}; }
Adim hepsini_sec() { return {Adim::Tur::hepsini_sec}; }
Adim yaz(const char* metin) { return {Adim::Tur::yaz, 0, QString::fromUtf8(metin)}; }

void uygula(Kutu& kutu, const Adim& adim) {
  QLineEdit* alan = kutu.lineEdit();
  switch (adim.tur) {
    case Adim::Tur::tikla: {
      // The middle of the character, where the box draws it (left to right in every language).
      const QFontMetrics olcu(alan->font());
      const QString metin = alan->text();
      const int x = alan->contentsRect().left() + 2 + olcu.horizontalAdvance(metin.left(adim.konum)) +
                    olcu.horizontalAdvance(metin.mid(adim.konum, 1)) / 2;
      QTest::mouseClick(alan, Qt::LeftButton, {}, QPoint(x, alan->height() / 2));
      break;
    }
    case Adim::Tur::hepsini_sec:
      QTest::keyClick(&kutu, Qt::Key_A, Qt::ControlModifier);
      break;
    case Adim::Tur::yaz:
      // As a keyboard sends them: a digit of any script comes as its text.
      for (const QChar c : adim.metin) {
        const int tus = c.unicode() < 0x80 ? c.toUpper().unicode() : 0;
        QKeyEvent basildi(QEvent::KeyPress, tus, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&kutu, &basildi);
        QKeyEvent birakildi(QEvent::KeyRelease, tus, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&kutu, &birakildi);
      }
      break;
  }
}

TEST(SaatKutusu, YazildigiGibi) {
  struct Durum {
    const char* ad;
    const char* dil;
    QTime ilk;
    std::vector<Adim> adimlar;
    QTime beklenen;
    const char* gorunen;
  };
  const Durum durumlar[] = {
      {"Ctrl+A then a whole time", "en", QTime(17, 0), {hepsini_sec(), yaz("09:31")}, QTime(9, 31), "09:31"},
      {"Ctrl+A, no separator", "en", QTime(17, 0), {hepsini_sec(), yaz("2245")}, QTime(22, 45), "22:45"},
      {"one hour digit, then the separator", "en", QTime(17, 0), {hepsini_sec(), yaz("7:05")}, QTime(7, 5), "07:05"},
      {"a click on the minutes replaces them", "en", QTime(17, 0), {tikla(4), yaz("45")}, QTime(17, 45), "17:45"},
      {"a click on the hours replaces them", "en", QTime(17, 20), {tikla(0), yaz("08")}, QTime(8, 20), "08:20"},
      {"an hour that takes no second digit moves on", "en", QTime(17, 20), {tikla(1), yaz("930")}, QTime(9, 30),
       "09:30"},
      {"a second click starts the part again", "en", QTime(17, 20), {tikla(0), yaz("1"), tikla(0), yaz("2")},
       QTime(2, 20), "02:20"},
      {"a digit that makes no hour starts it again", "en", QTime(17, 20), {tikla(0), yaz("27")}, QTime(7, 20),
       "07:20"},
      {"Arabic: Ctrl+A then a time", "ar", QTime(17, 0), {hepsini_sec(), yaz("09:31")}, QTime(9, 31), "٠٩:٣١"},
      {"Arabic: the keyboard's own digits", "ar", QTime(17, 0), {hepsini_sec(), yaz("٢٣٠٥")}, QTime(23, 5),
       "٢٣:٠٥"},
      {"Arabic: a click on the minutes", "ar", QTime(17, 0), {tikla(4), yaz("45")}, QTime(17, 45), "١٧:٤٥"},
      {"Arabic: a click on the hours", "ar", QTime(17, 0), {tikla(0), yaz("6")}, QTime(6, 0), "٠٦:٠٠"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    test::dil_ayarla(d.dil);
    Kutu kutu;
    kutu.setTime(d.ilk);
    kutu.resize(88, kutu.sizeHint().height());
    kutu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&kutu));
    for (const Adim& adim : d.adimlar) uygula(kutu, adim);
    EXPECT_EQ(kutu.time(), d.beklenen);
    EXPECT_EQ(kutu.lineEdit()->text(), QString::fromUtf8(d.gorunen));
  }
  test::dil_ayarla("en");
}

// In Arabic the box keeps its left-to-right order: hours first, in the language's digits, and
// the window around it mirrored.
TEST(SaatKutusu, ArapcaSaatSoldanSagaOkunur) {
  test::dil_ayarla("ar");
  Kutu kutu;
  kutu.setTime(QTime(17, 0));
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(kutu.layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(kutu.lineEdit()->text(), QStringLiteral("١٧:٠٠"));
  EXPECT_EQ(kutu.text(), QStringLiteral("١٧:٠٠"));
  test::dil_ayarla("en");
}

}  // namespace
}  // namespace norvasta::arayuz::saat_kutusu
