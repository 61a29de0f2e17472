#pragma once
// The main window on the running engine: the activity and rules pages behind the navigation
// list, the application table, the shared command actions in the menu bar, toolbar and tray,
// and the status bar. One class in several sources, one per concern. UI thread only.
//
// Members are public: the window's sources, its secondary windows and the tests share them by
// name. Every slot runs behind the one catch boundary of _sinirda (connect through _bagla).

#include <array>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QMetaObject>
#include <QString>
#include <QTableView>

#include "norvasta/arayuz/isci.h"
#include "norvasta/arayuz/kolon_sigdirma.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/arayuz/telmirex_tema/sema_kaynagi.h"
#include "norvasta/cekirdek/monoton_saat.h"
#include "norvasta/cekirdek/sayac.h"
#include "norvasta/cokme.h"
#include "norvasta/kota.h"
#include "norvasta/kullanim_deposu.h"
#include "norvasta/profiller.h"
#include "norvasta/sistem/sonuc.h"
#include "norvasta/zamanlama.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QEnterEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QResizeEvent;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;

namespace norvasta::sistem::motor {
class Motor;
}
namespace norvasta::arayuz::bilgi_paneli {
class BilgiPaneli;
}
namespace norvasta::arayuz::gezinme {
class Gezinme;
}
namespace norvasta::arayuz::hiz_grafigi {
class HizGrafigi;
}
namespace norvasta::arayuz::kurallar_sekmesi {
class KurallarSekmesi;
}
namespace norvasta::arayuz::telmirex_tema::bilesenler {
class BirincilDugme;
class IstatistikKutusu;
class Kart;
}  // namespace norvasta::arayuz::telmirex_tema::bilesenler
namespace norvasta::arayuz::yardim_penceresi {
class YardimPenceresi;
}

namespace norvasta::arayuz::ana_pencere {

// Several members share a name with a module's namespace (motor, isci, kota, zamanlama,
// gezinme, ...); inside the class use these names for the types.
using Motor = ::norvasta::sistem::motor::Motor;
using Isci = ::norvasta::arayuz::isci::Isci;
using IsciHatasi = ::norvasta::arayuz::isci::Hata;
using Sonuc = ::norvasta::sistem::Sonuc;
using HizCifti = ::norvasta::cekirdek::sayac::HizCifti;
using KullanimDeposu = ::norvasta::kullanim_deposu::KullanimDeposu;
using KotaDenetleyici = ::norvasta::kota::Denetleyici;
using ZamanlamaDenetleyici = ::norvasta::zamanlama::Denetleyici;
using ProfilDeposu = ::norvasta::profiller::ProfilDeposu;
using UygulamaSatiri = ::norvasta::arayuz::tablo_modeli::UygulamaSatiri;
using RenkSemasi = ::norvasta::arayuz::telmirex_tema::tema::RenkSemasi;
using Saat = ::norvasta::cekirdek::monoton_saat::Saat;

// Left and right margin of the central widget and of the toolbar, in pixels.
inline constexpr int KENAR_BOSLUK = 10;
// Columns hidden when a table is built.
inline constexpr std::array<int, 3> GIZLI_KOLONLAR{tablo_modeli::K_T_IND, tablo_modeli::K_T_YUK, tablo_modeli::K_YOL};

// The application table: an empty-state box over the viewport, and whether the user is working
// in the table right now (the pointer over it, moved or entered less than IMLEC_AKTIF_SN ago).
class _Tablo : public QTableView {
  Q_OBJECT

 public:
  static constexpr double IMLEC_AKTIF_SN = 2.5;
  // The columns' widths until the first fit, by column; the path column has none.
  static constexpr std::array<int, 10> BASLANGIC_GENISLIKLERI{240, 110, 110, 130, 130, 120, 110, 130, 130, 0};

  // saat: the monotonic clock (none: the system's).
  explicit _Tablo(QWidget* ebeveyn = nullptr, std::shared_ptr<const Saat> saat = nullptr);

  // The icon "arrow_sync" at 48 x 48 in the current text colour; an icon error reaches the caller.
  void bos_ikonu_tazele();
  void imleci_isaretle();
  bool imlec_kullanimda_mi() const;
  // Fits the columns to the view's width and to the texts the shown rows hold, measured afresh
  // (kolon_sigdirma.h); called on every resize and sort, and when the unit or the shown columns
  // change. Between fits a column widens as soon as a shown row needs it and narrows only once
  // its texts need much less.
  void _kolonlari_sigdir();
  // Forgets the widths the user dragged, and fits.
  void genislikleri_sifirla();
  bool elle_genislik_var() const;
  void setModel(QAbstractItemModel* model) override;

  QWidget* bos_kutu;
  QLabel* bos_ikon;
  QLabel* bos_etiketi;
  QPushButton* bos_dugme;

 protected:
  void showEvent(QShowEvent* olay) override;
  void resizeEvent(QResizeEvent* olay) override;
  void mouseMoveEvent(QMouseEvent* olay) override;
  void enterEvent(QEnterEvent* olay) override;

 private:
  // A column narrows between fits only once its texts need less than this share of its width.
  static constexpr int DARALMA_YUZDE = 80;
  // The name column is never narrower than a name of this many average characters (or than its
  // longest name in sight, when shorter).
  static constexpr int AD_KARAKTER = 20;

  // The shown columns' needs, in column order.
  std::vector<kolon_sigdirma::Kolon> _kolon_olculeri() const;
  // The width of a name of AD_KARAKTER average characters beside the row's icon.
  int _ad_tabani() const;
  // Measures the texts of the rows in sight and updates the widths the columns keep for them:
  // afresh, or growing at once and narrowing only by much. Whether a kept width changed.
  bool _degerleri_olc(bool yeniden);
  // One measuring after the changes of this turn of the event loop (before it paints).
  void _olcum_iste();
  // Sets the sections' widths from the kept widths and the view's width.
  void _yerlestir();
  // The width that shows the column's title whole, with the sort arrow where it stands.
  int _baslik_genisligi(int kolon) const;

  std::shared_ptr<const Saat> saat_;
  double _son_hareket = 0.0;
  kolon_sigdirma::ElleGenislikler* _elle = nullptr;  // child of the header
  bool _olcum_bekliyor = false;
  // By column: the width kept for the texts of the rows in sight (the name column: its floor).
  std::array<int, 10> _tutulan{};
  std::vector<QMetaObject::Connection> _model_baglantilari;
};

class AnaPencere : public QMainWindow {
  Q_OBJECT

 public:
  // A top-level window on the running engine, which must outlive it. Does not show itself.
  // once: the retired window's worker gate (a rebuild); this window's jobs start after it opens.
  explicit AnaPencere(Motor& motor, std::shared_ptr<isci::Kapi> once = {});
  // The central widget goes first: no view outlives model, the icon cache or the stores.
  ~AnaPencere() override;

  // ---- Catch boundary -------------------------------------------------------------------------
  // Runs a slot body; an error goes to the crash hook's log and the event loop goes on.
  template <class Govde>
  static void _sinirda(Govde&& govde) noexcept {
    try {
      govde();
    } catch (...) {
      cokme::yakalanmamis(cokme::ANA, std::current_exception());
    }
  }
  // Connects a signal to govde behind the catch boundary, with this window as the context.
  // govde gets the signal's arguments when it takes them, else none.
  template <class Gonderen, class Sinyal, class Govde>
  QMetaObject::Connection _bagla(const Gonderen* gonderen, Sinyal sinyal, Govde govde) {
    // Qt's test of how many arguments the wrapper takes may instantiate it with fewer than the
    // signal has; only the call with the signal's own arguments runs.
    return connect(gonderen, sinyal, this, [govde = std::move(govde)](auto&&... argumanlar) mutable -> void {
      _sinirda([&] {
        if constexpr (std::is_invocable_v<Govde&, decltype(argumanlar)...>) {
          govde(std::forward<decltype(argumanlar)>(argumanlar)...);
        } else if constexpr (std::is_invocable_v<Govde&>) {
          govde();
        }
      });
    });
  }

  // ---- ana_pencere.cpp: icons, navigation, connection collection -------------------------------
  // The cached icon of an executable path (none or "": the standard computer icon).
  QIcon _ikon(const std::optional<QString>& yol);
  void _gezinme_degisti(int satir);
  void _baglanti_toplamayi_tazele();

  // ---- ana_pencere_tablo_kur.cpp: table set-up -------------------------------------------------
  void _tabloyu_kur();
  void _secim_degisti();
  void _kolon_menusu(const QPoint& konum);
  // A QStyle::StandardPixmap member by name ("SP_ComputerIcon"); unknown: std::invalid_argument.
  QIcon _ikon_std(const QString& ad) const;

  // ---- ana_pencere_eylem.cpp: actions and menu bar ---------------------------------------------
  void _eylemleri_kur();
  void _menu_cubugunu_kur();
  void _adresi_ac(const QString& adres);
  void _log_klasorunu_ac();

  // ---- ana_pencere_geometri.cpp: geometry and File > Exit --------------------------------------
  void _geometriyi_yukle();
  void _gorunur_alana_getir();
  void _geometriyi_kaydet();
  void _cikis();

  // ---- ana_pencere_arac.cpp: toolbar -----------------------------------------------------------
  void _arac_cubugunu_kur();

  // ---- ana_pencere_tepsi.cpp: tray and close ---------------------------------------------------
  void _tepsiyi_kur();
  void _gercekten_cik(const QString& sebep = QStringLiteral("tepsi_menusu"));
  // An end the system asked for (a signal, whose line start-up has written): the tray exit's
  // steps, so the usage is on disk before the loop ends.
  void disaridan_cik();
  // The process ends without its loop (the display went away with the session): the usage is
  // forced to disk, once, and the end logged. Safe to call at any time after construction.
  void son_kayit();

  // ---- ana_pencere_durum.cpp: status bar and theme ---------------------------------------------
  void _durum_cubugunu_kur();
  void _tema_degisti(RenkSemasi sema);
  void _ikonlari_tazele();

  // ---- ana_pencere_yeniden.cpp: unit, info panel, language, rebuild ----------------------------
  void _paneli_degistir(bool acik);
  void _birimi_degistir(const QString& kod);
  void _dili_degistir(const QString& kod);
  void _yeniden_kur();

  // ---- ana_pencere_gezinme.cpp: shortcuts, context menu, search --------------------------------
  void _kisayollari_kur();
  void _menu_goster(const QPoint& konum);
  void _aramaya_odaklan();
  void _arama_degisti(const QString& metin);
  void _yalniz_etkin_degisti(bool acik);

  // ---- ana_pencere_acici.cpp: openers ----------------------------------------------------------
  void _yardimi_ac();
  void _karsilamayi_goster();
  void _ayarlari_ac();
  void _hakkinda_goster();

  // ---- ana_pencere_tazele.cpp: refresh tick ----------------------------------------------------
  void tazele(bool zorla = false);
  void _eylemleri_tazele();
  void _paneli_tazele();
  void _bos_durumu_tazele();
  // The selected application (none for no selection or the computer's total row).
  std::optional<QString> _secili_anahtar() const;
  std::optional<UygulamaSatiri> _secili_satir() const;

  // ---- ana_pencere_sonuc.cpp: results, busy state, confirmation, start-up callbacks -----------
  void _sonuc(std::optional<Sonuc> sonuc, std::optional<IsciHatasi> hata);
  void _mesgul_degisti(bool mesgul);
  bool _onay(const QString& metin, const QString& evet_metni);
  void _baslangic_durumu_geldi(std::optional<bool> acik, std::optional<IsciHatasi> hata);
  void _senkron_bitti(std::optional<std::vector<QString>> uyarilar, std::optional<IsciHatasi> hata);

  // ---- ana_pencere_kural.cpp: rule editing -----------------------------------------------------
  void _uygulama_ekle();
  void _kurali_duzenle();
  void _kurali_anahtarla_duzenle(const QString& anahtar);

  // ---- ana_pencere_kota.cpp: schedule and quota turn -------------------------------------------
  // Step 4 of the tick: the application rows, to which the turn adds its keys.
  void _kotayi_denetle(std::vector<UygulamaSatiri>& satirlar);

  // ---- ana_pencere_komut.cpp: rule and switch commands -----------------------------------------
  void _engeli_degistir();
  void _kurali_sifirla();
  void _konumu_ac();
  void _hepsini_temizle();
  void _limitleri_degistir(bool acik);
  void _engelleri_degistir(bool acik);
  void _baslangici_degistir(bool acik);
  // Runs a preference write; one that fails (a full or read-only disk) becomes a failed result
  // with the text of metin_anahtari and the system's error, shown as every failure is, instead
  // of an error for the crash hooks. True when written.
  bool _tercihi_yaz(const std::function<void()>& yaz, std::string_view metin_anahtari);
  void _kurali_anahtarla_sifirla(const QString& anahtar);

  // ---- ana_pencere_profil.cpp: profile commands ------------------------------------------------
  void _profili_uygula(const QString& ad);
  void _profili_kaydet();
  void _profili_sil(const QString& ad);

  // ---- Fields, in the order the constructor sets them -----------------------------------------
  Motor& motor;
  Isci* isci = nullptr;  // child of the window
  bool _cikiliyor = false;
  bool _yeniden_kuruluyor = false;
  bool _menu_acik = false;
  bool _balon_gosterildi = false;
  QFileIconProvider _ikon_saglayici;
  QHash<QString, QIcon> _ikon_onbellek;  // "" for none; entries are never removed
  std::optional<QString> _tepsi_durumu;
  bool _panel_acik = true;
  HizCifti _toplam{0.0, 0.0};
  std::deque<HizCifti> _toplam_gecmis;  // oldest first, at most ayarlar::GRAFIK_ORNEK
  std::unique_ptr<KullanimDeposu> kota_deposu;
  std::unique_ptr<KotaDenetleyici> kota;  // over *kota_deposu
  std::unique_ptr<ZamanlamaDenetleyici> zamanlama;
  std::unique_ptr<ProfilDeposu> profiller;
  yardim_penceresi::YardimPenceresi* _yardim = nullptr;  // child once made
  std::unique_ptr<tablo_modeli::UygulamaModeli> model;   // no Qt parent
  tablo_modeli::FiltreModeli* filtre = nullptr;          // child of the window
  hiz_grafigi::HizGrafigi* grafik = nullptr;
  telmirex_tema::bilesenler::Kart* grafik_kart = nullptr;
  QSplitter* bolucu = nullptr;
  bilgi_paneli::BilgiPaneli* panel = nullptr;
  telmirex_tema::bilesenler::Kart* panel_kart = nullptr;
  QSplitter* yatay_bolucu = nullptr;
  ::norvasta::arayuz::kurallar_sekmesi::KurallarSekmesi* kurallar_sekmesi = nullptr;
  telmirex_tema::bilesenler::IstatistikKutusu* ist_indirme = nullptr;
  telmirex_tema::bilesenler::IstatistikKutusu* ist_yukleme = nullptr;
  telmirex_tema::bilesenler::IstatistikKutusu* ist_kural = nullptr;
  QStackedWidget* icerik = nullptr;
  ::norvasta::arayuz::gezinme::Gezinme* gezinme = nullptr;
  // The colour-scheme source's change signal, connected to _tema_degisti (Qt 6.4 has no
  // colorSchemeChanged); a rebuild disconnects it.
  QMetaObject::Connection _tema_sinyali;
  QTimer* zamanlayici = nullptr;  // child of the window

  // Set by _tabloyu_kur.
  _Tablo* tablo = nullptr;
  tablo_modeli::DurumDelegesi* _durum_delegesi = nullptr;  // child of the table

  // Set by _eylemleri_kur; every one a child of the window.
  QAction* eylem_ekle = nullptr;
  QAction* eylem_kural = nullptr;
  QAction* eylem_engel = nullptr;
  QAction* eylem_sifirla = nullptr;
  QAction* eylem_konum = nullptr;
  QAction* eylem_temizle = nullptr;
  QAction* eylem_limitler = nullptr;
  QAction* eylem_engeller = nullptr;
  QAction* eylem_panel = nullptr;
  QAction* eylem_baslangic = nullptr;

  // Set by _arac_cubugunu_kur.
  QToolBar* arac_cubugu = nullptr;
  telmirex_tema::bilesenler::BirincilDugme* ekle_dugmesi = nullptr;
  QLineEdit* arama = nullptr;
  QAction* arama_ikonu = nullptr;
  QCheckBox* yalniz_etkin = nullptr;
  QToolButton* ayar_dugmesi = nullptr;

  // Set by _tepsiyi_kur.
  QSystemTrayIcon* tepsi = nullptr;
  QMenu* _tepsi_menusu = nullptr;

  // Set by _durum_cubugunu_kur.
  QLabel* hata_ikonu = nullptr;
  QLabel* hata_etiketi = nullptr;
  QLabel* ozet_etiketi = nullptr;

 protected:
  // ana_pencere_tepsi.cpp
  void closeEvent(QCloseEvent* olay) override;

 public:
  // Branches that need more members add one block each below, headed "// <issue>: <what>".

  // 26: rule editing, the schedule and quota turn, rule, switch and profile commands
  void _kural_dialogu(const QString& anahtar, const QString& ad, const std::optional<QString>& yol);
  bool _sistem_dosyasi_onayi(const QString& ad, const QString& yol);
  // Writes the five schedule and quota keys of every row; no map counts as no rules.
  void _kota_sutununu_doldur(std::vector<UygulamaSatiri>& satirlar,
                             const ::norvasta::kurallar::KuralHaritasi* kurallar_haritasi = nullptr);
  // The turn's rules by key (the rule map itself searches its keys one by one).
  using KuralDizini = std::unordered_map<std::string_view, const ::norvasta::kurallar::Kural*>;
  void _zamanlama_degisimini_uygula(const ::norvasta::zamanlama::Degisim& degisim);
  void _kota_degisimini_uygula(const ::norvasta::kota::Degisim& degisim);
  void _kota_engeli_bitti(const QString& ad, bool engellendi, std::optional<Sonuc> sonuc,
                          std::optional<IsciHatasi> hata);
  // The forced tick after the firewall jobs of the turn, once none of them is still queued.
  void _kota_engeli_bitti_tazele();
  int _bekleyen_engel_isi = 0;  // firewall jobs of the turn queued and not yet answered
  bool _engel_tazelemesi_bekliyor = false;
  void _kota_uyarisi(const std::string& anahtar, const ::norvasta::kota::Karar& karar);
  // The tray balloon of the turn; tests hear balon_gosterildi.
  void _balon(const QString& baslik, const QString& metin, int ms);
  // The wall clock of schedules and quota periods (test seam; none: the system's). Read at
  // every turn, so it is set before the window is built.
  static void duvar_saati_ayarla(std::shared_ptr<const ::norvasta::cekirdek::zamanlama::DuvarSaati> saat);
  double _simdi() const;
  // A command's callback: marks the keys it touched, so the next turn re-applies their schedule
  // and quota state over the rule's own, then hands the result to _sonuc.
  std::function<void(std::optional<Sonuc>, std::optional<IsciHatasi>)> _komut_geri_cagrisi(
      std::vector<std::string> anahtarlar);
  // Puts a switch's mark and its toolbar box back to durum, after the signal that changed them.
  void _isaret_geri_al(QAction* eylem, bool durum);
  void _isareti_koy(QAction* eylem, bool durum);
  void _kaldirilanlari_birak(const KuralDizini& dizin);
  void _dokunulanlari_uygula(const KuralDizini& dizin, const std::set<std::string>& zaman_bildirdi,
                             const std::set<std::string>& kota_bildirdi);
  void _eski_kesintileri_kaldir(const ::norvasta::kurallar::KuralHaritasi& kurallar);
  void _gecici_engel_kuyrukla(const std::string& yol, bool engelle, const QString& ad);
  bool _ilk_tur_bitti = false;
  std::set<std::string> _onceki_anahtarlar;  // the rule keys of the last turn
  // The store's shared copy the last turn read, and its index (which points into it).
  std::shared_ptr<const ::norvasta::kurallar::KuralHaritasi> _tur_kurallari;
  KuralDizini _tur_dizini;
  // The rules a turn must visit, made with the index: a turn costs per schedule and per quota,
  // not per rule. Each keeps the row it had at the last turn.
  struct TurListesi {
    // In the store's order.
    std::vector<const ::norvasta::kurallar::KuralHaritasi::value_type*> kurallar;
    std::vector<QString> anahtarlar;  // as the rows spell them
    std::vector<int> satirlar;        // -1: no row
  };
  TurListesi _tur_zamanli;  // with ranges, or outside them at the last pass
  TurListesi _tur_kotali;   // with a quota, or with an effect or a decision left over
  // The quota text last written for each entry of _tur_kotali, and the unit it was written in.
  struct KotaMetni {
    std::int64_t kullanilan = -1;
    std::int64_t sinir = -1;
    QString metin;
  };
  std::vector<KotaMetni> _kota_metinleri;
  std::string _kota_metni_birimi;
  // The three quota keys of a row; son: the text last written for it, reused while it holds.
  void _kota_alanlari(UygulamaSatiri& satir, const std::string& anahtar, KotaMetni* son);
  // The texts of the last tick's rows, by position.
  std::vector<::norvasta::arayuz::tablo_modeli::SatirMetinleri> _satir_metinleri;
  // The last tick's engine rows, whose text storage the next snapshot reuses.
  std::vector<::norvasta::sistem::motor::UygulamaSatiri> _anlik;
  // The counters a quota turn hands the controller, kept so their keys are not copied each tick.
  ::norvasta::kota::Sayaclar _sayaclar;
  void _tur_listelerini_kur();
  // Finds each entry's row again when the rows moved.
  void _tur_satirlarini_bul(const std::vector<UygulamaSatiri>& satirlar);
  // The five schedule and quota keys of every row, right after the turn.
  void _tur_sutunlarini_doldur(std::vector<UygulamaSatiri>& satirlar);
  // Key to the path its quota cut-off was queued with.
  std::unordered_map<std::string, std::string> _kesik_yollar;
  std::set<std::string> _dokunulanlar;  // keys a command changed since the last turn

 signals:
  void balon_gosterildi(const QString& baslik, const QString& metin, int ms);

 public:

  // 24: tray seams, session end, the exit steps run once, the deferred delete of a retired window
  // Test seams: whether a tray host exists (none: the system's answer) and an observer of every
  // balloon the windows show (title, text, duration in ms).
  static void tepsi_kancasi_ayarla(std::optional<bool> var);
  static void balon_kancasi_ayarla(std::function<void(const QString&, const QString&, int)> kanca);
  static bool _tepsi_var_mi();
  void _tepsi_tiklandi(int sebep);  // a QSystemTrayIcon::ActivationReason
  void _pencereyi_goster();
  void _balon_goster();
  // The session manager announced the end of the session (logoff, shutdown).
  void _oturum_sonu_isaretle();
  // The tray exit's steps after its log line: timer, usage store, worker, tray icon; once.
  void _cikis_adimlari();
  // The loop is ending: after a session end no exit may go unlogged.
  void _uygulama_bitiyor();
  // Deletes the window once the event loop of level `seviye` (where the rebuild ran) has ended.
  void _sonra_sil(int seviye);
  std::unique_ptr<QObject> _tepsi_menusu_sahibi;  // owns _tepsi_menusu, a menu without a parent
  // Sees the application's quit request: Qt closes every window before it quits, and such a
  // close must be accepted, not hidden to the tray or minimised (that would veto the quit).
  bool eventFilter(QObject* nesne, QEvent* olay) override;
  bool _oturum_bitiyor = false;
  bool _cikis_adimlari_bitti = false;
  bool _uygulama_cikiyor = false;  // during the application's handling of a quit request
  // 25: refresh steps, summary, busy cursor and the block action's icons
  bool _tablo_mesgul_mu() const;
  UygulamaSatiri _toplam_satiri(const std::vector<UygulamaSatiri>& satirlar) const;
  void _kurallari_tazele();
  void _grafigi_tazele();
  void _ozeti_tazele();
  void _tepsi_rozetini_tazele(qint64 limit, qint64 engel);
  // Digits grouped by threes with ",", whatever the language.
  static QString _uclu_grupla(qint64 sayi);
  // The block action's icon for the theme in force, made once per theme; _engel_simgelerini_birak
  // drops both, so the next call reads the icon files again.
  const QIcon& _engel_simgesi(bool engelli);
  void _engel_simgelerini_birak();
  struct EngelSimgeleri {
    const void* takim = nullptr;  // the token set the icons were made in
    std::optional<QIcon> kes;
    std::optional<QIcon> ac;
  };
  EngelSimgeleri _engel_simgeleri;
  // Whether this window holds a pushed override cursor: pushed only without one, popped only
  // with one, and popped when the window goes (a rebuild or an exit in the middle of a job).
  struct MesgulImleci {
    bool itildi = false;
    void it();
    void birak() noexcept;
    MesgulImleci() = default;
    MesgulImleci(const MesgulImleci&) = delete;
    MesgulImleci& operator=(const MesgulImleci&) = delete;
    ~MesgulImleci();
  };
  MesgulImleci _mesgul_imleci;
};

}  // namespace norvasta::arayuz::ana_pencere
