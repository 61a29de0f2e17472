// Data files are outside input: reading any bytes must never crash, and what reads must write.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "norvasta/json_dosyasi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  const std::string_view metin(reinterpret_cast<const char*>(veri), boyut);
  auto deger = norvasta::json_dosyasi::ayristir(metin);
  if (deger) {
    const auto yazilan = norvasta::json_dosyasi::metne_cevir(*deger);
    auto geri = norvasta::json_dosyasi::ayristir(yazilan);
    if (!geri || *geri != *deger) __builtin_trap();
    (void)norvasta::json_dosyasi::dogruluk(*deger);
  }
  return 0;
}
