/*
 * Puts the real main window on an engine fed by fakes and drives both by hand. SetUp builds the
 * fakes and the engine but no window, so a test can add rules or traffic first; it must call
 * pencere_kur before tik, gorunen or sec, which all dereference the window. Traffic goes straight
 * into the engine's counter and reaches the table when tik moves the shared clock and refreshes.
 * Two free functions answer a modal message box from the event loop and read the status bar's
 * message timer.
 */
#include "tests/norvasta/arayuz/ana_pencere_tazele_ortami.h"

#include <utility>

#include <QApplication>
#include <QCursor>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "norvasta/ayarlar.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/derleme_yollari.h"

namespace norvasta::test {

using arayuz::ana_pencere::AnaPencere;

void PencereTesti::SetUp() {
  araclar = std::make_unique<SahteAracOrtami>(SAHTE_ARAC);
  depo = std::make_unique<kurallar::KuralDeposu>(yeni_klasor("pencere") / "kurallar.json");
  surucu = std::make_shared<platform::sanal_surucu::SanalSurucu>();
  bilgi = std::make_shared<SahteSurecBilgisi>();
  saat = std::make_shared<ElSaati>();
  sistem::motor::Motor::Secenekler s;
  s.surucu = surucu;
  s.bilgi = bilgi;
  s.saat = saat;
  s.tarama_sn = 3600;  // scans only when a test asks
  s.hata_beklemesi = std::chrono::milliseconds(10);
  motor = std::make_unique<sistem::motor::Motor>(*depo, std::move(s));
  // The first-run introduction would open a modal dialog in the middle of a test.
  ayarlar::ayar_yaz("karsilama_gosterildi", true);
}

// The window was built on the engine, so it goes first; the engine is stopped before the fake
// tools are taken away.
void PencereTesti::TearDown() {
  pencere.reset();
  if (motor) motor->durdur();
  araclar.reset();
}

void PencereTesti::pencere_kur(bool basla) {
  if (basla) motor->basla();
  pencere = std::make_unique<AnaPencere>(*motor);
  // Tests run the tick themselves, on the engine's clock.
  pencere->zamanlayici->stop();
  // The two start-up jobs run as background work; let their callbacks arrive.
  ASSERT_TRUE(pencere->isci->bekle(10000));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// The list grows with each call and is handed over whole, so programs added earlier keep running.
void PencereTesti::surec(std::uint32_t pid, const std::string& ad, const std::optional<std::string>& yol) {
  surecler_.push_back({pid, ad, yol});
  bilgi->surecler_ayarla(surecler_);
}

void PencereTesti::trafik(const std::optional<std::string>& yol, const std::string& ad, std::int64_t indirilen,
                          std::int64_t yuklenen) {
  const cekirdek::uygulama::Uygulama u(yol, ad);
  if (indirilen > 0) motor->sayac().ekle(u, true, indirilen);
  if (yuklenen > 0) motor->sayac().ekle(u, false, yuklenen);
}

void PencereTesti::tara() { motor->surecler().tara(true); }

// The clock moves before the refresh, so bytes counted since the last tick span exactly one
// second: 3000 bytes read as 3000.0 per second.
void PencereTesti::tik(bool zorla) {
  saat->t = saat->t + 1.0;
  pencere->tazele(zorla);
}

QString PencereTesti::anahtar(const std::string& yol) { return QString::fromStdString(yollar::yol_anahtari(yol)); }

// Read through the filter model, so hidden rows are left out and the order is the sorted one.
std::vector<QString> PencereTesti::gorunen() const {
  std::vector<QString> v;
  const auto* f = pencere->filtre;
  for (int r = 0; r < f->rowCount(); ++r)
    v.push_back(f->index(r, 0).data(arayuz::tablo_modeli::ANAHTAR_ROLU).toString());
  return v;
}

void PencereTesti::sec(const std::optional<QString>& anahtar) {
  auto* tablo = pencere->tablo;
  if (!anahtar) {
    tablo->clearSelection();
    return;
  }
  const auto* f = pencere->filtre;
  for (int r = 0; r < f->rowCount(); ++r) {
    if (f->index(r, 0).data(arayuz::tablo_modeli::ANAHTAR_ROLU).toString() == *anahtar) {
      tablo->selectRow(r);
      return;
    }
  }
  // A key that is filtered out counts as missing too; the failure is not fatal and the old
  // selection stays.
  ADD_FAILURE() << "no row for " << anahtar->toStdString();
}

bool PencereTesti::bekle(const std::function<bool()>& kosul) { return QTest::qWaitFor(kosul, 10000); }

void kutuyu_cevapla(std::function<void(QMessageBox&)> cevap, std::vector<KutuKaydi>* kayit, QWidget* ana) {
  auto* zamanlayici = new QTimer();
  // 1000 empty polls, 10 ms apart, make the ten seconds; after that the timer, which has no
  // parent, deletes itself.
  auto kalan = std::make_shared<int>(1000);
  // Becomes null if the window is destroyed before a box opens, and the status message then stays
  // empty.
  QPointer<QWidget> pencere(ana);
  QObject::connect(zamanlayici, &QTimer::timeout, zamanlayici, [=, cevap = std::move(cevap)] {
    auto* kutu = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (kutu == nullptr) {
      if (--*kalan <= 0) zamanlayici->deleteLater();
      return;
    }
    if (kayit != nullptr) {
      KutuKaydi k;
      k.baslik = kutu->windowTitle();
      k.metin = kutu->text();
      k.bicim = kutu->textFormat();
      const QCursor* imlec = QApplication::overrideCursor();
      k.imlec_mesgul = imlec != nullptr && imlec->shape() == Qt::BusyCursor;
      if (auto* ap = qobject_cast<QMainWindow*>(pencere.data())) k.durum_mesaji = ap->statusBar()->currentMessage();
      kayit->push_back(k);
    }
    // Stopped before answering: the box may still be the active modal widget while cevap runs, and
    // another timeout would record and answer it twice.
    zamanlayici->stop();
    zamanlayici->deleteLater();
    cevap(*kutu);
  });
  zamanlayici->start(10);
}

// Gives the full interval, not the time left; 0 also when the widget is no QMainWindow.
int mesaj_suresi(const QWidget& pencere) {
  const auto* ap = qobject_cast<const QMainWindow*>(&pencere);
  if (ap == nullptr) return 0;
  // The status bar times a temporary message with a timer of its own.
  for (const auto* z : ap->statusBar()->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (z->isActive()) return z->interval();
  }
  return 0;
}

}  // namespace norvasta::test
