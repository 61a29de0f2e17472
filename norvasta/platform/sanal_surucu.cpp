/*
 * Simulates a packet driver in memory: packets, flow events and failures are injected by the
 * caller, and sends are counted or recorded instead of leaving the machine. Each handle opened
 * through ac gets an Arka backend, and driver and backends share one Durum with a single mutex and
 * condition variable. An injected item goes through ekle into its layer's queue, where a blocked
 * al picks it up; opens, parameters, sends and closes go into lists that the query members copy
 * out. Hooks run with the mutex released, so they may call back into the driver. The functions at
 * the end build raw IPv4 and IPv6 packets to inject.
 */
#include "norvasta/platform/sanal_surucu.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace norvasta::platform::sanal_surucu {

using paket_surucusu::KapaliTutamakHatasi;
using paket_surucusu::PaketSurucusuHatasi;
using paket_surucusu::TutamakArka;

namespace {

// One queue entry, either a packet or flow event, or a receive failure: when hata is set, al
// throws it and ignores the other two fields.
struct Oge {
  Bayt bayt;
  Adres adres;
  std::optional<std::string> hata;
};

// An injected failure: how many more times (negative: always) and the texts in turn.
struct Ariza {
  std::vector<std::string> metinler;
  int kez = 0;
  std::size_t sira = 0;

  // Takes the next failure text, or nothing when disarmed. Texts {A, B} with kez 3 give A, B, A
  // and then nothing; a negative kez is never decremented, so it never runs out. Callers hold the
  // driver's lock, since both counters change here.
  std::optional<std::string> al() {
    if (kez == 0 || metinler.empty()) return std::nullopt;
    std::string metin = metinler[sira % metinler.size()];
    ++sira;
    if (kez > 0) --kez;
    return metin;
  }
};

// Index into the two-element arrays of Durum; every layer other than NETWORK shares slot 1.
std::size_t sira(Katman k) { return k == Katman::NETWORK ? 0 : 1; }

}  // namespace

// Held by shared_ptr from the driver and from each backend, so a handle that outlives its
// SanalSurucu still has valid state to work on.
struct SanalSurucu::Durum {
  mutable std::mutex kilit;
  mutable std::condition_variable degisti;
  std::deque<Oge> kuyruk[2];
  int bekleyen[2] = {0, 0};
  // Weak, so remembering the latest handle doesn't keep it open; son_tutamak returns null once its
  // owners have let go.
  std::weak_ptr<Tutamak> son[2];
  // Starts at 1 because failed opens are recorded with number 0.
  std::uint64_t sonraki_numara = 1;
  Ariza ac_ariza[2];
  Ariza parametre_ariza;
  Ariza gonderme_ariza;
  bool gonderme_yalniz_paket = false;
  Ariza kapatma_ariza;
  bool akis_var = true;
  std::optional<std::string> surum = std::string("2.2.2");
  std::vector<Acilis> acilislar;
  std::vector<ParametreKaydi> parametreler;
  std::vector<Gonderim> gonderimler;
  std::vector<Kapanis> kapanislar;

  // Read without the lock on the send and receive paths.
  std::atomic<bool> kayit{true};
  // Mirrors whether gonderme_ariza still has failures left, so gonder_ can decide without the
  // lock; it must be updated wherever kez changes.
  std::atomic<bool> gonderme_arizasi_var{false};
  std::atomic<bool> kanca_var{false};
  std::atomic<std::uint64_t> gonderim_sayisi{0};
  std::atomic<std::uint64_t> geri_alma_sayisi{0};
  std::atomic<std::uint64_t> dusurme_sayisi{0};
  std::function<void(Nokta, std::uint64_t)> kanca;

  // The benchmark source: set before the receiver reads it, then only counted down.
  std::vector<std::pair<Bayt, Adres>> tekrar;
  // Also guards tekrar itself: while nonzero the receiving thread may read the set without a lock,
  // and only at zero may tekrarla replace it.
  std::atomic<std::uint64_t> tekrar_kalan{0};
  std::size_t tekrar_sira = 0;  // the one receiving thread's

  // Copies the hook under the lock and runs the copy after releasing it. Callers must not hold
  // kilit: it isn't recursive, so taking it again here would deadlock.
  void cagir(Nokta n, std::uint64_t numara) {
    if (!kanca_var.load(std::memory_order_acquire)) return;
    std::function<void(Nokta, std::uint64_t)> k;
    {
      std::lock_guard<std::mutex> l(kilit);
      k = kanca;
    }
    if (k) k(n, numara);
  }

  void ekle(Katman katman, Oge oge) {
    {
      std::lock_guard<std::mutex> l(kilit);
      kuyruk[sira(katman)].push_back(std::move(oge));
    }
    degisti.notify_all();
  }
};

namespace {

// Backend of one handle. Closing has two stages: kapali_ stops ordinary sends and receives, while
// bitti_ also stops the sends made during shutdown.
class Arka final : public TutamakArka {
 public:
  Arka(std::shared_ptr<SanalSurucu::Durum> d, std::uint64_t numara, Katman katman, std::uint32_t bayraklar,
       bool hic_almaz)
      : d_(std::move(d)), numara_(numara), katman_(katman), bayraklar_(bayraklar), hic_almaz_(hic_almaz) {}

  // The closed check comes first, so a closed handle doesn't use up an injected failure. Only
  // settings that succeed are recorded.
  void parametre_ayarla(Parametre parametre, std::uint64_t deger) override {
    d_->cagir(Nokta::parametre, numara_);
    std::lock_guard<std::mutex> l(d_->kilit);
    if (kapali_) throw KapaliTutamakHatasi();
    if (auto hata = d_->parametre_ariza.al()) throw PaketSurucusuHatasi(*hata, 87);
    d_->parametreler.push_back({numara_, parametre, deger});
    d_->degisti.notify_all();
  }

  // Tries the repeating set first without a lock, then the layer's queue, and otherwise blocks
  // until an item arrives or the handle closes. Handles on the same layer share one queue, so each
  // entry reaches just one of them.
  std::size_t al(std::span<std::uint8_t> tampon, Adres& adres) override {
    const bool tekrar_olur = katman_ == Katman::NETWORK && !hic_almaz_;
    if (tekrar_olur) {
      if (auto n = tekrardan_al(tampon, adres)) return *n;
    }
    std::unique_lock<std::mutex> l(d_->kilit);
    auto& kuyruk = d_->kuyruk[sira(katman_)];
    bool haber_verildi = false;
    // Counted once per wait, not per wake-up: the receivers of both layers share one condition,
    // and a notify on every wake-up kept two idle receivers waking each other without end.
    bool sayildi = false;
    // Must run with the lock held on each way out of the wait, or bekleyen_alici would go on
    // counting a receiver that has left. Calling it when nothing was counted does nothing.
    auto sayimi_birak = [&] {
      if (sayildi) --d_->bekleyen[sira(katman_)];
      sayildi = false;
    };
    for (;;) {
      // Tested before the queue, so a closed handle throws even when entries are still queued;
      // those stay for another handle on the layer.
      if (kapali_) {
        sayimi_birak();
        throw KapaliTutamakHatasi();
      }
      if (!hic_almaz_ && !kuyruk.empty()) break;
      if (tekrar_olur && d_->tekrar_kalan.load(std::memory_order_acquire) != 0) {
        // A repeating round started while this receive waited.
        sayimi_birak();
        l.unlock();
        // Comes back empty if the round ended or the handle closed in the meantime; the loop then
        // checks everything again under the lock.
        if (auto n = tekrardan_al(tampon, adres)) return *n;
        l.lock();
        continue;
      }
      if (!haber_verildi) {
        // The hook runs unlocked, so a test can inject or close from it; look again afterwards.
        haber_verildi = true;
        l.unlock();
        d_->cagir(Nokta::alma_bekliyor, numara_);
        l.lock();
        continue;
      }
      if (!sayildi) {
        sayildi = true;
        ++d_->bekleyen[sira(katman_)];
        d_->degisti.notify_all();
      }
      // No predicate is needed: a spurious or unrelated wake-up just goes round the loop and waits
      // again, still counted once.
      d_->degisti.wait(l);
    }
    sayimi_birak();
    Oge oge = std::move(kuyruk.front());
    kuyruk.pop_front();
    d_->degisti.notify_all();
    l.unlock();
    d_->cagir(Nokta::alindi, numara_);
    if (oge.hata) throw PaketSurucusuHatasi(*oge.hata, 31);
    // The entry has already left the queue, so a packet too big for the buffer is lost: 60 bytes
    // into a 40-byte buffer throws, and the next receive gets the entry after it.
    if (oge.bayt.size() > tampon.size()) throw PaketSurucusuHatasi("The data area passed to a system call is too small.", 122);
    std::copy(oge.bayt.begin(), oge.bayt.end(), tampon.begin());
    adres = oge.adres;
    return oge.bayt.size();
  }

  void gonder(std::span<const std::uint8_t> paket, const Adres& adres) override { gonder_(paket, adres, false); }
  // Still works after kapat, since it tests bitti_ and not kapali_; it also skips the flag check
  // and injected send failures. A refused attempt is recorded before the throw.
  void kapanirken_gonder(std::span<const std::uint8_t> paket, const Adres& adres) override {
    d_->cagir(Nokta::gonderiliyor, numara_);
    std::lock_guard<std::mutex> l(d_->kilit);
    Gonderim kayit{numara_, Bayt(paket.begin(), paket.end()), adres, std::this_thread::get_id(), !bitti_, false};
    kayit.kapanirken = true;
    if (d_->kayit.load(std::memory_order_relaxed)) d_->gonderimler.push_back(kayit);
    d_->degisti.notify_all();
    if (bitti_) throw KapaliTutamakHatasi();
    d_->gonderim_sayisi.fetch_add(1, std::memory_order_relaxed);
  }
  void bitir() noexcept override {
    std::lock_guard<std::mutex> l(d_->kilit);
    bitti_ = true;
  }
  void serbest_gonder(std::span<const std::uint8_t> paket, const Adres& adres, std::string_view) override {
    gonder_(paket, adres, true);
  }
  void serbestleri_geri_al() noexcept override { d_->geri_alma_sayisi.fetch_add(1, std::memory_order_relaxed); }
  void dusur(const Adres&) override { d_->dusurme_sayisi.fetch_add(1, std::memory_order_relaxed); }

  // With recording off, no failure armed, the handle open and flags that permit sending, it only
  // bumps the counter, without locking or waking waiters. Otherwise it takes the lock and checks
  // closed, flags and injected failure in that order, so a send refused earlier doesn't use up a
  // failure. Failed attempts are recorded too.
  void gonder_(std::span<const std::uint8_t> paket, const Adres& adres, bool serbest) {
    d_->cagir(Nokta::gonderiliyor, numara_);
    const bool yalniz_say = !d_->kayit.load(std::memory_order_relaxed) &&
                            !d_->gonderme_arizasi_var.load(std::memory_order_relaxed);
    if (yalniz_say && !kapali_atomik_.load(std::memory_order_acquire) &&
        (bayraklar_ & (paket_surucusu::SNIFF | paket_surucusu::RECV_ONLY)) == 0) {
      d_->gonderim_sayisi.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    std::lock_guard<std::mutex> l(d_->kilit);
    Gonderim kayit{numara_, Bayt(paket.begin(), paket.end()), adres, std::this_thread::get_id(), false, serbest};
    // Captures kayit by reference, so basarili has to be set before this is called to show up in
    // the stored copy.
    auto kaydet = [&] {
      if (d_->kayit.load(std::memory_order_relaxed)) d_->gonderimler.push_back(kayit);
      d_->degisti.notify_all();
    };
    if (kapali_) {
      kaydet();
      throw KapaliTutamakHatasi();
    }
    if ((bayraklar_ & (paket_surucusu::SNIFF | paket_surucusu::RECV_ONLY)) != 0) {
      kaydet();
      throw PaketSurucusuHatasi("The parameter is incorrect.", 87);
    }
    if (auto hata = d_->gonderme_ariza.al()) {
      // Brings the lock-free flag back in line after al took one: with kez 1 it drops to false and
      // the fast path opens again, while a negative kez keeps it true.
      d_->gonderme_arizasi_var.store(d_->gonderme_ariza.kez != 0, std::memory_order_relaxed);
      kaydet();
      if (d_->gonderme_yalniz_paket) throw paket_surucusu::PaketKaybiHatasi(*hata, 1232);
      throw PaketSurucusuHatasi(*hata, 1);
    }
    kayit.basarili = true;
    d_->gonderim_sayisi.fetch_add(1, std::memory_order_relaxed);
    kaydet();
  }

  // The handle is marked closed before an injected failure is thrown, so it stays closed even when
  // closing reports an error. The notify wakes blocked receives, which then throw
  // KapaliTutamakHatasi.
  void kapat() override {
    d_->cagir(Nokta::kapatiliyor, numara_);
    std::optional<std::string> hata;
    {
      std::lock_guard<std::mutex> l(d_->kilit);
      kapali_ = true;
      kapali_atomik_.store(true, std::memory_order_release);
      d_->kapanislar.push_back({numara_, std::this_thread::get_id()});
      hata = d_->kapatma_ariza.al();
    }
    d_->degisti.notify_all();
    if (hata) throw PaketSurucusuHatasi(*hata, 6);
  }

 private:
  // Serves the repeating set in turn: two packets with a count of 5 come out as first, second,
  // first, second, first. It takes no lock and tekrar_sira is a plain field, so only one thread
  // may receive this way. Packets longer than the buffer are cut to fit, whereas the queue path
  // throws.
  std::optional<std::size_t> tekrardan_al(std::span<std::uint8_t> tampon, Adres& adres) {
    auto& kalan = d_->tekrar_kalan;
    std::uint64_t n = kalan.load(std::memory_order_acquire);
    if (n == 0 || kapali_atomik_.load(std::memory_order_acquire)) return std::nullopt;
    const auto& [bayt, adr] = d_->tekrar[d_->tekrar_sira];
    d_->tekrar_sira = (d_->tekrar_sira + 1) % d_->tekrar.size();
    const std::size_t boy = std::min(bayt.size(), tampon.size());
    std::memcpy(tampon.data(), bayt.data(), boy);
    adres = adr;
    // Counted down last: once it reads 0 the set may be replaced.
    kalan.store(n - 1, std::memory_order_release);
    // Wakes a bekle caller waiting for the round to finish.
    if (n == 1) d_->degisti.notify_all();
    return boy;
  }

  std::shared_ptr<SanalSurucu::Durum> d_;
  std::uint64_t numara_;
  Katman katman_;
  std::uint32_t bayraklar_;
  bool hic_almaz_;
  bool kapali_ = false;  // under the driver's lock
  bool bitti_ = false;   // taken down; under the driver's lock
  std::atomic<bool> kapali_atomik_{false};
};

}  // namespace

SanalSurucu::SanalSurucu() : d_(std::make_shared<Durum>()) {}

SanalSurucu::~SanalSurucu() = default;

// Failed opens are recorded as well, with number 0 and basarili false, before the throw. A missing
// flow layer is reported ahead of an injected failure, which therefore stays armed.
std::shared_ptr<Tutamak> SanalSurucu::ac(std::string_view filtre, Katman katman, std::uint32_t bayraklar) {
  std::uint64_t numara = 0;
  {
    std::lock_guard<std::mutex> l(d_->kilit);
    Acilis a{0, std::string(filtre), katman, bayraklar, false};
    if (katman == Katman::FLOW && !d_->akis_var) {
      d_->acilislar.push_back(a);
      d_->degisti.notify_all();
      throw PaketSurucusuHatasi("The parameter is incorrect.", 87);
    }
    if (auto hata = d_->ac_ariza[sira(katman)].al()) {
      d_->acilislar.push_back(a);
      d_->degisti.notify_all();
      throw PaketSurucusuHatasi(*hata, 2);
    }
    numara = d_->sonraki_numara++;
    a.numara = numara;
    a.basarili = true;
    d_->acilislar.push_back(a);
  }
  // The text "false" is the only filter acted on: such a handle never receives and just blocks
  // until closed. Other filters are recorded but not matched against packets.
  auto t = std::make_shared<Tutamak>(std::make_unique<Arka>(d_, numara, katman, bayraklar, filtre == "false"), numara,
                                     katman, bayraklar);
  {
    std::lock_guard<std::mutex> l(d_->kilit);
    d_->son[sira(katman)] = t;
  }
  d_->degisti.notify_all();
  // Called last and unlocked, so the hook already finds the new handle through son_tutamak.
  d_->cagir(Nokta::acildi, numara);
  return t;
}

bool SanalSurucu::akis_katmani_var_mi() const {
  std::lock_guard<std::mutex> l(d_->kilit);
  return d_->akis_var;
}

std::optional<std::string> SanalSurucu::surum() const {
  std::lock_guard<std::mutex> l(d_->kilit);
  return d_->surum;
}

void SanalSurucu::paket_ekle(Bayt bayt, bool giden) {
  Adres a;
  a.giden = giden;
  // The IP version is the top four bits of the first byte: 0x60 gives 6, 0x45 gives 4. An empty
  // packet counts as not IPv6.
  a.ipv6 = !bayt.empty() && (bayt[0] >> 4) == 6;
  paket_ekle(std::move(bayt), a);
}

void SanalSurucu::paket_ekle(Bayt bayt, const Adres& adres) {
  Adres a = adres;
  a.katman = Katman::NETWORK;
  d_->ekle(Katman::NETWORK, {std::move(bayt), a, std::nullopt});
}

// Flow events carry no bytes, so al returns 0 for them and the details arrive in the address.
void SanalSurucu::akis_olayi_ekle(std::uint8_t olay, std::uint8_t protokol, std::uint16_t yerel_port,
                                  std::uint32_t pid, bool ipv6) {
  Adres a;
  a.katman = Katman::FLOW;
  a.olay = olay;
  a.protokol = protokol;
  a.yerel_port = yerel_port;
  a.pid = pid;
  a.ipv6 = ipv6;
  d_->ekle(Katman::FLOW, {{}, a, std::nullopt});
}

// The failure queues behind items already injected, so a receiver gets those first and then the
// throw.
void SanalSurucu::alma_hatasi_ekle(Katman katman, std::string metin) {
  d_->ekle(katman, {{}, Adres{}, std::move(metin)});
}

// adet counts packets, not passes over the set: three packets with adet 4 deliver the first one
// twice. The call is silently ignored for an empty set, which would break the modulo in
// tekrardan_al, or while a round is running.
void SanalSurucu::tekrarla(std::vector<std::pair<Bayt, Adres>> paketler, std::uint64_t adet) {
  if (paketler.empty()) return;
  // Only while no earlier round is running: the receiving thread reads the set without a lock.
  if (d_->tekrar_kalan.load(std::memory_order_acquire) != 0) return;
  d_->tekrar = std::move(paketler);
  d_->tekrar_sira = 0;
  {
    // Under the lock, so a receive that is about to wait cannot miss the start.
    std::lock_guard<std::mutex> l(d_->kilit);
    d_->tekrar_kalan.store(adet, std::memory_order_release);
  }
  d_->degisti.notify_all();
}

bool SanalSurucu::tekrar_bitti_mi() const { return d_->tekrar_kalan.load(std::memory_order_acquire) == 0; }

// Replaces any earlier failure for the layer and starts again at the first text; kez 0 disarms it.
void SanalSurucu::ac_hatasi(Katman katman, std::vector<std::string> metinler, int kez) {
  std::lock_guard<std::mutex> l(d_->kilit);
  d_->ac_ariza[sira(katman)] = {std::move(metinler), kez, 0};
}

void SanalSurucu::parametre_hatasi(std::string metin, int kez) {
  std::lock_guard<std::mutex> l(d_->kilit);
  d_->parametre_ariza = {{std::move(metin)}, kez, 0};
}

void SanalSurucu::gonderme_hatasi(std::string metin, int kez, bool yalniz_paket) {
  std::lock_guard<std::mutex> l(d_->kilit);
  d_->gonderme_ariza = {{std::move(metin)}, kez, 0};
  d_->gonderme_yalniz_paket = yalniz_paket;
  d_->gonderme_arizasi_var.store(kez != 0, std::memory_order_relaxed);
}

void SanalSurucu::kapatma_hatasi(std::string metin, int kez) {
  std::lock_guard<std::mutex> l(d_->kilit);
  d_->kapatma_ariza = {{std::move(metin)}, kez, 0};
}

// Affects later opens only; flow handles already open keep working.
void SanalSurucu::akis_katmani_ayarla(bool var) {
  std::lock_guard<std::mutex> l(d_->kilit);
  d_->akis_var = var;
}

void SanalSurucu::surum_ayarla(std::optional<std::string> surum) {
  std::lock_guard<std::mutex> l(d_->kilit);
  d_->surum = std::move(surum);
}

void SanalSurucu::kayit_tut(bool acik) { d_->kayit.store(acik, std::memory_order_relaxed); }

// An empty function removes the hook. A call that had already copied the old one may still run it
// after this returns.
void SanalSurucu::kanca_ayarla(std::function<void(Nokta, std::uint64_t)> kanca) {
  std::lock_guard<std::mutex> l(d_->kilit);
  d_->kanca_var.store(static_cast<bool>(kanca), std::memory_order_release);
  d_->kanca = std::move(kanca);
}

std::vector<Acilis> SanalSurucu::acilislar() const {
  std::lock_guard<std::mutex> l(d_->kilit);
  return d_->acilislar;
}

std::vector<ParametreKaydi> SanalSurucu::parametreler() const {
  std::lock_guard<std::mutex> l(d_->kilit);
  return d_->parametreler;
}

std::vector<Gonderim> SanalSurucu::gonderimler() const {
  std::lock_guard<std::mutex> l(d_->kilit);
  return d_->gonderimler;
}

std::vector<Kapanis> SanalSurucu::kapanislar() const {
  std::lock_guard<std::mutex> l(d_->kilit);
  return d_->kapanislar;
}

// Counts successful sends even with recording off, whereas gonderimler also lists failed attempts
// but only while recording is on.
std::uint64_t SanalSurucu::gonderim_sayisi() const { return d_->gonderim_sayisi.load(std::memory_order_relaxed); }
std::uint64_t SanalSurucu::geri_alma_sayisi() const { return d_->geri_alma_sayisi.load(std::memory_order_relaxed); }
std::uint64_t SanalSurucu::dusurme_sayisi() const { return d_->dusurme_sayisi.load(std::memory_order_relaxed); }

int SanalSurucu::bekleyen_alici(Katman katman) const {
  std::lock_guard<std::mutex> l(d_->kilit);
  return d_->bekleyen[sira(katman)];
}

std::size_t SanalSurucu::kuyrukta(Katman katman) const {
  std::lock_guard<std::mutex> l(d_->kilit);
  return d_->kuyruk[sira(katman)].size();
}

std::shared_ptr<Tutamak> SanalSurucu::son_tutamak(Katman katman) const {
  std::lock_guard<std::mutex> l(d_->kilit);
  return d_->son[sira(katman)].lock();
}

// The condition is tested before the deadline, so a zero sure still gets one check, and a last
// check follows the final wait.
bool SanalSurucu::bekle(const std::function<bool()>& kosul, Sure sure) const {
  // The condition may call this driver's members, so it runs unlocked; short waits in between
  // make up for a change that slips between the test and the wait.
  const auto son = std::chrono::steady_clock::now() + sure;
  for (;;) {
    if (kosul()) return true;
    const auto simdi = std::chrono::steady_clock::now();
    if (simdi >= son) return false;
    std::unique_lock<std::mutex> l(d_->kilit);
    d_->degisti.wait_for(l, std::min<std::chrono::steady_clock::duration>(son - simdi, std::chrono::milliseconds(2)));
  }
}

bool SanalSurucu::alici_bekle(Katman katman, int adet, Sure sure) const {
  return bekle([&] { return bekleyen_alici(katman) >= adet; }, sure);
}

// Failed opens count too, since they are in the same list.
bool SanalSurucu::acilis_bekle(std::size_t adet, Sure sure) const {
  return bekle([&] { return acilislar().size() >= adet; }, sure);
}

// Waits on recorded attempts, refused ones included, so the number can only grow while recording
// is on.
bool SanalSurucu::gonderim_bekle(std::uint64_t adet, Sure sure) const {
  return bekle([&] { return gonderimler().size() >= adet; }, sure);
}

namespace {

// Appends in network byte order: 0x1234 becomes 0x12, 0x34.
void ekle16(Bayt& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// Builds the transport header plus yuk zero bytes: 20 bytes of header for TCP (6), 8 for UDP (17),
// none for other protocols, whose ports are ignored. Checksums stay 0.
Bayt tasima(std::uint8_t protokol, std::uint16_t kaynak, std::uint16_t hedef, std::size_t yuk) {
  Bayt b;
  if (protokol == 6) {
    ekle16(b, kaynak);
    ekle16(b, hedef);
    b.resize(20, 0);
    b[12] = 5 << 4;  // data offset: 5 words
    b[13] = 0x18;    // PSH, ACK
  } else if (protokol == 17) {
    ekle16(b, kaynak);
    ekle16(b, hedef);
    // The UDP length includes its own 8-byte header, so a yuk of 12 gives 20.
    ekle16(b, static_cast<std::uint16_t>(8 + yuk));
    ekle16(b, 0);
  }
  b.resize(b.size() + yuk, 0);
  return b;
}

}  // namespace

// Fixed 20-byte header without options, its checksum left 0. UDP with a yuk of 10 gives 20 + 8 +
// 10 = 38 as total length; that field has 16 bits, so larger totals wrap.
Bayt ipv4_paket(std::uint8_t protokol, std::uint16_t kaynak_port, std::uint16_t hedef_port, std::size_t yuk) {
  const Bayt t = tasima(protokol, kaynak_port, hedef_port, yuk);
  Bayt b;
  b.push_back(0x45);
  b.push_back(0);
  ekle16(b, static_cast<std::uint16_t>(20 + t.size()));
  ekle16(b, 0x1234);
  ekle16(b, 0x4000);  // don't fragment
  b.push_back(64);
  b.push_back(protokol);
  ekle16(b, 0);
  for (std::uint8_t x : {10, 0, 0, 2, 93, 184, 216, 34}) b.push_back(x);
  b.insert(b.end(), t.begin(), t.end());
  return b;
}

// Each entry of ek_basliklar is the protocol number of one 8-byte extension header. With {0, 44}
// and protocol 6, the base header names 0, the first extension names 44 and the second names 6, so
// the chain ends at the transport header.
Bayt ipv6_paket(std::uint8_t protokol, std::uint16_t kaynak_port, std::uint16_t hedef_port, std::size_t yuk,
                const std::vector<std::uint8_t>& ek_basliklar) {
  const Bayt t = tasima(protokol, kaynak_port, hedef_port, yuk);
  Bayt ekler;
  for (std::size_t i = 0; i < ek_basliklar.size(); ++i) {
    const std::uint8_t sonraki = i + 1 < ek_basliklar.size() ? ek_basliklar[i + 1] : protokol;
    const std::size_t bas = ekler.size();
    ekler.resize(bas + 8, 0);
    ekler[bas] = sonraki;  // the fragment header's offset stays 0: a first fragment
  }
  Bayt b = {0x60, 0, 0, 0};
  // The IPv6 length leaves out the 40-byte base header but includes the extensions.
  ekle16(b, static_cast<std::uint16_t>(ekler.size() + t.size()));
  b.push_back(ek_basliklar.empty() ? protokol : ek_basliklar.front());
  b.push_back(64);
  // 8 fixed bytes plus two 16-byte addresses; the source starts at offset 8, the destination at
  // 24.
  b.resize(8 + 32, 0);
  b[8] = 0xfd;
  b[24] = 0x20;
  b[25] = 0x01;
  b.insert(b.end(), ekler.begin(), ekler.end());
  b.insert(b.end(), t.begin(), t.end());
  return b;
}

}  // namespace norvasta::platform::sanal_surucu
