#pragma once
// The one place where byte amounts, speeds, limits and totals become text, and the
// program-wide display unit. Numbers follow the default QLocale (set by the language); unit
// names come from the "birim." translation keys. UI thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <QString>

namespace norvasta::arayuz::bicim {

// The code of the automatic unit.
inline constexpr std::string_view OTOMATIK = "oto";

// One fixed display unit: its code, its unit key and its size in bytes.
struct SabitBirim {
  std::string_view kod;
  std::string_view anahtar;
  double bolen;
};

// The fixed units, in menu order.
inline constexpr std::array<SabitBirim, 3> SABIT_BIRIMLER{{
    {"kb", "birim.kb", 1024.0}, {"mb", "birim.mb", 1048576.0}, {"mbit", "birim.mbit", 125000.0},  // 10^6 bits
}};

// The automatic ladder, each unit 1024 times the one before.
inline constexpr std::array<std::string_view, 5> BIRIM_ANAHTARLARI{"birim.b", "birim.kb", "birim.mb", "birim.gb",
                                                                   "birim.tb"};

// A code of SABIT_BIRIMLER (exact match) becomes the unit in force; anything else selects
// OTOMATIK. Returns the code in force.
std::string birim_ayarla(std::string_view kod);
// The code in force: "oto", "kb", "mb" or "mbit".
std::string secili_birim();

// deger with that many decimals, in the default locale's fixed-point form.
QString _sayi(double deger, int basamak);

// An amount in the unit in force; never empty.
QString boyut(double bayt);
// A speed; empty below 1 byte per second.
QString hiz(double bayt_sn);
// A speed that is never empty; a negative value shows as zero.
QString hiz_sifirli(double bayt_sn);
// A limit; empty for 0.
QString limit(std::int64_t bayt_sn);
// A running total, always on the automatic scale; empty for 0.
QString toplam(std::int64_t bayt);

// The text isolated as one left-to-right run (a path, "1.0 GB / 2.0 GB"): in a right-to-left
// window the bidirectional algorithm would otherwise reorder its parts. Empty stays empty.
QString soldan_saga(const QString& metin);

// UTF-8 text (file contents, names from the core) as a QString.
QString metin(std::string_view utf8);

// A path as the window shows it: the bytes of a Linux file name that are not UTF-8 as U+FFFD
// (platform::yol::gorunen_yol). Only for showing: the row keeps the path itself.
QString gorunen_yol(const QString& yol);

// A count in the default locale's digits, as the rates beside it are.
QString sayi(qint64 deger);

}  // namespace norvasta::arayuz::bicim
