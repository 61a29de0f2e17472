#pragma once
// Per-period usage: the usage book fed once a second with the engine's cumulative byte counts,
// and the quota decision of one rule. Pure logic; not thread-safe (the UI thread owns the book).
// Times are wall-clock seconds since the epoch; periods are local calendar days or months.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "norvasta/cekirdek/zamanlama.h"
#include "norvasta/json_dosyasi.h"

namespace norvasta::cekirdek::kullanim {

inline constexpr std::string_view GUNLUK = "gunluk";
inline constexpr std::string_view AYLIK = "aylik";
inline constexpr std::string_view DONEM_TIPLERI[] = {GUNLUK, AYLIK};
inline constexpr std::string_view KES = "kes";
inline constexpr std::string_view YAVASLAT = "yavaslat";

// The quota state of one rule at one moment; a value, compared field by field.
struct Karar {
  std::int64_t kullanilan = 0;
  std::int64_t sinir = 0;  // 0: the rule has no quota
  bool asildi = false;
  bool uyari = false;

  // Bytes left, never below 0; 0 without a quota.
  std::int64_t kalan() const;
  // Percent used, 0 to 100, truncated; 0 without a quota. Exact for any 64-bit counts.
  int yuzde() const;

  bool operator==(const Karar&) const = default;
};

Karar kota_karari(std::int64_t sinir, std::int64_t uyari_yuzde, std::int64_t kullanilan);

// "2026-09-28" for GUNLUK, "2026-09" for AYLIK, in the clock's local time. Throws
// std::invalid_argument ("bilinmeyen donem tipi: <tip>") for another type, and for a time that
// has no local date.
std::string donem_anahtari(std::string_view tip, double zaman,
                           const zamanlama::DuvarSaati& saat = zamanlama::sistem_saati());

class Kullanim {
 public:
  // The clock (read when no time is given, and for local dates) must outlive the book.
  explicit Kullanim(std::string tip = std::string(GUNLUK),
                    const zamanlama::DuvarSaati& saat = zamanlama::sistem_saati());

  const std::string& tip() const { return tip_; }

  // Folds the growth of a key's cumulative counter into its current period and returns the
  // period's total. A first sight or a smaller counter only sets the base. donem_tipi picks the
  // period type of this key (a rule's own "gunluk"/"aylik") and is remembered for it; absent,
  // the type last given for the key, else the book's type.
  std::int64_t guncelle(const std::string& uygulama, std::int64_t kumulatif,
                        std::optional<double> simdi = std::nullopt,
                        std::optional<std::string_view> donem_tipi = std::nullopt);

  // The key's total in the current period (0 when none or when its period has turned); the
  // period type is chosen as in guncelle.
  std::int64_t toplam(const std::string& uygulama, std::optional<double> simdi = std::nullopt,
                      std::optional<std::string_view> donem_tipi = std::nullopt) const;

  // guncelle and toplam with the period type given and donem, its period key now as
  // donem_anahtari gives it on this book's clock: worked out once for many keys.
  std::int64_t donemde_guncelle(const std::string& uygulama, std::int64_t kumulatif, std::string_view donem_tipi,
                                std::string donem);
  std::int64_t donemde_toplam(const std::string& uygulama, const std::string& donem) const;
  const zamanlama::DuvarSaati& saat() const { return *saat_; }

  // Removes one key's record, or every record when absent.
  void sifirla(std::optional<std::string_view> uygulama = std::nullopt);

  // Moves the record of each old key to its new key (the moves the rule store made when it
  // read an older file), in its place in the order; a new key that has a record keeps it, and the
  // old record stays under its old key. An old key of `kalan` (one that stood for two programs)
  // keeps its record and the new key gets a copy. The records moved or copied and those left so.
  std::pair<int, int> anahtarlari_tasi(const std::map<std::string, std::string>& eski_yeni,
                                       const std::set<std::string>& kalan = {});

  // The stored form: {"tip": ..., "kayitlar": {key: {"donem": ..., "bayt": ...}, ...}}.
  json_dosyasi::Json sozluk() const;
  // Tolerant reader of the stored form: whatever cannot be read is skipped.
  static Kullanim sozlukten(const json_dosyasi::Json& veri,
                           const zamanlama::DuvarSaati& saat = zamanlama::sistem_saati());

 private:
  struct Kayit {
    std::string donem;
    std::int64_t bayt = 0;
    std::int64_t taban = 0;
    bool taban_var = false;  // never stored: each run's first update only sets the base
    std::string tip;         // never stored: the key's own period type; empty: the book's
  };

  std::string_view tip_sec(const Kayit* kayit, std::optional<std::string_view> donem_tipi) const;
  std::int64_t _guncelle(const std::string& uygulama, std::int64_t kumulatif, std::string donem,
                         std::optional<std::string_view> donem_tipi);

  std::string tip_;
  const zamanlama::DuvarSaati* saat_;
  std::vector<std::string> sira_;  // insertion order, the stored form's order
  std::unordered_map<std::string, Kayit> kayitlar_;
};

}  // namespace norvasta::cekirdek::kullanim
