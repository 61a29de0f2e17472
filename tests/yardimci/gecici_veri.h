#pragma once
// Test support: the temporary data folder of this test process, and small file helpers.

#include <filesystem>
#include <string>
#include <vector>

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

#ifndef _WIN32
// The command that runs argv with a /run of its own (a private mount namespace; root only), in
// which the program's machine-wide run folder /run/Norvasta is `calisma`: a program started so
// neither meets the lock and records of a copy running on the machine nor leaves its own there.
// kendi_agi: in a network namespace of its own as well, so that it cannot touch this one's rules.
std::vector<std::string> ozel_run_ile(const std::filesystem::path& calisma, const std::vector<std::string>& argv,
                                      bool kendi_agi = false);
#endif

// A JSON array nested `derinlik` levels deep: "[[...]]".
inline std::string ic_ice_dizi(int derinlik) {
  return std::string(static_cast<std::size_t>(derinlik), '[') + std::string(static_cast<std::size_t>(derinlik), ']');
}

}  // namespace norvasta::test
