#include "norvasta/sistem/motor.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "norvasta/gunluk.h"
#include "norvasta/sistem/motor_durum.h"
#include "norvasta/yollar.h"

namespace norvasta::sistem::motor {

namespace ps = platform::paket_surucusu;

// ---- Paket ----

Paket::Paket(std::span<const std::uint8_t> bayt, const ps::Adres& adres) : bayt_(bayt), adres_(adres) {}

Paket::Paket(Paket&& o) : adres_(o.adres_) { sahiplen(o); }

Paket& Paket::operator=(Paket&& o) {
  if (this != &o) {
    adres_ = o.adres_;
    sahiplen(o);
  }
  return *this;
}

Paket::~Paket() = default;

void Paket::sahiplen(Paket& o) {
  if (!o.sahip_.empty() || o.bayt_.empty()) {
    // Owned bytes move over; the buffer (and so the span) stays where it is.
    sahip_ = std::move(o.sahip_);
    bayt_ = sahip_;
    o.bayt_ = {};
  } else {
    sahip_.assign(o.bayt_.begin(), o.bayt_.end());
    bayt_ = sahip_;
  }
}

// ---- TutamakYuvasi ----

void TutamakYuvasi::yayinla(TutamakPtr w, bool divert) {
  std::lock_guard<std::mutex> l(kilit_);
  divert_w_ = divert ? w : nullptr;
  w_ = std::move(w);
  kapanan_.reset();
}

TutamakYuvasi::TutamakPtr TutamakYuvasi::simdiki() const {
  std::lock_guard<std::mutex> l(kilit_);
  return w_;
}

TutamakYuvasi::TutamakPtr TutamakYuvasi::divert() const {
  std::lock_guard<std::mutex> l(kilit_);
  return divert_w_;
}

TutamakYuvasi::TutamakPtr TutamakYuvasi::al(const TutamakPtr* yalniz) {
  std::lock_guard<std::mutex> l(kilit_);
  if (yalniz != nullptr && (!*yalniz || w_ != *yalniz)) return nullptr;
  // The divert field first: the delay queue sends nothing more on this handle as an open one.
  if (divert_w_) kapanan_ = std::exchange(divert_w_, nullptr);
  return std::exchange(w_, nullptr);
}

TutamakYuvasi::TutamakPtr TutamakYuvasi::kapanan() const {
  std::lock_guard<std::mutex> l(kilit_);
  return kapanan_;
}

namespace {

void yuvadan_gonder(const TutamakYuvasi& yuva, Paket&& paket) {
  // The divert field is read once; an error of the send reaches the delay queue, which counts it.
  if (auto w = yuva.divert()) {
    w->gonder(paket.bayt(), paket.adres());
  } else if (auto k = yuva.kapanan()) {
    k->kapanirken_gonder(paket.bayt(), paket.adres());
  } else {
    throw ps::KapaliTutamakHatasi();
  }
}

surecler::SurecIzleyici::Secenekler tarayici_secenekleri(const Motor::Secenekler& s) {
  surecler::SurecIzleyici::Secenekler t;
  t.bilgi = s.bilgi;
  if (s.saat) t.saat = [saat = s.saat] { return saat->simdi(); };
  t.tarama_sn = s.tarama_sn;
  return t;
}

std::shared_ptr<const cekirdek::monoton_saat::Saat> saat_ya_da_sistem(const Motor::Secenekler& s) {
  return s.saat ? s.saat : cekirdek::monoton_saat::sistem();
}

}  // namespace

// ---- Durum ----

Motor::Durum::Durum(const Secenekler& s, std::shared_ptr<TutamakYuvasi> y)
    : surucu(s.surucu),
      hata_beklemesi(s.hata_beklemesi),
      durdurma_suresi(s.durdurma_suresi),
      mod_kancasi(s.mod_kancasi),
      yuva(std::move(y)),
      izleyici({s.surucu, s.bilgi, saat_ya_da_sistem(s), std::nullopt}),
      surecler(tarayici_secenekleri(s)),
      sayac(saat_ya_da_sistem(s)),
      sekillendirici([yuva = yuva](Paket&& p) { yuvadan_gonder(*yuva, std::move(p)); }, saat_ya_da_sistem(s)) {}

void Motor::Durum::sinirlilari_bildir(platform::paket_surucusu::Tutamak& w) const {
  std::vector<std::string> sinirli_yollar;
  std::optional<std::map<std::string, akis_izleyici::UygulamaPtr>> bilinen;
  for (const auto& [anahtar, limit] : sekillendirici.limitler()) {
    if (limit.first <= 0 && limit.second <= 0) continue;
    // The path of a program seen running is its own; a key alone reads back as a path (a name
    // with a backslash in it does not).
    if (!bilinen) bilinen = izleyici.bilinen_uygulamalar();
    if (const auto it = bilinen->find(anahtar); it != bilinen->end() && it->second->yol()) {
      sinirli_yollar.push_back(*it->second->yol());
    } else if (auto yol = yollar::linux_anahtar_yolu(anahtar)) {
      sinirli_yollar.push_back(std::move(*yol));
    }
  }
  w.sinirlilar(sinirli_yollar);
}

bool Motor::Durum::limit_gerekli_mi() const {
  // While the switch is off the shaper is not asked.
  return limitler_acik.load() && sekillendirici.limit_var_mi();
}

void Motor::Durum::hata_yaz(std::optional<std::string> metin) {
  std::lock_guard<std::mutex> l(hata_kilidi);
  hata = std::move(metin);
}

void Motor::Durum::handle_kapat(const TutamakYuvasi::TutamakPtr* yalniz) {
  auto w = yuva->al(yalniz);
  if (!w) return;
  try {
    w->kapat();
  } catch (const ps::KapaliTutamakHatasi&) {
    // The packet thread took it down meanwhile (after a switch it had seen): not a failure.
  } catch (const std::exception& e) {
    gunluk::g().bilgi("motor handle kapatma istisna=%s", ps::istisna_turu(e));
  } catch (...) {
    gunluk::g().bilgi("motor handle kapatma istisna=%s", "unknown");
  }
}

// ---- Motor ----

Motor::Motor(kurallar::KuralDeposu& kural_deposu) : Motor(kural_deposu, Secenekler{}) {}

Motor::Motor(kurallar::KuralDeposu& kural_deposu, Secenekler secenekler)
    : kurallar_(kural_deposu), d_(std::make_shared<Durum>(secenekler, std::make_shared<TutamakYuvasi>())) {
  // Bytes seen before their flow's owner was known are counted once it is. The tracker's thread
  // holds the state, so the hook must not hold it too.
  std::weak_ptr<Durum> zayif = d_;
  d_->izleyici.alacak_kancasi([zayif](const akis_izleyici::Uygulama& u, std::int64_t indirme, std::int64_t yukleme) {
    auto d = zayif.lock();
    if (!d) return;
    if (indirme > 0) d->sayac.ekle(u, true, indirme);
    if (yukleme > 0) d->sayac.ekle(u, false, yukleme);
  });
}

Motor::~Motor() {
  if (basladi_ && !durduruldu_) durdur();
  // A packet thread that did not end in time holds its own share of the state.
  if (thread_.joinable()) thread_.detach();
}

void Motor::basla() {
  if (basladi_) return;
  basladi_ = true;
  _limitleri_kurallardan_yukle();
  d_->izleyici.start();
  d_->surecler.start();
  d_->sekillendirici.basla();
  thread_ = std::thread([d = d_] { dongu(d); });
}

void Motor::durdur() {
  if (durduruldu_) return;
  durduruldu_ = true;
  // What waits leaves on the divert handle before the stop flag goes up: once it is up, the
  // packet thread closes that handle at its next packet, under these sends.
  d_->sekillendirici.durdur();
  d_->dur = true;
  d_->izleyici.durdur();
  d_->surecler.durdur();
  _handle_kapat();
  if (thread_.joinable()) {
    if (bekle(d_->durdurma_suresi))
      thread_.join();
    else
      thread_.detach();
  }
  // The flow tracker's handle is down once it returns, as the packet handles are.
  d_->izleyici.bekle(d_->durdurma_suresi);
}

bool Motor::bekle(std::chrono::milliseconds sure) const {
  if (!basladi_) return true;
  std::unique_lock<std::mutex> l(d_->bitti_kilidi);
  return d_->bitti_sinyali.wait_for(l, sure, [&] { return d_->bitti; });
}

akis_izleyici::AkisIzleyici& Motor::izleyici() noexcept { return d_->izleyici; }
surecler::SurecIzleyici& Motor::surecler() noexcept { return d_->surecler; }
cekirdek::sayac::Sayac& Motor::sayac() noexcept { return d_->sayac; }
Sekillendirici& Motor::sekillendirici() noexcept { return d_->sekillendirici; }

bool Motor::limitler_acik() const noexcept { return d_->limitler_acik.load(); }
void Motor::limitler_acik_ayarla(bool acik) noexcept { d_->limitler_acik.store(acik); }
bool Motor::engeller_acik() const noexcept { return d_->engeller_acik.load(); }
void Motor::engeller_acik_ayarla(bool acik) noexcept { d_->engeller_acik.store(acik); }

std::optional<std::string> Motor::hata() const {
  std::lock_guard<std::mutex> l(d_->hata_kilidi);
  return d_->hata;
}

std::int64_t Motor::islenen_paket() const noexcept { return d_->islenen_paket.load(std::memory_order_relaxed); }
bool Motor::aktif_divert() const noexcept { return d_->aktif_divert.load(); }

bool Motor::limit_gerekli_mi() const { return d_->limit_gerekli_mi(); }

void Motor::_limitleri_kurallardan_yukle() {
  for (const auto& [anahtar, kural] : kurallar_.hepsi()) {
    if (kural.indirme == 0 && kural.yukleme == 0) continue;
    // A negative number in a hand-edited file means no limit in that direction; the shaper would
    // refuse it and the engine would not start.
    d_->sekillendirici.limit_ayarla(anahtar, std::max<std::int64_t>(kural.indirme, 0),
                                    std::max<std::int64_t>(kural.yukleme, 0));
  }
}

std::unique_lock<std::mutex> Motor::mod_kilidi_al() { return std::unique_lock<std::mutex>(d_->mod_kilidi); }

void Motor::_modu_tazele() {
  auto kilit = mod_kilidi_al();
  _modu_tazele(kilit);
}

void Motor::_modu_tazele(const std::unique_lock<std::mutex>&) {
  // The handle this request means: the one published now. A handle the packet thread publishes
  // after this point is already opened in the new mode and must stay open.
  const auto eski = d_->yuva->simdiki();
  // Delayed packets go out on the old handle first, while the packet thread still runs on it: once
  // the flag is up, the packet thread may close that handle at its next packet.
  d_->sekillendirici.kuyruk.bosalt();
  d_->mod_degisti = true;
  // Then what the packet thread queued behind those while they went (a later packet of a flow
  // with packets held waits for them): lost with the handle, it would reach its peer after the
  // packets that came after it.
  d_->sekillendirici.kuyruk.bosalt();
  if (d_->mod_kancasi) d_->mod_kancasi();
  d_->handle_kapat(&eski);
  // A pass that opened in the old mode and published its handle after `eski` was read, having
  // already looked at the flag, would run on in the wrong mode. While the flag is still up no pass
  // has begun since it was raised (only the packet thread lowers it, at the top of a pass, and the
  // mode lock keeps other requests out), so the handle published now belongs to such a pass and
  // may be closed. The handle is read before the flag, so a handle of a later pass is never taken
  // for it.
  const auto simdiki = d_->yuva->simdiki();
  if (simdiki && d_->mod_degisti.load()) d_->handle_kapat(&simdiki);
}

void Motor::_handle_kapat() { d_->handle_kapat(nullptr); }

void Motor::_gonder(Paket&& paket) { yuvadan_gonder(*d_->yuva, std::move(paket)); }

}  // namespace norvasta::sistem::motor
