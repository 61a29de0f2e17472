// Rules and profiles come from data files a user can edit: any JSON must either build a rule
// or give one of the two construction errors, and a built rule must read back from its stored form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "norvasta/cekirdek/zamanlama.h"
#include "norvasta/kurallar.h"
#include "norvasta/profiller.h"

namespace zm = norvasta::cekirdek::zamanlama;
namespace kr = norvasta::kurallar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  const std::string_view metin(reinterpret_cast<const char*>(veri), boyut);
  (void)norvasta::profiller::ad_gecerli_mi(metin);
  const auto deger = norvasta::json_dosyasi::ayristir(metin);
  if (!deger) return 0;
  try {
    const auto araliklar = zm::sozlukten(*deger);
    if (zm::sozlukten(zm::listeye(araliklar)) != araliklar) __builtin_trap();
  } catch (const zm::TurHatasi&) {
  }
  if (!deger->is_object()) return 0;
  for (const auto& [anahtar, kayit] : deger->items()) {
    try {
      const auto kural = kr::Kural::sozlukten(anahtar, kayit);
      const auto geri = kr::Kural::sozlukten(anahtar, kural.sozluk());
      // The quota fields are stored only with a quota; everything else must come back.
      if (geri.sozluk() != kural.sozluk()) __builtin_trap();
    } catch (const kr::TurHatasi&) {
    } catch (const kr::DegerHatasi&) {
    }
  }
  return 0;
}
