#pragma once
// A small open-addressing table keyed by application key, for the lookups on the packet path:
// power-of-two size (a mask, not a division, picks the slot), each key's hash kept beside it, and
// a lookup with an AnahtarGorunumu neither builds a string nor hashes. It allocates only when a
// new key makes it grow. Not thread-safe: its owner's lock guards it.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "norvasta/cekirdek/uygulama.h"

namespace norvasta::cekirdek::uygulama {

template <class V>
class AnahtarTablosu {
 public:
  V* bul(const AnahtarGorunumu& anahtar) noexcept {
    if (yuvalar_.empty()) return nullptr;
    for (std::size_t i = anahtar.ozet() & maske();; i = (i + 1) & maske()) {
      Yuva& y = yuvalar_[i];
      if (!y.dolu) return nullptr;
      if (y.ozet == anahtar.ozet() && y.anahtar == anahtar.metin()) return &y.deger;
    }
  }
  const V* bul(const AnahtarGorunumu& anahtar) const noexcept {
    return const_cast<AnahtarTablosu*>(this)->bul(anahtar);
  }

  // The key's value, made from deger when the key is new (then it may allocate).
  V& ekle(const AnahtarGorunumu& anahtar, V deger) {
    if (V* var = bul(anahtar)) return *var;
    if ((adet_ + 1) * 2 > yuvalar_.size()) buyu();
    ++adet_;
    return yerlestir(Yuva{anahtar.ozet(), true, std::string(anahtar.metin()), std::move(deger)}).deger;
  }

  // Removes the key if present; the probe chain behind it shifts back, so no tombstones.
  void sil(const AnahtarGorunumu& anahtar) {
    if (yuvalar_.empty()) return;
    std::size_t i = anahtar.ozet() & maske();
    for (;; i = (i + 1) & maske()) {
      const Yuva& y = yuvalar_[i];
      if (!y.dolu) return;
      if (y.ozet == anahtar.ozet() && y.anahtar == anahtar.metin()) break;
    }
    --adet_;
    for (std::size_t j = (i + 1) & maske();; j = (j + 1) & maske()) {
      Yuva& y = yuvalar_[j];
      if (!y.dolu) break;
      // y may fill the gap at i when its home slot does not lie in (i, j].
      const std::size_t ev = y.ozet & maske();
      if (((j - ev) & maske()) >= ((j - i) & maske())) {
        yuvalar_[i] = std::move(y);
        i = j;
      }
    }
    yuvalar_[i] = Yuva{};
  }

  std::size_t size() const noexcept { return adet_; }
  bool empty() const noexcept { return adet_ == 0; }

 private:
  struct Yuva {
    std::size_t ozet = 0;
    bool dolu = false;
    std::string anahtar;
    V deger{};
  };

  std::size_t maske() const noexcept { return yuvalar_.size() - 1; }

  Yuva& yerlestir(Yuva yuva) {
    std::size_t i = yuva.ozet & maske();
    while (yuvalar_[i].dolu) i = (i + 1) & maske();
    yuvalar_[i] = std::move(yuva);
    return yuvalar_[i];
  }

  void buyu() {
    std::vector<Yuva> eski(yuvalar_.empty() ? 16 : yuvalar_.size() * 2);
    eski.swap(yuvalar_);
    for (Yuva& y : eski)
      if (y.dolu) yerlestir(std::move(y));
  }

  std::vector<Yuva> yuvalar_;
  std::size_t adet_ = 0;
};

}  // namespace norvasta::cekirdek::uygulama
