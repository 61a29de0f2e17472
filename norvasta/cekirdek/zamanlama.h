#pragma once
// Schedule ranges: at which times of the week a rule is in force, judged on the local wall
// clock at minute resolution. Pure values and functions without state; safe from any thread.
// Weekdays are numbered Monday 0 to Sunday 6; bit d of a day mask stands for weekday d.

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "norvasta/json_dosyasi.h"

namespace norvasta::cekirdek::zamanlama {

using Json = json_dosyasi::Json;

inline constexpr int HER_GUN = 127;
inline constexpr int GUN_SAYISI = 7;
inline constexpr int GUNDE_DAKIKA = 1440;
inline constexpr int EN_KISA_ARALIK_DK = 5;

// The stored schedule is not a sequence at all (true or a non-zero number).
class TurHatasi : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One range: day mask, start minute (inclusive), end minute (exclusive, midnight is 1440).
// Immutable. Construction does not check: outside values come in through sozlukten only.
class Aralik {
 public:
  constexpr Aralik(int gunler = HER_GUN, int baslangic = 0, int bitis = GUNDE_DAKIKA) noexcept
      : gunler_(gunler), baslangic_(baslangic), bitis_(bitis) {}

  constexpr int gunler() const noexcept { return gunler_; }
  constexpr int baslangic() const noexcept { return baslangic_; }
  constexpr int bitis() const noexcept { return bitis_; }

  // An end not after the start crosses midnight (equal start and end: 24 hours).
  bool sarmali_mi() const noexcept;
  int uzunluk_dk() const noexcept;
  // Weekday taken modulo 7 (-1 is Sunday, 7 is Monday).
  bool gun_var_mi(int gun) const noexcept;
  // {"gunler", "baslangic", "bitis"}, in this order.
  Json sozluk() const;

  friend bool operator==(const Aralik&, const Aralik&) = default;

 private:
  int gunler_;
  int baslangic_;
  int bitis_;
};

using Araliklar = std::vector<Aralik>;

// The valid ranges of a stored list, in order; bad items are skipped without a word. null,
// false, 0, "" and empty containers give none; a text or an object gives none; true or a
// non-zero number throws TurHatasi.
Araliklar sozlukten(const Json& ham);
// The stored form of a list (a JSON array, empty for no ranges).
Json listeye(const Araliklar& araliklar);

// The wall clock of schedules. The system clock converts with the operating system's time
// zone and daylight-saving rules; tests substitute their own.
class DuvarSaati {
 public:
  virtual ~DuvarSaati() = default;
  // Seconds since the Unix epoch.
  virtual double simdi() const = 0;
  // Local calendar time of an instant. Throws std::invalid_argument for a time that cannot
  // be converted (not finite, out of range).
  virtual std::tm yerel(double zaman) const = 0;
};
const DuvarSaati& sistem_saati();

// Whether a rule with these ranges is in force at zaman (seconds since the epoch), or now when
// zaman is absent. No ranges: true without reading the clock. The clock is read once per call.
bool etkin_mi(const Araliklar& araliklar, std::optional<double> zaman = std::nullopt,
              const DuvarSaati& saat = sistem_saati());

// Whether any range is shorter than EN_KISA_ARALIK_DK minutes.
bool kisa_aralik_var_mi(const Araliklar& araliklar) noexcept;

// Internal rules, exposed for the tests. A missing value is passed as null.
bool _gecerli(const Json& gunler, const Json& baslangic, const Json& bitis);
// Weekday gun (0 to 6) at minute dakika (0 to 1439) inside one range.
bool _icinde(const Aralik& aralik, int gun, int dakika) noexcept;

}  // namespace norvasta::cekirdek::zamanlama

template <>
struct std::hash<norvasta::cekirdek::zamanlama::Aralik> {
  std::size_t operator()(const norvasta::cekirdek::zamanlama::Aralik& a) const noexcept {
    // Every valid field fits 11 bits, so this packs them without loss.
    return std::hash<long long>{}((static_cast<long long>(a.gunler()) << 32) ^
                                  (static_cast<long long>(a.baslangic()) << 16) ^ a.bitis());
  }
};
