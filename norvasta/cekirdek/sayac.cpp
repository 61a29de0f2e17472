/*
 * Counts bytes per application as packets arrive and derives speeds at a reading, from the growth
 * since each key's measurement point. sira_ maps a key to an index in kayitlar_; records are never
 * removed, so the index stays right even when the vector reallocates. anlik moves measurement
 * points and extends histories, so one reading affects the next, while gecmis_al only copies.
 */
#include "norvasta/cekirdek/sayac.h"

#include <stdexcept>

namespace norvasta::cekirdek::sayac {

void Sayac::Halka::ekle(HizCifti cift) {
  if (adet < ciftler.size()) {
    ciftler[(bas + adet) % ciftler.size()] = cift;
    ++adet;
  } else {
    // Full: the oldest pair makes room.
    ciftler[bas] = cift;
    // bas now marks the next oldest pair: with three slots and bas 0, a fourth pair lands in slot
    // 0 and bas becomes 1.
    bas = (bas + 1) % ciftler.size();
  }
}

Sayac::Sayac(std::shared_ptr<const monoton_saat::Saat> saat) : saat_(std::move(saat)) {
  if (!saat_) throw std::invalid_argument("Sayac: saat yok");
}

void Sayac::ekle(const uygulama::Uygulama& uygulama, bool indirme_mi, std::int64_t boyut) {
  const uygulama::AnahtarGorunumu anahtar(uygulama);
  std::lock_guard kilit(kilit_);
  const std::size_t* sira = sira_.bul(anahtar);
  if (!sira) {
    // The key's first packet: its record is the one kept for good.
    kayitlar_.emplace_back(uygulama);
    sira = &sira_.ekle(anahtar, kayitlar_.size() - 1);
  }
  Kayit& kayit = kayitlar_[*sira];
  (indirme_mi ? kayit.indirilen : kayit.yuklenen) += boyut;
}

Satirlar Sayac::anlik() {
  const double simdi = saat_->simdi();
  Satirlar satirlar;
  std::lock_guard kilit(kilit_);
  satirlar.reserve(kayitlar_.size());
  for (Kayit& k : kayitlar_) {
    HizCifti hiz{0.0, 0.0};
    // A first reading has no earlier point to compare with, so it reports zero speeds.
    if (!k.olculdu) {
      k.olculdu = true;
      k.olcum_zamani = simdi;
      k.olcum_indirilen = k.indirilen;
      k.olcum_yuklenen = k.yuklenen;
      k.son_etkinlik = simdi;
    } else {
      const double gecen = simdi - k.olcum_zamani;
      if (gecen < MIN_PENCERE_SN) {
        // Too short to measure: repeat the last speeds and keep the old measurement point.
        hiz = k.son_hiz;
      } else {
        // Bytes seen during too-short readings are included: after a point at 10.0 s and 1000 new
        // bytes, a reading at 10.1 repeats the old speed and one at 10.5 gives 2000.
        hiz = {static_cast<double>(k.indirilen - k.olcum_indirilen) / gecen,
               static_cast<double>(k.yuklenen - k.olcum_yuklenen) / gecen};
        k.olcum_zamani = simdi;
        k.olcum_indirilen = k.indirilen;
        k.olcum_yuklenen = k.yuklenen;
      }
    }
    k.son_hiz = hiz;
    if (hiz.first > 0 || hiz.second > 0) k.son_etkinlik = simdi;
    k.gecmis.ekle(hiz);
    satirlar.emplace_back(k.uygulama.anahtar(),
                          Satir{k.uygulama, hiz.first, hiz.second, k.indirilen, k.yuklenen, simdi - k.son_etkinlik});
  }
  return satirlar;
}

std::vector<HizCifti> Sayac::gecmis_al(std::string_view anahtar) const {
  std::vector<HizCifti> kopya;
  std::lock_guard kilit(kilit_);
  const std::size_t* sira = sira_.bul(anahtar);
  if (!sira) return kopya;
  const Halka& h = kayitlar_[*sira].gecmis;
  kopya.reserve(h.adet);
  for (std::size_t i = 0; i < h.adet; ++i) kopya.push_back(h.ciftler[(h.bas + i) % h.ciftler.size()]);
  return kopya;
}

}  // namespace norvasta::cekirdek::sayac
