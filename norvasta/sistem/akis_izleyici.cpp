#include "norvasta/sistem/akis_izleyici.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "norvasta/ayarlar.h"
#include "norvasta/gunluk.h"
#include "norvasta/platform/is_parcacigi.h"
#include "norvasta/platform/yol.h"

namespace norvasta::sistem::akis_izleyici {

namespace ps = platform::paket_surucusu;
namespace sb = platform::surec_bilgisi;

namespace {

struct PortOzeti {
  std::size_t operator()(const PortAnahtari& k) const noexcept {
    return std::hash<std::uint32_t>{}(static_cast<std::uint32_t>(k.first) << 16 ^ static_cast<std::uint32_t>(k.second));
  }
};

struct Bekleyen {
  double zaman = 0.0;  // the first packet's (or the first ask's)
  std::int64_t indirme = 0;
  std::int64_t yukleme = 0;
  std::int64_t paket = 0;
};

// A port whose flows all closed, its owner kept for their late packets: the last flow with other
// ends asked for there.
struct Kapanan {
  std::optional<ps::AkisUclari> sorulan;
};

struct OnbellekGirdisi {
  UygulamaPtr uygulama;
  double yazilma = 0.0;
  std::uint64_t sira = 0;  // insertion order, for equal write times
  std::optional<std::uint64_t> baslangic;  // the process's start time: with the id, one process
};

}  // namespace

struct AkisIzleyici::Durum {
  std::shared_ptr<ps::PaketSurucusu> surucu;
  std::shared_ptr<sb::SurecBilgisi> bilgi;
  std::shared_ptr<const cekirdek::monoton_saat::Saat> saat;
  std::uint32_t pid_siniri = 0;

  // _kilit of the design: guards the flow map only, held for one lookup, test, insertion,
  // removal or copy.
  mutable std::mutex kilit;
  std::unordered_map<PortAnahtari, UygulamaPtr, PortOzeti> port_uygulama;
  std::unordered_map<PortAnahtari, Bekleyen, PortOzeti> bekleyen;  // bytes of keys not mapped yet
  // The keys of bekleyen in the order they began waiting (with that time): the ones due are
  // taken from the front, so a storm of unknown flows costs no walk of the whole map per event.
  std::deque<std::pair<double, PortAnahtari>> bekleyen_sirasi;
  std::unordered_map<PortAnahtari, Kapanan, PortOzeti> kapanan;    // mapped keys with no live flow
  Alacak alacak;
  AkisIzleyici::GecAtanan gec_atanan;  // under kilit

  // The tracker thread's alone.
  std::deque<std::pair<double, PortAnahtari>> silme_kuyrugu;
  std::unordered_map<std::uint32_t, OnbellekGirdisi> pid_onbellek;
  std::uint64_t onbellek_sirasi = 0;
  std::unordered_map<PortAnahtari, std::uint32_t, PortOzeti> tablo;
  double tablo_zamani = 0.0;  // the clock's origin: never read
  // Flows established and not yet closed per key, so that the close of one flow does not take
  // the mapping away from the port's other live flows (a reused port, a listening port).
  std::unordered_map<PortAnahtari, int, PortOzeti> canli;

  // The programs counts named, by the driver's numbers for their executables.
  mutable std::mutex program_kilidi;
  mutable std::map<std::array<std::uint64_t, 2>, UygulamaPtr> program_uygulama;

  // The handle, the stop flag, the end of the thread and the error text.
  mutable std::mutex durum_kilidi;
  mutable std::condition_variable bitti_sinyali;
  std::shared_ptr<ps::Tutamak> w;
  bool dur = false;
  bool basladi = false;
  bool bitti = false;
  std::optional<std::string> hata;

  bool port_uygulama_var(const PortAnahtari& anahtar) const {
    std::lock_guard<std::mutex> l(kilit);
    return port_uygulama.contains(anahtar);
  }

  bool dur_mu() const {
    std::lock_guard<std::mutex> l(durum_kilidi);
    return dur;
  }

  std::shared_ptr<ps::Tutamak> tutamagi_al() {
    std::lock_guard<std::mutex> l(durum_kilidi);
    return std::exchange(w, nullptr);
  }

  void calis();
  void olay_isle(const ps::Adres& olay);
  void kurulma_olayi(PortAnahtari anahtar, std::uint32_t pid);
  std::optional<std::uint32_t> gercek_sahip(int protokol, int yerel_port);
  UygulamaPtr pid_uygulama(std::uint32_t pid);
  void onbellegi_buda(double simdi);
  void gecikmis_silme(double simdi);
};

std::string metin(const Uygulama& uygulama) { return "Uygulama(\"" + uygulama.ad() + "\")"; }

bool engellenebilir(const Uygulama& uygulama) { return uygulama.yol().has_value(); }

void AkisIzleyici::Durum::calis() {
  std::shared_ptr<ps::Tutamak> acik;
  try {
    acik = surucu->ac("true", ps::Katman::FLOW, ps::SNIFF | ps::RECV_ONLY);
    {
      std::lock_guard<std::mutex> l(durum_kilidi);
      w = acik;
    }
    bitti_sinyali.notify_all();  // hazir_bekle waits for the handle first
    ps::Adres olay;
    while (!dur_mu()) {
      acik->al({}, olay);
      olay_isle(olay);
    }
    // Whoever takes the handle out of its field closes it: here, unless durdur did.
    if (auto kalan = tutamagi_al()) kalan->kapat();
  } catch (const std::exception& e) {
    if (auto kalan = tutamagi_al()) {
      try {
        kalan->kapat();
      } catch (...) {
      }
    }
    std::lock_guard<std::mutex> l(durum_kilidi);
    if (!dur) hata = e.what();
  } catch (...) {
    std::lock_guard<std::mutex> l(durum_kilidi);
    if (!dur) hata = "unknown error";
  }
  // Taken down here, before the thread says it ended: a stop that waits for it finds it gone.
  if (acik) acik->bitir();
}

AkisIzleyici::AkisIzleyici(Secenekler secenekler) : d_(std::make_shared<Durum>()) {
  d_->surucu = std::move(secenekler.surucu);
  d_->bilgi = std::move(secenekler.bilgi);
  d_->saat = secenekler.saat ? std::move(secenekler.saat) : cekirdek::monoton_saat::sistem();
  d_->pid_siniri = secenekler.pid_siniri.value_or(SISTEM_PID_SINIRI);
}

AkisIzleyici::~AkisIzleyici() {
  durdur();
  bekle(std::chrono::milliseconds(500));
}

void AkisIzleyici::start() {
  {
    std::lock_guard<std::mutex> l(d_->durum_kilidi);
    if (d_->basladi) return;
    d_->basladi = true;
  }
  // The thread holds the shared state and never touches this object.
  auto d = d_;
  std::thread([d] {
    platform::is_parcacigi::ad_ver("akis-izleyici");
    // A connection of 50 ms is asked for while it lives, also on a machine busy with other work.
    platform::is_parcacigi::oncelik_ver();
    try {
      if (!d->surucu) d->surucu = ps::sistem_surucusu();
      if (!d->bilgi) d->bilgi = sb::olustur();
      d->calis();
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> l(d->durum_kilidi);
      if (!d->dur) d->hata = e.what();
    }
    {
      std::lock_guard<std::mutex> l(d->durum_kilidi);
      d->bitti = true;
    }
    d->bitti_sinyali.notify_all();
  }).detach();
}

void AkisIzleyici::durdur() {
  {
    std::lock_guard<std::mutex> l(d_->durum_kilidi);
    d_->dur = true;
  }
  d_->bitti_sinyali.notify_all();  // a hazir_bekle still waiting for the handle
  if (auto w = d_->tutamagi_al()) {
    try {
      w->kapat();
    } catch (const std::exception& e) {
      gunluk::g().bilgi("akis handle kapatma istisna=%s", ps::istisna_turu(e));
    }
  }
}

bool AkisIzleyici::bekle(std::chrono::milliseconds sure) const {
  std::unique_lock<std::mutex> l(d_->durum_kilidi);
  return d_->bitti_sinyali.wait_for(l, sure, [&] { return !d_->basladi || d_->bitti; });
}

UygulamaPtr AkisIzleyici::uygulama_bul(int protokol, int yerel_port) const {
  std::lock_guard<std::mutex> l(d_->kilit);
  auto it = d_->port_uygulama.find({protokol, yerel_port});
  return it == d_->port_uygulama.end() ? nullptr : it->second;
}

UygulamaPtr AkisIzleyici::program_sahibi(const ps::PaketSurucusu& surucu, const std::array<std::uint64_t, 2>& program) const {
  if (program[0] == 0 && program[1] == 0) return nullptr;
  std::lock_guard<std::mutex> l(d_->program_kilidi);
  if (auto it = d_->program_uygulama.find(program); it != d_->program_uygulama.end()) return it->second;
  std::optional<std::string> yol;
  try {
    yol = surucu.program_yolu(program);
  } catch (...) {
    return nullptr;
  }
  if (!yol || yol->empty()) return nullptr;
  // Named as the process information names a process: by its executable's file name.
  const auto kesme = yol->find_last_of('/');
  std::string ad = platform::yol::gorunen_yol(kesme == std::string::npos ? *yol : yol->substr(kesme + 1));
  try {
    auto uygulama = std::make_shared<const Uygulama>(std::move(yol), std::move(ad));
    if (d_->program_uygulama.size() >= PROGRAM_SINIRI) d_->program_uygulama.clear();
    d_->program_uygulama.emplace(program, uygulama);
    return uygulama;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void AkisIzleyici::bilinmeyen(int protokol, int yerel_port, bool indirme_mi, std::int64_t boyut,
                              const ps::AkisUclari* uclar) {
  UygulamaPtr arada_bulunan;
  {
    std::lock_guard<std::mutex> l(d_->kilit);
    // The owner may have been filed since the caller looked (and its kept bytes handed over):
    // kept now, these would wait for a claim that never comes. A closed port's owner is not this
    // flow's: its bytes wait for the flow's own.
    if (auto m = d_->port_uygulama.find({protokol, yerel_port});
        m != d_->port_uygulama.end() && !d_->kapanan.contains({protokol, yerel_port})) {
      arada_bulunan = m->second;
    } else {
      auto it = d_->bekleyen.find({protokol, yerel_port});
      if (it == d_->bekleyen.end()) {
        if (d_->bekleyen.size() >= BEKLEYEN_SINIRI) return;
        const double simdi = d_->saat->simdi();
        it = d_->bekleyen.emplace(PortAnahtari{protokol, yerel_port}, Bekleyen{simdi, 0, 0, 0}).first;
        d_->bekleyen_sirasi.emplace_back(simdi, it->first);
      }
      (indirme_mi ? it->second.indirme : it->second.yukleme) += boyut;
      ++it->second.paket;
    }
  }
  // Outside the map's lock: the counter takes its own.
  if (arada_bulunan) {
    if (d_->alacak) d_->alacak(*arada_bulunan, indirme_mi ? boyut : 0, indirme_mi ? 0 : boyut);
    return;
  }
  std::shared_ptr<ps::Tutamak> w;
  {
    std::lock_guard<std::mutex> l(d_->durum_kilidi);
    w = d_->w;
  }
  if (!w) return;
  if (uclar != nullptr) {
    w->sahip_sor(*uclar);
  } else {
    w->tazele(static_cast<std::uint8_t>(protokol), static_cast<std::uint16_t>(yerel_port));
  }
}

UygulamaPtr AkisIzleyici::sahibi_bekle(int protokol, int yerel_port, const ps::AkisUclari* uclar) {
  const PortAnahtari anahtar{protokol, yerel_port};
  {
    std::lock_guard<std::mutex> l(d_->kilit);
    if (auto m = d_->port_uygulama.find(anahtar); m != d_->port_uygulama.end()) return m->second;
    // Asked for already (answered in vain, or still on its way): no second wait.
    if (d_->bekleyen.contains(anahtar) || d_->bekleyen.size() >= BEKLEYEN_SINIRI) return nullptr;
    const double simdi = d_->saat->simdi();
    d_->bekleyen.emplace(anahtar, Bekleyen{simdi, 0, 0, 0});
    d_->bekleyen_sirasi.emplace_back(simdi, anahtar);
  }
  std::shared_ptr<ps::Tutamak> w;
  {
    std::lock_guard<std::mutex> l(d_->durum_kilidi);
    w = d_->w;
  }
  if (w && uclar != nullptr) {
    w->sahip_sor_bekle(*uclar, SAHIP_BEKLEME);
  } else if (w) {
    w->tazele_bekle(static_cast<std::uint8_t>(protokol), static_cast<std::uint16_t>(yerel_port), SAHIP_BEKLEME);
  }
  return uygulama_bul(protokol, yerel_port);
}

UygulamaPtr AkisIzleyici::akis_sahibi(int protokol, int yerel_port, const ps::AkisUclari* uclar) {
  const PortAnahtari anahtar{protokol, yerel_port};
  {
    std::lock_guard<std::mutex> l(d_->kilit);
    const auto m = d_->port_uygulama.find(anahtar);
    if (m != d_->port_uygulama.end()) {
      const auto k = d_->kapanan.find(anahtar);
      if (k == d_->kapanan.end() || uclar == nullptr) return m->second;
      // Asked for already and not filed: no live socket of a known owner has these ends (yet).
      if (k->second.sorulan == *uclar) return nullptr;
      k->second.sorulan = *uclar;
    }
  }
  if (!d_->port_uygulama_var(anahtar)) return sahibi_bekle(protokol, yerel_port, uclar);
  std::shared_ptr<ps::Tutamak> w;
  {
    std::lock_guard<std::mutex> l(d_->durum_kilidi);
    w = d_->w;
  }
  if (w) w->sahip_sor_bekle(*uclar, SAHIP_BEKLEME);
  std::lock_guard<std::mutex> l(d_->kilit);
  const auto m = d_->port_uygulama.find(anahtar);
  // A flow filed on the port meanwhile (the one asked for): its owner. Otherwise a late packet of
  // the closed flows, or a flow whose owner is not known yet: never the closed flows' owner.
  if (m == d_->port_uygulama.end() || d_->kapanan.contains(anahtar)) return nullptr;
  return m->second;
}

bool AkisIzleyici::hazir_bekle(std::chrono::milliseconds sure) const {
  const auto son = std::chrono::steady_clock::now() + sure;
  std::shared_ptr<ps::Tutamak> w;
  {
    std::unique_lock<std::mutex> l(d_->durum_kilidi);
    if (!d_->bitti_sinyali.wait_until(l, son, [&] { return d_->w || d_->bitti || d_->dur || !d_->basladi; })) {
      return false;
    }
    if (!d_->w) return false;
    w = d_->w;
  }
  const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(son - std::chrono::steady_clock::now());
  return w->hazir_bekle(std::max(kalan, std::chrono::milliseconds(0)));
}

AkisIzleyici::GecAtanan AkisIzleyici::gec_atanan() const {
  std::lock_guard<std::mutex> l(d_->kilit);
  return d_->gec_atanan;
}

std::map<std::string, UygulamaPtr> AkisIzleyici::bilinen_uygulamalar() const {
  std::vector<UygulamaPtr> hepsi;
  {
    std::lock_guard<std::mutex> l(d_->kilit);
    hepsi.reserve(d_->port_uygulama.size());
    for (const auto& [k, u] : d_->port_uygulama) hepsi.push_back(u);
  }
  std::map<std::string, UygulamaPtr> sonuc;
  for (auto& u : hepsi) sonuc.emplace(u->anahtar(), std::move(u));
  return sonuc;
}

std::optional<std::string> AkisIzleyici::hata() const {
  std::lock_guard<std::mutex> l(d_->durum_kilidi);
  return d_->hata;
}

void AkisIzleyici::Durum::olay_isle(const ps::Adres& olay) {
  const PortAnahtari anahtar{olay.protokol, olay.yerel_port};
  if (olay.olay == OLAY_KURULDU) {
    ++canli[anahtar];
    kurulma_olayi(anahtar, olay.pid);
  } else if (olay.olay == OLAY_KAPANDI) {
    auto it = canli.find(anahtar);
    if (it != canli.end() && it->second > 0) --it->second;
    silme_kuyrugu.emplace_back(saat->simdi() + ayarlar::AKIS_BEKLETME_SN, anahtar);
    if (it == canli.end() || it->second == 0) {
      std::lock_guard<std::mutex> l(kilit);
      if (port_uygulama.contains(anahtar)) kapanan.try_emplace(anahtar);
    }
  }
  gecikmis_silme(saat->simdi());
}

void AkisIzleyici::alacak_kancasi(Alacak kanca) { d_->alacak = std::move(kanca); }

void AkisIzleyici::Durum::kurulma_olayi(PortAnahtari anahtar, std::uint32_t pid) {
  if (pid <= pid_siniri) {
    {
      std::lock_guard<std::mutex> l(kilit);
      if (port_uygulama.contains(anahtar)) return;
    }
    if (auto sahip = gercek_sahip(anahtar.first, anahtar.second); sahip && *sahip != 0) pid = *sahip;
  }
  UygulamaPtr uygulama = pid_uygulama(pid);
  if (!uygulama) return;
  std::optional<Bekleyen> alacak_bayt;
  {
    std::lock_guard<std::mutex> l(kilit);
    port_uygulama[anahtar] = uygulama;
    kapanan.erase(anahtar);
    if (auto it = bekleyen.find(anahtar); it != bekleyen.end()) {
      alacak_bayt = it->second;
      gec_atanan.paket += it->second.paket;
      gec_atanan.bayt += it->second.indirme + it->second.yukleme;
      bekleyen.erase(it);
    }
  }
  // Outside the map's lock: the counter takes its own.
  if (alacak_bayt && alacak) alacak(*uygulama, alacak_bayt->indirme, alacak_bayt->yukleme);
}

std::optional<std::uint32_t> AkisIzleyici::Durum::gercek_sahip(int protokol, int yerel_port) {
  const double simdi = saat->simdi();
  if (simdi - tablo_zamani > TABLO_TAZELEME_SN) {
    std::unordered_map<PortAnahtari, std::uint32_t, PortOzeti> yeni;
    try {
      for (const sb::Soket& s : bilgi->soketler()) {
        if (s.yerel.adres.empty() || !s.sahip || *s.sahip == 0) continue;
        const int p = s.tur == sb::TUR_AKIS ? 6 : 17;
        yeni[{p, s.yerel.port}] = *s.sahip;
      }
    } catch (const sb::ErisimReddi&) {
      yeni.clear();
    } catch (const std::system_error&) {
      yeni.clear();  // the table comes whole or not at all
    }
    tablo = std::move(yeni);
    tablo_zamani = simdi;
  }
  auto it = tablo.find({protokol, yerel_port});
  if (it == tablo.end()) return std::nullopt;
  return it->second;
}

UygulamaPtr AkisIzleyici::Durum::pid_uygulama(std::uint32_t pid) {
  if (pid == 0) return nullptr;
  const double simdi = saat->simdi();
  // Read before the process itself: a process that took the id meanwhile shows as another one at
  // the next event, never as this one.
  std::optional<std::uint64_t> baslangic;
  try {
    baslangic = bilgi->baslangic(pid);
  } catch (const std::system_error&) {
  }
  if (auto it = pid_onbellek.find(pid); it != pid_onbellek.end()) {
    // An id reused by another process comes with another start time. One that cannot be read now
    // (the process ended) still names the process it was cached for: nobody has taken it yet.
    const bool ayni = !baslangic || !it->second.baslangic || *baslangic == *it->second.baslangic;
    if (ayni && simdi - it->second.yazilma < PID_ONBELLEK_OMRU_SN) return it->second.uygulama;
    pid_onbellek.erase(it);
  }
  if (pid_onbellek.size() >= PID_ONBELLEK_SINIRI) onbellegi_buda(simdi);
  std::optional<sb::Surec> surec;
  try {
    surec = bilgi->surec(pid);
  } catch (const sb::SurecYok&) {
    return nullptr;
  } catch (const sb::ErisimReddi&) {
    return nullptr;
  } catch (const std::system_error&) {
    return nullptr;
  }
  // No process or no name: nothing is cached, so the next event queries again. A path that could
  // not be read leaves the application without one (keyed by its name).
  if (!surec || !surec->ad) return nullptr;
  auto uygulama = std::make_shared<const Uygulama>(surec->yol, *surec->ad);
  pid_onbellek[pid] = {uygulama, simdi, onbellek_sirasi++, baslangic};
  return uygulama;
}

void AkisIzleyici::Durum::onbellegi_buda(double simdi) {
  std::vector<std::uint32_t> silinecek;
  for (const auto& [pid, g] : pid_onbellek) {
    if (simdi - g.yazilma >= PID_ONBELLEK_OMRU_SN) silinecek.push_back(pid);
  }
  if (silinecek.empty()) {
    std::vector<std::pair<const std::uint32_t, OnbellekGirdisi>*> sirali;
    sirali.reserve(pid_onbellek.size());
    for (auto& g : pid_onbellek) sirali.push_back(&g);
    std::sort(sirali.begin(), sirali.end(), [](const auto* a, const auto* b) {
      return a->second.yazilma != b->second.yazilma ? a->second.yazilma < b->second.yazilma
                                                    : a->second.sira < b->second.sira;
    });
    const std::size_t adet = std::min(sirali.size(), PID_ONBELLEK_SINIRI / 4);
    for (std::size_t i = 0; i < adet; ++i) silinecek.push_back(sirali[i]->first);
  }
  for (std::uint32_t pid : silinecek) pid_onbellek.erase(pid);
}

void AkisIzleyici::Durum::gecikmis_silme(double simdi) {
  {
    // Bytes of a key nobody claimed in time belong to no known flow.
    std::lock_guard<std::mutex> l(kilit);
    while (!bekleyen_sirasi.empty() && simdi - bekleyen_sirasi.front().first >= BEKLETME_SN) {
      const auto [zaman, anahtar] = bekleyen_sirasi.front();
      bekleyen_sirasi.pop_front();
      // A key claimed meanwhile and waiting again since is not due yet.
      if (auto it = bekleyen.find(anahtar); it != bekleyen.end() && it->second.zaman == zaman) bekleyen.erase(it);
    }
  }
  auto& kuyruk = silme_kuyrugu;
  while (!kuyruk.empty() && kuyruk.front().first <= simdi) {
    const PortAnahtari anahtar = kuyruk.front().second;
    kuyruk.pop_front();
    // A key that still has a live flow keeps the mapping its latest establishment wrote.
    if (auto it = canli.find(anahtar); it != canli.end()) {
      if (it->second > 0) continue;
      canli.erase(it);
    }
    std::lock_guard<std::mutex> l(kilit);
    port_uygulama.erase(anahtar);
    kapanan.erase(anahtar);
  }
}

void AkisIzleyici::_olay_isle(const ps::Adres& olay) { d_->olay_isle(olay); }
void AkisIzleyici::_kurulma_olayi(PortAnahtari anahtar, std::uint32_t pid) { d_->kurulma_olayi(anahtar, pid); }
std::optional<std::uint32_t> AkisIzleyici::_gercek_sahip(int protokol, int yerel_port) {
  return d_->gercek_sahip(protokol, yerel_port);
}
UygulamaPtr AkisIzleyici::_pid_uygulama(std::uint32_t pid) { return d_->pid_uygulama(pid); }
void AkisIzleyici::_onbellegi_buda(double simdi) { d_->onbellegi_buda(simdi); }
void AkisIzleyici::_gecikmis_silme(double simdi) { d_->gecikmis_silme(simdi); }
std::size_t AkisIzleyici::_onbellek_boyu() const { return d_->pid_onbellek.size(); }

}  // namespace norvasta::sistem::akis_izleyici
