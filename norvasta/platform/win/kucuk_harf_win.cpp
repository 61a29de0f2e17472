#include <vector>

#include "norvasta/platform/harf.h"
#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::harf {
namespace {

// One UTF-16 unit through the OS's invariant table; unchanged where the table would change the length.
char16_t tek(char16_t c) {
  const wchar_t giren = static_cast<wchar_t>(c);
  wchar_t cikan[4]{};
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, &giren, 1, cikan, 4, nullptr, nullptr, 0);
  return n == 1 ? static_cast<char16_t>(cikan[0]) : c;
}

}  // namespace

std::u16string degismez_kucuk(std::u16string_view metin) {
  std::u16string sonuc(metin);
  for (auto& c : sonuc) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
      continue;
    }
    if (c < 0x80 || (c >= 0xD800 && c <= 0xDFFF)) continue;
    // Stored keys must match the other builds: capital I with dot is plain "i" there.
    if (c == 0x0130) {
      c = u'i';
      continue;
    }
    c = tek(c);
  }
  return sonuc;
}

namespace {

// Where folding differs from the invariant lower case: the full folds of Latin and Armenian
// letters (longer than one letter) and the simple folds lower-casing leaves alone. Greek letters
// with ypogegrammeni keep their lower case.
struct Katlama {
  char16_t kaynak;
  const char16_t* hedef;
};
constexpr Katlama OZEL[] = {
    {0x00B5, u"\u03BC"},       {0x00DF, u"ss"},      {0x0130, u"i\u0307"}, {0x0149, u"\u02BCn"}, {0x017F, u"s"},
    {0x01F0, u"j\u030C"},      {0x0345, u"\u03B9"},  {0x03C2, u"\u03C3"},  {0x03D0, u"\u03B2"},  {0x03D1, u"\u03B8"},
    {0x03D5, u"\u03C6"},       {0x03D6, u"\u03C0"},  {0x03F0, u"\u03BA"},  {0x03F1, u"\u03C1"},  {0x03F5, u"\u03B5"},
    {0x0587, u"\u0565\u0582"}, {0x1E96, u"h\u0331"}, {0x1E97, u"t\u0308"}, {0x1E98, u"w\u030A"}, {0x1E99, u"y\u030A"},
    {0x1E9A, u"a\u02BE"},      {0x1E9B, u"\u1E61"},  {0x1E9E, u"ss"},      {0x1FBE, u"\u03B9"},  {0xFB00, u"ff"},
    {0xFB01, u"fi"},           {0xFB02, u"fl"},      {0xFB03, u"ffi"},     {0xFB04, u"ffl"},     {0xFB05, u"st"},
    {0xFB06, u"st"},
};

}  // namespace

std::string katla(std::string_view metin8) {
  // Win32 has no full case folding: the invariant lower case with the differences above.
  const std::u16string metin = utf16(metin8);
  std::u16string ara;
  ara.reserve(metin.size());
  for (const char16_t c : metin) {
    const Katlama* k = nullptr;
    for (const auto& o : OZEL) {
      if (o.kaynak == c) k = &o;
    }
    if (k != nullptr) {
      ara += k->hedef;
    } else {
      ara += c;
    }
  }
  std::wstring g(ara.begin(), ara.end());
  if (g.empty()) return std::string();
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, g.data(), static_cast<int>(g.size()), nullptr,
                                0, nullptr, nullptr, 0);
  if (n <= 0) return utf8(ara);
  std::wstring cikan(static_cast<std::size_t>(n), L'\0');
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, g.data(), static_cast<int>(g.size()), cikan.data(), n,
                      nullptr, nullptr, 0) != n) {
    return utf8(ara);
  }
  return win::dar(cikan);
}

}  // namespace norvasta::platform::harf
