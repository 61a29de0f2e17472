// The usage file is outside input: any JSON must give a book (never an error), the book's stored
// form must read back unchanged and be writable; and any three counts must give a sane decision.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "norvasta/cekirdek/kullanim.h"
#include "norvasta/json_dosyasi.h"

namespace ku = norvasta::cekirdek::kullanim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  if (boyut >= 3 * sizeof(std::int64_t)) {
    std::int64_t n[3];
    std::memcpy(n, veri, sizeof n);
    const ku::Karar k = ku::kota_karari(n[0], n[1], n[2]);
    if (k.yuzde() < 0 || k.yuzde() > 100 || k.kalan() < 0 || (k.uyari && k.asildi)) __builtin_trap();
    if (k.sinir > 0 && k.asildi != (k.kullanilan >= k.sinir)) __builtin_trap();
  }
  const std::string_view metin(reinterpret_cast<const char*>(veri), boyut);
  const auto deger = norvasta::json_dosyasi::ayristir(metin);
  if (!deger) return 0;
  const auto kitap = ku::Kullanim::sozlukten(*deger);
  const auto form = kitap.sozluk();
  if (ku::Kullanim::sozlukten(form).sozluk() != form) __builtin_trap();
  (void)norvasta::json_dosyasi::metne_cevir(form);
  return 0;
}
