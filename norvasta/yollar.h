#pragma once
// Where the program keeps its data, the safe way to write a data file, and the application key.
// The paths are computed once, on first use; a later change of the environment has no effect.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// A content larger than its store's load reads (sinir bytes): written, the file would be set
// aside at the next start. An I/O error to the callers (EFBIG), raised before anything is touched.
class DosyaCokBuyuk : public std::system_error {
 public:
  DosyaCokBuyuk(std::uintmax_t boyut, std::uintmax_t sinir);
  std::uintmax_t boyut() const noexcept { return boyut_; }
  std::uintmax_t sinir() const noexcept { return sinir_; }

 private:
  std::uintmax_t boyut_;
  std::uintmax_t sinir_;
};

// The stores' write discipline: folder, "<hedef>.tmp" truncated, whole content, forced to disk,
// closed, renamed over hedef in one step. sinir is the store's own figure, the most its load
// reads: a larger content throws DosyaCokBuyuk first. Any failure throws and leaves hedef as it
// was.
void guvenli_yaz(const std::filesystem::path& hedef, std::string_view icerik, std::uintmax_t sinir);

// The preferences' variant: through "<hedef>.yeni" and without forcing to disk.
void yeni_uzerinden_yaz(const std::filesystem::path& hedef, std::string_view icerik, std::uintmax_t sinir);

// Sets an unreadable store file aside under a name of its own, never over an earlier copy:
// "<dosya>.bozuk", else "<dosya>.bozuk.2", ".bozuk.3" and on. The name used, or std::nullopt
// with the error (nothing moved; ENOENT when the file is already gone). Every name taken up to
// the last one tried counts as EEXIST.
std::optional<std::filesystem::path> kenara_koy(const std::filesystem::path& dosya, std::error_code& hata);
// What a set-aside copy's name adds to its file's (".bozuk", ".bozuk.2", ...): the log may name
// it, it holds no path.
std::string kenar_eki(const std::filesystem::path& dosya, const std::filesystem::path& kopya);

// Test seam: called before each step of a data-file write (kenara: of setting a file aside); a
// hook that throws makes that step fail.
enum class YazmaAdimi { klasor, ac, yaz, diske, kapat, tasi, kenara };
void yazma_kancasi_ayarla(std::function<void(YazmaAdimi)> kanca);

// Which system's names a key follows. katla: Windows', whose NTFS compares names through its
// upper-case table (only letters whose upper and lower case are each other's are one: I and i,
// never İ or ı) and where \\?\C:\x is C:\x and \\?\UNC\srv\share\x is \\srv\share\x. koru: Linux',
// which keeps letter case and where "\" is a character of a name like any other.
enum class HarfKurali { katla, koru };
#ifdef _WIN32
inline constexpr HarfKurali YEREL_HARF_KURALI = HarfKurali::katla;
#else
inline constexpr HarfKurali YEREL_HARF_KURALI = HarfKurali::koru;
#endif

// Application key of an executable path (UTF-8, or a Linux path's bytes or text as
// platform::yol::yol_metni gives it: both give one key): Windows path normalisation, under katla
// with the prefixes removed and NTFS's folding, under koru with each "\" of a name of a Linux path
// (an absolute one; and the character that stands for it, U+EF5C) given a form of its own first,
// so that no two Linux paths share a key. Pure and the same on every OS: it reads no disk, so a short name (PROGRA~1) is expanded
// before, where a path comes from outside (platform::yol::uzun_yol).
std::string yol_anahtari(std::string_view exe_yolu, HarfKurali kural);
// The key on this OS.
std::string yol_anahtari(std::string_view exe_yolu);

// The Linux path a key of yol_anahtari was made from (an absolute path in its plain form), as text
// (platform::yol::yol_metni's: a name's bytes that are not UTF-8 stay escaped); none for a key that
// is no Linux path's.
std::optional<std::string> linux_anahtar_yolu(std::string_view anahtar);

// The keys that earlier forms of yol_anahtari gave this path on this OS (stored files may hold
// them): the invariant lower case of the first form, and on Linux the key that read a name's "\"
// as a separator.
std::vector<std::string> eski_anahtarlar(std::string_view yol);

// The key that an entry stored under `anahtar` for the path `yol` has now, when that differs:
// the path's key (its short names expanded) when the stored key is one this program made for the
// path, in an earlier form or before the expansion. Any other stored key stays as it is
// (nullopt). The one way stored rules, profiles and usage are re-keyed.
std::optional<std::string> guncel_anahtar(std::string_view anahtar, std::string_view yol);

// One stored key that stood for two programs: an earlier form of the key folded letters that
// names now keep apart (İ and I, a Linux name's "\\" and "/"), so `anahtar`, stored for `yol`, was
// also the key of another spelling, which today has that key as its own. When a file of that
// spelling exists: its path, built from the key. Reads the disk (whether it exists) and nothing
// else; nullopt for any other stored key.
std::optional<std::string> ayrilan_yol(std::string_view anahtar, std::string_view yol);

}  // namespace norvasta::yollar
