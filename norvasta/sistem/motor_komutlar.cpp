// The rule commands: the one door through which the user interface changes what the system does
// to an application. Each keeps the firewall, the rule store and the shaper in step, the store
// first (it changes memory only once its file holds the change). Worker thread only, one at a time; a rule is edited as a copy and written back whole, so
// the UI thread's once-a-second read never sees a half-changed rule.

#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "norvasta/ceviri.h"
#include "norvasta/gunluk.h"
#include "norvasta/platform/harf.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/motor_komut_ic.h"
#include "norvasta/sistem/motor_durum.h"
#include "norvasta/yollar.h"

namespace norvasta::sistem::motor {

using ceviri::D;
using ceviri::D_sayili;
using sistem::yazilamadi;
using kurallar::Json;
using kurallar::Kural;

namespace {

// An empty path is no path: such a program can never be blocked.
std::optional<std::string> yol_ya_da_yok(const std::optional<std::string>& yol) {
  if (yol && !yol->empty()) return yol;
  return std::nullopt;
}

bool yolu_var(const Kural& k) { return k.yol && !k.yol->empty(); }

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

// A store change whose write failed: the store keeps memory and file as they were, so the
// command only says so.
std::optional<Sonuc> depola(const std::function<void()>& degisim) {
  try {
    degisim();
    return std::nullopt;
  } catch (const std::system_error& e) {
    return depolama_hatasi(e);
  }
}

// Stores kural (an empty one removes its key), then, with a path, blocks or unblocks it in the
// firewall; a firewall refusal puts the stored rule back as it was (eski). The store comes first
// so that a rules file that cannot be written leaves the firewall as it was too; a run that ends
// in between leaves a flag that the next start's firewall sync makes true.
Sonuc yaz_ve_engelle(kurallar::KuralDeposu& depo, const Kural& kural, const std::optional<Kural>& eski,
                     const std::string* yol, bool engeller_acik) {
  if (auto hata = depola([&] { depo.yaz(kural); })) return std::move(*hata);
  if (yol == nullptr) return {true, {}};
  Sonuc s = kural.engelli ? guvenlik_duvari::engelle(*yol, engeller_acik) : guvenlik_duvari::kaldir(*yol);
  if (!s.tamam) {
    const std::string& anahtar = kural.anahtar;
    if (depola([&] { eski ? depo.yaz(*eski) : depo.sil(anahtar); })) {
      gunluk::g().uyari("kural geri alinamadi");
    }
  }
  return s;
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

bool kaydedilebilir(const std::string& anahtar, const std::optional<std::string>& yol, const std::string& ad) {
  using platform::harf::gecerli_utf8;
  return gecerli_utf8(anahtar) && gecerli_utf8(ad) && (!yol || gecerli_utf8(*yol));
}

QString yol_yok(const std::string& ad, bool engelle_mi) {
  if (ad.empty()) return D("cekirdek.yol_yok_adsiz");
  return D(engelle_mi ? "cekirdek.yol_yok" : "cekirdek.yol_yok_ac", {{"ad", ceviri::yalitilmis(QString::fromStdString(ad))}});
}

Sonuc depolama_hatasi(const std::system_error& e) {
  gunluk::g().uyari("kurallar yazilamadi kod=%d", e.code().value());
  if (const auto* buyuk = dynamic_cast<const yollar::DosyaCokBuyuk*>(&e)) {
    // Written, the file would be set aside at the next start with every rule in it. The figure
    // in whole megabytes: the window's formatting lives above this layer.
    return {false, D("hata.kural_cok_buyuk", {{"boyut", QString::number(buyuk->sinir() >> 20) + QStringLiteral(" MB")}})};
  }
  return yazilamadi("hata.kural_yazilamadi", e);
}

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
  // Refused before any change: nothing may change for a rule that cannot be stored.
  if (!kaydedilebilir(anahtar, yol, ad)) return {false, D("cekirdek.yol_gecersiz_ad", {{"ad", ceviri::yalitilmis(QString::fromStdString(ad))}})};
  const auto mevcut = kurallar_.al(anahtar);
  const auto verilen = yol_ya_da_yok(yol);
  // Only a change of the block runs the firewall tool.
  const bool engel_degisir = engelli != (mevcut && mevcut->engelli);
  if (engel_degisir && !verilen) return {false, yol_yok(ad, engelli)};
  // Built whole before anything changes: a quota or schedule that is not valid ends it here.
  Kural kural = _kural_getir(anahtar, yol, ad);
  kural.engelli = engelli;
  kural.indirme = indirme;
  kural.yukleme = yukleme;
  if (kota) kotayi_al(kural, *kota);
  if (zamanlama) kural.zamanlama = cekirdek::zamanlama::sozlukten(*zamanlama);
  Sonuc s = yaz_ve_engelle(kurallar_, kural, mevcut, engel_degisir ? &*verilen : nullptr, d_->engeller_acik.load());
  if (!s.tamam) return s;
  // A dropped rule has no limits: 0 and 0 take it out of the shaper.
  limit_ayarla(anahtar, kural.indirme, kural.yukleme);

  if (engelli) return {true, D("cekirdek.engellendi_ad", {{"ad", ceviri::yalitilmis(QString::fromStdString(ad))}})};
  if (indirme != 0 || yukleme != 0) return {true, D("cekirdek.limit_uygulandi_ad", {{"ad", ceviri::yalitilmis(QString::fromStdString(ad))}})};
  if (!kural.bos_mu()) return {true, D("cekirdek.kota_kaydedildi_ad", {{"ad", ceviri::yalitilmis(QString::fromStdString(ad))}})};
  return {true, D("cekirdek.kural_kaldirildi_ad", {{"ad", ceviri::yalitilmis(QString::fromStdString(ad))}})};
}

Sonuc Motor::engel_uygula(const std::string& anahtar, const std::optional<std::string>& yol, const std::string& ad,
                          bool engelle_mi) {
  if (d_->dur.load()) return {false, {}};
  const auto verilen = yol_ya_da_yok(yol);
  if (!verilen) return {false, yol_yok(ad, engelle_mi)};
  if (!kaydedilebilir(anahtar, verilen, ad)) return {false, D("cekirdek.yol_gecersiz_ad", {{"ad", ceviri::yalitilmis(QString::fromStdString(ad))}})};
  const auto mevcut = kurallar_.al(anahtar);
  Kural kural = _kural_getir(anahtar, verilen, ad);
  kural.engelli = engelle_mi;
  return yaz_ve_engelle(kurallar_, kural, mevcut, &*verilen, d_->engeller_acik.load());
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
  const bool engelli = mevcut->engelli && yolu_var(*mevcut);
  // An empty rule removes the key; a refused unblock stores the rule again.
  Sonuc s = yaz_ve_engelle(kurallar_, Kural(anahtar), mevcut, engelli ? &*mevcut->yol : nullptr,
                           d_->engeller_acik.load());
  if (!s.tamam) return s;
  limit_ayarla(anahtar, 0, 0);
  return {true, D("cekirdek.kural_kaldirildi_ad", {{"ad", ceviri::yalitilmis(QString::fromStdString(mevcut->ad))}})};
}

std::vector<std::string> Motor::_bilinen_yollar() const {
  std::vector<std::string> yollar;
  for (const auto& [anahtar, kural] : kurallar_.hepsi()) {
    if (yolu_var(kural)) yollar.push_back(*kural.yol);
  }
  return yollar;
}

Sonuc Motor::tum_kurallari_temizle() {
  if (d_->dur.load()) return {false, {}};
  const kurallar::KuralHaritasi hepsi = kurallar_.hepsi();
  const std::vector<std::string> yollar = _bilinen_yollar();
  // The store first, in one write: a rules file that cannot be written leaves every rule and
  // every block in force. A run that ends before the firewall step leaves blocks no rule asks
  // for, which the next start's sync removes.
  if (auto hata = depola([this] { kurallar_.hepsini_sil(); })) return std::move(*hata);
  // Every own firewall rule, also those no stored rule asks for (a lost rules file, a system block).
  const int silinen = guvenlik_duvari::hepsini_temizle(yollar);
  for (const auto& [anahtar, kural] : hepsi) limit_ayarla(anahtar, 0, 0);
  return {true, D_sayili("cekirdek.hepsi_kaldirildi", silinen, {{"sayi", silinen}})};
}

std::vector<QString> Motor::kurallari_senkronla() {
  std::vector<QString> uyarilar;
  if (d_->dur.load()) return uyarilar;
  const kurallar::KuralHaritasi hepsi = kurallar_.hepsi();
  // A run that ended between the firewall step and the rules file's write can leave a block the
  // window no longer shows. A program with a quota keeps its rule for the quota's first turn,
  // which keeps a cut-off of this period in force and lifts an older one.
  std::vector<std::string> istenen;
  for (const auto& [anahtar, kural] : hepsi) {
    if (yolu_var(kural) && (kural.engelli || kural.kotali_mi())) istenen.push_back(*kural.yol);
  }
  guvenlik_duvari::Temizlik temizlik = guvenlik_duvari::istenmeyenleri_kaldir(istenen, _bilinen_yollar());
  if (temizlik.silinen > 0) gunluk::g().bilgi("senkron istenmeyen engel silindi sayi=%d", temizlik.silinen);
  for (QString& hata : temizlik.hatalar) uyarilar.push_back(std::move(hata));
  // An existing rule counts, enabled or not: only missing blocks are written, all in one batch
  // (the program's own table is written once).
  std::vector<guvenlik_duvari::Istek> eksikler;
  std::vector<const Kural*> sahipler;
  for (const auto& [anahtar, kural] : hepsi) {
    if (!kural.engelli || !yolu_var(kural)) continue;
    if (guvenlik_duvari::engelli_mi(*kural.yol)) continue;
    eksikler.push_back({*kural.yol, true});
    sahipler.push_back(&kural);
  }
  const auto sonuclar = guvenlik_duvari::toplu_uygula(eksikler, d_->engeller_acik.load());
  for (std::size_t i = 0; i < sonuclar.size(); ++i) {
    if (!sonuclar[i].tamam) uyarilar.push_back(QString::fromStdString(sahipler[i]->ad) + QStringLiteral(": ") + sonuclar[i].mesaj);
  }
  return uyarilar;
}

}  // namespace norvasta::sistem::motor
