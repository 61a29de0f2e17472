#pragma once
// The one layer over nlohmann::ordered_json that every data file goes through: byte-exact
// output (UTF-8 without BOM, two-space indent, member order kept, CR LF, no final line end)
// and strict reading (a leading BOM, invalid UTF-8 or bad syntax make a file unreadable).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace norvasta::json_dosyasi {

using Json = nlohmann::ordered_json;

// The file's text. Throws nlohmann::json::type_error for a text that is not valid UTF-8.
std::string metne_cevir(const Json& deger);

// Deepest nesting of arrays and objects a readable text may have: far above anything the program
// writes, low enough that copying, writing and freeing a value never exhausts the stack.
inline constexpr int en_derin = 256;

// Parses a whole text; std::nullopt for a BOM, invalid UTF-8, a syntax error or nesting deeper
// than en_derin.
std::optional<Json> ayristir(std::string_view metin);

// Largest store file read (rules, profiles, usage): far above any machine's count of programs
// (100,000 rules take about 20 MB), low enough that one broken or planted file cannot stall the
// start. A bigger file is that file's unreadable case.
inline constexpr std::uintmax_t EN_BUYUK_VERI = std::uintmax_t{32} << 20;
// Largest small file read: preferences, a language file, a help page.
inline constexpr std::uintmax_t EN_BUYUK_KUCUK = std::uintmax_t{1} << 20;

enum class Durum {
  tamam,      // parsed
  yok,        // the file does not exist
  okunamadi,  // it exists but cannot be read (hata_kodu holds errno)
  bozuk,      // read, but not valid JSON (BOM, UTF-8, syntax, too deep)
  cok_buyuk,  // larger than the cap: not read beyond it
};

// A whole file's bytes, never more than sinir of them: durum is tamam, yok, okunamadi or cok_buyuk.
struct MetinSonucu {
  Durum durum = Durum::yok;
  std::string metin;
  int hata_kodu = 0;
};
MetinSonucu metin_oku(const std::filesystem::path& yol, std::uintmax_t sinir);

struct OkumaSonucu {
  Durum durum = Durum::yok;
  Json deger;
  int hata_kodu = 0;
};

OkumaSonucu oku(const std::filesystem::path& yol, std::uintmax_t sinir = EN_BUYUK_VERI);

// Appends a member whose name the object does not hold yet (the caller knows it: the names come
// from a map or from another object), without the ordered object's linear search for it. A null
// value becomes an object first.
void uye_ekle(Json& nesne, std::string ad, Json deger);

// A hash index over an object's members, for look-ups in a loop over another large object. It
// points into the object, which must outlive it unchanged. Not an object: an empty index.
class Dizin {
 public:
  explicit Dizin(const Json& nesne);
  const Json* bul(std::string_view ad) const;

 private:
  std::unordered_map<std::string_view, const Json*> uyeler_;
};

// Truth value of a stored switch: false, null, 0, 0.0, "", [] and {} are false; all else true.
bool dogruluk(const Json& deger);

// Exact 64-bit integer of a stored value; std::nullopt for reals, texts and out-of-range numbers.
std::optional<std::int64_t> tam_sayi(const Json& deger);

}  // namespace norvasta::json_dosyasi
