// Applying a profile: the rule set is replaced through the rule commands themselves, so the
// firewall, the store and the shaper end in step exactly as after manual edits. One worker job;
// it goes on past a failing step, since a half-applied set shows the user what happened.

#include <utility>
#include <vector>

#include "norvasta/ceviri.h"
#include "norvasta/gunluk.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/motor_durum.h"

namespace norvasta::sistem::motor {

using ceviri::D;
using kurallar::Json;
using kurallar::Kural;

Sonuc Motor::profili_uygula(const Json& profil) {
  if (d_->dur.load()) return {false, {}};
  if (!profil.is_null() && !profil.is_object()) throw kurallar::TurHatasi("profil bir nesne degil");

  // Built whole before any change: a number field that is not a whole number (DegerHatasi) ends
  // the command here, with nothing changed.
  kurallar::KuralHaritasi hedef;
  if (profil.is_object()) {
    for (const auto& [anahtar, kayit] : profil.items()) {
      try {
        hedef.emplace(anahtar, Kural::sozlukten(anahtar, kayit));
      } catch (const kurallar::TurHatasi&) {
        gunluk::g().uyari("profildeki kural okunamadi, atlandi");
      }
    }
  }

  int kaldirilan = 0;
  int uygulanan = 0;
  // The last failing step's message; a flag of its own, so even an empty message is a failure.
  std::optional<QString> hata;
  const auto say = [&hata](Sonuc s) {
    if (!s.tamam) hata = std::move(s.mesaj);
  };

  // The store's keys as they are before any removal.
  for (const auto& [anahtar, kural] : kurallar_.hepsi()) {
    if (hedef.find(anahtar) != hedef.end()) continue;
    say(kurali_sifirla(anahtar));
    ++kaldirilan;
  }
  for (const auto& [anahtar, k] : hedef) {
    // Always passed, so a profile rule without a quota or ranges clears the stored ones.
    Json kota = Json::object();
    kota["kota_bayt"] = k.kota_bayt;
    kota["kota_donem"] = k.kota_donem;
    kota["kota_eylem"] = k.kota_eylem;
    kota["kota_yavas"] = k.kota_yavas;
    kota["kota_uyari"] = k.kota_uyari;
    say(kural_uygula(anahtar, k.yol, k.ad, k.engelli, k.indirme, k.yukleme, kota,
                     cekirdek::zamanlama::listeye(k.zamanlama)));
    ++uygulanan;
  }

  gunluk::g().bilgi("profil uygulandi kaldirilan=%d uygulanan=%d", kaldirilan, uygulanan);
  if (hata) return {false, std::move(*hata)};
  return {true, D("profil.uygulandi", {{"sayi", uygulanan}})};
}

}  // namespace norvasta::sistem::motor
