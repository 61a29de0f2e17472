/*
 * Keeps the window's geometry in the settings between runs and carries out the exit. Qt's binary
 * geometry is stored as base64 text, and loading leaves the window as it is when that text is
 * missing or unusable. A restored window that lies on no screen is brought back into view.
 */
#include "norvasta/arayuz/ana_pencere.h"

#include <string>
#include <system_error>

#include <QApplication>
#include <QByteArray>
#include <QRect>
#include <QScreen>
#include <QSystemTrayIcon>

#include "norvasta/ayarlar.h"
#include "norvasta/gunluk.h"
#include "norvasta/json_dosyasi.h"

namespace norvasta::arayuz::ana_pencere {

namespace {

constexpr const char* GEOMETRI = "pencere_geometri";

// A number is given only for the generic and system categories; a code from another category would
// be misread without its name.
std::string hata_kodu(const std::system_error& e) {
  const auto& tur = e.code().category();
  if (tur == std::generic_category() || tur == std::system_category()) return std::to_string(e.code().value());
  return "?";
}

}  // namespace

void AnaPencere::_geometriyi_yukle() {
  const json_dosyasi::Json tercihler = ayarlar::ayarlari_oku();
  if (!tercihler.is_object()) return;
  const auto bulunan = tercihler.find(GEOMETRI);
  if (bulunan == tercihler.end() || !bulunan->is_string()) return;
  const std::string& metin = bulunan->get_ref<const std::string&>();
  if (metin.empty()) return;
  // Base64 is pure ASCII, and fromBase64 by default skips foreign characters instead of failing,
  // so such text is refused first.
  for (const char c : metin) {
    if (static_cast<unsigned char>(c) > 0x7F) return;
  }
  const QByteArray baytlar = QByteArray::fromBase64(QByteArray(metin.data(), static_cast<qsizetype>(metin.size())));
  if (baytlar.isEmpty()) return;
  if (!restoreGeometry(baytlar)) return;
  _gorunur_alana_getir();
}

void AnaPencere::_gorunur_alana_getir() {
  QRect cerceve = frameGeometry();
  for (const QScreen* ekran : QGuiApplication::screens()) {
    if (ekran->availableGeometry().intersects(cerceve)) return;
  }
  const QScreen* birincil = QGuiApplication::primaryScreen();
  if (birincil == nullptr) return;
  // An 800x600 frame at x 2000 misses a sole 1920x1040 area at the origin and moves to 560,220.
  cerceve.moveCenter(birincil->availableGeometry().center());
  move(cerceve.topLeft());
}

void AnaPencere::_geometriyi_kaydet() {
  // The geometry stored earlier stays in place.
  if (isMinimized()) return;
  const QByteArray metin = saveGeometry().toBase64();
  ayarlar::ayar_yaz(GEOMETRI, std::string(metin.constData(), static_cast<std::size_t>(metin.size())));
}

void AnaPencere::_cikis() {
  gunluk::g().bilgi("cikis sebep=%s", "pencere_menusu");
  // The user asked to leave: a geometry that cannot be stored is logged, and the exit goes on.
  try {
    _geometriyi_kaydet();
  } catch (const std::system_error& e) {
    gunluk::g().uyari("pencere geometrisi yazilamadi kod=%s", hata_kodu(e));
  }
  kota_deposu->kaydet(true);
  // The exit's wait is its whole bound: a job still stuck is not waited for again at destruction.
  if (!isci->bekle(3000)) isci->yikim_bekleme_ayarla(0);
  if (tepsi != nullptr) tepsi->hide();
  QCoreApplication::quit();
}

}  // namespace norvasta::arayuz::ana_pencere
