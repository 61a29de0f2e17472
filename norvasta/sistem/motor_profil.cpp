// Applying a profile: the rule set is built as the rule commands would build each rule, written
// to the store in one step, then the firewall follows in one batch and the shaper after it, so
// the three end in step exactly as after manual edits. One worker job; it goes on past a failing
// step, since a half-applied set shows the user what happened.

#include <system_error>
#include <utility>
#include <vector>

#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/motor_komut_ic.h"

#include "norvasta/ceviri.h"
#include "norvasta/gunluk.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/motor_durum.h"

namespace norvasta::sistem::motor {

using ceviri::D;
using ceviri::D_sayili;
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

  // The last failing step's message; a flag of its own, so even an empty message is a failure.
  std::optional<QString> hata;
  const kurallar::KuralHaritasi eski = kurallar_.hepsi();
  const auto eskisi = [&eski](const std::string& anahtar) -> std::optional<Kural> {
    const auto it = eski.find(anahtar);
    if (it == eski.end()) return std::nullopt;
    return it->second;
  };
  const auto yolu = [](const Kural& k) -> const std::string* { return k.yol && !k.yol->empty() ? &*k.yol : nullptr; };

  // The whole new set first, as the rule commands would build each rule; then one write of the
  // store, so a run that ends at any moment leaves the old set or the new one; then the firewall,
  // in one batch.
  std::vector<std::string> silinecek;
  std::vector<Kural> yazilacak;
  std::vector<guvenlik_duvari::Istek> engeller;
  std::vector<std::string> engel_anahtari;  // the rule each firewall request belongs to
  for (const auto& [anahtar, kural] : eski) {
    if (hedef.find(anahtar) != hedef.end()) continue;
    silinecek.push_back(anahtar);
    if (kural.engelli && yolu(kural) != nullptr) {
      engeller.push_back({*kural.yol, false});
      engel_anahtari.push_back(anahtar);
    }
  }
  for (const auto& [anahtar, k] : hedef) {
    if (!kaydedilebilir(anahtar, k.yol, k.ad)) {
      hata = D("cekirdek.yol_gecersiz_ad", {{"ad", ceviri::yalitilmis(QString::fromStdString(k.ad))}});
      continue;
    }
    const auto mevcut = eskisi(anahtar);
    // The profile's settings, all of them; the name and path as the rule commands keep them.
    Kural kural = k;
    Kural taban = _kural_getir(anahtar, k.yol, k.ad);
    kural.yol = std::move(taban.yol);
    kural.ad = std::move(taban.ad);
    if (kural.engelli != (mevcut && mevcut->engelli)) {
      // A block can only change for a program with a path: the stored rule then stays.
      if (yolu(kural) == nullptr) {
        hata = yol_yok(k.ad, kural.engelli);
        continue;
      }
      engeller.push_back({*kural.yol, kural.engelli});
      engel_anahtari.push_back(anahtar);
    }
    yazilacak.push_back(std::move(kural));
  }
  try {
    kurallar_.toplu_degistir(silinecek, yazilacak);
  } catch (const std::system_error& e) {
    // Nothing was applied: the log says so, not that the profile was.
    gunluk::g().uyari("profil uygulanamadi kod=%d", e.code().value());
    return depolama_hatasi(e);
  }

  // A block the firewall refused: that program's rule goes back to what it was, in one more write.
  const auto engel_sonuclari = guvenlik_duvari::toplu_uygula(engeller, d_->engeller_acik.load());
  std::vector<std::string> geri_silinecek;
  std::vector<Kural> geri_yazilacak;
  for (std::size_t i = 0; i < engel_sonuclari.size(); ++i) {
    if (engel_sonuclari[i].tamam) continue;
    hata = engel_sonuclari[i].mesaj;
    if (auto k = eskisi(engel_anahtari[i])) {
      geri_yazilacak.push_back(std::move(*k));
    } else {
      geri_silinecek.push_back(engel_anahtari[i]);
    }
  }
  if (!geri_silinecek.empty() || !geri_yazilacak.empty()) {
    try {
      kurallar_.toplu_degistir(geri_silinecek, geri_yazilacak);
    } catch (const std::system_error&) {
      gunluk::g().uyari("kural geri alinamadi");
    }
  }

  // The shaper follows what the store holds now, and the log counts it: a rule put back after a
  // refused block was not applied.
  int kaldirilan = 0;
  int uygulanan = 0;
  for (const std::string& anahtar : silinecek) {
    const auto simdi = kurallar_.al(anahtar);
    limit_ayarla(anahtar, simdi ? simdi->indirme : 0, simdi ? simdi->yukleme : 0);
    if (!simdi) ++kaldirilan;
  }
  for (const Kural& k : yazilacak) {
    const auto simdi = kurallar_.al(k.anahtar);
    limit_ayarla(k.anahtar, simdi ? simdi->indirme : 0, simdi ? simdi->yukleme : 0);
    if (k.bos_mu() ? !simdi : simdi == k) ++uygulanan;
  }
  gunluk::g().bilgi("profil uygulandi kaldirilan=%d uygulanan=%d", kaldirilan, uygulanan);
  if (hata) return {false, std::move(*hata)};
  return {true, D_sayili("profil.uygulandi", uygulanan, {{"sayi", uygulanan}})};
}

}  // namespace norvasta::sistem::motor
