#pragma once
// The command tests' set-up: a real main window on an engine over the virtual driver (never
// started: commands need no packet thread), the fake netsh and schtasks, a Windows folder of the
// test's own ("SystemRoot"), a wall clock that stands still, and answers for the modal windows
// the commands open.

#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/kurallar.h"
#include "norvasta/sistem/motor.h"
#include "tests/norvasta/cekirdek/test_saati.h"
#include "tests/yardimci/sahte_arac_ortam.h"
#include "tests/yardimci/sahte_surec_bilgisi.h"

class QWidget;

namespace norvasta::test {

// Answers the modal windows that open, one answer each, in order, from inside their exec. A
// window that finds no answer left is closed (and counted), so a test never hangs on it.
class ModalYanitlari : public QObject {
 public:
  using Yanit = std::function<void(QWidget*)>;
  ModalYanitlari();
  void ekle(Yanit yanit);
  // Drops the answers left and the counts.
  void sifirla();
  // Windows answered, and windows that came without an answer.
  int yanitlanan() const { return yanitlanan_; }
  int beklenmeyen() const { return beklenmeyen_; }
  // Window titles and texts as they came, for checks on what was asked.
  std::vector<QString> basliklar;

 private:
  void _bak();
  QTimer zamanlayici_;
  std::deque<Yanit> yanitlar_;
  QPointer<QWidget> son_;
  int yanitlanan_ = 0;
  int beklenmeyen_ = 0;
};

// Common answers.
ModalYanitlari::Yanit dugmeye_bas(const QString& nesne_adi);
ModalYanitlari::Yanit metinli_dugme(const QString& metin);  // a button by its text  // a button by objectName
ModalYanitlari::Yanit standart_dugme(int dugme);            // a QMessageBox::StandardButton
ModalYanitlari::Yanit tusa_bas(int tus);                    // a key on the window (Return, Escape)
ModalYanitlari::Yanit metin_gir(const QString& metin);      // QInputDialog: type and accept
ModalYanitlari::Yanit iptal_et();                           // QInputDialog or any dialog: reject
// The rule dialog: sets the block box (when it is enabled) and a download limit in KB/s (0:
// none), then accepts; keeps the dialog's title in *baslik when given.
ModalYanitlari::Yanit kural_gir(bool engel, double indirme_kb, std::optional<QString>* baslik = nullptr);

// Holds the worker busy with a user job until the returned promise is set.
std::promise<void> mesgul_et(arayuz::isci::Isci& isci);

struct KomutPencereOrtami : ::testing::Test {
  using AnaPencere = arayuz::ana_pencere::AnaPencere;

  std::filesystem::path klasor;
  std::filesystem::path windows;  // SystemRoot
  SahteAracOrtami arac;
  kurallar::KuralDeposu depo;
  std::shared_ptr<TestSaati> saat = std::make_shared<TestSaati>();
  std::shared_ptr<SahteSurecBilgisi> bilgi = std::make_shared<SahteSurecBilgisi>();
  std::unique_ptr<sistem::motor::Motor> motor;
  std::unique_ptr<AnaPencere> pencere;
  ModalYanitlari modal;

  KomutPencereOrtami();
  ~KomutPencereOrtami() override;

  // Builds the window (its construction runs the first turn); the rules set before are in force.
  void ac();
  // Lets every queued job end and its callback run, callbacks' own jobs included.
  void bosalt();
  // A program file that exists, so the firewall layer accepts it; under the Windows folder when
  // sistem is true.
  std::string program(const std::string& ad, bool sistem = false);
  static std::string anahtar(const std::string& yol);
  // A rule straight into the store.
  void kural(const kurallar::Kural& k) { depo.yaz(k); }
  // Runs a tick and selects the application's row (none: clears the selection).
  void sec(const std::optional<std::string>& anahtar);

  // Firewall rules under the program's name, with their enable words; the netsh runs so far.
  std::vector<std::string> fw(const std::string& yol) const;
  std::vector<std::vector<std::string>> netsh() const;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> limitler() const;
};

}  // namespace norvasta::test
