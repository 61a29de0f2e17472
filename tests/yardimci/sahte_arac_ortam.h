#pragma once
// Test support: a temporary folder with the fake tool installed as netsh and schtasks, made the
// folder the tool runner takes tools from, the firewall layer set to its netsh body and the logon
// task to its schtasks body. Reads back what the tool recorded and kept.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace norvasta::test {

class SahteAracOrtami {
 public:
  // `arac` is the fake tool's executable; a short time-out keeps hanging-tool tests quick.
  explicit SahteAracOrtami(const std::filesystem::path& arac,
                           std::chrono::milliseconds zaman_asimi = std::chrono::milliseconds(20000));
  ~SahteAracOrtami();
  SahteAracOrtami(const SahteAracOrtami&) = delete;
  SahteAracOrtami& operator=(const SahteAracOrtami&) = delete;

  const std::filesystem::path& klasor() const { return klasor_; }

  // Every run so far: the tool's name, then its arguments.
  std::vector<std::vector<std::string>> kayitlar() const;
  void kayitlari_sil();

  // The kept state: {"kurallar": [...], "gorev": {...}}.
  nlohmann::json durum() const;
  void durum_yaz(const nlohmann::json& durum);

  // Appends one scripted step (see sahte_arac.cpp).
  void senaryo_ekle(const nlohmann::json& adim);

  // Removes the tool under one name: a run of it then cannot start.
  void kaldir(const std::string& ad);

 private:
  std::filesystem::path klasor_;
};

// Log lines written since `baslangic` bytes of the log file.
std::size_t gunluk_boyutu();
std::vector<std::string> yeni_gunluk_satirlari(std::size_t baslangic);

}  // namespace norvasta::test
