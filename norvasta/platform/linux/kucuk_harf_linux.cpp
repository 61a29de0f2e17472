#include "norvasta/platform/harf.h"

#include <cstdint>
#include <memory>

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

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

std::string katla(std::string_view ad) {
  UErrorCode hata = U_ZERO_ERROR;
  const std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> harita(ucasemap_open("", U_FOLD_CASE_DEFAULT, &hata),
                                                                     &ucasemap_close);
  if (U_FAILURE(hata)) return std::string(ad);
  std::string sonuc(ad.size() * 3 + 4, '\0');
  auto boy = ucasemap_utf8FoldCase(harita.get(), sonuc.data(), static_cast<int32_t>(sonuc.size()), ad.data(),
                                   static_cast<int32_t>(ad.size()), &hata);
  if (hata == U_BUFFER_OVERFLOW_ERROR) {
    hata = U_ZERO_ERROR;
    sonuc.assign(static_cast<std::size_t>(boy), '\0');
    boy = ucasemap_utf8FoldCase(harita.get(), sonuc.data(), static_cast<int32_t>(sonuc.size()), ad.data(),
                                static_cast<int32_t>(ad.size()), &hata);
  }
  if (U_FAILURE(hata)) return std::string(ad);
  sonuc.resize(static_cast<std::size_t>(boy));
  return sonuc;
}

}  // namespace norvasta::platform::harf
