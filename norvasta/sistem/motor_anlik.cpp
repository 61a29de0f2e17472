// The engine's snapshot and health for the main window's refresh tick, and the forwarders to the
// process scanner. UI thread; each source is read under its own lock, one after the other.

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/motor_durum.h"

namespace norvasta::sistem::motor {

namespace {

// The rule fields of a row; a row without a rule keeps its defaults.
void kural_alanlari(UygulamaSatiri& satir, const kurallar::Kural* kural) {
  if (kural == nullptr) return;
  satir.kurali_var = true;
  satir.engelli = kural->engelli;
  satir.indirme_limiti = kural->indirme;
  satir.yukleme_limiti = kural->yukleme;
}

// The next row of satirlar, as a new row starts but keeping its texts' storage (each caller sets
// all three texts).
UygulamaSatiri& sonraki_satir(std::vector<UygulamaSatiri>& satirlar, std::size_t& n) {
  if (n == satirlar.size()) {
    ++n;
    return satirlar.emplace_back();
  }
  UygulamaSatiri& s = satirlar[n++];
  UygulamaSatiri yeni;
  yeni.anahtar.swap(s.anahtar);
  yeni.ad.swap(s.ad);
  yeni.yol.swap(s.yol);
  s = std::move(yeni);
  return s;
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
  std::vector<UygulamaSatiri> satirlar;
  anlik_durum(satirlar);
  return satirlar;
}

void Motor::anlik_durum(std::vector<UygulamaSatiri>& satirlar) {
  auto olcumler = d_->sayac.anlik();
  // The store's shared copy: a tick over many rules copies none of them.
  const std::shared_ptr<const kurallar::KuralHaritasi> kayitli_ortak = kurallar_.anlik();
  const kurallar::KuralHaritasi& kayitli = *kayitli_ortak;
  surecler::Uygulamalar calisanlar = d_->surecler.uygulamalar();

  // Sorted views on the keys (owned by the readings above, alive until the return), searched by
  // halving: no per-key allocation on this once-a-second path. The store's copy keeps its order;
  // the rules' view is sorted again only for a new copy.
  const std::lock_guard sira_kilidi(d_->sira_kilidi);
  auto& kural_sirasi = d_->kural_sirasi;
  if (d_->sira_kopyasi != kayitli_ortak) {
    kural_sirasi.clear();
    kural_sirasi.reserve(kayitli.size());
    for (auto it = kayitli.begin(); it != kayitli.end(); ++it) {
      kural_sirasi.emplace_back(it->first, static_cast<std::size_t>(it - kayitli.begin()));
    }
    std::sort(kural_sirasi.begin(), kural_sirasi.end());
    d_->sira_kopyasi = kayitli_ortak;
  }
  const auto kural_indeksi = [&kural_sirasi](std::string_view anahtar) -> std::optional<std::size_t> {
    const auto it = std::lower_bound(kural_sirasi.begin(), kural_sirasi.end(), anahtar,
                                     [](const auto& a, std::string_view b) { return a.first < b; });
    if (it == kural_sirasi.end() || it->first != anahtar) return std::nullopt;
    return it->second;
  };
  std::vector<std::string_view> sayilan;
  sayilan.reserve(olcumler.size());
  for (const auto& [anahtar, olcum] : olcumler) sayilan.emplace_back(anahtar);
  std::sort(sayilan.begin(), sayilan.end());
  std::vector<bool> kural_satiri_var(kayitli.size(), false);

  std::size_t n = 0;
  satirlar.reserve(olcumler.size() + kayitli.size() + calisanlar.size());
  for (auto& [anahtar, olcum] : olcumler) {
    UygulamaSatiri& satir = sonraki_satir(satirlar, n);
    satir.anahtar = anahtar;  // sayilan views it
    satir.ad = olcum.uygulama.ad();
    satir.yol = olcum.uygulama.yol();
    satir.indirme_hiz = olcum.indirme_hiz;
    satir.yukleme_hiz = olcum.yukleme_hiz;
    satir.toplam_indirme = olcum.toplam_indirme;
    satir.toplam_yukleme = olcum.toplam_yukleme;
    satir.sessiz_sn = olcum.sessiz_sn;
    if (const auto i = kural_indeksi(satir.anahtar)) {
      kural_satiri_var[*i] = true;
      kural_alanlari(satir, &(kayitli.begin() + static_cast<std::ptrdiff_t>(*i))->second);
    }
  }
  for (std::size_t i = 0; i < kayitli.size(); ++i) {
    if (kural_satiri_var[i]) continue;
    const auto& [anahtar, kural] = *(kayitli.begin() + static_cast<std::ptrdiff_t>(i));
    UygulamaSatiri& satir = sonraki_satir(satirlar, n);
    satir.anahtar = anahtar;
    kural_alanlari(satir, &kural);
    satir.ad = kural.ad;
    satir.yol = kural.yol;
  }
  // Every rule's key is present by now, so these rows never carry a rule.
  for (auto& [anahtar, kayit] : calisanlar) {
    if (kural_indeksi(anahtar) || std::binary_search(sayilan.begin(), sayilan.end(), std::string_view(anahtar))) {
      continue;
    }
    UygulamaSatiri& satir = sonraki_satir(satirlar, n);
    satir.anahtar = anahtar;
    satir.ad = std::move(kayit.ad);
    satir.yol = std::move(kayit.yol);
  }
  satirlar.resize(n);
}

SaglikDurumu Motor::saglik() const {
  SaglikDurumu s;
  s.mod = d_->aktif_divert.load() ? "divert" : "sniff";
  s.islenen_paket = d_->islenen_paket.load(std::memory_order_relaxed);
  s.bekleyen_kuyruk = d_->sekillendirici.kuyruk.bekleyen();
  s.dusurulen = d_->sekillendirici.kuyruk.dusurulen();
  s.gonderilemeyen =
      d_->sekillendirici.kuyruk.gonderilemeyen() + d_->gonderilemeyen.load(std::memory_order_relaxed);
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
