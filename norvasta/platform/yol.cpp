#include "norvasta/platform/yol.h"

#include <optional>
#include <system_error>

#include "norvasta/platform/harf.h"

namespace norvasta::platform::yol {
namespace {

constexpr char32_t KACIS_TABANI = 0xEF00;

// Length of the well-formed character at i, or 0 when the byte there starts none.
std::size_t karakter_boyu(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  if (b0 < 0x80) return 1;
  if ((b0 & 0xE0) == 0xC0) n = 2;
  else if ((b0 & 0xF0) == 0xE0) n = 3;
  else if ((b0 & 0xF8) == 0xF0) n = 4;
  else return 0;
  if (i + n > s.size()) return 0;
  return harf::gecerli_utf8(s.substr(i, n)) ? n : 0;
}

// A three-byte character in U+EF80..U+EFFF: the byte it stands for, or -1.
int kacis(std::string_view s, std::size_t i) {
  if (i + 3 > s.size() || static_cast<unsigned char>(s[i]) != 0xEE) return -1;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  const auto b2 = static_cast<unsigned char>(s[i + 2]);
  if ((b1 != 0xBE && b1 != 0xBF) || (b2 & 0xC0) != 0x80) return -1;
  return static_cast<int>(((b1 & 0x3F) << 6 | (b2 & 0x3F)) & 0xFF);
}

void kacis_yaz(std::string& hedef, unsigned char b) {
  const char32_t k = KACIS_TABANI + b;
  hedef.push_back(static_cast<char>(0xE0 | (k >> 12)));
  hedef.push_back(static_cast<char>(0x80 | ((k >> 6) & 0x3F)));
  hedef.push_back(static_cast<char>(0x80 | (k & 0x3F)));
}

}  // namespace

std::string yol_metni(std::string_view bayt) {
  if (harf::gecerli_utf8(bayt)) return std::string(bayt);
  std::string sonuc;
  sonuc.reserve(bayt.size() * 3);
  for (std::size_t i = 0; i < bayt.size();) {
    const std::size_t n = karakter_boyu(bayt, i);
    if (n == 0 || kacis(bayt, i) >= 0) {
      // Each byte of an escape-range character too, so that the text reads back unchanged.
      const std::size_t son = n == 0 ? i + 1 : i + n;
      for (; i < son; ++i) kacis_yaz(sonuc, static_cast<unsigned char>(bayt[i]));
      continue;
    }
    sonuc.append(bayt.substr(i, n));
    i += n;
  }
  return sonuc;
}

std::string yol_baytlari(std::string_view metin) {
  if (metin.find('\xEE') == std::string_view::npos) return std::string(metin);
  std::string sonuc;
  sonuc.reserve(metin.size());
  for (std::size_t i = 0; i < metin.size();) {
    if (const int b = kacis(metin, i); b >= 0) {
      sonuc.push_back(static_cast<char>(b));
      i += 3;
    } else {
      sonuc.push_back(metin[i++]);
    }
  }
  // Well-formed bytes were never escaped: such a text is a well-formed path of its own.
  if (harf::gecerli_utf8(sonuc)) return std::string(metin);
  return sonuc;
}

std::string gorunen_yol(std::string_view metin) {
  const std::string bayt = yol_baytlari(metin);
  if (bayt == metin) return bayt;
  return harf::utf8(harf::utf16(bayt));
}

std::string windows_birlestir(std::string_view bas, std::string_view son) {
  std::string sonuc(bas);
  const bool ayiraci_var = !bas.empty() && (bas.back() == '\\' || bas.back() == '/');
  const bool ciplak_surucu = bas.size() == 2 && bas[1] == ':';
  if (!bas.empty() && !ayiraci_var && !ciplak_surucu) sonuc += '\\';
  sonuc += son;
  return sonuc;
}

std::string gorunenden_bul(std::string_view metin) {
#ifdef _WIN32
  return std::string(metin);
#else
  namespace fs = std::filesystem;
  std::error_code h;
  if (metin.find("\xEF\xBF\xBD") == std::string_view::npos || fs::exists(utf8_yol(metin), h)) return std::string(metin);
  fs::path bulunan;
  for (const fs::path& parca : utf8_yol(metin)) {
    if (bulunan.empty() || fs::exists(bulunan / parca, h)) {
      bulunan /= parca;
      continue;
    }
    // The one entry of the folder shown as this name.
    std::optional<fs::path> tek;
    for (auto it = fs::directory_iterator(bulunan, h); !h && it != fs::directory_iterator(); it.increment(h)) {
      if (gorunen_yol(yol_metni(it->path().filename().native())) != parca.native()) continue;
      if (tek) return std::string(metin);
      tek = it->path();
    }
    if (!tek || h) return std::string(metin);
    bulunan = *tek;
  }
  return utf8_metni(bulunan);
#endif
}

#ifndef _WIN32
std::string uzun_yol(std::string_view utf8) { return std::string(utf8); }
#endif

std::string dosya_adi(std::string_view yol) {
#ifndef _WIN32
  // A Linux path (absolute, as the system reports every program's): "/" alone separates.
  if (yol.starts_with('/')) {
    const auto kesme = yol.find_last_of('/');
    return std::string(yol.substr(kesme + 1));
  }
#endif
  if (yol.size() >= 2 && yol[1] == ':' && ((yol[0] >= 'A' && yol[0] <= 'Z') || (yol[0] >= 'a' && yol[0] <= 'z'))) {
    yol.remove_prefix(2);
  }
  const auto kesme = yol.find_last_of("\\/");
  return std::string(kesme == std::string_view::npos ? yol : yol.substr(kesme + 1));
}

std::filesystem::path utf8_yol(std::string_view utf8) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(yol_baytlari(utf8));
#endif
}

std::string utf8_metni(const std::filesystem::path& yol) {
#ifdef _WIN32
  const auto u8 = yol.u8string();
  return std::string(u8.begin(), u8.end());
#else
  return yol_metni(yol.native());
#endif
}

std::filesystem::path yerel_birlestir(const std::filesystem::path& bas, std::string_view son) {
  if (bas.empty()) return utf8_yol(son);
  return bas / utf8_yol(son);
}

}  // namespace norvasta::platform::yol
