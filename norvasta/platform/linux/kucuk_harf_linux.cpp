#include "norvasta/platform/harf.h"

#include <unicode/uchar.h>

namespace norvasta::platform::harf {

std::u16string degismez_kucuk(std::u16string_view metin) {
  std::u16string sonuc(metin);
  for (auto& c : sonuc) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
      continue;
    }
    if (c < 0x80 || (c >= 0xD800 && c <= 0xDFFF)) continue;
    // Simple (one-to-one) mapping keeps the length; U+0130 maps to plain "i" under it.
    const UChar32 k = u_tolower(static_cast<UChar32>(c));
    if (k <= 0xFFFF) c = static_cast<char16_t>(k);
  }
  return sonuc;
}

}  // namespace norvasta::platform::harf
