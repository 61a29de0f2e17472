// The rule commands: the one door through which the user interface changes what the system does
// to an application. Each keeps the firewall, the rule store and the shaper in step, firewall
// first. Worker thread only, one at a time; a rule is edited as a copy and written back whole, so
// the UI thread's once-a-second read never sees a half-changed rule.

#include <utility>

#include "norvasta/ceviri.h"
#include "norvasta/platform/harf.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/motor_durum.h"

namespace norvasta::sistem::motor {

using ceviri::D;
using kurallar::Json;
using kurallar::Kural;

namespace {

// An empty path is no path: such a program can never be blocked.
std::optional<std::string> yol_ya_da_yok(const std::optional<std::string>& yol) {
  if (yol && !yol->empty()) return yol;
  return std::nullopt;
}

bool yolu_var(const Kural& k) { return k.yol && !k.yol->empty(); }

// The rules file holds UTF-8 only, and Linux reports paths as raw bytes.
bool kaydedilebilir(const std::string& anahtar, const std::optional<std::string>& yol, const std::string& ad) {
  using platform::harf::gecerli_utf8;
  return gecerli_utf8(anahtar) && gecerli_utf8(ad) && (!yol || gecerli_utf8(*yol));
}

// No path, for a block or an unblock, with or without a name to show.
QString yol_yok(const std::string& ad, bool engelle_mi) {
  if (ad.empty()) return D("cekirdek.yol_yok_adsiz");
  return D(engelle_mi ? "cekirdek.yol_yok" : "cekirdek.yol_yok_ac", {{"ad", ad}});
}

// A member of the quota map, or none.
const Json* uye(const Json& harita, const char* ad) {
  const auto it = harita.find(ad);
  return it == harita.end() ? nullptr : &*it;
}

std::int64_t tam_sayi_uyesi(const Json& harita, const char* ad) {
  const Json* d = uye(harita, ad);
  return d == nullptr ? 0 : kurallar::tam_sayiya(*d);
}

// The member when it is exactly one of the two texts.
std::optional<std::string> secim_uyesi(const Json& harita, const char* ad, const char* a, const char* b) {
  const Json* d = uye(harita, ad);
  if (d == nullptr || !d->is_string()) return std::nullopt;
  const auto& s = d->get_ref<const std::string&>();
  if (s == a || s == b) return s;
  return std::nullopt;
}

void kotayi_al(Kural& kural, const Json& kota) {
  if (!kota.is_object()) throw kurallar::TurHatasi("kota bir nesne degil");
  kural.kota_bayt = tam_sayi_uyesi(kota, "kota_bayt");
  if (auto donem = secim_uyesi(kota, "kota_donem", "gunluk", "aylik")) kural.kota_donem = std::move(*donem);
  if (auto eylem = secim_uyesi(kota, "kota_eylem", "kes", "yavaslat")) kural.kota_eylem = std::move(*eylem);
  kural.kota_yavas = tam_sayi_uyesi(kota, "kota_yavas");
  kural.kota_uyari = tam_sayi_uyesi(kota, "kota_uyari");
}

}  // namespace

Kural Motor::_kural_getir(const std::string& anahtar, const std::optional<std::string>& yol, const std::string& ad) {
  const auto verilen = yol_ya_da_yok(yol);
  if (auto mevcut = kurallar_.al(anahtar)) {
    // The stored name stays; a path is only filled in where the rule has none.
    if (verilen && !yolu_var(*mevcut)) mevcut->yol = verilen;
    return std::move(*mevcut);
  }
  return Kural(anahtar, verilen, ad);
}

Sonuc Motor::kural_uygula(const std::string& anahtar, const std::optional<std::string>& yol, const std::string& ad,
                          bool engelli, std::int64_t indirme, std::int64_t yukleme, const std::optional<Json>& kota,
                          const std::optional<Json>& zamanlama) {
  if (d_->dur.load()) return {false, {}};
  // Refused before the firewall step: nothing may change for a rule that cannot be stored.
  if (!kaydedilebilir(anahtar, yol, ad)) return {false, D("cekirdek.yol_gecersiz_ad", {{"ad", ad}})};
  const auto mevcut = kurallar_.al(anahtar);
  const bool kayitli_engel = mevcut && mevcut->engelli;
  // Only a change of the block runs the firewall tool, and it stores the flag itself.
  if (engelli != kayitli_engel) {
    Sonuc s = engel_uygula(anahtar, yol, ad, engelli);
    if (!s.tamam) return s;
  }
  Kural kural = _kural_getir(anahtar, yol, ad);
  kural.indirme = indirme;
  kural.yukleme = yukleme;
  if (kota) kotayi_al(kural, *kota);
  if (zamanlama) kural.zamanlama = cekirdek::zamanlama::sozlukten(*zamanlama);
  kurallar_.yaz(kural);
  // A dropped rule has no limits: 0 and 0 take it out of the shaper.
  limit_ayarla(anahtar, kural.indirme, kural.yukleme);

  if (engelli) return {true, D("cekirdek.engellendi_ad", {{"ad", ad}})};
  if (indirme != 0 || yukleme != 0) return {true, D("cekirdek.limit_uygulandi_ad", {{"ad", ad}})};
  if (!kural.bos_mu()) return {true, D("cekirdek.kota_kaydedildi_ad", {{"ad", ad}})};
  return {true, D("cekirdek.kural_kaldirildi_ad", {{"ad", ad}})};
}

Sonuc Motor::engel_uygula(const std::string& anahtar, const std::optional<std::string>& yol, const std::string& ad,
                          bool engelle_mi) {
  if (d_->dur.load()) return {false, {}};
  const auto verilen = yol_ya_da_yok(yol);
  if (!verilen) return {false, yol_yok(ad, engelle_mi)};
  if (!kaydedilebilir(anahtar, verilen, ad)) return {false, D("cekirdek.yol_gecersiz_ad", {{"ad", ad}})};
  Sonuc s = engelle_mi ? guvenlik_duvari::engelle(*verilen, d_->engeller_acik.load()) : guvenlik_duvari::kaldir(*verilen);
  // A flag is stored only for a block the firewall accepted.
  if (!s.tamam) return s;
  Kural kural = _kural_getir(anahtar, verilen, ad);
  kural.engelli = engelle_mi;
  kurallar_.yaz(kural);
  return s;
}

Sonuc Motor::gecici_engel(const std::optional<std::string>& yol, bool engelle_mi) {
  if (d_->dur.load()) return {false, {}};
  const auto verilen = yol_ya_da_yok(yol);
  if (!verilen) return {false, yol_yok({}, engelle_mi)};
  // The user's rule is never touched: once the state returns, the user's own block must still be
  // told apart from the system's.
  return engelle_mi ? guvenlik_duvari::engelle(*verilen, d_->engeller_acik.load()) : guvenlik_duvari::kaldir(*verilen);
}

std::vector<std::string> Motor::engelli_olanlar(const std::vector<std::string>& yollar) {
  if (d_->dur.load()) return {};
  return guvenlik_duvari::kurali_olanlar(yollar);
}

Sonuc Motor::kurali_sifirla(const std::string& anahtar) {
  if (d_->dur.load()) return {false, {}};
  const auto mevcut = kurallar_.al(anahtar);
  if (!mevcut) return {true, D("cekirdek.kural_yok")};
  if (mevcut->engelli && yolu_var(*mevcut)) {
    Sonuc s = guvenlik_duvari::kaldir(*mevcut->yol);
    if (!s.tamam) return s;
  }
  limit_ayarla(anahtar, 0, 0);
  kurallar_.sil(anahtar);
  return {true, D("cekirdek.kural_kaldirildi_ad", {{"ad", mevcut->ad}})};
}

Sonuc Motor::tum_kurallari_temizle() {
  if (d_->dur.load()) return {false, {}};
  // Every own firewall rule, also those no stored rule asks for (a lost rules file, a system block).
  const int silinen = guvenlik_duvari::hepsini_temizle();
  for (const auto& [anahtar, kural] : kurallar_.hepsi()) {
    limit_ayarla(anahtar, 0, 0);
    kurallar_.sil(anahtar);
  }
  return {true, D("cekirdek.hepsi_kaldirildi", {{"sayi", silinen}})};
}

std::vector<QString> Motor::kurallari_senkronla() {
  std::vector<QString> uyarilar;
  if (d_->dur.load()) return uyarilar;
  for (const auto& [anahtar, kural] : kurallar_.hepsi()) {
    if (!kural.engelli || !yolu_var(kural)) continue;
    // An existing rule counts, enabled or not: only missing blocks are written.
    if (guvenlik_duvari::engelli_mi(*kural.yol)) continue;
    const Sonuc s = guvenlik_duvari::engelle(*kural.yol, d_->engeller_acik.load());
    if (!s.tamam) uyarilar.push_back(QString::fromStdString(kural.ad) + QStringLiteral(": ") + s.mesaj);
  }
  return uyarilar;
}

}  // namespace norvasta::sistem::motor
