#pragma once
// What start-up needs of the widget toolkit. Two builds: with Qt Widgets (a QApplication and a
// message box) and without (a QCoreApplication; errors go to standard error).

#include <memory>

#include <QString>

class QCoreApplication;

namespace norvasta::main::arayuz {

// The application object from the whole command line; with widgets, quit-on-last-window-closed
// is off. argc must outlive it.
std::unique_ptr<QCoreApplication> uygulama_olustur(int& argc, char** argv);

// Start-up steps of the toolkit, before any window. With widgets: the start-up language through
// the language application (catalogue, Qt's texts, locale, layout direction), the theme, the
// application icon. Without: the catalogue alone, and nothing for the other two.
void dil_uygula(QCoreApplication& uygulama);
void tema_uygula(QCoreApplication& uygulama);
void ikon_uygula(QCoreApplication& uygulama);

// A critical box without parent and a single OK button through the existing QApplication;
// returns when the user closes it. False when there is no QApplication to show it with.
bool kutu_goster(const QString& baslik, const QString& mesaj);

}  // namespace norvasta::main::arayuz
