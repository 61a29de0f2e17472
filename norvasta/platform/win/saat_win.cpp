#include "norvasta/platform/saat.h"

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>

#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::saat {
namespace {

// The C runtime reads only US daylight-saving rules from TZ; the system's zone data (every
// zone's rules per year) comes through the time-zone API instead.
constexpr std::int64_t DOSYA_SAATI_FARKI = 11644473600;   // 1601-01-01 to 1970-01-01, seconds
constexpr std::int64_t DORT_YUZ_YIL = 146097LL * 86400;   // the Gregorian calendar's full cycle
constexpr std::int64_t EN_KUCUK = -DOSYA_SAATI_FARKI + 2 * 86400;  // a day of room for the bias
constexpr std::int64_t EN_BUYUK = 253402214400LL;                   // 9999-12-31, well inside the API's range

std::mutex kilit;
std::optional<DYNAMIC_TIME_ZONE_INFORMATION> secilen;

bool dilim(DYNAMIC_TIME_ZONE_INFORMATION& d) {
  {
    std::lock_guard l(kilit);
    if (secilen) {
      d = *secilen;
      return true;
    }
  }
  return ::GetDynamicTimeZoneInformation(&d) != TIME_ZONE_ID_INVALID;
}

// Whole 400-year cycles that bring s into the API's range (the calendar, weekdays included,
// repeats after one); the zone's rules of its first or last year stand for the years beyond.
std::int64_t donguler(std::int64_t s) {
  if (s < EN_KUCUK) return -((EN_KUCUK - s + DORT_YUZ_YIL - 1) / DORT_YUZ_YIL);
  if (s > EN_BUYUK) return (s - EN_BUYUK + DORT_YUZ_YIL - 1) / DORT_YUZ_YIL;
  return 0;
}

bool artik(std::int64_t yil) { return (yil % 4 == 0 && yil % 100 != 0) || yil % 400 == 0; }

int yilin_gunu(std::int64_t yil, int ay, int gun) {
  static constexpr int ONCEKI[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return ONCEKI[ay - 1] + gun - 1 + (ay > 2 && artik(yil) ? 1 : 0);
}

std::int64_t dosya_saatinden(const FILETIME& f) {
  const std::uint64_t n = (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  return static_cast<std::int64_t>(n / 10000000ULL) - DOSYA_SAATI_FARKI;
}

FILETIME dosya_saati(std::int64_t s) {
  const auto n = static_cast<std::uint64_t>(s + DOSYA_SAATI_FARKI) * 10000000ULL;
  return {static_cast<DWORD>(n & 0xFFFFFFFFu), static_cast<DWORD>(n >> 32)};
}

}  // namespace

bool yerel(std::time_t zaman, std::tm& sonuc) noexcept {
  DYNAMIC_TIME_ZONE_INFORMATION d{};
  if (!dilim(d)) return false;
  const std::int64_t k = donguler(zaman);
  const std::int64_t s = static_cast<std::int64_t>(zaman) - k * DORT_YUZ_YIL;
  const FILETIME f = dosya_saati(s);
  SYSTEMTIME utc{};
  SYSTEMTIME yer{};
  // The year's rules (daylight saving never changes at a new year, so the UTC year's serve).
  TIME_ZONE_INFORMATION yili{};
  if (!::FileTimeToSystemTime(&f, &utc) || !::GetTimeZoneInformationForYear(utc.wYear, &d, &yili) ||
      !::SystemTimeToTzSpecificLocalTime(&yili, &utc, &yer)) {
    return false;
  }
  FILETIME yf{};
  if (!::SystemTimeToFileTime(&yer, &yf)) return false;
  const std::int64_t fark_dk = (dosya_saatinden(yf) - s) / 60;  // local minus UTC
  const bool yaz = yili.DaylightBias != 0 && fark_dk == -(yili.Bias + yili.DaylightBias);
  const std::int64_t yil = yer.wYear + 400 * k;
  sonuc = {};
  sonuc.tm_year = static_cast<int>(yil - 1900);
  sonuc.tm_mon = yer.wMonth - 1;
  sonuc.tm_mday = yer.wDay;
  sonuc.tm_hour = yer.wHour;
  sonuc.tm_min = yer.wMinute;
  sonuc.tm_sec = yer.wSecond;
  sonuc.tm_wday = yer.wDayOfWeek;
  sonuc.tm_yday = yilin_gunu(yil, yer.wMonth, yer.wDay);
  sonuc.tm_isdst = yaz ? 1 : 0;
  return true;
}

bool yerelden(const std::tm& yerel_zaman, std::time_t& sonuc) noexcept {
  DYNAMIC_TIME_ZONE_INFORMATION d{};
  if (!dilim(d)) return false;
  std::int64_t yil = static_cast<std::int64_t>(yerel_zaman.tm_year) + 1900;
  std::int64_t k = 0;
  if (yil < 1602) k = -((1602 - yil + 399) / 400);
  if (yil > 9999) k = (yil - 9999 + 399) / 400;
  yil -= 400 * k;
  SYSTEMTIME yer{};
  yer.wYear = static_cast<WORD>(yil);
  yer.wMonth = static_cast<WORD>(yerel_zaman.tm_mon + 1);
  yer.wDay = static_cast<WORD>(yerel_zaman.tm_mday);
  yer.wHour = static_cast<WORD>(yerel_zaman.tm_hour);
  yer.wMinute = static_cast<WORD>(yerel_zaman.tm_min);
  yer.wSecond = static_cast<WORD>(yerel_zaman.tm_sec);
  SYSTEMTIME utc{};
  FILETIME f{};
  TIME_ZONE_INFORMATION yili{};
  if (!::GetTimeZoneInformationForYear(yer.wYear, &d, &yili) || !::TzSpecificLocalTimeToSystemTime(&yili, &yer, &utc) ||
      !::SystemTimeToFileTime(&utc, &f)) {
    return false;
  }
  sonuc = static_cast<std::time_t>(dosya_saatinden(f) + k * DORT_YUZ_YIL);
  return true;
}

bool dilim_ayarla(const std::optional<std::string>& anahtar) {
  if (!anahtar) {
    std::lock_guard l(kilit);
    secilen.reset();
    return true;
  }
  const std::wstring aranan = win::genis(*anahtar);
  DYNAMIC_TIME_ZONE_INFORMATION d{};
  for (DWORD i = 0; ::EnumDynamicTimeZoneInformation(i, &d) == ERROR_SUCCESS; ++i) {
    if (aranan == d.TimeZoneKeyName) {
      std::lock_guard l(kilit);
      secilen = d;
      return true;
    }
  }
  return false;
}

}  // namespace norvasta::platform::saat
