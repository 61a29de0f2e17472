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
using ceviri::D_sayili;

void Motor::limit_ayarla(const std::string& anahtar, std::int64_t indirme, std::int64_t yukleme) {
  if (d_->dur.load()) return;
  auto kilit = mod_kilidi_al();
  const bool onceki = d_->limit_gerekli_mi();
  // A negative value (a hand-edited file) means no limit in that direction, as at start; the
  // shaper would refuse it, and this call must not fail.
  d_->sekillendirici.limit_ayarla(anahtar, std::max<std::int64_t>(indirme, 0), std::max<std::int64_t>(yukleme, 0));
  if (d_->limit_gerekli_mi() != onceki) {
    _modu_tazele(kilit);
  } else if (const auto w = d_->yuva->divert()) {
    // Flows let pass the queue may be this program's: they come back to the shaper.
    if (indirme > 0 || yukleme > 0) w->serbestleri_geri_al();
    w->buyuk_paketler(d_->sekillendirici.buyuk_paket_sigar_mi());
    d_->sinirlilari_bildir(*w);
  }
}

Sonuc Motor::limitleri_duraklat(bool acik) {
  if (d_->dur.load()) return {false, {}};
  {
    auto kilit = mod_kilidi_al();
    if (acik == d_->limitler_acik.load()) return {true, {}};
    const bool onceki = d_->limit_gerekli_mi();
    d_->limitler_acik.store(acik);
    if (d_->limit_gerekli_mi() != onceki) _modu_tazele(kilit);
  }
  return {true, D(acik ? "salter.limit_acik" : "salter.limit_kapali")};
}

Sonuc Motor::engelleri_duraklat(bool acik) {
  if (d_->dur.load()) return {false, {}};
  // The flag first and whatever it was: blocks written from now on follow it even when the pass
  // below stops half-way.
  d_->engeller_acik.store(acik);
  const auto [islenen, hata] = guvenlik_duvari::hepsini_etkinlestir(acik, _bilinen_yollar());
  if (hata) return {false, *hata};
  return {true, D_sayili(acik ? "salter.engel_acik" : "salter.engel_kapali", islenen, {{"sayi", islenen}})};
}

}  // namespace norvasta::sistem::motor
