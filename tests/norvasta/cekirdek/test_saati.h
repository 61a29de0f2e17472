#pragma once
// Test clock for the quota and schedule code: a wall clock that stands still until a test
// moves it, with local dates from the C library under a time zone the test process picks.

#include <cstdlib>
#include <ctime>

#include "norvasta/cekirdek/zamanlama.h"

namespace norvasta::test {

// Central European time with its daylight-saving rules, written out so no zone database is
// needed: summer time from the last Sunday of March 02:00 to the last Sunday of October 03:00.
inline constexpr const char* ORTA_AVRUPA = "CET-1CEST,M3.5.0,M10.5.0/3";

inline void saat_dilimi(const char* tz) {
#ifdef _WIN32
  ::_putenv_s("TZ", tz);
  ::_tzset();
#else
  ::setenv("TZ", tz, 1);
  ::tzset();
#endif
}

// The instant of a local wall-clock time in the current zone (first of two in a repeated hour).
inline double yerel_an(int yil, int ay, int gun, int saat = 0, int dakika = 0, int saniye = 0) {
  std::tm t{};
  t.tm_year = yil - 1900;
  t.tm_mon = ay - 1;
  t.tm_mday = gun;
  t.tm_hour = saat;
  t.tm_min = dakika;
  t.tm_sec = saniye;
  t.tm_isdst = -1;
  return static_cast<double>(std::mktime(&t));
}

class TestSaati : public cekirdek::zamanlama::DuvarSaati {
 public:
  double an = 0.0;
  double simdi() const override { return an; }
  std::tm yerel(double zaman) const override { return cekirdek::zamanlama::sistem_saati().yerel(zaman); }
};

}  // namespace norvasta::test
