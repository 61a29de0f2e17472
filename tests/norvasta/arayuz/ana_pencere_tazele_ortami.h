#pragma once
// The real main window on a real engine for the refresh, summary and result tests: the virtual
// packet driver, the in-memory process facility, a hand-moved clock, the fake netsh/schtasks and
// a data folder of the test's own. The start-up jobs have been delivered when a test begins.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/motor.h"
#include "tests/norvasta/sistem/sahte_surec_bilgisi.h"
#include "tests/yardimci/sahte_arac_ortam.h"

class QMessageBox;

namespace norvasta::test {

class PencereTesti : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the window (and, with basla, starts the engine first).
  void pencere_kur(bool basla = false);
  arayuz::ana_pencere::AnaPencere& p() { return *pencere; }

  // A running program the scanner sees at its next scan, and traffic the counter counts.
  void surec(std::uint32_t pid, const std::string& ad, const std::optional<std::string>& yol);
  void trafik(const std::optional<std::string>& yol, const std::string& ad, std::int64_t indirilen,
              std::int64_t yuklenen = 0);
  void tara();  // one scan of the process facility, on this thread
  // One tick a second later on the engine's clock.
  void tik(bool zorla = false);

  // The application key of a path, as the table shows it.
  static QString anahtar(const std::string& yol);
  // The keys the table shows, top to bottom.
  std::vector<QString> gorunen() const;
  // Selects the table row of the key (none: clears the selection).
  void sec(const std::optional<QString>& anahtar);

  // Delivers queued worker callbacks until kosul holds (at most 10 s); false on time-out.
  bool bekle(const std::function<bool()>& kosul);

  std::unique_ptr<SahteAracOrtami> araclar;
  std::unique_ptr<kurallar::KuralDeposu> depo;
  std::shared_ptr<platform::sanal_surucu::SanalSurucu> surucu;
  std::shared_ptr<SahteSurecBilgisi> bilgi;
  std::shared_ptr<ElSaati> saat;
  std::unique_ptr<sistem::motor::Motor> motor;
  std::unique_ptr<arayuz::ana_pencere::AnaPencere> pencere;

 private:
  std::vector<platform::surec_bilgisi::Surec> surecler_;
};

// What a message box showed before it was answered.
struct KutuKaydi {
  QString baslik;
  QString metin;
  Qt::TextFormat bicim = Qt::AutoText;
  bool imlec_mesgul = false;  // the busy cursor was on while the box was open
  QString durum_mesaji;       // the status bar's message while the box was open
};

// Answers the next message box that opens (within 10 s) by calling cevap on it, after recording
// it into kayit. Runs from the event loop, so call it before the code that opens the box.
void kutuyu_cevapla(std::function<void(QMessageBox&)> cevap, std::vector<KutuKaydi>* kayit = nullptr,
                    QWidget* ana = nullptr);

// The status bar's message timer: its interval while it runs, else 0.
int mesaj_suresi(const QWidget& pencere);

}  // namespace norvasta::test
