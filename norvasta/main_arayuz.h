#pragma once
// What start-up needs of the widget toolkit. Two builds: with Qt Widgets (a QApplication and a
// message box) and without (a QCoreApplication; errors go to standard error).

#include <memory>
#include <string>

#include <QString>

class QCoreApplication;
class QObject;

namespace norvasta::sistem::motor {
class Motor;
}

namespace norvasta::main::arayuz {

// The application object from the whole command line; with widgets, quit-on-last-window-closed
// is off. argc must outlive it.
std::unique_ptr<QCoreApplication> uygulama_olustur(int& argc, char** argv);

// The language start-up gives the catalogue: the stored choice when offered, else the system's.
std::string baslangic_dili();

// Start-up steps of the toolkit, before any window. With widgets: the start-up language through
// the language application (catalogue, Qt's texts, locale, layout direction), the theme, the
// application icon. Without: the catalogue alone, and nothing for the other two.
void dil_uygula(QCoreApplication& uygulama);
void tema_uygula(QCoreApplication& uygulama);
void ikon_uygula(QCoreApplication& uygulama);

// A critical box without parent and a single OK button through the existing QApplication;
// returns when the user closes it. False when there is no QApplication to show it with.
bool kutu_goster(const QString& baslik, const QString& mesaj);

// The main window on the running engine, shown; the caller keeps it. With widgets a null engine
// throws std::logic_error. Without widgets there is no window to keep the loop alive: the loop
// is ended as soon as it runs (exit code 0) and the result is null.
QObject* ana_pencere_olustur(QCoreApplication& uygulama, sistem::motor::Motor* motor);

// An end the system asked for, taken through the main window's own exit (its usage saved); false
// when `pencere` is no main window (the caller then ends the loop itself).
bool pencereden_cik(QObject* pencere);
// The process ends without its loop: the main window's usage forced to disk; nothing without one.
void son_kayit(QObject* pencere) noexcept;

}  // namespace norvasta::main::arayuz
