// The packet thread: one pass per open handle, and the per-packet path.
#include <exception>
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

// The per-packet loop on one open handle. Everything it needs is bound before the first packet;
// it takes no lock of its own, writes no log line and sends with no lock held.
void paketleri_isle(Motor::Durum& d, ps::Tutamak& w, bool divert, std::vector<std::uint8_t>& tampon) {
  akis_izleyici::AkisIzleyici& izleyici = d.izleyici;
  cekirdek::sayac::Sayac& sayac = d.sayac;
  Sekillendirici& sekillendirici = d.sekillendirici;
  const std::span<std::uint8_t> alan(tampon);
  ps::Adres adres;
  while (!d.dur.load() && !d.mod_degisti.load()) {
    const std::size_t n = w.al(alan, adres);
    const std::span<const std::uint8_t> bayt(tampon.data(), n);
    const pa::PaketBilgisi bilgi = pa::ayristir(bayt, adres);
    if (!bilgi.tasima_var_mi()) {
      // ICMP and the rest: put back at once in divert mode, never counted or shaped.
      if (divert) w.gonder(bayt, adres);
      continue;
    }
    const akis_izleyici::UygulamaPtr uygulama = izleyici.uygulama_bul(bilgi.protokol, bilgi.yerel_port());
    const auto boyut = static_cast<std::int64_t>(n);
    const bool indirme_mi = !bilgi.giden;
    if (uygulama) sayac.ekle(*uygulama, indirme_mi, boyut);
    if (divert) {
      Paket paket(bayt, adres);
      std::optional<std::string_view> anahtar;
      if (uygulama) anahtar = uygulama->anahtar();
      if (sekillendirici.isle(anahtar, indirme_mi, boyut, paket)) w.gonder(bayt, adres);
    }
    d.islenen_paket.fetch_add(1, std::memory_order_relaxed);
  }
}

// One pass: open, set the queue, publish, run. The handle is closed on leaving, also by an error;
// a close that fails because the engine closed it already counts as an error of the pass.
void gecis(Motor::Durum& d, bool divert, std::vector<std::uint8_t>& tampon) {
  if (!d.surucu) d.surucu = ps::sistem_surucusu();
  auto w = d.surucu->ac(FILTRE, ps::Katman::NETWORK, divert ? 0 : (ps::SNIFF | ps::RECV_ONLY));
  try {
    w->parametre_ayarla(ps::Parametre::QUEUE_LEN, ayarlar::KUYRUK_UZUNLUK);
    w->parametre_ayarla(ps::Parametre::QUEUE_TIME, ayarlar::KUYRUK_SURE_MS);
    d.yuva->yayinla(w, divert);
    d.aktif_divert = divert;
    // The driver answers again: the error indicator goes out.
    d.hata_yaz(std::nullopt);
    paketleri_isle(d, *w, divert, tampon);
  } catch (...) {
    try {
      w->kapat();
    } catch (...) {
    }
    throw;
  }
  w->kapat();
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
  // The one receive buffer, reused for every packet.
  std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
  while (!d->dur.load()) {
    d->mod_degisti = false;
    const bool divert = d->limit_gerekli_mi();
    try {
      gecis(*d, divert, tampon);
    } catch (const std::exception& e) {
      // The engine's own close (stop, mode switch) is silent.
      if (!d->dur.load() && !d->mod_degisti.load()) beklenmeyen(*d, ps::istisna_turu(e), e.what(), divert);
    } catch (...) {
      if (!d->dur.load() && !d->mod_degisti.load()) beklenmeyen(*d, "unknown", "unknown error", divert);
    }
  }
  {
    std::lock_guard<std::mutex> l(d->bitti_kilidi);
    d->bitti = true;
  }
  d->bitti_sinyali.notify_all();
}

}  // namespace norvasta::sistem::motor
