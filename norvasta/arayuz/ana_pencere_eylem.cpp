/*
 * Builds the window's commands as QAction objects and lays them out in the menu bar. The same
 * action can sit in a menu, the toolbar and the table's row menu at once, so its text, enabled
 * state and check mark are kept in one place. _eylemleri_kur has to run before _menu_cubugunu_kur
 * and _arac_cubugunu_kur, which use the stored pointers. Entries that live in a single menu are
 * created along with it, and the last methods open web addresses and the log folder.
 */
#include "norvasta/arayuz/ana_pencere.h"

#include <string>

#include <QAction>
#include <QDesktopServices>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "norvasta/arayuz/adres.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/gunluk.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"

namespace norvasta::arayuz::ana_pencere {

using ceviri::D;
using telmirex_tema::simgeler::simge;

namespace {

// metin and ipucu are text keys looked up through D, while ad is used as it stands for the object
// name. The toolbar builds its check box names from that name: "eylem_limitler" gives
// "eylem_limitler_kutusu". A null simge_adi leaves the action without an icon, and with a null
// ipucu Qt derives the tooltip from the action's text. sahip becomes the parent and deletes the
// action.
QAction* komut(QObject* sahip, const char* ad, const char* metin, const char* simge_adi, const char* ipucu) {
  auto* eylem = new QAction(D(metin), sahip);
  eylem->setObjectName(QLatin1String(ad));
  if (simge_adi != nullptr) eylem->setIcon(simge(QLatin1String(simge_adi)));
  if (ipucu != nullptr) eylem->setToolTip(D(ipucu));
  return eylem;
}

// The check state is set before the caller connects toggled, so building runs no handler.
QAction* salter(QObject* sahip, const char* ad, const char* metin, bool acik, const char* ipucu) {
  QAction* eylem = komut(sahip, ad, metin, nullptr, ipucu);
  eylem->setCheckable(true);
  eylem->setChecked(acik);
  return eylem;
}

}  // namespace

void AnaPencere::_eylemleri_kur() {
  eylem_ekle = komut(this, "eylem_ekle", "eylem.ekle", "add", "eylem.ekle.ipucu");
  eylem_ekle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  _bagla(eylem_ekle, &QAction::triggered, [this] { _uygulama_ekle(); });

  eylem_kural = komut(this, "eylem_kural", "eylem.kural", "edit", "eylem.kural.ipucu");
  _bagla(eylem_kural, &QAction::triggered, [this] { _kurali_duzenle(); });

  eylem_engel = komut(this, "eylem_engel", "eylem.kes", "shield", nullptr);
  _bagla(eylem_engel, &QAction::triggered, [this] { _engeli_degistir(); });

  eylem_sifirla = komut(this, "eylem_sifirla", "eylem.kural_kaldir", "prohibited", "eylem.kural_kaldir.ipucu");
  _bagla(eylem_sifirla, &QAction::triggered, [this] { _kurali_sifirla(); });

  eylem_konum = komut(this, "eylem_konum", "eylem.konum", "folder_open", nullptr);
  _bagla(eylem_konum, &QAction::triggered, [this] { _konumu_ac(); });

  eylem_temizle = komut(this, "eylem_temizle", "eylem.temizle", "delete", "eylem.temizle.ipucu");
  _bagla(eylem_temizle, &QAction::triggered, [this] { _hepsini_temizle(); });

  // The first check mark comes from the engine's current state, so motor must be usable before
  // this runs. toggled, unlike triggered, also fires when code changes the state, so the toolbar's
  // linked check box reaches the same handler as the menu entry.
  eylem_limitler = salter(this, "eylem_limitler", "salter.limitler", motor.limitler_acik(), "salter.limitler.ipucu");
  _bagla(eylem_limitler, &QAction::toggled, [this](bool acik) { _limitleri_degistir(acik); });

  eylem_engeller = salter(this, "eylem_engeller", "salter.engeller", motor.engeller_acik(), "salter.engeller.ipucu");
  _bagla(eylem_engeller, &QAction::toggled, [this](bool acik) { _engelleri_degistir(acik); });

  // Starts from _panel_acik, which therefore needs its value before this method is called.
  eylem_panel = salter(this, "eylem_panel", "panel.goster", _panel_acik, nullptr);
  _bagla(eylem_panel, &QAction::toggled, [this](bool acik) { _paneli_degistir(acik); });

  // Usable only once the logon task's state is known.
  eylem_baslangic = salter(this, "eylem_baslangic", "eylem.baslangic", false, nullptr);
  eylem_baslangic->setEnabled(false);
  // From here on a setChecked that changes the state runs _baslangici_degistir just as a click
  // does, even while the action is disabled. Setting the state it already has emits nothing.
  _bagla(eylem_baslangic, &QAction::toggled, [this](bool acik) { _baslangici_degistir(acik); });
}

void AnaPencere::_menu_cubugunu_kur() {
  QMenuBar* cubuk = menuBar();
  // Makes an entry that belongs to one menu: the menu owns the action, and the handler is moved
  // into the connection. The action is returned so that a caller can chain a shortcut onto it, as
  // the exit and search entries do.
  const auto oge = [this](QMenu* menu, const char* ad, const QString& metin, auto govde) {
    QAction* eylem = menu->addAction(metin);
    eylem->setObjectName(QLatin1String(ad));
    _bagla(eylem, &QAction::triggered, std::move(govde));
    return eylem;
  };

  QMenu* dosya = cubuk->addMenu(D("menu.dosya"));
  dosya->setObjectName(QStringLiteral("menu_dosya"));
  dosya->addAction(eylem_ekle);
  dosya->addSeparator();
  dosya->addAction(eylem_temizle);
  dosya->addSeparator();
  oge(dosya, "menu_cikis", D("menu.cikis"), [this] { _cikis(); })->setShortcut(QKeySequence::Quit);

  QMenu* duzen = cubuk->addMenu(D("menu.duzen"));
  duzen->setObjectName(QStringLiteral("menu_duzen"));
  duzen->addAction(eylem_kural);
  duzen->addAction(eylem_engel);
  duzen->addAction(eylem_sifirla);
  duzen->addSeparator();
  duzen->addAction(eylem_konum);

  QMenu* gorunum = cubuk->addMenu(D("menu.gorunum"));
  gorunum->setObjectName(QStringLiteral("menu_gorunum"));
  gorunum->addAction(eylem_panel);
  gorunum->addSeparator();
  // Search has no shared action; the entry calls _aramaya_odaklan, which shows the window before
  // it moves the focus to the search box and selects its text.
  oge(gorunum, "menu_ara", D("menu.ara"), [this] {
    _aramaya_odaklan();
  })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

  QMenu* araclar = cubuk->addMenu(D("menu.araclar"));
  araclar->setObjectName(QStringLiteral("menu_araclar"));
  araclar->addAction(eylem_limitler);
  araclar->addAction(eylem_engeller);
  araclar->addSeparator();
  oge(araclar, "menu_ayarlar", D("ayarlar.baslik"), [this] { _ayarlari_ac(); });

  QMenu* yardim = cubuk->addMenu(D("menu.yardim"));
  yardim->setObjectName(QStringLiteral("menu_yardim"));
  oge(yardim, "menu_kilavuz", D("menu.kilavuz"), [this] { _yardimi_ac(); })->setShortcut(QKeySequence::HelpContents);
  // The address is looked up when chosen: each language may point to its own page.
  oge(yardim, "menu_sss", D("menu.sss"), [this] { _adresi_ac(D("menu.sss_adres")); });
  yardim->addSeparator();
  oge(yardim, "menu_log_klasoru", D("hakkinda.log_klasoru"), [this] { _log_klasorunu_ac(); });
  oge(yardim, "menu_destek", D("menu.destek"), [this] { _adresi_ac(D("menu.destek_adres")); });
  yardim->addSeparator();
  oge(yardim, "menu_hakkinda", D("menu.hakkinda", {{"ad", ayarlar::UYGULAMA_ADI}}), [this] { _hakkinda_goster(); });
}

// A language-file text could name a program or a local file; the program runs elevated, so
// only https and mailto addresses are opened.
void AnaPencere::_adresi_ac(const QString& adres) { adres::ac(adres); }

// gunluk::klasoru_ac gets the first try, and a true result ends the call. Only after a false one
// does Windows fall back to Qt's opener.
void AnaPencere::_log_klasorunu_ac() {
  if (gunluk::klasoru_ac()) return;
#ifdef _WIN32
  // The path goes over as UTF-8, so a folder name with letters outside the system's code page
  // stays intact. u8string yields char8_t, which fromUtf8 is given as plain char: the cast changes
  // the type, not the bytes.
  const std::u8string klasor = yollar::veri_dizini().u8string();
  QDesktopServices::openUrl(QUrl::fromLocalFile(
      QString::fromUtf8(reinterpret_cast<const char*>(klasor.data()), static_cast<qsizetype>(klasor.size()))));
#endif
  // Elsewhere Qt's opener would run as root: without a desktop user nothing is opened.
}

}  // namespace norvasta::arayuz::ana_pencere
