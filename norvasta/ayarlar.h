#pragma once
// Tuning constants, the identity offered again under its own names, and the preferences file
// "ayarlar.json" (read tolerantly, written one key at a time). Logs nothing.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "norvasta/json_dosyasi.h"
#include "norvasta/kimlik.h"

namespace norvasta::ayarlar {

using norvasta::SAGLAYICI;
using norvasta::SURUM;
using norvasta::UYGULAMA_ADI;

// Prefix of every firewall rule name of the program, and the logon task's name.
const std::string& firewall_onek();
const std::string& gorev_adi();

inline constexpr int GUNCELLEME_MS = 1000;
inline constexpr int GRAFIK_ORNEK = 60;
inline constexpr double AKIS_BEKLETME_SN = 5.0;
inline constexpr double KOVA_BURST_SN = 0.25;
inline constexpr int MAKS_KUYRUK_PAKET = 2000;
inline constexpr double MAKS_GECIKME_SN = 0.5;
inline constexpr int KUYRUK_UZUNLUK = 8192;
inline constexpr int KUYRUK_SURE_MS = 2048;
inline constexpr std::int64_t LIMITSIZ = 0;

// The four-number version of a three-part version text; throws std::invalid_argument for a
// part that is not a whole number.
std::array<int, 4> surum_dortlu(std::string_view surum = SURUM);

// The preferences file's one figure: the most its read takes and the most ayar_yaz writes.
inline constexpr std::uintmax_t EN_BUYUK_DOSYA = json_dosyasi::EN_BUYUK_KUCUK;

// The preferences object; empty for a missing, unreadable, damaged or non-object file.
json_dosyasi::Json ayarlari_oku();

// Stores one preference, keeping every other readable one (an existing member is replaced in
// place, a new one goes to the end). Throws std::system_error on an I/O failure, leaving the
// previous file intact (yollar::DosyaCokBuyuk when it would pass EN_BUYUK_DOSYA).
void ayar_yaz(std::string_view anahtar, const json_dosyasi::Json& deger);

// A switch preference by its truth value; varsayilan when absent.
bool anahtar_acik_mi(const json_dosyasi::Json& ayarlar, std::string_view anahtar, bool varsayilan = true);

}  // namespace norvasta::ayarlar
