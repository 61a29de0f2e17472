// Limit changes and the two master switches. limit_ayarla and limitleri_duraklat run on the UI
// thread (the limits switch, schedule and quota turns) and on the worker (rule commands): each
// holds the mode lock across its before-and-after test, its change and the switch request, so two
// callers never both see the old mode and the handle always ends in the mode of the final limits.

#include <algorithm>

#include "norvasta/ceviri.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/motor_durum.h"

namespace norvasta::sistem::motor {

using ceviri::D;

namespace {

// A mode switch that cannot be lost. _modu_tazele reads the handle it means before it raises the
// request; a pass that opens in the old mode and publishes its handle in between, and has already
// looked at the request flag, would run on in the wrong mode. While the flag is still up no pass
// has begun since it was raised (only the packet thread lowers it, at the top of a pass, and no
// other request can raise it while the mode lock is held), so a handle published before that
// check belongs to a pass that began before the request and may be closed: that pass ends silently and the next
// one opens in the mode of the final limits.
void modu_tazele_kesin(Motor& motor, Motor::Durum& d, const std::unique_lock<std::mutex>& kilit) {
  motor._modu_tazele(kilit);
  // The handle first, then the flag: a handle published by a pass that began after the request
  // is then never taken for one that began before it.
  const auto simdiki = d.yuva->simdiki();
  if (simdiki && d.mod_degisti.load()) d.handle_kapat(&simdiki);
}

}  // namespace

void Motor::limit_ayarla(const std::string& anahtar, std::int64_t indirme, std::int64_t yukleme) {
  if (d_->dur.load()) return;
  auto kilit = mod_kilidi_al();
  const bool onceki = d_->limit_gerekli_mi();
  // A negative value (a hand-edited file) means no limit in that direction, as at start; the
  // shaper would refuse it, and this call must not fail.
  d_->sekillendirici.limit_ayarla(anahtar, std::max<std::int64_t>(indirme, 0), std::max<std::int64_t>(yukleme, 0));
  if (d_->limit_gerekli_mi() != onceki) modu_tazele_kesin(*this, *d_, kilit);
}

Sonuc Motor::limitleri_duraklat(bool acik) {
  if (d_->dur.load()) return {false, {}};
  {
    auto kilit = mod_kilidi_al();
    if (acik == d_->limitler_acik.load()) return {true, {}};
    const bool onceki = d_->limit_gerekli_mi();
    d_->limitler_acik.store(acik);
    if (d_->limit_gerekli_mi() != onceki) modu_tazele_kesin(*this, *d_, kilit);
  }
  return {true, D(acik ? "salter.limit_acik" : "salter.limit_kapali")};
}

Sonuc Motor::engelleri_duraklat(bool acik) {
  if (d_->dur.load()) return {false, {}};
  // The flag first and whatever it was: blocks written from now on follow it even when the pass
  // below stops half-way.
  d_->engeller_acik.store(acik);
  const auto [islenen, hata] = guvenlik_duvari::hepsini_etkinlestir(acik);
  if (hata) return {false, *hata};
  return {true, D(acik ? "salter.engel_acik" : "salter.engel_kapali", {{"sayi", islenen}})};
}

}  // namespace norvasta::sistem::motor
