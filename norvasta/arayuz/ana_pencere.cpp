/*
 * Builds the main window, takes it down in a fixed order and switches its pages. The constructor
 * reads the preferences, makes the stores and controllers, then the table, actions and bars, then
 * the pages and navigation list, and last starts the refresh timer and two worker jobs. Later
 * steps use pointers set by earlier ones, so the order matters. The selected page and the info
 * panel's state together decide whether the engine collects connections.
 */
#include "norvasta/arayuz/ana_pencere.h"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/bilgi_paneli.h"
#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/hiz_grafigi.h"
#include "norvasta/arayuz/kurallar_sekmesi.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/json_dosyasi.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/otomatik_baslat.h"

namespace norvasta::arayuz::ana_pencere {

using ceviri::D;
using telmirex_tema::bilesenler::IstatistikKutusu;
using telmirex_tema::bilesenler::Kart;

namespace {

// The display unit code of the preferences; anything but a string means automatic.
std::string birim_kodu(const json_dosyasi::Json& tercihler) {
  const auto bulunan = tercihler.find("birim");
  if (bulunan == tercihler.end() || !bulunan->is_string()) return std::string(bicim::OTOMATIK);
  return bulunan->get<std::string>();
}

// Two children in 4 : 1, neither of which the user can drag down to nothing.
QSplitter* bolucu_kur(Qt::Orientation yon, QWidget* ilk, QWidget* ikinci, int ilk_boy, int ikinci_boy) {
  // The splitter starts without a parent; the layout or outer splitter it is added to takes
  // ownership.
  auto* b = new QSplitter(yon);
  b->addWidget(ilk);
  b->addWidget(ikinci);
  b->setStretchFactor(0, 4);
  b->setStretchFactor(1, 1);
  b->setChildrenCollapsible(false);
  b->setCollapsible(0, false);
  b->setCollapsible(1, false);
  b->setSizes({ilk_boy, ikinci_boy});
  return b;
}

}  // namespace

AnaPencere::AnaPencere(Motor& motor_, std::shared_ptr<isci::Kapi> once) : QMainWindow(nullptr), motor(motor_) {
  // The worker comes first and gets the gate of the retired window, so jobs queued further down
  // wait until that gate opens.
  isci = new Isci(this, std::move(once));
  _cikiliyor = false;
  _yeniden_kuruluyor = false;
  _menu_acik = false;
  _balon_gosterildi = false;
  _tepsi_durumu.reset();

  json_dosyasi::Json tercihler = ayarlar::ayarlari_oku();
  // Preferences that are not an object count as empty, so each lookup below falls back to its
  // default.
  if (!tercihler.is_object()) tercihler = json_dosyasi::Json::object();
  const auto panel_tercihi = tercihler.find("panel_acik");
  // A missing key means the panel is open; a stored value counts by its truthiness.
  _panel_acik = panel_tercihi == tercihler.end() || json_dosyasi::dogruluk(*panel_tercihi);
  bicim::birim_ayarla(birim_kodu(tercihler));

  _toplam = {0.0, 0.0};
  _toplam_gecmis.clear();

  kota_deposu = std::make_unique<KullanimDeposu>();
  // Usage is moved to the keys the rule store changed before the quota controller is built over
  // this store, so the controller starts from the moved keys.
  kota_deposu->anahtarlari_tasi(motor.kurallar().tasinan_anahtarlar(), motor.kurallar().ayrilan_anahtarlar());
  kota = std::make_unique<KotaDenetleyici>(*kota_deposu);
  zamanlama = std::make_unique<ZamanlamaDenetleyici>();
  profiller = std::make_unique<ProfilDeposu>();
  _yardim = nullptr;

  setWindowTitle(QString::fromUtf8(ayarlar::UYGULAMA_ADI));
  setWindowIcon(gorsel::uygulama_ikonu());
  setMinimumSize(800, 560);
  resize(1180, 700);
  // Runs after the default size is set, so that 1180 x 700 stands unless the loading changes it.
  _geometriyi_yukle();

  // The model has no Qt parent and its icon callback captures this window, so the views that read
  // it must be gone before the members are destroyed.
  model =
      std::make_unique<tablo_modeli::UygulamaModeli>([this](const std::optional<QString>& yol) { return _ikon(yol); });
  filtre = new tablo_modeli::FiltreModeli(this);
  filtre->setSourceModel(model.get());

  // The table needs filtre, and the actions must exist before the menu bar, toolbar and tray that
  // share them.
  _tabloyu_kur();
  _eylemleri_kur();
  _menu_cubugunu_kur();
  _arac_cubugunu_kur();
  _kisayollari_kur();
  _tepsiyi_kur();
  _durum_cubugunu_kur();

  grafik = new hiz_grafigi::HizGrafigi();
  grafik_kart = new Kart();
  grafik_kart->duzen->addWidget(grafik);

  bolucu = bolucu_kur(Qt::Vertical, tablo, grafik_kart, 480, 180);

  panel = new bilgi_paneli::BilgiPaneli();
  // clicked carries a bool that this body does not take; _bagla then calls it without arguments.
  _bagla(panel->duzenle, &QPushButton::clicked, [this] { _kurali_duzenle(); });
  panel_kart = new Kart();
  panel_kart->duzen->addWidget(panel);

  // The panel starts no wider than it needs to show its texts whole (where that is less than its
  // initial width): the table has the room.
  const int panel_en_az = panel_kart->minimumSizeHint().width();
  yatay_bolucu =
      bolucu_kur(Qt::Horizontal, bolucu, panel_kart, 880, std::min(panel_en_az, bilgi_paneli::BilgiPaneli::GENISLIK));
  // The table takes what the window gains: the panel keeps its width, the one dragged to
  // included, and is never wider than twice its initial width. (A splitter shares a gain in
  // proportion to the panes' widths, so after a drag the panel kept growing with the window.)
  yatay_bolucu->setStretchFactor(1, 0);
  // With a minimum hint of 260 and a GENISLIK of 300, say, the panel starts at 260 and can be
  // dragged up to 600. The outer max keeps the limit from falling below what the texts need.
  panel_kart->setMaximumWidth(std::max(panel_en_az, 2 * bilgi_paneli::BilgiPaneli::GENISLIK));

  using kurallar_sekmesi::KurallarSekmesi;
  // The tab only emits requests; this window carries them out through its own command methods.
  kurallar_sekmesi = new KurallarSekmesi([this](const std::optional<QString>& yol) { return _ikon(yol); });
  _bagla(kurallar_sekmesi, &KurallarSekmesi::duzenle_istendi,
         [this](const QString& anahtar) { _kurali_anahtarla_duzenle(anahtar); });
  _bagla(kurallar_sekmesi, &KurallarSekmesi::kaldir_istendi,
         [this](const QString& anahtar) { _kurali_anahtarla_sifirla(anahtar); });
  _bagla(kurallar_sekmesi, &KurallarSekmesi::hepsini_kaldir_istendi, [this] { _hepsini_temizle(); });
  _bagla(kurallar_sekmesi, &KurallarSekmesi::profil_uygula_istendi, [this](const QString& ad) { _profili_uygula(ad); });
  _bagla(kurallar_sekmesi, &KurallarSekmesi::profil_kaydet_istendi, [this] { _profili_kaydet(); });
  _bagla(kurallar_sekmesi, &KurallarSekmesi::profil_sil_istendi, [this](const QString& ad) { _profili_sil(ad); });

  ist_indirme = new IstatistikKutusu(D("tablo.indirme"));
  ist_yukleme = new IstatistikKutusu(D("tablo.yukleme"));
  ist_kural = new IstatistikKutusu(D("sekme.kurallar"));
  auto* ozet_satiri = new QHBoxLayout();
  ozet_satiri->setSpacing(8);
  ozet_satiri->addWidget(ist_indirme, 1);
  ozet_satiri->addWidget(ist_yukleme, 1);
  ozet_satiri->addWidget(ist_kural, 1);

  auto* etkinlik = new QWidget();
  etkinlik->setObjectName(QStringLiteral("etkinlik"));
  auto* etkinlik_duzen = new QVBoxLayout(etkinlik);
  etkinlik_duzen->setContentsMargins(0, 8, 0, 0);
  etkinlik_duzen->setSpacing(8);
  etkinlik_duzen->addLayout(ozet_satiri);
  etkinlik_duzen->addWidget(yatay_bolucu, 1);

  icerik = new QStackedWidget();
  // Page order must match the order of the gezinme->ekle calls below, because _gezinme_degisti
  // uses the list row directly as the page index.
  icerik->addWidget(etkinlik);
  icerik->addWidget(kurallar_sekmesi);

  gezinme = new gezinme::Gezinme();
  gezinme->ekle(QStringLiteral("arrow_sync"), D("sekme.etkinlik"));
  gezinme->ekle(QStringLiteral("document"), D("sekme.kurallar"));
  // Connected after icerik has its pages and before row 0 is chosen, so a row change from that
  // call already finds its page.
  _bagla(gezinme, &QListWidget::currentRowChanged, [this](int satir) { _gezinme_degisti(satir); });
  gezinme->setCurrentRow(0);

  panel_kart->setVisible(_panel_acik);
  _baglanti_toplamayi_tazele();

  auto* govde = new QWidget();
  auto* govde_duzen = new QHBoxLayout(govde);
  govde_duzen->setContentsMargins(KENAR_BOSLUK, 0, KENAR_BOSLUK, 0);
  govde_duzen->setSpacing(8);
  govde_duzen->addWidget(gezinme);
  govde_duzen->addWidget(icerik, 1);
  setCentralWidget(govde);

  // Connected before the start-up jobs are queued below, so their busy state reaches the window
  // too.
  _bagla(isci, &Isci::mesgul_degisti, [this](bool mesgul) { _mesgul_degisti(mesgul); });

  // The window is the timer's context, so the call is dropped if the window goes within 400 ms. It
  // does not pass through _bagla, so it enters _sinirda itself.
  QTimer::singleShot(400, this, [this] { _sinirda([this] { _karsilamayi_goster(); }); });

  // Qt 6.4 has no colour-scheme signal of its own: the toolkit's scheme source stands in.
  _tema_sinyali = _bagla(&telmirex_tema::tema::sema_kaynagi(), &telmirex_tema::tema::SemaKaynagi::renk_semasi_degisti,
                         [this](RenkSemasi sema) { _tema_degisti(sema); });
  _ikonlari_tazele();

  zamanlayici = new QTimer(this);
  _bagla(zamanlayici, &QTimer::timeout, [this] { tazele(); });
  zamanlayici->start(ayarlar::GUNCELLEME_MS);

  isci->calistir([] { return sistem::otomatik_baslat::acik_mi(); },
                 [this](std::optional<bool> acik, std::optional<IsciHatasi> hata) {
                   _baslangic_durumu_geldi(acik, std::move(hata));
                 },
                 true);
  // The job captures the engine, which outlives the window, and not this; only the callback
  // touches the window.
  Motor* m = &motor;
  isci->calistir([m] { return m->kurallari_senkronla(); },
                 [this](std::optional<std::vector<QString>> uyarilar, std::optional<IsciHatasi> hata) {
                   _senkron_bitti(std::move(uyarilar), std::move(hata));
                 },
                 true);

  // The first refresh runs at once, so the table does not wait a whole timer interval for its
  // rows.
  tazele();
}

AnaPencere::~AnaPencere() {
  // Views read model and the icon cache while they are destroyed; the worker's jobs may read
  // the stores. Both go before the members do.
  if (zamanlayici != nullptr) zamanlayici->stop();
  // The scheme source is not owned by the window, so a theme change during teardown could
  // otherwise still reach it.
  QObject::disconnect(_tema_sinyali);
  // takeCentralWidget hands ownership to the caller, so the delete destroys the whole page tree
  // here, the table included; tablo is then cleared because it would dangle.
  delete takeCentralWidget();
  tablo = nullptr;
  // Left as a plain child, the worker would be deleted by the QObject base destructor, which runs
  // only after the stores are gone.
  delete isci;
  isci = nullptr;
}

QIcon AnaPencere::_ikon(const std::optional<QString>& yol) {
  // No path and an empty path share the key "", so both get the one cached computer icon.
  const QString anahtar = yol.value_or(QString());
  const auto bulunan = _ikon_onbellek.constFind(anahtar);
  if (bulunan != _ikon_onbellek.constEnd()) return *bulunan;
  const QFileInfo bilgi(anahtar);
  QIcon simge;
  if (!anahtar.isEmpty() && bilgi.exists() && bilgi.isFile()) {
    simge = _ikon_saglayici.icon(bilgi);
  } else {
    simge = _ikon_std(QStringLiteral("SP_ComputerIcon"));
  }
  // The standard icon is cached as well, so the first answer for a path holds for the window's
  // life and the disk is not asked again.
  _ikon_onbellek.insert(anahtar, simge);
  return simge;
}

void AnaPencere::_gezinme_degisti(int satir) {
  // The list reports row -1 when it has no current item; the page shown then stays.
  if (satir < 0) return;
  icerik->setCurrentIndex(satir);
  if (arac_cubugu != nullptr) arac_cubugu->setVisible(true);
  _baglanti_toplamayi_tazele();
}

void AnaPencere::_baglanti_toplamayi_tazele() {
  // Collection runs only while the panel is open and page 0, the activity page, is showing. Call
  // this after either changes; the null check covers calls made before the pages exist.
  motor.baglanti_toplama(_panel_acik && icerik != nullptr && icerik->currentIndex() == 0);
}

}  // namespace norvasta::arayuz::ana_pencere
