/*
 * Checks how the theme picks a style, builds a palette for each scheme, follows a scheme source
 * and draws indicator outlines. A change starts in the source, the theme updates its tokens and
 * the application palette, and only then does its own signal tell the receivers. Style, palette,
 * tokens, source and error hook belong to the whole process, so most tests first install a source
 * of their own and apply the theme. Drawing is checked pixel by pixel against plain Fusion.
 */
#include "norvasta/arayuz/telmirex_tema/tema.h"

#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include "tests/yardimci/arayuz_yardimci.h"

namespace {

namespace tema = norvasta::arayuz::telmirex_tema::tema;
using norvasta::arayuz::telmirex_tema::belirtecler::ACIK;
using norvasta::arayuz::telmirex_tema::belirtecler::Belirtecler;
using norvasta::arayuz::telmirex_tema::belirtecler::KOYU;
using tema::RenkSemasi;

// Needs a QApplication that already exists; the pointer is dereferenced without a check.
QApplication& tema_uygulamasi() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }
QColor renk(std::string_view s) { return Belirtecler::renk(s); }

// Installs a scheme source of the test's own and applies the theme on it.
tema::ElleSemaKaynagi& elle_kaynakla_uygula(RenkSemasi sema) {
  // The reference is taken before ownership moves to the theme. It lets a test change the scheme
  // later, and is good only as long as the theme keeps this source.
  auto k = std::make_unique<tema::ElleSemaKaynagi>(sema);
  auto& ref = *k;
  tema::sema_kaynagi_ayarla(std::move(k));
  tema::uygula(tema_uygulamasi());
  return ref;
}

TEST(Tema, StilAdi) {
  // Holds both Windows and windows11, so a loose comparison of names could pick the wrong entry.
  const QStringList w11{QStringLiteral("windowsvista"), QStringLiteral("Windows"), QStringLiteral("windows11"),
                        QStringLiteral("Fusion")};
  const QStringList w11siz{QStringLiteral("windowsvista"), QStringLiteral("Fusion")};
  // Differs only in the capital letter: the style name is matched with case, so this list gives
  // Fusion.
  const QStringList buyuk{QStringLiteral("Windows11"), QStringLiteral("Fusion")};
  struct Durum {
    int derleme;
    const char* sistem;
    const QStringList* stiller;
    const char* beklenen;
  };
  // The native style needs three things at once: build 22000 or later, the system name spelled
  // Windows, and windows11 in the list. 21999 is the last build below the limit, and the
  // lower-case system name fails like a foreign one.
  const Durum durumlar[] = {
      {22000, "Windows", &w11, "windows11"}, {26100, "Windows", &w11, "windows11"},
      {21999, "Windows", &w11, "Fusion"},    {19044, "Windows", &w11, "Fusion"},
      {22000, "Linux", &w11, "Fusion"},      {0, "Linux", &w11siz, "Fusion"},
      {22000, "windows", &w11, "Fusion"},    {22000, "Windows", &w11siz, "Fusion"},
      {22000, "Windows", &buyuk, "Fusion"},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(tema::_stil_adi(d.derleme, QString::fromLatin1(d.sistem), *d.stiller), QString::fromLatin1(d.beklenen))
        << d.derleme << " " << d.sistem;
  }
  EXPECT_EQ(tema::secilecek_stil(), QStringLiteral("Fusion"));
}

// Holds only while nothing in this process has applied the theme; afterwards the style object is
// no longer null.
TEST(Tema, UygulaOncesiAcik) {
  EXPECT_EQ(tema::etkin_belirtecler(), ACIK);
  EXPECT_EQ(tema::_gecerli_sema(), RenkSemasi::Acik);
  EXPECT_EQ(tema::_stil_nesnesi(), nullptr);
}

// Base is passed in separately because the schemes take it from different tokens: light uses
// zemin, dark uses zemin_alt.
void palet_dogrula(const QPalette& p, const Belirtecler& b, const QColor& base) {
  struct Satir {
    QPalette::ColorRole rol;
    QColor tum;     // Active and Inactive
    QColor kapali;  // Disabled
  };
  // When disabled, the main text roles fade to metin_soluk, Base falls back to zemin and Highlight
  // to zemin_alt. The other roles keep one colour in all three groups.
  const Satir satirlar[] = {
      {QPalette::Window, renk(b.zemin), renk(b.zemin)},
      {QPalette::WindowText, renk(b.metin), renk(b.metin_soluk)},
      {QPalette::Base, base, renk(b.zemin)},
      {QPalette::AlternateBase, renk(b.zemin_alt), renk(b.zemin_alt)},
      {QPalette::ToolTipBase, renk(b.zemin_alt), renk(b.zemin_alt)},
      {QPalette::ToolTipText, renk(b.metin), renk(b.metin)},
      {QPalette::Text, renk(b.metin), renk(b.metin_soluk)},
      {QPalette::PlaceholderText, renk(b.metin_soluk), renk(b.metin_soluk)},
      {QPalette::Button, renk(b.zemin_alt), renk(b.zemin_alt)},
      {QPalette::ButtonText, renk(b.metin), renk(b.metin_soluk)},
      {QPalette::BrightText, renk(b.olumsuz), renk(b.olumsuz)},
      {QPalette::Link, renk(b.vurgu_dolgu), renk(b.vurgu_dolgu)},
      {QPalette::LinkVisited, renk(b.vurgu_dolgu), renk(b.vurgu_dolgu)},
      {QPalette::Highlight, renk(b.vurgu_acik), renk(b.zemin_alt)},
      {QPalette::HighlightedText, renk(b.metin), renk(b.metin_soluk)},
  };
  for (const auto& s : satirlar) {
    EXPECT_EQ(p.color(QPalette::Active, s.rol), s.tum) << s.rol;
    EXPECT_EQ(p.color(QPalette::Inactive, s.rol), s.tum) << s.rol;
    EXPECT_EQ(p.color(QPalette::Disabled, s.rol), s.kapali) << s.rol;
  }
}

TEST(Tema, IkiPalet) {
  palet_dogrula(tema::_palet_kur(RenkSemasi::Acik), ACIK, renk(ACIK.zemin));
  palet_dogrula(tema::_palet_kur(RenkSemasi::Koyu), KOYU, renk(KOYU.zemin_alt));
  // An unknown scheme gets the light palette.
  palet_dogrula(tema::_palet_kur(RenkSemasi::Bilinmiyor), ACIK, renk(ACIK.zemin));

  const QPalette acik = tema::_palet_kur(RenkSemasi::Acik);
  const QPalette koyu = tema::_palet_kur(RenkSemasi::Koyu);
  // In light, fields and alternate rows differ; in dark they share one colour, so alternate rows
  // do not stand out there.
  EXPECT_NE(acik.color(QPalette::Base), acik.color(QPalette::AlternateBase));
  EXPECT_EQ(koyu.color(QPalette::Base), koyu.color(QPalette::AlternateBase));
  EXPECT_EQ(koyu.color(QPalette::Base), QColor(QStringLiteral("#121923")));
  // Disabled fields are darker than enabled ones in the dark scheme.
  EXPECT_LT(koyu.color(QPalette::Disabled, QPalette::Base).lightness(), koyu.color(QPalette::Base).lightness());
}

TEST(Tema, UygulaStilPaletVeSinyal) {
  int sinyal = 0;
  QObject alici;
  // The receiver is the connection's context object. It is destroyed before the counter, which
  // ends the connection, so later tests cannot call a lambda that refers to dead locals.
  QObject::connect(tema::tema_degisti_sinyali(), &tema::TemaSinyalleri::degisti, &alici, [&] { ++sinyal; });
  elle_kaynakla_uygula(RenkSemasi::Koyu);
  // Already counted when uygula returns, so the signal is delivered directly and not through the
  // event loop.
  EXPECT_EQ(sinyal, 1);
  ASSERT_NE(tema::_stil_nesnesi(), nullptr);
  EXPECT_EQ(QApplication::style(), tema::_stil_nesnesi());
  EXPECT_EQ(tema::etkin_belirtecler(), KOYU);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), renk(KOYU.zemin));

  // A second call goes through the same steps again.
  tema::uygula(tema_uygulamasi());
  EXPECT_EQ(sinyal, 2);
  EXPECT_EQ(QApplication::style(), tema::_stil_nesnesi());
}

TEST(Tema, BilinmeyenSemaAcikVerir) {
  elle_kaynakla_uygula(RenkSemasi::Bilinmiyor);
  // The unknown value is resolved before it is reported: callers see Acik, not Bilinmiyor.
  EXPECT_EQ(tema::_gecerli_sema(), RenkSemasi::Acik);
  EXPECT_EQ(tema::etkin_belirtecler(), ACIK);
  EXPECT_EQ(QApplication::palette().color(QPalette::Base), renk(ACIK.zemin));
}

TEST(Tema, BildirimSirasi) {
  // The theme connects to the source here, before the test does. Qt calls slots in the order of
  // connection, which is why each tema entry comes before its pencere entry.
  auto& kaynak = elle_kaynakla_uygula(RenkSemasi::Acik);
  std::vector<std::string> olaylar;
  QObject alici;
  // Receivers of the rebuild already see the new tokens and palette.
  QObject::connect(tema::tema_degisti_sinyali(), &tema::TemaSinyalleri::degisti, &alici,
                   [&] { olaylar.push_back(tema::etkin_belirtecler() == KOYU ? "tema:koyu" : "tema:acik"); });
  // A receiver of the system notification connected later (the main window) runs after the theme.
  QObject::connect(&kaynak, &tema::SemaKaynagi::renk_semasi_degisti, &alici, [&](RenkSemasi) {
    const bool koyu_palet = QApplication::palette().color(QPalette::Window) == renk(KOYU.zemin);
    olaylar.push_back(tema::etkin_belirtecler() == KOYU && koyu_palet ? "pencere:koyu" : "pencere:acik");
  });
  kaynak.ayarla(RenkSemasi::Koyu);
  // The same scheme again still rebuilds and notifies.
  kaynak.ayarla(RenkSemasi::Koyu);
  kaynak.ayarla(RenkSemasi::Acik);
  // Three calls give three pairs, including one for the repeated dark scheme.
  EXPECT_EQ(olaylar, (std::vector<std::string>{"tema:koyu", "pencere:koyu", "tema:koyu", "pencere:koyu", "tema:acik",
                                               "pencere:acik"}));
}

TEST(Tema, KaynakDegisinceYeniKaynagaBaglanir) {
  elle_kaynakla_uygula(RenkSemasi::Acik);
  auto yeni = std::make_unique<tema::ElleSemaKaynagi>(RenkSemasi::Acik);
  auto& ref = *yeni;
  // The theme is not applied again after the swap; installing the source is enough for its changes
  // to be followed.
  tema::sema_kaynagi_ayarla(std::move(yeni));
  ref.ayarla(RenkSemasi::Koyu);
  EXPECT_EQ(tema::etkin_belirtecler(), KOYU);
}

// At namespace scope, so that the hook, a lambda without captures, can count into it.
int kanca_cagrisi = 0;

TEST(Tema, BildirimIsleyicisiHatayiKancayaVerir) {
  auto& kaynak = elle_kaynakla_uygula(RenkSemasi::Acik);
  // Takes the exceptions that escape the theme's handler for scheme changes. It is noexcept, so a
  // throw from the hook itself would end the program.
  tema::hata_kancasi_ayarla([](const std::exception_ptr&) noexcept { ++kanca_cagrisi; });
  QObject alici;
  QObject::connect(tema::tema_degisti_sinyali(), &tema::TemaSinyalleri::degisti, &alici,
                   [] { throw std::runtime_error("alici"); });
  // The receiver throws during this call, yet the call returns normally because the error goes to
  // the hook.
  kaynak.ayarla(RenkSemasi::Koyu);
  EXPECT_EQ(kanca_cagrisi, 1);
  // The palette was in place before the receivers ran.
  EXPECT_EQ(tema::etkin_belirtecler(), KOYU);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), renk(KOYU.zemin));
  // The hook outlives the test unless it is cleared.
  tema::hata_kancasi_ayarla(nullptr);
}

// A check or radio indicator drawn by a style on a known background, its option rectangle
// (2, 2, 16, 16) inside a 20 x 20 picture.
QImage stil_ciz(const QStyle& stil, QStyle::PrimitiveElement oge, bool etkin, bool isaretli) {
  // The picture is filled with the light background, so pixels the style leaves alone can be
  // recognised. The palette follows the current scheme, so the theme should be applied before this
  // is called.
  QImage resim(20, 20, QImage::Format_ARGB32);
  resim.fill(renk(ACIK.zemin));
  QStyleOptionButton o;
  o.rect = QRect(2, 2, 16, 16);
  o.palette = tema::_palet_kur(tema::_gecerli_sema());
  o.state = (etkin ? QStyle::State_Enabled : QStyle::State_None) | (isaretli ? QStyle::State_On : QStyle::State_Off);
  QPainter boyaci(&resim);
  // An unusual pen, set so that a style that fails to restore the painter is noticed.
  const QPen kalem(Qt::red);
  boyaci.setPen(kalem);
  stil.drawPrimitive(oge, &o, &boyaci, nullptr);
  // The painter's state is as it was.
  EXPECT_EQ(boyaci.pen(), kalem);
  EXPECT_FALSE(boyaci.testRenderHint(QPainter::Antialiasing));
  return resim;
}

TEST(Tema, GostergeCercevesi) {
  elle_kaynakla_uygula(RenkSemasi::Acik);
  tema::TelmirexStili stil;
  // Plain Fusion drawn with the same options is the reference for all that the theme's style does
  // not change.
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  const QColor soluk = renk(ACIK.metin_soluk);
  const QColor zemin = renk(ACIK.zemin);

  for (auto oge : {QStyle::PE_IndicatorCheckBox, QStyle::PE_IndicatorItemViewItemCheck}) {
    SCOPED_TRACE(oge);
    const QImage etkin = stil_ciz(stil, oge, true, true);
    // A crisp rectangle on the option rectangle's outermost pixels, nothing outside it.
    for (const QPoint p : {QPoint(2, 2), QPoint(17, 2), QPoint(2, 17), QPoint(17, 17), QPoint(9, 2), QPoint(2, 9),
                           QPoint(17, 9), QPoint(9, 17)}) {
      EXPECT_EQ(etkin.pixelColor(p), soluk) << p.x() << "," << p.y();
    }
    // The option rectangle covers pixels 2 to 17, since 2 + 16 - 1 is 17, so 1 and 18 are the
    // first ones outside and must still show the background.
    for (const QPoint p : {QPoint(1, 9), QPoint(18, 9), QPoint(9, 1), QPoint(9, 18)}) {
      EXPECT_EQ(etkin.pixelColor(p), zemin) << p.x() << "," << p.y();
    }
    // Inside, the box and its mark are Fusion's.
    const QImage fusion_etkin = stil_ciz(*fusion, oge, true, true);
    // The cut covers pixels 4 to 15 and leaves out the outline along with one more pixel on each
    // side.
    EXPECT_EQ(etkin.copy(4, 4, 12, 12), fusion_etkin.copy(4, 4, 12, 12));
  }

  // Disabled: the same outline at alpha 110 over what Fusion drew.
  const QImage kapali = stil_ciz(stil, QStyle::PE_IndicatorCheckBox, false, false);
  // Fusion's own pixel at the same place on the top edge is what the translucent outline is laid
  // over.
  const QColor alt = stil_ciz(*fusion, QStyle::PE_IndicatorCheckBox, false, false).pixelColor(9, 2);
  const QColor ust = kapali.pixelColor(9, 2);
  // Source-over blending of b on a at alpha 110. For a = 200 and b = 100 it gives (11000 + 29000)
  // / 255, which is 156 in whole numbers.
  const auto karisim = [](int a, int b) { return (b * 110 + a * (255 - 110)) / 255; };
  // The tolerance of 2 absorbs rounding differences between this formula and the painter.
  EXPECT_NEAR(ust.red(), karisim(alt.red(), soluk.red()), 2);
  EXPECT_NEAR(ust.green(), karisim(alt.green(), soluk.green()), 2);
  EXPECT_NEAR(ust.blue(), karisim(alt.blue(), soluk.blue()), 2);
  EXPECT_NE(ust, soluk);

  // The radio outline is an antialiased ellipse: partly covered edge pixels exist.
  const QImage radyo = stil_ciz(stil, QStyle::PE_IndicatorRadioButton, true, false);
  const QImage radyo_fusion = stil_ciz(*fusion, QStyle::PE_IndicatorRadioButton, true, false);
  // Only pixels that differ from Fusion's picture count. Those in exactly the outline colour are
  // fully covered, the others partly.
  int tam = 0, kismi = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      if (radyo.pixel(x, y) == radyo_fusion.pixel(x, y)) continue;
      (radyo.pixelColor(x, y) == soluk ? tam : kismi)++;
    }
  }
  // More than 16 changed pixels show that a whole outline was drawn and not just a few stray dots.
  EXPECT_GT(tam + kismi, 16);
  EXPECT_GT(kismi, 0);
  // An ellipse leaves the corners of its rectangle alone.
  EXPECT_EQ(radyo.pixelColor(2, 2), radyo_fusion.pixelColor(2, 2));

  // Other elements are Fusion's alone.
  for (auto oge : {QStyle::PE_FrameFocusRect, QStyle::PE_PanelButtonCommand, QStyle::PE_IndicatorArrowDown}) {
    // The whole pictures are compared, so a single extra pixel from the theme's style would fail.
    EXPECT_EQ(stil_ciz(stil, oge, true, false), stil_ciz(*fusion, oge, true, false)) << oge;
  }
}

}  // namespace
