#pragma once
// The one layer over nlohmann::ordered_json that every data file goes through: byte-exact
// output (UTF-8 without BOM, two-space indent, member order kept, CR LF, no final line end)
// and strict reading (a leading BOM, invalid UTF-8 or bad syntax make a file unreadable).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

enum class Durum {
  tamam,      // parsed
  yok,        // the file does not exist
  okunamadi,  // it exists but cannot be read (hata_kodu holds errno)
  bozuk,      // read, but not valid JSON (BOM, UTF-8, syntax, too deep)
};

struct OkumaSonucu {
  Durum durum = Durum::yok;
  Json deger;
  int hata_kodu = 0;
};

OkumaSonucu oku(const std::filesystem::path& yol);

// Truth value of a stored switch: false, null, 0, 0.0, "", [] and {} are false; all else true.
bool dogruluk(const Json& deger);

// Exact 64-bit integer of a stored value; std::nullopt for reals, texts and out-of-range numbers.
std::optional<std::int64_t> tam_sayi(const Json& deger);

}  // namespace norvasta::json_dosyasi
