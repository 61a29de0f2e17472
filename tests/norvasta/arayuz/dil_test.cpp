/*
 * Switches the application language and checks what has to move together: the catalogue's
 * language, the default QLocale, the layout direction, Qt's translator and the standard button
 * texts. All of this is process-wide state, so one test can affect the next, and some tests put
 * English or the default translation directory back. An unknown code falls back to English, and a
 * missing translation directory is reported on stderr without stopping the switch. The last test
 * covers the start-up language, read from the preferences file with the system language as
 * fallback.
 */
#include "norvasta/arayuz/dil.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include "norvasta/ceviri.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"

namespace {

namespace dil = norvasta::arayuz::dil;

// Requires that the running application object is a QApplication; with a plain QCoreApplication
// the cast would yield null.
QApplication& dil_uygulamasi() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }
// Counts translators parented to the application, so one that was uninstalled but not deleted
// would still show. Button words taken from the catalogue do not add to it.
int cevirmen_sayisi() { return static_cast<int>(dil_uygulamasi().findChildren<QTranslator*>().size()); }
// translate() returns the source text when nothing matches, so "Cancel" here means untranslated.
QString iptal() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

// stderr while the call runs.
template <class F>
std::string hata_akisi(F&& f) {
  // GoogleTest allows one stderr capture at a time, so the callable must not start another.
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

TEST(Dil, SunulmayanKodIngilizce) {
  std::string kod;
  EXPECT_EQ(hata_akisi([&] { kod = dil::uygula(dil_uygulamasi(), "xx"); }), "");
  // The return value is the code in effect, not the one asked for.
  EXPECT_EQ(kod, "en");
  EXPECT_EQ(norvasta::ceviri::aktif_dil(), "en");
  EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

// Arabic goes first so that the German step has something to undo: the right-to-left direction and
// the Arabic translator must both be gone.
TEST(Dil, ArapcaSonraAlmanca) {
  EXPECT_EQ(dil::uygula(dil_uygulamasi(), "ar"), "ar");
  EXPECT_EQ(QLocale().name(), QStringLiteral("ar_SA"));
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
  const QString arapca = iptal();
  EXPECT_NE(arapca, QStringLiteral("Cancel"));

  EXPECT_EQ(dil::uygula(dil_uygulamasi(), "de"), "de");
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(iptal(), QStringLiteral("Abbrechen"));
  EXPECT_EQ(cevirmen_sayisi(), 1);
}

// Where Qt has no translation (Hindi) and where its own is cut (Arabic "ألغ"), the standard
// buttons read the catalogue's words; other Qt texts stay Qt's.
TEST(Dil, StandartDugmelerKatalogdan) {
  struct Durum {
    const char* kod;
    const char* kaynak;
    std::string_view anahtar;
  };
  // The lookup is by exact source text, so the ampersands in "&Yes" and "&No" are part of the key.
  const Durum durumlar[] = {
      {"hi", "OK", "genel.tamam"},    {"hi", "Cancel", "genel.iptal"}, {"hi", "Close", "genel.kapat"},
      {"hi", "&Yes", "genel.evet"},   {"hi", "&No", "genel.hayir"},    {"ar", "Cancel", "genel.iptal"},
      {"ar", "OK", "genel.tamam"},    {"ru", "Close", "genel.kapat"},  {"en", "Apply", "genel.uygula"},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(std::string(d.kod) + " " + d.kaynak);
    dil::uygula(dil_uygulamasi(), d.kod);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", d.kaynak), norvasta::ceviri::D(d.anahtar));
  }
  dil::uygula(dil_uygulamasi(), "ar");
  EXPECT_EQ(iptal(), QStringLiteral("إلغاء"));
  // Qt's own translation still answers everything else.
  EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Copy"));
  dil::uygula(dil_uygulamasi(), "en");
}

TEST(Dil, AyniKodIkiKezCevirmenBirikmez) {
  // Three calls must leave one translator, not three.
  for (int i = 0; i < 3; ++i) dil::uygula(dil_uygulamasi(), "fr");
  EXPECT_EQ(cevirmen_sayisi(), 1);
  EXPECT_EQ(iptal(), QStringLiteral("Annuler"));
}

TEST(Dil, CeviriDiziniYok) {
  // German loads a Qt translator first, so the final count of 0 proves that a failed load also
  // removes the previous one.
  dil::uygula(dil_uygulamasi(), "de");
  const QString yok = QString::fromStdString((norvasta::test::gecici_kok() / "yok" / "translations").string());
  dil::qt_ceviri_dizini_ayarla(yok);
  const std::string satir = hata_akisi([] { EXPECT_EQ(dil::uygula(dil_uygulamasi(), "tr"), "tr"); });
  EXPECT_EQ(satir, "Qt cevirisi yuklenemedi (tr): " + yok.toStdString() + "\n");
  // The rest still follows the language; Qt keeps its English texts and no translator of Qt's
  // stays. The standard buttons read the catalogue's words all the same.
  EXPECT_EQ(norvasta::ceviri::aktif_dil(), "tr");
  EXPECT_EQ(norvasta::ceviri::D("birim.sn"), QStringLiteral("/sn"));
  EXPECT_EQ(QLocale().name(), QStringLiteral("tr_TR"));
  EXPECT_EQ(iptal(), QStringLiteral("İptal"));
  EXPECT_EQ(QCoreApplication::translate("QDialogButtonBox", "Reset"), QStringLiteral("Reset"));
  EXPECT_EQ(cevirmen_sayisi(), 0);

  // English reports nothing even though the missing directory is still set.
  EXPECT_EQ(hata_akisi([] { dil::uygula(dil_uygulamasi(), "en"); }), "");
  // nullopt restores the default directory, which later tests rely on.
  dil::qt_ceviri_dizini_ayarla(std::nullopt);
  EXPECT_EQ(dil::qt_ceviri_dizini(), dil::_varsayilan_qt_ceviri_dizini());
}

TEST(Dil, BaslangicDiliTercihten) {
  norvasta::yollar::veri_dizinini_hazirla();
  const std::string sistem = norvasta::ceviri::sistem_dili();
  struct Durum {
    const char* dosya;  // nullptr: no preferences file
    std::optional<std::string> kayitli;
    std::string baslangic;
  };
  // The stored code must match exactly, so "TR" and "tr_TR" are refused. A wrong type, a top-level
  // array and cut-off JSON count as no choice as well, and the system language is used.
  const Durum durumlar[] = {
      {nullptr, std::nullopt, sistem},
      {"{\"dil\": \"de\"}", "de", "de"},
      {"{\"dil\": \"ar\", \"birim\": \"kb\"}", "ar", "ar"},
      {"{\"dil\": \"TR\"}", std::nullopt, sistem},
      {"{\"dil\": \"tr_TR\"}", std::nullopt, sistem},
      {"{\"dil\": \"\"}", std::nullopt, sistem},
      {"{\"dil\": 5}", std::nullopt, sistem},
      {"{\"birim\": \"kb\"}", std::nullopt, sistem},
      {"[\"dil\"]", std::nullopt, sistem},
      {"{\"dil\": ", std::nullopt, sistem},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.dosya ? d.dosya : "(yok)");
    // Removes the previous case's file, so the nullptr case really runs without one.
    std::filesystem::remove(norvasta::yollar::ayarlar_dosyasi());
    if (d.dosya) norvasta::test::dosya_yaz(norvasta::yollar::ayarlar_dosyasi(), d.dosya);
    EXPECT_EQ(dil::ayarlar_dili(), d.kayitli);
    EXPECT_EQ(dil::baslangic_dili(), d.baslangic);
  }
}

}  // namespace
