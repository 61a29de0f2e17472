#pragma once
// The packet engine: owns one NETWORK handle of the packet driver, in sniff mode while no limit is
// in force and in divert mode while one is; attributes every TCP and UDP packet to its application
// through the flow tracker, counts it, shapes it and puts it back. It is the one door between the
// user interface and the traffic.
//
// Threads: "paket-dongusu" (the only reader of the handle), the flow tracker, the process scanner
// and the shaper's delay queue. Everything those threads touch lives in a shared state that they
// hold, so a thread that outlives durdur's bounded waits never touches released memory. Mode
// switches (from the UI and the worker thread) are serialised by a mutex the packet thread never
// takes, and a switch closes only the handle that was published when it was requested.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "norvasta/cekirdek/monoton_saat.h"
#include "norvasta/cekirdek/sayac.h"
#include "norvasta/cekirdek/sekillendirici.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/paket_surucusu.h"
#include "norvasta/platform/surec_bilgisi.h"
#include "norvasta/sistem/akis_izleyici.h"
#include "norvasta/sistem/sonuc.h"
#include "norvasta/sistem/surecler.h"
#include "norvasta/sistem/uygulama_satiri.h"

namespace norvasta::sistem::motor {

inline constexpr std::string_view FILTRE = "not loopback";
inline constexpr int TCP = 6;
inline constexpr int UDP = 17;
// How long durdur waits for the packet thread, and the pause after an unexpected failure.
inline constexpr std::chrono::milliseconds DURDURMA_SURESI{3000};
inline constexpr std::chrono::milliseconds HATA_BEKLEMESI{1000};

// A received packet with the address it came with, sent back with its bytes unchanged.
// Built as a view on the packet thread's receive buffer, so a packet that is sent at once costs
// no copy; moving it (which the delay queue does when it takes the packet) gives the new object
// bytes of its own, so a queued packet outlives the buffer. A moved-from view stays valid.
class Paket {
 public:
  Paket(std::span<const std::uint8_t> bayt, const platform::paket_surucusu::Adres& adres);
  Paket(Paket&& o);
  Paket& operator=(Paket&& o);
  Paket(const Paket&) = delete;
  Paket& operator=(const Paket&) = delete;
  ~Paket();

  std::span<const std::uint8_t> bayt() const noexcept { return bayt_; }
  const platform::paket_surucusu::Adres& adres() const noexcept { return adres_; }

 private:
  void sahiplen(Paket& o);

  std::vector<std::uint8_t> sahip_;
  std::span<const std::uint8_t> bayt_;
  platform::paket_surucusu::Adres adres_;
};

using Sekillendirici = cekirdek::sekillendirici::Sekillendirici<Paket>;

class Motor {
 public:
  struct Secenekler {
    std::shared_ptr<platform::paket_surucusu::PaketSurucusu> surucu;  // null: the system's binding
    std::shared_ptr<platform::surec_bilgisi::SurecBilgisi> bilgi;     // null: this OS's facility
    std::shared_ptr<const cekirdek::monoton_saat::Saat> saat;         // null: the steady clock
    std::chrono::milliseconds hata_beklemesi = HATA_BEKLEMESI;
    std::chrono::milliseconds durdurma_suresi = DURDURMA_SURESI;
    double tarama_sn = surecler::TARAMA_SN;  // the process scanner's period
    // Test seam: runs in a mode switch after the request is raised and before the old handle is
    // closed, so a test can let the packet thread reopen in between.
    std::function<void()> mod_kancasi;
  };

  // Builds every part; starts nothing and opens no handle.
  explicit Motor(kurallar::KuralDeposu& kural_deposu);
  Motor(kurallar::KuralDeposu& kural_deposu, Secenekler secenekler);
  // Stops the engine if it still runs.
  ~Motor();
  Motor(const Motor&) = delete;
  Motor& operator=(const Motor&) = delete;

  // Once: the stored limits into the shaper, then the tracker, the scanner, the delay queue and
  // the packet thread, which opens the handle in the mode the stored limits give.
  void basla();
  // Once: stop flag, tracker, scanner, delay queue (its packets sent at once), handle, then at
  // most durdurma_suresi of waiting for the packet thread, and as long for the tracker's thread
  // (its handle down). Also safe without basla.
  void durdur();
  // Waits up to `sure` for the packet thread to end; true when it has or never started.
  bool bekle(std::chrono::milliseconds sure) const;

  kurallar::KuralDeposu& kurallar() noexcept { return kurallar_; }
  akis_izleyici::AkisIzleyici& izleyici() noexcept;
  surecler::SurecIzleyici& surecler() noexcept;
  cekirdek::sayac::Sayac& sayac() noexcept;
  Sekillendirici& sekillendirici() noexcept;

  // The master switches (read by the packet thread; set before basla, then by their commands).
  bool limitler_acik() const noexcept;
  void limitler_acik_ayarla(bool acik) noexcept;
  bool engeller_acik() const noexcept;
  void engeller_acik_ayarla(bool acik) noexcept;

  // Written by the packet thread only.
  std::optional<std::string> hata() const;  // the last unexpected failure; cleared once reopened
  std::int64_t islenen_paket() const noexcept;
  bool aktif_divert() const noexcept;  // the mode of the handle published last

  // Divert mode is needed: the limits switch is on and the shaper holds a limit.
  bool limit_gerekli_mi() const;
  void _limitleri_kurallardan_yukle();

  // Asks the packet thread to reopen its handle in the mode limit_gerekli_mi gives then: flushes
  // the delay queue on the old handle, raises the request, then closes that handle unless the
  // packet thread has already replaced it. The first form takes the mode lock; callers that test and change limits
  // under the lock (so that the mode follows their final state) use the second.
  void _modu_tazele();
  void _modu_tazele(const std::unique_lock<std::mutex>& mod_kilidi);
  std::unique_lock<std::mutex> mod_kilidi_al();
  // Closes whatever handle is published now; never throws (a close error is logged by kind).
  void _handle_kapat();
  // The delay queue's send: on the divert handle published now, else on the one being taken down;
  // with neither it throws KapaliTutamakHatasi (the queue counts the packet as not sent).
  void _gonder(Paket&& paket);

  // ---- Snapshot, health, limits, switches and rule commands ----
  // Every one of these is safe after durdur: a command answers (false, empty text), a change does
  // nothing, a read answers from what the engine's parts still hold.

  // UI thread, once a second: counter rows, then rule-only rows, then process-only rows, each key
  // once. Takes the counter's reading (closing its rate window), so it has this one caller.
  std::vector<UygulamaSatiri> anlik_durum();
  // The same rows into satirlar, whose rows' text storage is reused: a tick over many rows
  // allocates no text that fits where the last tick's stood.
  void anlik_durum(std::vector<UygulamaSatiri>& satirlar);
  static UygulamaSatiri _bos_satir(const std::string& anahtar, const std::string& ad,
                                   const std::optional<std::string>& yol, const kurallar::Kural* kural);
  SaglikDurumu saglik() const;
  // Forwarders to the process scanner.
  std::vector<std::string> hizmetler(const std::string& anahtar) const;
  std::vector<surecler::BaglantiUclusu> baglantilar(const std::string& anahtar) const;
  void baglanti_toplama(bool acik);

  // UI or worker thread. One application's limits in bytes per second (0 = none, a negative value
  // counts as 0); requests a mode switch when the handle's mode must change. Serialised with the
  // limits switch under the mode lock, so the mode always follows the final limits.
  void limit_ayarla(const std::string& anahtar, std::int64_t indirme, std::int64_t yukleme);
  Sonuc limitleri_duraklat(bool acik);
  // Worker thread: switches every firewall rule the system wrote; the flag changes first.
  Sonuc engelleri_duraklat(bool acik);

  // Worker thread only (they run the firewall tool). Rules are edited as copies and written back.
  // A rules file that cannot be written gives a failed pair ("hata.kural_yazilamadi") with
  // nothing changed: store, file, firewall and shaper stay as they were.
  kurallar::Kural _kural_getir(const std::string& anahtar, const std::optional<std::string>& yol,
                               const std::string& ad);
  // kota: "kota_bayt", "kota_donem", "kota_eylem", "kota_yavas", "kota_uyari" (none keeps the stored
  // quota); zamanlama: the stored list of range objects (none keeps the stored ranges).
  Sonuc kural_uygula(const std::string& anahtar, const std::optional<std::string>& yol, const std::string& ad,
                     bool engelli, std::int64_t indirme, std::int64_t yukleme,
                     const std::optional<kurallar::Json>& kota = std::nullopt,
                     const std::optional<kurallar::Json>& zamanlama = std::nullopt);
  Sonuc engel_uygula(const std::string& anahtar, const std::optional<std::string>& yol, const std::string& ad,
                     bool engelle_mi);
  // A block or unblock the system decides: the firewall only, never the rule store.
  Sonuc gecici_engel(const std::optional<std::string>& yol, bool engelle_mi);
  // Of the given program paths, those the firewall holds a block for (one listing).
  std::vector<std::string> engelli_olanlar(const std::vector<std::string>& yollar);
  Sonuc kurali_sifirla(const std::string& anahtar);
  Sonuc tum_kurallari_temizle();
  // Start-up repair: the firewall is left holding the stored blocks: own rules no stored block
  // or quota asks for are deleted, missing blocks written; one line per failure.
  std::vector<QString> kurallari_senkronla();
  // Replaces the rule set by a profile (key to stored rule object; null counts as empty). Goes on
  // past failures and answers the last one. Throws kurallar::TurHatasi for a profile that is not
  // an object and kurallar::DegerHatasi for a number field that is not a whole number, both
  // before any change.
  Sonuc profili_uygula(const kurallar::Json& profil);

  struct Durum;

 private:
  // The paths of the stored rules: the sweeps over the firewall's listing act by their exact names.
  std::vector<std::string> _bilinen_yollar() const;

  kurallar::KuralDeposu& kurallar_;
  std::shared_ptr<Durum> d_;
  std::thread thread_;
  bool basladi_ = false;
  bool durduruldu_ = false;
};

}  // namespace norvasta::sistem::motor
