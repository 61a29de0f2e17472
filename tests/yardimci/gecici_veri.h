#pragma once
// Test support: the temporary data folder of this test process, and small file helpers.

#include <filesystem>
#include <string>

namespace norvasta::test {

// The folder ProgramData points at for this process (created before main).
const std::filesystem::path& gecici_kok();

// A fresh empty folder under gecici_kok().
std::filesystem::path yeni_klasor(const std::string& ad);

// Sets or removes an environment variable of this process (set to "" it stays present).
void ortam_ayarla(const std::string& ad, const std::string& deger);
void ortam_sil(const std::string& ad);

std::string dosya_oku(const std::filesystem::path& yol);
void dosya_yaz(const std::filesystem::path& yol, const std::string& icerik);
// The last n lines of metin (all of it when it has fewer), for failure messages.
std::string son_satirlar(const std::string& metin, int n);

// A JSON array nested `derinlik` levels deep: "[[...]]".
inline std::string ic_ice_dizi(int derinlik) {
  return std::string(static_cast<std::size_t>(derinlik), '[') + std::string(static_cast<std::size_t>(derinlik), ']');
}

}  // namespace norvasta::test
