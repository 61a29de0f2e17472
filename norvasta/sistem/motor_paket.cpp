// The packet thread: one pass per open handle, and the per-packet path.
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "norvasta/ayarlar.h"
#include "norvasta/gunluk.h"
#include "norvasta/platform/is_parcacigi.h"
#include "norvasta/platform/paket_ayristirici.h"
#include "norvasta/sistem/motor_durum.h"

namespace norvasta::sistem::motor {

namespace ps = platform::paket_surucusu;
namespace pa = platform::paket_ayristirici;

namespace {

// One packet back on its way (serbest: let its flow pass, with its owner's path). A refusal of
// that one packet is its loss, counted in the health record; a handle closed under the pass still
// carries the packet in hand while it is taken down. Any other failure ends the pass.
void geri_gonder(Motor::Durum& d, ps::Tutamak& w, std::span<const std::uint8_t> bayt, const ps::Adres& adres,
                 const std::string_view* serbest) {
  try {
    try {
      if (serbest != nullptr) {
        w.serbest_gonder(bayt, adres, *serbest);
      } else {
        w.gonder(bayt, adres);
      }
    } catch (const ps::KapaliTutamakHatasi&) {
      w.kapanirken_gonder(bayt, adres);
    }
  } catch (const ps::PaketKaybiHatasi&) {
    d.gonderilemeyen.fetch_add(1, std::memory_order_relaxed);
  }
}

// What the delay queue still holds leaves on the handle this divert pass has just left (its take-
// down has not begun): the packet thread queues nothing more on it.
void kuyrugu_bosalt(Motor::Durum& d) noexcept {
  try {
    d.sekillendirici.kuyruk.bosalt();
  } catch (...) {
    // No memory for the hand-over: the packets stay queued and leave on the next divert handle.
  }
}

// The per-packet loop on one open handle. Everything it needs is bound before the first packet;
// it takes no lock of its own, writes no log line and sends with no lock held.
void paketleri_isle(Motor::Durum& d, ps::Tutamak& w, bool divert, std::vector<std::uint8_t>& tampon) {
  akis_izleyici::AkisIzleyici& izleyici = d.izleyici;
  cekirdek::sayac::Sayac& sayac = d.sayac;
  Sekillendirici& sekillendirici = d.sekillendirici;
  const ps::PaketSurucusu& surucu = *d.surucu;
  // The packets of one receive share one reading of the shaper's clock.
  cekirdek::sekillendirici::PartiSaati saat = sekillendirici.parti_saati();
  const std::span<std::uint8_t> alan(tampon);
  ps::Adres adres;
  while (!d.dur.load() && !d.mod_degisti.load()) {
    const std::size_t n = w.al(alan, adres);
    if (!w.ayni_alimdan()) saat.yenile();
    const std::span<const std::uint8_t> bayt(tampon.data(), n);
    const pa::PaketBilgisi bilgi = pa::ayristir(bayt, adres);
    if (!bilgi.tasima_var_mi()) {
      // ICMP and the rest: put back at once in divert mode, never counted or shaped.
      if (divert) geri_gonder(d, w, bayt, adres, nullptr);
      continue;
    }
    // The flow's two ends, for the look-up of its one socket when its owner is not known.
    std::optional<ps::AkisUclari> uclar;
    akis_izleyici::UygulamaPtr uygulama;
    if (divert && adres.sayim == 0) {
      // While packets are held the flow's own owner is wanted before the packet is shaped: a
      // limited flow's first packets would otherwise go by at full speed, and a port just left
      // by another program's flow would name that program for this flow's whole life.
      uclar = pa::uclar(bayt, adres.giden);
      uygulama = izleyici.akis_sahibi(bilgi.protokol, bilgi.yerel_port(), uclar ? &*uclar : nullptr);
    } else {
      uygulama = izleyici.uygulama_bul(bilgi.protokol, bilgi.yerel_port());
      // A count may name its program itself: a connection that ended before it was read is no
      // port's any more.
      if (!uygulama && adres.sayim != 0) uygulama = izleyici.program_sahibi(surucu, adres.program);
      // A count names its flow too: the kernel's counts come for flows no packet asked about.
      if (!uygulama) uclar = pa::uclar(bayt, adres.giden);
    }
    const ps::AkisUclari* uc = uclar ? &*uclar : nullptr;
    // The IP header's length (a handle may copy only the headers), or the bytes the system carried
    // past the handle for a flow let pass.
    const bool sayim = adres.sayim != 0;
    const auto boyut = sayim ? adres.sayim : static_cast<std::int64_t>(bilgi.uzunluk);
    const bool indirme_mi = !bilgi.giden;
    if (uygulama) {
      sayac.ekle(*uygulama, indirme_mi, boyut);
    } else {
      izleyici.bilinmeyen(bilgi.protokol, bilgi.yerel_port(), indirme_mi, boyut, uc);
    }
    if (sayim) continue;
    if (divert) {
      Paket paket(bayt, adres);
      // The record carries its key's hash: no hashing per packet.
      std::optional<cekirdek::uygulama::AnahtarGorunumu> anahtar;
      if (uygulama) anahtar.emplace(*uygulama);
      const auto karar = sekillendirici.karar_ver(anahtar, indirme_mi, boyut, paket, saat);
      if (karar == cekirdek::sekillendirici::Karar::gonder) {
        // A flow of an unlimited program need not come through here again; a limit set later
        // takes it back.
        if (uygulama && sekillendirici.sinirsiz_mi(*uygulama)) {
          const auto& yol = uygulama->yol();
          const std::string_view sahip = yol ? std::string_view(*yol) : std::string_view();
          geri_gonder(d, w, bayt, adres, &sahip);
        } else {
          geri_gonder(d, w, bayt, adres, nullptr);
        }
      } else if (karar == cekirdek::sekillendirici::Karar::dusuruldu) {
        w.dusur(adres);
      }
    }
    d.islenen_paket.fetch_add(1, std::memory_order_relaxed);
  }
}

using TutamakPtr = TutamakYuvasi::TutamakPtr;

// The pass's own close. The handle leaves the published fields first, so a stop or a switch that
// comes now finds nothing to close: each handle has one closer, and the engine never reports its
// own close as a failure.
void kendi_kapat(Motor::Durum& d, const TutamakPtr& w) {
  if (d.yuva->al(&w)) w->kapat();
}

// The previous pass's handle goes only once the new one is in place (make before break): its
// rules still feed it until then, and taking it down gives every packet it holds a verdict.
void birak(TutamakPtr& onceki) noexcept {
  if (onceki) onceki->bitir();
  onceki.reset();
}

// Takes the previous handle down beside the packet thread. It starts as soon as the packet thread
// leaves that handle: what still reaches it gets its verdict at once, and its rules stay until
// the next handle is in place (hazir); the packet thread then reads the new handle at once, while
// the old one's tool runs go on here. A take-down still running from an earlier switch is not
// waited for: meanwhile nobody would give the handle just left its verdicts.
class Sokucu {
 public:
  Sokucu() = default;
  Sokucu(const Sokucu&) = delete;
  Sokucu& operator=(const Sokucu&) = delete;
  ~Sokucu() { bekle(); }

  void birak(TutamakPtr& onceki) noexcept {
    if (!onceki) return;
    hazir();
    bitenleri_topla();
    onceki->sonrakini_bekle();
    try {
      isler_.reserve(isler_.size() + 1);  // the push below cannot fail once the thread runs
      auto bitti = std::make_shared<std::atomic<bool>>(false);
      std::thread is([h = onceki, bitti]() mutable {
        platform::is_parcacigi::ad_ver("tutamak-sokumu");
        motor::birak(h);
        bitti->store(true, std::memory_order_release);
      });
      isler_.push_back({std::move(is), std::move(bitti)});
      bekleyen_ = std::move(onceki);
    } catch (...) {
      // No thread to be had: here, then, once the next handle is in.
      bekleyen_ = std::move(onceki);
      senkron_ = true;
    }
    onceki.reset();
  }
  // The next handle is in place (or will not be): the previous one's rules may go.
  void hazir() noexcept {
    if (!bekleyen_) return;
    bekleyen_->sonraki_hazir();
    if (senkron_) motor::birak(bekleyen_);
    senkron_ = false;
    bekleyen_.reset();
  }
  void bekle() noexcept {
    hazir();
    for (Is& is : isler_) is.is.join();
    isler_.clear();
  }

 private:
  struct Is {
    std::thread is;
    std::shared_ptr<std::atomic<bool>> bitti;
  };
  void bitenleri_topla() noexcept {
    std::erase_if(isler_, [](Is& is) {
      if (!is.bitti->load(std::memory_order_acquire)) return false;
      is.is.join();
      return true;
    });
  }

  std::vector<Is> isler_;
  TutamakPtr bekleyen_;
  bool senkron_ = false;
};

// One pass: take the previous handle down beside this one, open, set the queue, publish, run. The
// handle is closed on leaving, also by an error, and kept in `onceki` for the next pass.
void gecis(Motor::Durum& d, bool divert, std::vector<std::uint8_t>& tampon, TutamakPtr& onceki, Sokucu& sokucu) {
  if (!d.surucu) d.surucu = ps::sistem_surucusu();
  sokucu.birak(onceki);
  TutamakPtr w;
  try {
    w = d.surucu->ac(FILTRE, ps::Katman::NETWORK, divert ? 0 : (ps::SNIFF | ps::RECV_ONLY));
    w->parametre_ayarla(ps::Parametre::QUEUE_LEN, ayarlar::KUYRUK_UZUNLUK);
    w->parametre_ayarla(ps::Parametre::QUEUE_TIME, ayarlar::KUYRUK_SURE_MS);
    d.yuva->yayinla(w, divert);
    d.aktif_divert = divert;
    // After publishing: a limit set from now on finds this handle and tells it itself.
    if (divert) {
      w->buyuk_paketler(d.sekillendirici.buyuk_paket_sigar_mi());
      d.sinirlilari_bildir(*w);
    }
    // The driver answers again: the error indicator goes out.
    d.hata_yaz(std::nullopt);
    sokucu.hazir();
    paketleri_isle(d, *w, divert, tampon);
  } catch (...) {
    sokucu.hazir();
    if (w) {
      if (divert) kuyrugu_bosalt(d);
      try {
        kendi_kapat(d, w);
      } catch (...) {
      }
    }
    onceki = std::move(w);
    throw;
  }
  // What the packet thread queued after a stop or a switch emptied the delay queue leaves on this
  // handle: still published, or closed by the switch and not yet taken down.
  if (divert || d.dur.load() || d.mod_degisti.load()) kuyrugu_bosalt(d);
  onceki = w;
  kendi_kapat(d, w);
}

void beklenmeyen(Motor::Durum& d, std::string_view tur, std::string metin, bool divert) {
  if (metin != d.son_loglanan) {
    gunluk::g().hata("motor istisna=%s divert=%s", tur, divert ? "1" : "0");
    d.son_loglanan = metin;
  }
  d.hata_yaz(std::move(metin));
  // A plain pause: a stop request does not cut it short.
  std::this_thread::sleep_for(d.hata_beklemesi);
}

}  // namespace

void dongu(const std::shared_ptr<Motor::Durum>& d) {
  platform::is_parcacigi::ad_ver("paket-dongusu");
  platform::is_parcacigi::oncelik_ver();
  // The one receive buffer, reused for every packet.
  std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
  TutamakPtr onceki;
  Sokucu sokucu;
  // The flows open now are known before the first packet is handled.
  d->izleyici.hazir_bekle(akis_izleyici::HAZIR_BEKLEME);
  while (!d->dur.load()) {
    d->mod_degisti = false;
    const bool divert = d->limit_gerekli_mi();
    try {
      gecis(*d, divert, tampon, onceki, sokucu);
    } catch (const std::exception& e) {
      // The engine's own close (stop, mode switch) is silent. After a failure nothing is opened
      // at once: the old handle goes before the pause.
      if (!d->dur.load() && !d->mod_degisti.load()) {
        sokucu.bekle();
        birak(onceki);
        beklenmeyen(*d, ps::istisna_turu(e), e.what(), divert);
      }
    } catch (...) {
      if (!d->dur.load() && !d->mod_degisti.load()) {
        sokucu.bekle();
        birak(onceki);
        beklenmeyen(*d, "unknown", "unknown error", divert);
      }
    }
  }
  sokucu.bekle();
  birak(onceki);
  {
    std::lock_guard<std::mutex> l(d->bitti_kilidi);
    d->bitti = true;
  }
  d->bitti_sinyali.notify_all();
}

}  // namespace norvasta::sistem::motor
