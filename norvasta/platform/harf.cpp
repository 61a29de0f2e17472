#include "norvasta/platform/harf.h"

#include <algorithm>
#include <cstdint>

namespace norvasta::platform::harf {
namespace {

// Decodes one code point at i; returns -1 for an invalid sequence (i advanced by one byte).
long coz(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) { ++i; return b0; }
  int uzunluk = 0;
  std::uint32_t kod = 0;
  std::uint32_t en_az = 0;
  if ((b0 & 0xE0) == 0xC0) { uzunluk = 2; kod = b0 & 0x1F; en_az = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { uzunluk = 3; kod = b0 & 0x0F; en_az = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { uzunluk = 4; kod = b0 & 0x07; en_az = 0x10000; }
  else { ++i; return -1; }
  if (i + static_cast<std::size_t>(uzunluk) > s.size()) { ++i; return -1; }
  for (int k = 1; k < uzunluk; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) { ++i; return -1; }
    kod = (kod << 6) | (b & 0x3F);
  }
  if (kod < en_az || kod > 0x10FFFF || (kod >= 0xD800 && kod <= 0xDFFF)) { ++i; return -1; }
  i += static_cast<std::size_t>(uzunluk);
  return static_cast<long>(kod);
}

}  // namespace

bool gecerli_utf8(std::string_view bayt) {
  for (std::size_t i = 0; i < bayt.size();) {
    if (coz(bayt, i) < 0) return false;
  }
  return true;
}

std::u16string utf16(std::string_view s) {
  std::u16string sonuc;
  sonuc.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    long kod = coz(s, i);
    if (kod < 0) kod = 0xFFFD;
    if (kod >= 0x10000) {
      const auto k = static_cast<std::uint32_t>(kod) - 0x10000;
      sonuc.push_back(static_cast<char16_t>(0xD800 + (k >> 10)));
      sonuc.push_back(static_cast<char16_t>(0xDC00 + (k & 0x3FF)));
    } else {
      sonuc.push_back(static_cast<char16_t>(kod));
    }
  }
  return sonuc;
}

std::string utf8(std::u16string_view s) {
  std::string sonuc;
  sonuc.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::uint32_t kod = s[i];
    if (kod >= 0xD800 && kod <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      kod = 0x10000 + ((kod - 0xD800) << 10) + (static_cast<std::uint32_t>(s[i + 1]) - 0xDC00);
      ++i;
    } else if (kod >= 0xD800 && kod <= 0xDFFF) {
      kod = 0xFFFD;
    }
    if (kod < 0x80) {
      sonuc.push_back(static_cast<char>(kod));
    } else if (kod < 0x800) {
      sonuc.push_back(static_cast<char>(0xC0 | (kod >> 6)));
      sonuc.push_back(static_cast<char>(0x80 | (kod & 0x3F)));
    } else if (kod < 0x10000) {
      sonuc.push_back(static_cast<char>(0xE0 | (kod >> 12)));
      sonuc.push_back(static_cast<char>(0x80 | ((kod >> 6) & 0x3F)));
      sonuc.push_back(static_cast<char>(0x80 | (kod & 0x3F)));
    } else {
      sonuc.push_back(static_cast<char>(0xF0 | (kod >> 18)));
      sonuc.push_back(static_cast<char>(0x80 | ((kod >> 12) & 0x3F)));
      sonuc.push_back(static_cast<char>(0x80 | ((kod >> 6) & 0x3F)));
      sonuc.push_back(static_cast<char>(0x80 | (kod & 0x3F)));
    }
  }
  return sonuc;
}

namespace {

struct Cift {
  char16_t buyuk;
  char16_t kucuk;
};
constexpr Cift NTFS_CIFTLERI[] = {
#include "norvasta/platform/ntfs_harf_tablosu.inc"
};

}  // namespace

std::u16string ntfs_kucuk(std::u16string_view metin) {
  std::u16string sonuc(metin);
  for (auto& c : sonuc) {
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      continue;
    }
    const auto it = std::lower_bound(std::begin(NTFS_CIFTLERI), std::end(NTFS_CIFTLERI), c,
                                     [](const Cift& k, char16_t d) { return k.buyuk < d; });
    if (it != std::end(NTFS_CIFTLERI) && it->buyuk == c) c = it->kucuk;
  }
  return sonuc;
}

}  // namespace norvasta::platform::harf
