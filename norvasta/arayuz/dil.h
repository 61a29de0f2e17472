#pragma once
// Applies a user-interface language to the Qt side: the catalogue, Qt's own texts, the default
// number locale and the layout direction together; and picks the language at start-up.
// UI thread only.

#include <optional>
#include <string>
#include <string_view>

#include <QString>

class QApplication;

namespace norvasta::arayuz::dil {

// Makes kod the language of the catalogue (a code not offered becomes "en"), the default
// QLocale, Qt's base translation (replacing the one installed before; a missing one writes a
// line on standard error, except for "en") and the layout direction. Returns the code in force.
std::string uygula(QApplication& uygulama, std::string_view kod);

// The stored preference "dil" when it is exactly an offered code, else the system language.
std::string baslangic_dili();

// The stored preference "dil" when it is exactly an offered code.
std::optional<std::string> ayarlar_dili();

// The folder Qt's "qtbase" translations are read from: the Qt installation's on Linux,
// "translations" beside the executable on Windows, unless a test has set another.
QString qt_ceviri_dizini();
// A test seam: another folder, or std::nullopt for the default again.
void qt_ceviri_dizini_ayarla(std::optional<QString> dizin);

// The system's own folder for qt_ceviri_dizini (linux/ or win/).
QString _varsayilan_qt_ceviri_dizini();

}  // namespace norvasta::arayuz::dil
