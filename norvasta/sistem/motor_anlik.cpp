// The engine's snapshot and health for the main window's refresh tick, and the forwarders to the
// process scanner. UI thread; each source is read under its own lock, one after the other.

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/motor_durum.h"

namespace norvasta::sistem::motor {

namespace {

struct Gorunum {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The rule fields of a row; a row without a rule keeps its defaults.
void kural_alanlari(UygulamaSatiri& satir, const kurallar::Kural* kural) {
  if (kural == nullptr) return;
  satir.kurali_var = true;
  satir.engelli = kural->engelli;
  satir.indirme_limiti = kural->indirme;
  satir.yukleme_limiti = kural->yukleme;
}

}  // namespace

UygulamaSatiri Motor::_bos_satir(const std::string& anahtar, const std::string& ad,
                                 const std::optional<std::string>& yol, const kurallar::Kural* kural) {
  UygulamaSatiri satir;
  satir.anahtar = anahtar;
  satir.ad = ad;
  satir.yol = yol;
  kural_alanlari(satir, kural);
  return satir;
}

std::vector<UygulamaSatiri> Motor::anlik_durum() {
  auto olcumler = d_->sayac.anlik();
  const kurallar::KuralHaritasi kayitli = kurallar_.hepsi();
  const surecler::Uygulamalar calisanlar = d_->surecler.uygulamalar();

  // The store's copy is an ordered vector: index it once instead of searching it per row.
  std::unordered_map<std::string_view, const kurallar::Kural*, Gorunum, std::equal_to<>> kural_bul;
  kural_bul.reserve(kayitli.size());
  for (const auto& [anahtar, kural] : kayitli) kural_bul.emplace(anahtar, &kural);

  std::vector<UygulamaSatiri> satirlar;
  satirlar.reserve(olcumler.size() + kayitli.size() + calisanlar.size());
  // Views on keys owned by the three readings above, which live until the return.
  std::unordered_set<std::string_view, Gorunum, std::equal_to<>> bilinen;
  bilinen.reserve(satirlar.capacity());

  for (auto& [anahtar, olcum] : olcumler) {
    if (!bilinen.insert(anahtar).second) continue;
    UygulamaSatiri& satir = satirlar.emplace_back();
    satir.anahtar = anahtar;
    satir.ad = olcum.uygulama.ad();
    satir.yol = olcum.uygulama.yol();
    satir.indirme_hiz = olcum.indirme_hiz;
    satir.yukleme_hiz = olcum.yukleme_hiz;
    satir.toplam_indirme = olcum.toplam_indirme;
    satir.toplam_yukleme = olcum.toplam_yukleme;
    satir.sessiz_sn = olcum.sessiz_sn;
    const auto it = kural_bul.find(std::string_view(anahtar));
    kural_alanlari(satir, it == kural_bul.end() ? nullptr : it->second);
  }
  for (const auto& [anahtar, kural] : kayitli) {
    if (bilinen.insert(anahtar).second) satirlar.push_back(_bos_satir(anahtar, kural.ad, kural.yol, &kural));
  }
  // Every rule's key is present by now, so these rows never carry a rule.
  for (const auto& [anahtar, kayit] : calisanlar) {
    if (bilinen.insert(anahtar).second) satirlar.push_back(_bos_satir(anahtar, kayit.ad, kayit.yol, nullptr));
  }
  return satirlar;
}

SaglikDurumu Motor::saglik() const {
  SaglikDurumu s;
  s.mod = d_->aktif_divert.load() ? "divert" : "sniff";
  s.islenen_paket = d_->islenen_paket.load(std::memory_order_relaxed);
  s.bekleyen_kuyruk = d_->sekillendirici.kuyruk.bekleyen();
  s.dusurulen = d_->sekillendirici.kuyruk.dusurulen();
  s.motor_hatasi = hata();
  auto izleyici_hatasi = d_->izleyici.hata();
  s.izleyici_hatasi = izleyici_hatasi && !izleyici_hatasi->empty() ? std::move(izleyici_hatasi) : d_->surecler.hata();
  return s;
}

std::vector<std::string> Motor::hizmetler(const std::string& anahtar) const { return d_->surecler.hizmetler(anahtar); }

std::vector<surecler::BaglantiUclusu> Motor::baglantilar(const std::string& anahtar) const {
  return d_->surecler.baglantilar(anahtar);
}

void Motor::baglanti_toplama(bool acik) {
  // After durdur no scan follows: the switch would change nothing.
  if (d_->dur.load()) return;
  d_->surecler.baglantilari_topla(acik);
}

}  // namespace norvasta::sistem::motor
