/*
 * Builds a main window on a test engine with a data folder cleared of earlier runs, and answers
 * the modal windows that the window's commands open. A test writes its rules first, calls ac() to
 * make the window, queues its answers, selects a row with sec(), runs a command and then calls
 * bosalt(), so that the worker's jobs and their callbacks are done before it checks anything.
 * Answers come from a polling timer, which still fires inside the event loop of a dialog's exec.
 * The reading methods then look at the fake tools' state and records and at the engine's shaper.
 */
#include "tests/norvasta/arayuz/ana_pencere_komut_ortami.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTableView>
#include <QtTest/QTest>

#include "norvasta/arayuz/kural_dialog.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/ayarlar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta::test {

ModalYanitlari::ModalYanitlari() {
  zamanlayici_.setInterval(5);
  connect(&zamanlayici_, &QTimer::timeout, this, [this] { _bak(); });
  zamanlayici_.start();
}

void ModalYanitlari::ekle(Yanit yanit) { yanitlar_.push_back(std::move(yanit)); }

void ModalYanitlari::sifirla() {
  yanitlar_.clear();
  basliklar.clear();
  yanitlanan_ = 0;
  beklenmeyen_ = 0;
}

// Runs at every tick, so son_ keeps a window that is still closing from using up a second answer.
// Only the last window is remembered: a dialog that is active again after a box on top of it was
// answered counts as new and takes the next answer. son_ is a QPointer, so it turns null when its
// window is destroyed, and a later window at the same address is not mistaken for it.
void ModalYanitlari::_bak() {
  QWidget* w = QApplication::activeModalWidget();
  if (w == nullptr || w == son_.data() || !w->isVisible()) return;
  son_ = w;
  QString metin = w->windowTitle();
  if (auto* kutu = qobject_cast<QMessageBox*>(w)) metin += QStringLiteral("|") + kutu->text();
  basliklar.push_back(metin);
  if (yanitlar_.empty()) {
    ++beklenmeyen_;
    if (auto* d = qobject_cast<QDialog*>(w)) {
      // reject() ends a dialog even where close() is refused, as by a message box that has no
      // escape button.
      d->reject();
    } else {
      w->close();
    }
    return;
  }
  ++yanitlanan_;
  // Taken off the queue before it runs, so an answer may itself queue another. It runs within the
  // timer's turn: a box it opened directly would get no answer until that turn ended.
  auto yanit = std::move(yanitlar_.front());
  yanitlar_.pop_front();
  yanit(w);
}

ModalYanitlari::Yanit dugmeye_bas(const QString& nesne_adi) {
  return [nesne_adi](QWidget* w) {
    auto* d = w->findChild<QAbstractButton*>(nesne_adi);
    ASSERT_NE(d, nullptr) << nesne_adi.toStdString();
    d->click();
  };
}

// The text must match exactly, and the first match is clicked. Without a match the test fails, and
// the window is closed so that its exec can return.
ModalYanitlari::Yanit metinli_dugme(const QString& metin) {
  return [metin](QWidget* w) {
    for (auto* d : w->findChildren<QAbstractButton*>()) {
      if (d->text() == metin) {
        d->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << metin.toStdString();
    w->close();
  };
}

ModalYanitlari::Yanit standart_dugme(int dugme) {
  return [dugme](QWidget* w) {
    auto* kutu = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(kutu, nullptr);
    ASSERT_NE(kutu->button(static_cast<QMessageBox::StandardButton>(dugme)), nullptr);
    kutu->button(static_cast<QMessageBox::StandardButton>(dugme))->click();
  };
}

// The key goes to the window itself and not to the focused child, so Return presses a dialog's
// default button.
ModalYanitlari::Yanit tusa_bas(int tus) {
  return [tus](QWidget* w) { QTest::keyClick(w, static_cast<Qt::Key>(tus)); };
}

ModalYanitlari::Yanit metin_gir(const QString& metin) {
  return [metin](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->setTextValue(metin);
    d->accept();
  };
}

ModalYanitlari::Yanit iptal_et() {
  return [](QWidget* w) {
    auto* d = qobject_cast<QDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->reject();
  };
}

// A limit of 500 ticks the download box and enters 500 under the first unit; 0 unticks it and
// leaves unit and number alone. The title is written when the dialog opens, so *baslik must live
// until then.
ModalYanitlari::Yanit kural_gir(bool engel, double indirme_kb, std::optional<QString>* baslik) {
  return [=](QWidget* w) {
    auto* d = dynamic_cast<arayuz::kural_dialog::KuralDialog*>(w);
    ASSERT_NE(d, nullptr);
    if (baslik != nullptr) *baslik = d->windowTitle();
    if (d->engel->isEnabled()) d->engel->setChecked(engel);
    d->indirme->kutu->setChecked(indirme_kb > 0);
    if (indirme_kb > 0) {
      d->indirme->birim->setCurrentIndex(0);
      d->indirme->deger->setValue(indirme_kb);
    }
    d->accept();
  };
}

// The job only waits on the future and never reads it, so a promise destroyed without being set
// also frees the worker.
std::promise<void> mesgul_et(arayuz::isci::Isci& isci) {
  std::promise<void> birak;
  auto bekle = std::make_shared<std::shared_future<void>>(birak.get_future().share());
  isci.calistir([bekle] { bekle->wait(); }, [](std::optional<arayuz::isci::Hata>) {});
  return birak;
}

KomutPencereOrtami::KomutPencereOrtami()
    : klasor(yeni_klasor("pencere")), windows(klasor / "Windows"), arac(SAHTE_ARAC), depo(klasor / "kurallar.json") {
  // The data folder is the process's: a test run after another in the same process would meet
  // its preferences, profiles and quota usage.
  for (const auto* dosya : {&yollar::ayarlar_dosyasi(), &yollar::profiller_dosyasi(), &yollar::kullanim_dosyasi()}) {
    std::filesystem::remove(*dosya);
  }
  std::filesystem::create_directories(windows);
  ortam_ayarla("SystemRoot", windows.string());
  saat_dilimi(ORTA_AVRUPA);
  saat->an = yerel_an(2026, 12, 14, 12, 0);  // a Monday, noon
  // The clock is set on the class, not on one window, so it must be in place before ac() and is
  // taken back in the destructor.
  AnaPencere::duvar_saati_ayarla(saat);
  sistem::motor::Motor::Secenekler s;
  s.surucu = std::make_shared<platform::sanal_surucu::SanalSurucu>();
  s.bilgi = bilgi;
  s.tarama_sn = 3600;
  motor = std::make_unique<sistem::motor::Motor>(depo, std::move(s));
}

// The window uses the engine, so it goes first, after its worker has had time to finish. A test
// that never called ac() has no window to wait for.
KomutPencereOrtami::~KomutPencereOrtami() {
  if (pencere) {
    pencere->isci->bekle(20000);
    pencere.reset();
  }
  motor->durdur();
  AnaPencere::duvar_saati_ayarla(nullptr);
}

void KomutPencereOrtami::ac() {
  // The first-run introduction opens a modal dialog 400 ms in: on a slow run, in the middle of a
  // test's timeline.
  if (!ayarlar::ayarlari_oku().contains("karsilama_gosterildi")) ayarlar::ayar_yaz("karsilama_gosterildi", true);
  pencere = std::make_unique<AnaPencere>(*motor);
  bosalt();
}

void KomutPencereOrtami::bosalt() {
  // A callback may queue further jobs (a refresh after a block, say): go round until none is left.
  for (int tur = 0; tur < 20; ++tur) {
    // The wait comes before the events, since a finished job's callback is delivered through them.
    // A block whose callback starts a refresh needs two turns; all twenty are run in any case. A
    // failed wait leaves only this method, not the test.
    ASSERT_TRUE(pencere->isci->bekle(20000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

std::string KomutPencereOrtami::program(const std::string& ad, bool sistem) {
  const auto klasoru = sistem ? windows / "System32" : klasor / "Programlar";
  std::filesystem::create_directories(klasoru);
  const auto yol = klasoru / ad;
  dosya_yaz(yol, "x");
  return yol.string();
}

std::string KomutPencereOrtami::anahtar(const std::string& yol) { return yollar::yol_anahtari(yol); }

// The tick comes first so that rules just written have their rows. A key without a row fails the
// test and leaves nothing selected.
void KomutPencereOrtami::sec(const std::optional<std::string>& anahtar) {
  pencere->tazele(true);
  auto* tablo = pencere->tablo;
  tablo->clearSelection();
  if (!anahtar) return;
  const QString aranan = QString::fromStdString(*anahtar);
  for (int r = 0; r < tablo->model()->rowCount(); ++r) {
    const QModelIndex satir = tablo->model()->index(r, 0);
    if (satir.data(arayuz::tablo_modeli::ANAHTAR_ROLU).toString() == aranan) {
      // Through the selection model: a hidden right-to-left table's selectRow finds no column
      // at its edge and selects nothing.
      tablo->selectionModel()->setCurrentIndex(satir, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      return;
    }
  }
  ADD_FAILURE() << "no row for " << *anahtar;
}

// One entry for each matching rule: a blocked program gives two, an unblocked one an empty list.
std::vector<std::string> KomutPencereOrtami::fw(const std::string& yol) const {
  std::vector<std::string> s;
  for (const auto& k : arac.durum().value("kurallar", nlohmann::json::array())) {
    if (k["name"] == sistem::guvenlik_duvari::kural_adi(yol)) s.push_back(k["enable"].get<std::string>());
  }
  return s;
}

// Keeps the order of the records, which lets a test check that an add came before a delete.
std::vector<std::vector<std::string>> KomutPencereOrtami::netsh() const {
  std::vector<std::vector<std::string>> s;
  for (auto& k : arac.kayitlar()) {
    if (!k.empty() && k[0] == "netsh") s.push_back(k);
  }
  return s;
}

std::map<std::string, std::pair<std::int64_t, std::int64_t>> KomutPencereOrtami::limitler() const {
  return motor->sekillendirici().limitler();
}

}  // namespace norvasta::test
