#pragma once
// Where the program keeps its data, the safe way to write a data file, and the application key.
// The paths are computed once, on first use; a later change of the environment has no effect.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "norvasta/platform/dosya.h"

namespace norvasta::yollar {

const std::filesystem::path& veri_dizini();
const std::filesystem::path& kurallar_dosyasi();
const std::filesystem::path& ayarlar_dosyasi();
const std::filesystem::path& gunluk_dosyasi();
const std::filesystem::path& cokme_dosyasi();
const std::filesystem::path& kullanim_dosyasi();
const std::filesystem::path& profiller_dosyasi();

// The data folder exists but is not the running user's own (another owner, writable by others,
// a link): nothing may be written through it. To the writers it is an I/O error (EPERM).
class GuvensizVeriDizini : public std::system_error {
 public:
  explicit GuvensizVeriDizini(platform::dosya::KlasorGuveni neden);
  platform::dosya::KlasorGuveni neden() const noexcept { return neden_; }

 private:
  platform::dosya::KlasorGuveni neden_;
};

// Throws GuvensizVeriDizini when the data folder or one of its existing parents cannot be
// trusted; a missing folder is no error. std::system_error when one cannot be examined.
void veri_dizinini_denetle();

// Creates the data folder (readable by everyone, writable by its owner) and its parents; an existing folder is no error, unless
// veri_dizinini_denetle refuses it (checked before anything is made, and again after). Throws
// std::system_error when it cannot be created.
void veri_dizinini_hazirla();

// Forces a written file to the storage device. Throws std::system_error; the file stays open.
void diske_yaz(platform::dosya::YazmaDosyasi& dosya);

// The stores' write discipline: folder, "<hedef>.tmp" truncated, whole content, forced to disk,
// closed, renamed over hedef in one step. Any failure throws and leaves hedef as it was.
void guvenli_yaz(const std::filesystem::path& hedef, std::string_view icerik);

// The preferences' variant: through "<hedef>.yeni" and without forcing to disk.
void yeni_uzerinden_yaz(const std::filesystem::path& hedef, std::string_view icerik);

// Test seam: called before each step of a data-file write; a hook that throws makes that step fail.
enum class YazmaAdimi { klasor, ac, yaz, diske, kapat, tasi };
void yazma_kancasi_ayarla(std::function<void(YazmaAdimi)> kanca);

// Whether a key folds letter case: Windows paths ignore it, Linux paths do not.
enum class HarfKurali { katla, koru };
#ifdef _WIN32
inline constexpr HarfKurali YEREL_HARF_KURALI = HarfKurali::katla;
#else
inline constexpr HarfKurali YEREL_HARF_KURALI = HarfKurali::koru;
#endif

// Application key of an executable path (UTF-8, or a Linux path's bytes or text as
// platform::yol::yol_metni gives it: both give one key): Windows path normalisation, then, under
// katla, invariant lower-casing. Pure and stored for good in the data files: the form of
// each rule must never change.
std::string yol_anahtari(std::string_view exe_yolu, HarfKurali kural);
// The key on this OS.
std::string yol_anahtari(std::string_view exe_yolu);

// The key that an entry stored under `anahtar` for the path `yol` has now, when that differs:
// a data file written on Linux before keys kept letter case holds the folded key. Any other
// stored key stays as it is (nullopt).
std::optional<std::string> guncel_anahtar(std::string_view anahtar, std::string_view yol);

}  // namespace norvasta::yollar
