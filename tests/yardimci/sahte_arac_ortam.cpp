/*
 * Installs one executable under two tool names in a fresh folder, then overrides the tool lookup,
 * the time-out, the firewall store and the logon task body. Test and tool exchange data through
 * JSON files in that folder: the methods write state and steps, and read back runs. The overrides
 * go through free functions and last until the destructor, so an instance must outlive the calls
 * it is meant to affect. Two free helpers cut the log at a byte offset taken earlier.
 */
#include "tests/yardimci/sahte_arac_ortam.h"

#include <fstream>
#include <sstream>

#include "norvasta/platform/arac.h"
#include "norvasta/sistem/arac_calistir.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/otomatik_baslat.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::test {

namespace {

// The stand-in installed under a tool's name: a link here, a copy named .exe on Windows.
std::filesystem::path sahte_arac_dosyasi(const std::filesystem::path& klasor, const std::string& ad) {
#ifdef _WIN32
  return klasor / (ad + ".exe");
#else
  return klasor / ad;
#endif
}

void sahte_araci_kur(const std::filesystem::path& arac, const std::filesystem::path& hedef) {
#ifdef _WIN32
  std::filesystem::copy_file(arac, hedef);
#else
  // A link's relative target is resolved from the link's own folder, so arac has to be an absolute
  // path.
  std::filesystem::create_symlink(arac, hedef);
#endif
}

}  // namespace

SahteAracOrtami::SahteAracOrtami(const std::filesystem::path& arac, std::chrono::milliseconds zaman_asimi)
    : klasor_(yeni_klasor("araclar")) {
  sahte_araci_kur(arac, sahte_arac_dosyasi(klasor_, "netsh"));
  sahte_araci_kur(arac, sahte_arac_dosyasi(klasor_, "schtasks"));
  platform::arac::klasor_ayarla(klasor_);
  sistem::arac_calistir::zaman_asimi_ayarla(zaman_asimi);
  // The firewall's netsh body and the logon task's schtasks body, which these tests check, on
  // every system.
  sistem::guvenlik_duvari::depo_ayarla(sistem::guvenlik_duvari::Depo::netsh);
  sistem::otomatik_baslat::govde_ayarla(sistem::otomatik_baslat::Govde::schtasks);
}

SahteAracOrtami::~SahteAracOrtami() {
  // Withdraws each override; values set before construction were not saved and do not come back.
  platform::arac::klasor_ayarla(std::nullopt);
  sistem::arac_calistir::zaman_asimi_ayarla(std::nullopt);
  sistem::guvenlik_duvari::depo_ayarla(std::nullopt);
  sistem::otomatik_baslat::govde_ayarla(std::nullopt);
}

std::vector<std::vector<std::string>> SahteAracOrtami::kayitlar() const {
  std::vector<std::vector<std::string>> sonuc;
  // With no file yet, the first getline fails and the result is empty.
  std::ifstream f(klasor_ / "kayit.jsonl");
  std::string satir;
  while (std::getline(f, satir)) sonuc.push_back(nlohmann::json::parse(satir).get<std::vector<std::string>>());
  return sonuc;
}

void SahteAracOrtami::kayitlari_sil() { std::filesystem::remove(klasor_ / "kayit.jsonl"); }

nlohmann::json SahteAracOrtami::durum() const {
  const std::string metin = dosya_oku(klasor_ / "durum.json");
  return metin.empty() ? nlohmann::json::object() : nlohmann::json::parse(metin);
}

void SahteAracOrtami::durum_yaz(const nlohmann::json& durum) { dosya_yaz(klasor_ / "durum.json", durum.dump()); }

void SahteAracOrtami::senaryo_ekle(const nlohmann::json& adim) {
  const std::string metin = dosya_oku(klasor_ / "senaryo.json");
  nlohmann::json adimlar = metin.empty() ? nlohmann::json::array() : nlohmann::json::parse(metin);
  adimlar.push_back(adim);
  dosya_yaz(klasor_ / "senaryo.json", adimlar.dump());
}

// Only the link or copy goes, so the other name still runs.
void SahteAracOrtami::kaldir(const std::string& ad) { std::filesystem::remove(sahte_arac_dosyasi(klasor_, ad)); }

std::size_t gunluk_boyutu() {
  std::error_code h;
  const auto n = std::filesystem::file_size(yollar::gunluk_dosyasi(), h);
  return h ? 0 : static_cast<std::size_t>(n);
}

std::vector<std::string> yeni_gunluk_satirlari(std::size_t baslangic) {
  const std::string metin = dosya_oku(yollar::gunluk_dosyasi());
  std::vector<std::string> sonuc;
  // Also keeps substr from throwing when the offset lies past the end; offset 120 in a 150-byte
  // log yields the last 30 bytes.
  if (baslangic >= metin.size()) return sonuc;
  std::istringstream girdi(metin.substr(baslangic));
  std::string satir;
  while (std::getline(girdi, satir)) {
    // getline cuts only at the newline, so a CRLF line still ends in a carriage return; a blank
    // one becomes empty here and is dropped next.
    if (!satir.empty() && satir.back() == '\r') satir.pop_back();
    if (!satir.empty()) sonuc.push_back(satir);
  }
  return sonuc;
}

}  // namespace norvasta::test
