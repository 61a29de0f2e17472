#pragma once
// Test clock for the quota and schedule code: a wall clock that stands still until a test
// moves it, with local dates from the C library under a time zone the test process picks.

#include <cstdlib>
#include <ctime>

#include "norvasta/cekirdek/zamanlama.h"
#ifdef _WIN32
#include <optional>
#include <stdexcept>
#include <string>

#include "norvasta/platform/saat.h"
#endif

namespace norvasta::test {

// Central European time with its daylight-saving rules, written out so no zone database is
// needed: summer time from the last Sunday of March 02:00 to the last Sunday of October 03:00.
inline constexpr const char* ORTA_AVRUPA = "CET-1CEST,M3.5.0,M10.5.0/3";

#ifdef _WIN32
// The C runtime knows only US rules from TZ: the zones the tests use are taken from the system's
// zone data instead, by their system names.
inline void saat_dilimi(const char* tz) {
  ::_putenv_s("TZ", tz);
  ::_tzset();
  const std::string ad = tz;
  std::optional<std::string> anahtar;
  if (ad == ORTA_AVRUPA || ad == "Europe/Berlin") anahtar = "W. Europe Standard Time";
  else if (ad == "Europe/Istanbul") anahtar = "Turkey Standard Time";
  else if (ad == "UTC") anahtar = "UTC";
  else if (!ad.empty()) throw std::invalid_argument("no system zone for " + ad);
  if (!platform::saat::dilim_ayarla(anahtar)) throw std::runtime_error("the system has no zone " + *anahtar);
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
  std::time_t an = 0;
  if (!platform::saat::yerelden(t, an)) throw std::runtime_error("local time not convertible");
  return static_cast<double>(an);
}
#else
inline void saat_dilimi(const char* tz) {
  ::setenv("TZ", tz, 1);
  ::tzset();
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
#endif

class TestSaati : public cekirdek::zamanlama::DuvarSaati {
 public:
  double an = 0.0;
  double simdi() const override { return an; }
  std::tm yerel(double zaman) const override { return cekirdek::zamanlama::sistem_saati().yerel(zaman); }
};

}  // namespace norvasta::test
