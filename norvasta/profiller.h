#pragma once
// Named snapshots of the rule set in "profiller.json": profile name to a map of application key
// to stored rule object. A damaged file never stops the program: it is set aside under a name of
// its own ("<dosya>.bozuk", ".bozuk.2", ...), logged, and the store starts empty.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "norvasta/json_dosyasi.h"
#include "norvasta/kurallar.h"

namespace norvasta::profiller {

using Json = json_dosyasi::Json;

inline constexpr int EN_UZUN_AD = 40;     // code points
inline constexpr int EN_COK_PROFIL = 20;  // yaz refuses a new name at this count
// The profiles file's one figure: the most its load reads and the most a write writes. Twenty
// snapshots of a large rule set do not fit: a write that would pass it is refused, nothing
// changed.
inline constexpr std::uintmax_t EN_BUYUK_DOSYA = json_dosyasi::EN_BUYUK_VERI;

// Not empty, valid UTF-8, no leading or trailing white space, at most EN_UZUN_AD code points,
// no line feed.
bool ad_gecerli_mi(std::string_view ad);

// The lock guards the table only and is never held while the file is written. Two writes must
// not run at once (they share one temporary file): the program calls it from the UI thread.
class ProfilDeposu {
 public:
  // An empty path selects the data folder's "profiller.json". Never throws for the file's state.
  explicit ProfilDeposu(std::filesystem::path dosya = {});
  // Test seam: another figure for this store's load and writes alike.
  ProfilDeposu(std::filesystem::path dosya, std::uintmax_t sinir);
  ProfilDeposu(const ProfilDeposu&) = delete;
  ProfilDeposu& operator=(const ProfilDeposu&) = delete;

  const std::filesystem::path& dosya() const noexcept { return dosya_; }

  // Reads the file into the table; a missing, unreadable or malformed file leaves it as it was.
  void yukle();
  // Writes the whole table; false (logged) after an I/O error, the old file intact.
  bool kaydet_dosya();

  // Every name, sorted by full Unicode case folding (stable).
  std::vector<std::string> adlar() const;
  // Exact, case-sensitive membership.
  bool var_mi(std::string_view ad) const;
  // A copy of the profile (a JSON object of key to rule object); {} for an unknown name.
  Json al(std::string_view ad) const;
  // Stores the rule set under the name and writes the file. False for a bad name, a full store
  // (new names only) or a failed write; the table changes only once the file holds the profile,
  // so after a failed write it is as it was, as is the file. hata, when given, receives the
  // write's error (EFBIG when the file would pass EN_BUYUK_DOSYA). A rule set the file cannot
  // hold (text that is not UTF-8) throws nlohmann's type_error: nothing changes.
  bool yaz(const std::string& ad, const kurallar::KuralHaritasi& kurallar, std::error_code* hata = nullptr);
  // Deletes the profile and writes the file; false when absent (nothing written) or on a failed
  // write, after which the profile stays in the table as in the file.
  bool sil(const std::string& ad);

 private:
  void kenara_koy();
  // Writes the table with the profile ad replaced by yeni (removed when yeni is null); false
  // (logged, the error in hata) after an I/O error.
  bool dosyaya_yaz(std::optional<std::string_view> ad, const Json* yeni, std::error_code* hata = nullptr);

  std::filesystem::path dosya_;
  std::uintmax_t sinir_ = EN_BUYUK_DOSYA;
  mutable std::mutex kilit_;
  Json profiller_ = Json::object();
  // A damaged file that could not be set aside yet: no write may replace it before it is.
  bool kenara_konacak_ = false;
};

}  // namespace norvasta::profiller
