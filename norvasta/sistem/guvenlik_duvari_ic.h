#pragma once
// Inside the firewall layer: its two bodies (the system firewall through netsh, and the program's
// own rule table) and what they share. Not for use outside guvenlik_duvari*.cpp and their tests.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>

#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/sonuc.h"

namespace norvasta::sistem::guvenlik_duvari {

namespace ic {
// The file name as passed: after the last separator, or after a drive's colon.
std::string dosya_adi(std::string_view yol);
Sonuc dosya_yok(std::string_view exe_yolu);
bool duzenli_dosya_mi(std::string_view yol);
}  // namespace ic

// Each body has the public operations of guvenlik_duvari.h.
namespace netsh {
bool engelli_mi(std::string_view exe_yolu);
Sonuc engelle(std::string_view exe_yolu, bool etkin);
Sonuc kaldir(std::string_view exe_yolu);
std::vector<std::string> bizim_kurallarimiz();
std::vector<std::string> kurali_olanlar(const std::vector<std::string>& exe_yollari);
std::pair<int, std::optional<QString>> hepsini_etkinlestir(bool etkin, const std::vector<std::string>& bilinen_yollar);
int hepsini_temizle(const std::vector<std::string>& bilinen_yollar);
Temizlik istenmeyenleri_kaldir(const std::vector<std::string>& istenen_yollar,
                               const std::vector<std::string>& bilinen_yollar);
}  // namespace netsh

namespace tablo {
std::vector<Sonuc> toplu_uygula(const std::vector<Istek>& istekler, bool etkin);
bool engelli_mi(std::string_view exe_yolu);
Sonuc engelle(std::string_view exe_yolu, bool etkin);
Sonuc kaldir(std::string_view exe_yolu);
std::vector<std::string> bizim_kurallarimiz();
std::vector<std::string> kurali_olanlar(const std::vector<std::string>& exe_yollari);
std::pair<int, std::optional<QString>> hepsini_etkinlestir(bool etkin);
int hepsini_temizle();
Temizlik istenmeyenleri_kaldir(const std::vector<std::string>& istenen_yollar);

// The table's file in the data folder.
std::filesystem::path dosya();
// Test seam: another figure for the table's read and writes (std::nullopt: its own).
void sinir_ayarla(std::optional<std::uintmax_t> sinir);
}  // namespace tablo

}  // namespace norvasta::sistem::guvenlik_duvari
