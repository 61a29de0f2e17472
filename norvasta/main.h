#pragma once
// The start-up sequence: from the process's arguments to its exit code. Everything here runs
// on the process's main thread, which becomes the UI thread.
//
// Order: crash hooks (no file yet), version and installer flags (before any Qt object exists;
// they prepare the data folder and the crash file themselves), the Qt application, language,
// theme and icon, the rights check (without them nothing is written, nothing logged), the
// single-instance lock (outside the data folder), the data folder (trusted, made, writable), the
// crash file in it, the log's opening line, the driver check, the rule store (a corrupt file is
// set aside, shown, and the store built once more), the engine with the master switches from the
// preferences, the main window, the event loop, and the engine stopped afterwards whatever
// happened. An error no step handles ends the sequence through the main-thread crash hook with
// exit code 1.
//
// Every step that calls a later subsystem goes through Parcalar, the one seam of this module:
// varsayilan_parcalar() wires the real parts, tests inject their own.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <QString>

#include "norvasta/platform/tek_ornek.h"
#include "norvasta/sistem/sonuc.h"

class QCoreApplication;
class QObject;

namespace norvasta::kurallar {
class KuralDeposu;
}
namespace norvasta::sistem::motor {
class Motor;
}

namespace norvasta::main {

// The installer flags, in this order; only the first one on the command line is handled.
inline constexpr std::array<std::string_view, 3> KURULUM_BAYRAKLARI{"--baslangici-kur", "--baslangici-kaldir",
                                                                    "--kurallari-temizle"};

// The exit code of "--kurallari-temizle" while a copy of the program runs: nothing was changed
// (the copy's blocks and limits would be torn down from under it), and standard error says to
// close it first.
inline constexpr int CALISIRKEN_TEMIZLENMEZ = 3;

// The services behind the installer flags. Each reports its result and never throws.
struct KurulumIslemleri {
  std::function<bool()> baslangici_kur;     // logon task created or replaced
  std::function<bool()> baslangici_kaldir;  // logon task deleted (an absent task counts as deleted)
  std::function<int()> kurallari_temizle;   // the number of the program's firewall rules deleted
  // The single-instance lock, taken before the clean-up (default: tek_ornek_kilidi).
  std::function<platform::tek_ornek::Sonuc(std::error_code& hata)> tek_ornek;
};

// The version flag or the first installer flag of argv (argv[0], the program path, is never
// looked at): its exit code, or std::nullopt for an ordinary start. "--surum" anywhere wins and
// writes the version to standard output without logging; an installer flag prepares the data
// folder (an I/O error there is thrown) and logs its run. "--kurallari-temizle" takes the
// single-instance lock first: held by a running copy, nothing is changed and the exit code is
// CALISIRKEN_TEMIZLENMEZ; a lock that cannot be taken at all is 1. Flags match whole and
// case-sensitively.
std::optional<int> kurulum_komutu(const std::vector<std::string>& argv, const KurulumIslemleri& islemler);

// The engine as start-up drives it: built on the rule store, its master switches set before it
// starts, handed to the main window, and stopped once after the event loop.
class MotorParcasi {
 public:
  virtual ~MotorParcasi() = default;
  virtual void anahtarlari_ayarla(bool limitler_acik, bool engeller_acik) = 0;
  virtual void basla() = 0;
  virtual void durdur() = 0;
  // The real engine, for the main window; null for a stand-in.
  virtual sistem::motor::Motor* motor() noexcept { return nullptr; }
};

// The seam: one injectable function per step that belongs to another subsystem. Every member
// must be set; varsayilan_parcalar() fills them all.
struct Parcalar {
  KurulumIslemleri kurulum;

  // Step 3: the Qt application object from the whole command line (argc must outlive it),
  // with quit-on-last-window-closed off where the toolkit has windows.
  std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)> uygulama;
  // Steps 4 to 6 (UI toolkit): the start-up language applied to the catalogue, Qt's texts,
  // locale and layout direction; the theme, once, before any window; the application icon.
  std::function<void(QCoreApplication&)> dil;
  std::function<void(QCoreApplication&)> tema;
  std::function<void(QCoreApplication&)> ikon;
  // The error box: modal, returns when the user closes it. Default: hata_goster below.
  std::function<void(const QString& baslik, const QString& mesaj)> hata_goster;
  // The rights the program needs (root here, an administrator on Windows). Default: the system's
  // own test.
  std::function<bool()> yonetici_mi;
  // Step 7: the lock's outcome; the system's error, when that refused it, in the argument.
  // Default: tek_ornek_kilidi below.
  std::function<platform::tek_ornek::Sonuc(std::error_code& hata)> tek_ornek;
  // Step 9: (hazir, mesaj) of the driver check.
  std::function<sistem::Sonuc()> surucu_durumu;
  // Step 11: the rule store on its default file; throws kurallar::KuralDosyasiBozuk for an
  // unreadable file (which the store has tried to set aside by then).
  std::function<std::shared_ptr<kurallar::KuralDeposu>()> kural_deposu;
  // Step 12: the engine on that store, not started.
  std::function<std::unique_ptr<MotorParcasi>(std::shared_ptr<kurallar::KuralDeposu>)> motor;
  // Step 15 (main window frame): builds the main window on the running engine and shows it.
  // The window is handed over: start-up stores it in the application's "ana_pencere" property
  // (a QObject*; a rebuilt window replaces it there) and deletes whatever that property holds
  // once the engine is stopped. The window owns the end of the event loop.
  std::function<QObject*(QCoreApplication&, MotorParcasi&)> ana_pencere;
  // Step 17: runs the event loop and returns its result.
  std::function<int(QCoreApplication&)> dongu;
};

// The real parts. Where the subsystem does not exist yet, its step's default says so.
Parcalar varsayilan_parcalar();

// The whole sequence with the real parts; the process exit code.
int calistir(int argc, char** argv);
// The same with the given parts.
int calistir(int argc, char** argv, const Parcalar& parcalar);

// Shows an error: a critical box without parent through the existing application object, or,
// without one (or when the box fails), "baslik: mesaj" and a line end on standard error. Never
// creates an application object; never throws.
void hata_goster(const QString& baslik, const QString& mesaj) noexcept;

// The single-instance lock "Global\" + UYGULAMA_ADI, held until the process ends. Where the OS
// has no named lock, its file lies in kilit_klasoru().
platform::tek_ornek::Sonuc tek_ornek_kilidi(std::error_code& hata);

// "/run/" + UYGULAMA_ADI: root's own, whatever state the data folder is in. Test seam: another
// folder (empty: this one again).
std::filesystem::path kilit_klasoru();
void kilit_klasoru_ayarla(std::filesystem::path klasor);

}  // namespace norvasta::main
