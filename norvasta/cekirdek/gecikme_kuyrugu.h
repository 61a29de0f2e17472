#pragma once
// The delay queue: holds packets until their send time and sends them from its own thread through
// the send function given at construction. A bounded min-heap ordered by send time, ties by arrival.
//
// Threads: ekle on the packet thread; bosalt on the thread that switches modes; bekleyen and the
// counters from anywhere; durdur at shutdown. One lock guards the heap, the sequence counter and the
// stop flag; it is never held while the send function runs and no other lock is taken under it. The
// send function may run on the sender thread and on a caller of bosalt/durdur at the same time.
// The sender thread holds the shared state, so a sender that durdur gave up on stays valid.
// Sends take turns (the sender thread, bosalt and durdur), so packets leave in the order they are
// taken out of the heap.
//
// P is the engine's packet: a move-only (or movable) value owned by the queue until it is sent.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "norvasta/ayarlar.h"
#include "norvasta/cekirdek/monoton_saat.h"
#include "norvasta/cokme.h"
#include "norvasta/platform/is_parcacigi.h"

namespace norvasta::cekirdek::sekillendirici {

template <class P>
class Sekillendirici;

// The packets of one order unit (an application in one direction): while any of them is held, a
// new one queues behind them. tutulan counts those queued until each one's send has returned; the
// other fields are the shaper's, under its lock.
struct SiraBirimi {
  std::atomic<std::int64_t> tutulan{0};
  double son_zaman = 0.0;  // the latest send time given to one of them
  bool birak = false;      // their limit ended: the held ones go at the unit's next packet
};

template <class P>
class GecikmeKuyrugu {
 public:
  // Sends one packet; may throw, which costs that packet only (counted in gonderilemeyen).
  using Gonder = std::function<void(P&&)>;

  static constexpr std::size_t KAPASITE = ayarlar::MAKS_KUYRUK_PAKET;
  // The sender's own longest wait, and how long durdur waits for the sender to end.
  static constexpr double EN_UZUN_BEKLEME_SN = 0.5;
  static constexpr std::chrono::seconds DURDURMA_SURESI{2};

  explicit GecikmeKuyrugu(Gonder gonder, std::shared_ptr<const monoton_saat::Saat> saat = monoton_saat::sistem());
  // Stops the sender without sending what waits (call durdur first to send it).
  ~GecikmeKuyrugu();
  GecikmeKuyrugu(const GecikmeKuyrugu&) = delete;
  GecikmeKuyrugu& operator=(const GecikmeKuyrugu&) = delete;

  // Starts the sender thread; a second call throws std::logic_error.
  void basla();
  // True: queued (paket moved from). False: the queue is full, the drop is counted, and paket is
  // left untouched for the caller to drop. Any send time is accepted. Allocates nothing.
  bool ekle(double gonderim_zamani, P&& paket);
  // The same for a packet that entered at `giris` on the queue's clock (the caller's reading as
  // it came): the hold it is queued for counts towards en_uzun_tutma_sn.
  bool ekle(double gonderim_zamani, P&& paket, double giris);
  // The same for a packet of an order unit, counted in its tutulan until its send has returned.
  bool ekle(double gonderim_zamani, P&& paket, double giris, std::shared_ptr<SiraBirimi> birim);
  // The unit's packets due later than `zaman` are due at `zaman`, in their order (ties leave by
  // arrival); the rest keep their times.
  void one_al(const SiraBirimi& birim, double zaman);
  std::int64_t bekleyen() const;
  // Sends everything waiting now, in send-time order; returns how many were taken out.
  std::int64_t bosalt();
  // Sends everything waiting now, stops the sender and waits at most DURDURMA_SURESI for it.
  void durdur();

  std::int64_t dusurulen() const noexcept { return d_->dusurulen.load(std::memory_order_relaxed); }
  std::int64_t gonderilemeyen() const noexcept { return d_->gonderilemeyen.load(std::memory_order_relaxed); }
  // The longest hold a packet was queued for: its send time less the moment it entered, in
  // seconds (0 until one waited). The queue's own times, whatever the machine's wake-ups do.
  double en_uzun_tutma_sn() const noexcept {
    return static_cast<double>(d_->en_uzun_tutma_ns.load(std::memory_order_relaxed)) / 1e9;
  }

  // Test seam: makes the sender read the clock again (a test clock that moved wakes nobody).
  void uyandir();

 private:
  friend class Sekillendirici<P>;

  struct Girdi {
    Girdi(double z, std::uint64_t s, P&& p, std::shared_ptr<SiraBirimi> b)
        : zaman(z), sira(s), paket(std::move(p)), birim(std::move(b)) {}
    double zaman;
    std::uint64_t sira;
    P paket;
    std::shared_ptr<SiraBirimi> birim;
  };
  // Heap order: true when a leaves after b. An object, not a function pointer, so the heap's
  // steps inline it.
  struct Sonra {
    bool operator()(const Girdi& a, const Girdi& b) const noexcept {
      return a.zaman > b.zaman || (a.zaman == b.zaman && a.sira > b.sira);
    }
  };
  static bool sonra(const Girdi& a, const Girdi& b) noexcept { return Sonra{}(a, b); }
  struct Durum {
    Gonder gonder;
    std::shared_ptr<const monoton_saat::Saat> saat;
    std::mutex kilit;
    std::condition_variable kosul;
    std::condition_variable bitti_kosul;
    // Sends under way (the sender's one, or a bosalt/durdur batch); under kilit. Each waits for
    // the others to end (bosalt and durdur only so long), and sira_kosul says when one did.
    int gonderen = 0;
    std::condition_variable sira_kosul;
    std::vector<Girdi> yigin;
    std::uint64_t sira = 0;
    bool dur = false;
    bool bitti = false;
    std::atomic<std::int64_t> dusurulen{0};
    std::atomic<std::int64_t> gonderilemeyen{0};
    std::atomic<std::int64_t> en_uzun_tutma_ns{0};
  };

  using Son = std::chrono::steady_clock::time_point;
  static void dongu(std::shared_ptr<Durum> d);
  static void tek_gonder(Durum& d, P&& paket, const std::shared_ptr<SiraBirimi>& birim) noexcept;
  static void gonder_sirayla(Durum& d, std::vector<Girdi>& girdiler);
  // Takes every entry out, in send-time order, once no other send is under way (or at `son`) and
  // counts a send under way; sends them and ends it.
  std::int64_t hepsini_gonder(bool dur, Son son);
  bool yigina_koy(double gonderim_zamani, P&& paket, std::shared_ptr<SiraBirimi> birim);
  void dusene_say() noexcept { d_->dusurulen.fetch_add(1, std::memory_order_relaxed); }
  void bekle_ve_birak(Son son);

  std::shared_ptr<Durum> d_;
  std::thread thread_;
  bool basladi_ = false;
};

// ---- template bodies ----

template <class P>
GecikmeKuyrugu<P>::GecikmeKuyrugu(Gonder gonder, std::shared_ptr<const monoton_saat::Saat> saat)
    : d_(std::make_shared<Durum>()) {
  if (!gonder) throw std::invalid_argument("GecikmeKuyrugu: bos gonderme islevi");
  if (!saat) throw std::invalid_argument("GecikmeKuyrugu: saat yok");
  d_->gonder = std::move(gonder);
  d_->saat = std::move(saat);
  d_->yigin.reserve(KAPASITE);
}

template <class P>
GecikmeKuyrugu<P>::~GecikmeKuyrugu() {
  {
    std::lock_guard kilit(d_->kilit);
    d_->dur = true;
  }
  d_->kosul.notify_all();
  bekle_ve_birak(std::chrono::steady_clock::now() + DURDURMA_SURESI);
}

template <class P>
void GecikmeKuyrugu<P>::basla() {
  if (basladi_) throw std::logic_error("GecikmeKuyrugu::basla: thread already started");
  basladi_ = true;
  thread_ = std::thread(&GecikmeKuyrugu::dongu, d_);
}

template <class P>
bool GecikmeKuyrugu<P>::ekle(double gonderim_zamani, P&& paket) {
  return yigina_koy(gonderim_zamani, std::move(paket), nullptr);
}

template <class P>
bool GecikmeKuyrugu<P>::yigina_koy(double gonderim_zamani, P&& paket, std::shared_ptr<SiraBirimi> birim) {
  bool en_erken;
  {
    std::lock_guard kilit(d_->kilit);
    if (d_->yigin.size() >= KAPASITE) {
      dusene_say();
      return false;
    }
    if (birim) birim->tutulan.fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t sira = d_->sira++;
    d_->yigin.emplace_back(gonderim_zamani, sira, std::move(paket), std::move(birim));
    std::push_heap(d_->yigin.begin(), d_->yigin.end(), Sonra{});
    en_erken = d_->yigin.front().sira == sira;
  }
  // The sender sleeps until the earliest send time: only a packet that became the earliest moves
  // that, so a packet behind it wakes nobody (one wake per queued packet cost a system call each).
  if (en_erken) d_->kosul.notify_one();
  return true;
}

template <class P>
bool GecikmeKuyrugu<P>::ekle(double gonderim_zamani, P&& paket, double giris) {
  return ekle(gonderim_zamani, std::move(paket), giris, nullptr);
}

template <class P>
bool GecikmeKuyrugu<P>::ekle(double gonderim_zamani, P&& paket, double giris, std::shared_ptr<SiraBirimi> birim) {
  if (!yigina_koy(gonderim_zamani, std::move(paket), std::move(birim))) return false;
  const auto tutma = static_cast<std::int64_t>((gonderim_zamani - giris) * 1e9);
  auto eski = d_->en_uzun_tutma_ns.load(std::memory_order_relaxed);
  while (tutma > eski && !d_->en_uzun_tutma_ns.compare_exchange_weak(eski, tutma, std::memory_order_relaxed)) {
  }
  return true;
}

template <class P>
void GecikmeKuyrugu<P>::one_al(const SiraBirimi& birim, double zaman) {
  {
    std::lock_guard kilit(d_->kilit);
    bool degisti = false;
    for (Girdi& g : d_->yigin) {
      if (g.birim.get() == &birim && g.zaman > zaman) {
        g.zaman = zaman;
        degisti = true;
      }
    }
    if (!degisti) return;
    std::make_heap(d_->yigin.begin(), d_->yigin.end(), Sonra{});
  }
  d_->kosul.notify_one();
}

template <class P>
std::int64_t GecikmeKuyrugu<P>::bekleyen() const {
  std::lock_guard kilit(d_->kilit);
  return static_cast<std::int64_t>(d_->yigin.size());
}

template <class P>
std::int64_t GecikmeKuyrugu<P>::bosalt() {
  return hepsini_gonder(false, std::chrono::steady_clock::now() + DURDURMA_SURESI);
}

template <class P>
void GecikmeKuyrugu<P>::durdur() {
  const Son son = std::chrono::steady_clock::now() + DURDURMA_SURESI;
  hepsini_gonder(true, son);
  bekle_ve_birak(son);
}

template <class P>
std::int64_t GecikmeKuyrugu<P>::hepsini_gonder(bool dur, Son son) {
  // The heap keeps its reserved storage for later ekle calls: it gets a fresh buffer, made before
  // the lock is taken, and the old one leaves with the packets.
  std::vector<Girdi> girdiler;
  girdiler.reserve(KAPASITE);
  {
    std::unique_lock kilit(d_->kilit);
    // After the send the sender thread may be in; one stuck in a send is not waited for long.
    d_->sira_kosul.wait_until(kilit, son, [this] { return d_->gonderen == 0; });
    ++d_->gonderen;
    girdiler.swap(d_->yigin);
    if (dur) d_->dur = true;
  }
  if (dur) d_->kosul.notify_all();
  std::sort(girdiler.begin(), girdiler.end(), [](const Girdi& a, const Girdi& b) { return sonra(b, a); });
  gonder_sirayla(*d_, girdiler);
  {
    std::lock_guard kilit(d_->kilit);
    --d_->gonderen;
  }
  d_->sira_kosul.notify_all();
  return static_cast<std::int64_t>(girdiler.size());
}

template <class P>
void GecikmeKuyrugu<P>::uyandir() {
  { std::lock_guard kilit(d_->kilit); }
  d_->kosul.notify_all();
}

template <class P>
void GecikmeKuyrugu<P>::tek_gonder(Durum& d, P&& paket, const std::shared_ptr<SiraBirimi>& birim) noexcept {
  try {
    d.gonder(std::move(paket));
  } catch (...) {
    d.gonderilemeyen.fetch_add(1, std::memory_order_relaxed);
  }
  // Only now may a later packet of the unit pass the queue by.
  if (birim) birim->tutulan.fetch_sub(1, std::memory_order_release);
}

template <class P>
void GecikmeKuyrugu<P>::gonder_sirayla(Durum& d, std::vector<Girdi>& girdiler) {
  for (Girdi& g : girdiler) tek_gonder(d, std::move(g.paket), g.birim);
}

template <class P>
void GecikmeKuyrugu<P>::dongu(std::shared_ptr<Durum> d) {
  platform::is_parcacigi::ad_ver("gecikme-kuyrugu");
  // A delayed packet leaves at its time also on a busy machine: its wait counts against the cap.
  platform::is_parcacigi::oncelik_ver();
  std::unique_lock kilit(d->kilit);
  try {
    for (;;) {
      while (!d->dur && d->yigin.empty()) d->saat->bekle(kilit, d->kosul, EN_UZUN_BEKLEME_SN);
      if (d->dur) break;
      const double kalan = d->yigin.front().zaman - d->saat->simdi();
      if (kalan > 0) {
        d->saat->bekle(kilit, d->kosul, std::min(kalan, EN_UZUN_BEKLEME_SN));
        continue;
      }
      // A flush under way sends first; then the heap as it is by then.
      if (d->gonderen > 0) {
        d->sira_kosul.wait(kilit, [&] { return d->gonderen == 0 || d->dur; });
        continue;
      }
      std::pop_heap(d->yigin.begin(), d->yigin.end(), Sonra{});
      Girdi& son = d->yigin.back();
      P paket = std::move(son.paket);
      std::shared_ptr<SiraBirimi> birim = std::move(son.birim);
      d->yigin.pop_back();
      ++d->gonderen;
      kilit.unlock();
      tek_gonder(*d, std::move(paket), birim);
      {
        // Whatever the send left of the packet is freed before the lock is taken again.
        [[maybe_unused]] P bitti = std::move(paket);
        birim.reset();
      }
      kilit.lock();
      --d->gonderen;
      d->sira_kosul.notify_all();
    }
  } catch (...) {
    // Only a failing lock or wait gets here; the thread ends as if stopped.
    cokme::thread_kancasi(std::current_exception());
    if (!kilit.owns_lock()) kilit.lock();
  }
  d->bitti = true;
  d->bitti_kosul.notify_all();
}

template <class P>
void GecikmeKuyrugu<P>::bekle_ve_birak(Son son) {
  if (!thread_.joinable()) return;
  bool bitti;
  {
    std::unique_lock kilit(d_->kilit);
    bitti = d_->bitti_kosul.wait_until(kilit, son, [this] { return d_->bitti; });
  }
  // A sender stuck in a send is left to end on its own; it holds the shared state.
  if (bitti)
    thread_.join();
  else
    thread_.detach();
}

}  // namespace norvasta::cekirdek::sekillendirici
