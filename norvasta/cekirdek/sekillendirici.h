#pragma once
// The per-application speed limiter: a virtual-clock token bucket per limited application and
// direction, and one delay queue shared by all. For every diverted packet it answers whether the
// packet goes now, waits in the queue, or is dropped. Never logs.
//
// The order unit is an application in one direction: while any of its packets is held, a new one
// queues behind them, so a limit that ends, drops or rises never lets a later packet overtake.
//
// Threads: isle on the packet thread only; limit_ayarla from the worker and the UI thread;
// limit_var_mi from any thread; basla/durdur on the main thread. The shaper's lock and the queue's
// lock are never held together, and neither is held while a packet is sent.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "norvasta/ayarlar.h"
#include "norvasta/cekirdek/anahtar_tablosu.h"
#include "norvasta/cekirdek/gecikme_kuyrugu.h"
#include "norvasta/cekirdek/monoton_saat.h"
#include "norvasta/cekirdek/uygulama.h"

namespace norvasta::cekirdek::sekillendirici {

// Token bucket kept as a virtual clock: answers the absolute moment a packet may leave. No lock of
// its own: its owner calls it under the owner's lock. Allocates nothing.
class Kova {
 public:
  // hiz_bayt_sn > 0 and finite, else std::invalid_argument. The clock starts at now.
  explicit Kova(double hiz_bayt_sn, std::shared_ptr<const monoton_saat::Saat> saat = monoton_saat::sistem());

  // Reserves boyut bytes; returns the packet's send time on the monotonic clock. With `simdi`, the
  // clock's reading the caller already made (one reading per packet).
  double zamanla(std::int64_t boyut);
  double zamanla(std::int64_t boyut, double simdi);
  // The clock starts no earlier than `an` (a new bucket behind packets still held).
  void ertele(double an) noexcept {
    if (sonraki_ < an) sonraki_ = an;
  }
  // Gives back the reservation of a packet that was not sent (exact for the last one timed).
  void geri_al(std::int64_t boyut);

  double hiz() const noexcept { return hiz_; }
  double burst_sn() const noexcept { return burst_sn_; }
  double sonraki() const noexcept { return sonraki_; }

 private:
  double hiz_;
  double burst_sn_;
  double sonraki_;
  std::shared_ptr<const monoton_saat::Saat> saat_;
  // The last zamanla: the clock before and after it, and its size (-1: none to restore).
  struct SonZamanlama {
    double once = 0.0;
    double sonra = 0.0;
    std::int64_t boyut = -1;
  } son_;
};

// One reading of a clock shared by the packets of one receive: taken at the first packet that
// needs it after yenile, reused by the rest, so a full receive of limited packets pays one reading
// rather than one each. The caller renews it after every receive that may have waited.
class PartiSaati {
 public:
  explicit PartiSaati(const monoton_saat::Saat& saat) noexcept : saat_(&saat) {}
  void yenile() noexcept { okundu_ = false; }
  double oku() {
    if (!okundu_) {
      simdi_ = saat_->simdi();
      okundu_ = true;
    }
    return simdi_;
  }

 private:
  const monoton_saat::Saat* saat_;
  double simdi_ = 0.0;
  bool okundu_ = false;
};

// (download limit, upload limit) in bytes per second; 0 means none.
using LimitCifti = std::pair<std::int64_t, std::int64_t>;

// What became of one packet: the caller sends it now; the queue took it; or it was dropped and
// the caller lets it go (a backend that holds packets until told must not keep it).
enum class Karar : std::uint8_t { gonder, kuyrukta, dusuruldu };

// The largest aggregated packet a backend may hand over whole.
inline constexpr std::int64_t BUYUK_PAKET = 65536;
// The lowest limit under which such a packet still waits at most half the longest delay: below it,
// a whole one would be dropped (or nearly) every time and the flow would fall far short of its limit.
inline constexpr double BUYUK_PAKET_ALT_SINIRI = 2.0 * static_cast<double>(BUYUK_PAKET) / ayarlar::MAKS_GECIKME_SN;

template <class P>
class Sekillendirici {
 public:
  using Gonder = typename GecikmeKuyrugu<P>::Gonder;

  explicit Sekillendirici(Gonder gonder, std::shared_ptr<const monoton_saat::Saat> saat = monoton_saat::sistem());

  void basla() { kuyruk.basla(); }
  void durdur() { kuyruk.durdur(); }

  // Both limits of one application; 0 and 0 removes it. A negative limit throws
  // std::invalid_argument and changes nothing.
  void limit_ayarla(std::string_view anahtar, std::int64_t indirme, std::int64_t yukleme);
  std::map<std::string, LimitCifti> limitler() const;
  bool limit_var_mi() const;
  // Whether every limit set lets an aggregated packet through well within the longest delay.
  bool buyuk_paket_sigar_mi() const {
    std::lock_guard kilit(kilit_);
    for (const auto& [anahtar, limit] : limitler_) {
      for (const std::int64_t l : {limit.first, limit.second}) {
        if (l > 0 && static_cast<double>(l) < BUYUK_PAKET_ALT_SINIRI) return false;
      }
    }
    return true;
  }
  // Whether an application has no limit in either direction and none of its packets is held, so
  // none of them ever waits.
  bool sinirsiz_mi(const uygulama::AnahtarGorunumu& anahtar) const {
    std::lock_guard kilit(kilit_);
    const Birim* b = birimler_.bul(anahtar);
    if (b == nullptr) return true;
    for (std::size_t i = 0; i < 2; ++i) {
      if (b->kovalar[i] || tutuluyor(b->siralar[i])) return false;
    }
    return true;
  }

  // True: the caller sends paket now (it is left untouched). False: it was queued (paket moved
  // from) or dropped; the caller must not send it. No key: true without taking the lock.
  // anahtar: a key text, or the owner's Uygulama record (its key's hash is reused).
  bool isle(std::optional<uygulama::AnahtarGorunumu> anahtar, bool indirme_mi, std::int64_t boyut, P& paket);
  // As above, with the reading of this shaper's clock (parti_saati) shared by one receive's packets.
  bool isle(std::optional<uygulama::AnahtarGorunumu> anahtar, bool indirme_mi, std::int64_t boyut, P& paket,
            PartiSaati& saat) {
    return karar_ver(anahtar, indirme_mi, boyut, paket, saat) == Karar::gonder;
  }
  // The same decision, telling a queued packet from a dropped one (paket is left untouched then).
  Karar karar_ver(std::optional<uygulama::AnahtarGorunumu> anahtar, bool indirme_mi, std::int64_t boyut, P& paket,
                  PartiSaati& saat);
  PartiSaati parti_saati() const noexcept { return PartiSaati(*saat_); }

  GecikmeKuyrugu<P> kuyruk;

 private:
  // [0] download, [1] upload; shared so a running isle keeps its bucket across its two lock holds.
  using Kovalar = std::array<std::shared_ptr<Kova>, 2>;
  // An application's buckets and order units; kept past its limits while any packet is held.
  struct Birim {
    Kovalar kovalar;
    std::array<std::shared_ptr<SiraBirimi>, 2> siralar;
  };
  static std::size_t yon(bool indirme_mi) noexcept { return indirme_mi ? 0 : 1; }
  static bool tutuluyor(const std::shared_ptr<SiraBirimi>& s) noexcept {
    return s && s->tutulan.load(std::memory_order_acquire) > 0;
  }

  std::shared_ptr<const monoton_saat::Saat> saat_;
  mutable std::mutex kilit_;
  std::unordered_map<std::string, LimitCifti, uygulama::AnahtarOzeti, uygulama::AnahtarEsitligi> limitler_;
  uygulama::AnahtarTablosu<Birim> birimler_;
};

// ---- template bodies ----

template <class P>
Sekillendirici<P>::Sekillendirici(Gonder gonder, std::shared_ptr<const monoton_saat::Saat> saat)
    : kuyruk(std::move(gonder), saat), saat_(std::move(saat)) {}

template <class P>
void Sekillendirici<P>::limit_ayarla(std::string_view anahtar, std::int64_t indirme, std::int64_t yukleme) {
  if (indirme < 0 || yukleme < 0) throw std::invalid_argument("limit_ayarla: negatif limit");
  // Units whose limit ended with packets held: those go now, outside the lock.
  std::array<std::shared_ptr<SiraBirimi>, 2> biten;
  double simdi = 0.0;
  {
    std::lock_guard kilit(kilit_);
    const std::int64_t hizlar[2] = {indirme, yukleme};
    if (indirme == 0 && yukleme == 0) {
      if (auto it = limitler_.find(anahtar); it != limitler_.end()) limitler_.erase(it);
    } else {
      auto [lit, yeni_limit] = limitler_.try_emplace(std::string(anahtar), indirme, yukleme);
      if (!yeni_limit) lit->second = LimitCifti{indirme, yukleme};
      birimler_.ekle(anahtar, Birim{});
    }
    Birim* birim = birimler_.bul(anahtar);
    if (birim == nullptr) return;
    simdi = saat_->simdi();
    bool tutulan_var = false;
    for (std::size_t i = 0; i < 2; ++i) {
      std::shared_ptr<Kova>& kova = birim->kovalar[i];
      std::shared_ptr<SiraBirimi>& sira = birim->siralar[i];
      const bool tutulan = tutuluyor(sira);
      tutulan_var = tutulan_var || tutulan;
      if (hizlar[i] == 0) {
        kova.reset();
        if (tutulan) {
          // Those in the queue now go at once; one the packet thread is queueing goes at the
          // unit's next packet.
          sira->birak = true;
          biten[i] = sira;
        }
      } else if (!kova || kova->hiz() != static_cast<double>(hizlar[i])) {
        // A new bucket starts from now: no credit or debt carries over; behind any packet held.
        kova = std::make_shared<Kova>(static_cast<double>(hizlar[i]), saat_);
        if (!sira) sira = std::make_shared<SiraBirimi>();
        if (tutulan) kova->ertele(sira->son_zaman);
        sira->birak = false;
      }
    }
    if (indirme == 0 && yukleme == 0 && !tutulan_var) birimler_.sil(anahtar);
  }
  for (const auto& sira : biten) {
    if (sira) kuyruk.one_al(*sira, simdi);
  }
}

template <class P>
std::map<std::string, LimitCifti> Sekillendirici<P>::limitler() const {
  std::lock_guard kilit(kilit_);
  return {limitler_.begin(), limitler_.end()};
}

template <class P>
bool Sekillendirici<P>::limit_var_mi() const {
  std::lock_guard kilit(kilit_);
  return !limitler_.empty();
}

template <class P>
bool Sekillendirici<P>::isle(std::optional<uygulama::AnahtarGorunumu> anahtar, bool indirme_mi,
                             std::int64_t boyut, P& paket) {
  PartiSaati saat = parti_saati();
  return isle(anahtar, indirme_mi, boyut, paket, saat);
}

template <class P>
Karar Sekillendirici<P>::karar_ver(std::optional<uygulama::AnahtarGorunumu> anahtar, bool indirme_mi,
                                   std::int64_t boyut, P& paket, PartiSaati& saat) {
  if (!anahtar) return Karar::gonder;
  std::shared_ptr<Kova> kova;
  std::shared_ptr<SiraBirimi> sira;
  double gonderim_zamani;
  double simdi;
  bool birak = false;
  {
    std::lock_guard kilit(kilit_);
    Birim* birim = birimler_.bul(*anahtar);
    if (!birim) return Karar::gonder;
    const std::size_t y = yon(indirme_mi);
    const std::shared_ptr<Kova>& bulunan = birim->kovalar[y];
    const std::shared_ptr<SiraBirimi>& birimin_sirasi = birim->siralar[y];
    const bool tutulan = tutuluyor(birimin_sirasi);
    if (!bulunan && !tutulan) return Karar::gonder;
    // One reading of the clock serves the bucket and the delay.
    simdi = saat.oku();
    if (bulunan) {
      gonderim_zamani = bulunan->zamanla(boyut, simdi);
      const double gecikme = gonderim_zamani - simdi;
      if (gecikme > ayarlar::MAKS_GECIKME_SN) {
        bulunan->geri_al(boyut);
        kuyruk.dusene_say();
        return Karar::dusuruldu;
      }
      if (gecikme <= 0 && !tutulan) return Karar::gonder;
      kova = bulunan;
    } else {
      gonderim_zamani = simdi;
    }
    if (tutulan) {
      birak = birimin_sirasi->birak;
      birimin_sirasi->birak = false;
      // Behind the unit's held packets; once their limit ended, those go now and this one after.
      if (!birak) gonderim_zamani = std::max(gonderim_zamani, birimin_sirasi->son_zaman);
    }
    birimin_sirasi->son_zaman = gonderim_zamani;
    sira = birimin_sirasi;
  }
  if (birak) kuyruk.one_al(*sira, simdi);
  if (!kuyruk.ekle(gonderim_zamani, std::move(paket), simdi, std::move(sira))) {
    // Refunded on the same bucket even if it was replaced meanwhile; the queue counted the drop.
    if (kova) {
      std::lock_guard kilit(kilit_);
      kova->geri_al(boyut);
    }
    return Karar::dusuruldu;
  }
  return Karar::kuyrukta;
}

}  // namespace norvasta::cekirdek::sekillendirici
