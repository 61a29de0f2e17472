#pragma once
// The main window's behaviour tests, on the window set-up: the tray and balloon seams, windows
// that the rebuild replaces, an event loop run under a watchdog so that a quit can be seen, the
// log lines written, and the colour of an icon.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/arayuz/ana_pencere_ortami.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/sahte_arac_ortam.h"

namespace norvasta::test {

using arayuz::ana_pencere::AnaPencere;

// What the event loop returned when nothing asked it to quit.
inline constexpr int DONGU_BITMEDI = 42;
inline constexpr int BEKCI_DOLDU = 99;

// The one colour of an icon's opaque pixels; invalid when it has none or several.
inline QColor simge_rengi(const QIcon& ikon, int boyut = 20) {
  const QImage resim = ikon.pixmap(QSize(boyut, boyut)).toImage().convertToFormat(QImage::Format_ARGB32);
  QColor bulunan;
  for (int y = 0; y < resim.height(); ++y) {
    for (int x = 0; x < resim.width(); ++x) {
      const QColor c = resim.pixelColor(x, y);
      if (c.alpha() < 160) continue;
      const QColor opak(c.red(), c.green(), c.blue());
      if (!bulunan.isValid()) bulunan = opak;
      if (std::abs(opak.red() - bulunan.red()) > 3 || std::abs(opak.green() - bulunan.green()) > 3 ||
          std::abs(opak.blue() - bulunan.blue()) > 3)
        return {};
    }
  }
  return bulunan;
}
inline bool yakin(const QColor& a, const QColor& b) {
  return a.isValid() && std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
         std::abs(a.blue() - b.blue()) <= 3;
}

struct DavranisOrtami : PencereOrtami {
  std::size_t gunluk_basi = gunluk_boyutu();
  std::vector<std::string> balonlar;  // the text of every balloon shown

  DavranisOrtami() {
    // Hidden or closed windows never end a loop on their own here, as in the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The first-run introduction opens a modal dialog 400 ms after each window, a rebuilt one
    // too; on a slow run it would open inside a test's loop and hold it until the watchdog.
    ayarlar::ayar_yaz("karsilama_gosterildi", true);
    sema_ayarla(arayuz::telmirex_tema::tema::RenkSemasi::Acik);
    AnaPencere::tepsi_kancasi_ayarla(true);
    AnaPencere::balon_kancasi_ayarla(
        [this](const QString&, const QString& metin, int) { balonlar.push_back(metin.toStdString()); });
  }

  ~DavranisOrtami() override {
    // The windows' jobs still running use the engine, which goes after this: they end first (a
    // window's own wait gives up after a few seconds and leaves the job running).
    const auto isleri_bitir = [](QObject* o) {
      if (auto* p = qobject_cast<AnaPencere*>(o); p && p->isci) p->isci->bekle(30000);
    };
    isleri_bitir(qApp->property("ana_pencere").value<QObject*>());
    for (auto& p : pencereler) isleri_bitir(p.data());
    // The rebuilt window, if any, and every window still waiting for its deferred delete.
    delete qApp->property("ana_pencere").value<QObject*>();
    qApp->setProperty("ana_pencere", QVariant());
    for (auto& p : pencereler) delete p.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AnaPencere::tepsi_kancasi_ayarla(std::nullopt);
    AnaPencere::balon_kancasi_ayarla(nullptr);
    yollar::yazma_kancasi_ayarla(nullptr);
  }

  // A new window, shown; the fixture deletes it unless the test did.
  AnaPencere& pencere_ac() {
    auto* p = new AnaPencere(*motor);
    pencereler.emplace_back(p);
    p->show();
    return *p;
  }

  // Runs eylem inside the event loop, then ends the loop with DONGU_BITMEDI once the events it
  // caused are handled; a watchdog ends it with BEKCI_DOLDU. The loop's result: 0 when the
  // window asked the application to quit.
  static int dongude(std::function<void()> eylem, std::chrono::milliseconds bekci = std::chrono::seconds(30)) {
    // Timers of this run only: a later run must not be ended by one left over from this one.
    QTimer bas;
    QTimer son;
    QTimer bekcisi;
    for (QTimer* t : {&bas, &son, &bekcisi}) t->setSingleShot(true);
    QObject::connect(&son, &QTimer::timeout, qApp, [] { QCoreApplication::exit(DONGU_BITMEDI); });
    QObject::connect(&bekcisi, &QTimer::timeout, qApp, [] { QCoreApplication::exit(BEKCI_DOLDU); });
    QObject::connect(&bas, &QTimer::timeout, qApp, [&] {
      eylem();
      son.start(0);
    });
    bas.start(0);
    bekcisi.start(bekci);
    return QCoreApplication::exec();
  }

  // Log lines written since the fixture was built.
  std::vector<std::string> gunluk() const { return yeni_gunluk_satirlari(gunluk_basi); }
  int satir_sayisi(const std::string& parca) const {
    int n = 0;
    for (const auto& s : gunluk()) n += s.find(parca) != std::string::npos ? 1 : 0;
    return n;
  }

  std::vector<QPointer<AnaPencere>> pencereler;
};

}  // namespace norvasta::test
