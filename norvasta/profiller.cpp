#include "norvasta/profiller.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include "norvasta/gunluk.h"
#include "norvasta/platform/harf.h"
#include "norvasta/platform/hata_no.h"
#include "norvasta/yollar.h"

namespace norvasta::profiller {
namespace {

bool bosluk_mu(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Code points of well-formed UTF-8 (checked by the caller).
std::u32string kod_noktalari(std::string_view s) {
  std::u32string sonuc;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int uzunluk = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = uzunluk == 1 ? b : uzunluk == 2 ? (b & 0x1F) : uzunluk == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < uzunluk; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    sonuc.push_back(c);
    i += uzunluk;
  }
  return sonuc;
}

struct Okuma {
  std::optional<Json> deger;
  const char* hata = nullptr;  // kind of the failure, for the log
};

Okuma dosyayi_oku(const std::filesystem::path& yol, std::uintmax_t sinir) {
  auto okunan = json_dosyasi::metin_oku(yol, sinir);
  if (okunan.durum == json_dosyasi::Durum::cok_buyuk) return {std::nullopt, "boyut_siniri"};
  if (okunan.durum != json_dosyasi::Durum::tamam) return {std::nullopt, "system_error"};
  const std::string metin = std::move(okunan.metin);
  const bool bom = metin.size() >= 3 && metin.compare(0, 3, "\xEF\xBB\xBF") == 0;
  if (!bom && !platform::harf::gecerli_utf8(metin)) return {std::nullopt, "kodlama_hatasi"};
  auto deger = json_dosyasi::ayristir(metin);
  if (!deger) return {std::nullopt, "sozdizimi_hatasi"};
  return {std::move(deger), nullptr};
}

// The portable number, not the OS's own: on Windows the system category holds Win32 codes.
std::string hata_kodu(const std::system_error& e) {
  const auto numara = platform::hata_no::errno_numarasi(e.code());
  return numara ? std::to_string(*numara) : "?";
}

}  // namespace

bool ad_gecerli_mi(std::string_view ad) {
  if (ad.empty() || !platform::harf::gecerli_utf8(ad)) return false;
  const auto noktalar = kod_noktalari(ad);
  if (bosluk_mu(noktalar.front()) || bosluk_mu(noktalar.back())) return false;
  if (noktalar.size() > static_cast<std::size_t>(EN_UZUN_AD)) return false;
  return noktalar.find(U'\n') == std::u32string::npos;
}

ProfilDeposu::ProfilDeposu(std::filesystem::path dosya) : ProfilDeposu(std::move(dosya), EN_BUYUK_DOSYA) {}

ProfilDeposu::ProfilDeposu(std::filesystem::path dosya, std::uintmax_t sinir)
    : dosya_(dosya.empty() ? yollar::profiller_dosyasi() : std::move(dosya)), sinir_(sinir) {
  yukle();
}

void ProfilDeposu::yukle() {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dosya_, ec)) return;

  const auto okunan = dosyayi_oku(dosya_, sinir_);
  if (!okunan.deger) {
    std::error_code boy_hatasi;
    const auto boy = std::filesystem::file_size(dosya_, boy_hatasi);
    const std::int64_t bayt = boy_hatasi ? -1 : static_cast<std::int64_t>(boy);
    gunluk::g().uyari("profil dosyasi okunamadi istisna=%s bayt=%d sinif=%s", okunan.hata, bayt,
                      bayt == 0 ? "bos" : "bicim");
    kenara_koy();
    return;
  }
  if (!okunan.deger->is_object()) {
    gunluk::g().uyari("profil dosyasi beklenmeyen bicimde");
    kenara_koy();
    return;
  }

  const auto it = okunan.deger->find("profiller");
  Json yeni = Json::object();
  kurallar::AnahtarGuncelleme toplam;
  if (it != okunan.deger->end() && it->is_object()) {
    for (const auto& [ad, profil] : it->items()) {
      if (!ad_gecerli_mi(ad) || !profil.is_object()) continue;
      json_dosyasi::uye_ekle(yeni, ad, profil);
      const auto g = kurallar::anahtarlari_guncelle(yeni.back());
      toplam.tasinan += g.tasinan;
      toplam.cakisan += g.cakisan;
      toplam.ayrilan += g.ayrilan;
    }
  }
  if (toplam.tasinan > 0) gunluk::g().bilgi("profil anahtar tasindi sayi=%d", toplam.tasinan);
  if (toplam.cakisan > 0) gunluk::g().uyari("profil anahtar birlesti eski_anahtarda=%d", toplam.cakisan);
  if (toplam.ayrilan > 0) gunluk::g().uyari("profil anahtar ayrildi iki_programa=%d", toplam.ayrilan);
  std::lock_guard kilit(kilit_);
  profiller_ = std::move(yeni);
  kenara_konacak_ = false;
}

// A damaged file would be replaced by the next write and every profile in it lost: it goes
// aside first, under a name of its own. Until that works, no write may replace it.
void ProfilDeposu::kenara_koy() {
  std::error_code ec;
  const auto kopya = yollar::kenara_koy(dosya_, ec);
  std::lock_guard kilit(kilit_);
  kenara_konacak_ = !kopya;
  if (kopya) {
    gunluk::g().uyari("profil dosyasi yedeklendi ek=%s", yollar::kenar_eki(dosya_, *kopya));
  } else {
    gunluk::g().uyari("profil dosyasi yedeklenemedi kod=%d", ec.value());
  }
}

bool ProfilDeposu::kaydet_dosya() { return dosyaya_yaz(std::nullopt, nullptr); }

bool ProfilDeposu::dosyaya_yaz(std::optional<std::string_view> ad, const Json* yeni, std::error_code* hata) {
  try {
    bool bekliyor = false;
    {
      std::lock_guard kilit(kilit_);
      bekliyor = kenara_konacak_;
    }
    if (bekliyor) {
      std::error_code ec;
      const auto kopya = yollar::kenara_koy(dosya_, ec);
      if (!kopya && ec != std::errc::no_such_file_or_directory) throw std::system_error(ec);
      if (kopya) gunluk::g().uyari("profil dosyasi yedeklendi ek=%s", yollar::kenar_eki(dosya_, *kopya));
      std::lock_guard kilit(kilit_);
      kenara_konacak_ = false;
    }
    Json belge = Json::object();
    {
      std::lock_guard kilit(kilit_);
      belge["profiller"] = profiller_;
    }
    if (ad) {
      auto& tablo = belge["profiller"];
      if (yeni == nullptr) {
        tablo.erase(std::string(*ad));
      } else {
        tablo[std::string(*ad)] = *yeni;
      }
    }
    yollar::guvenli_yaz(dosya_, json_dosyasi::metne_cevir(belge), sinir_);
    return true;
  } catch (const std::system_error& e) {
    gunluk::g().uyari("profil dosyasi yazilamadi kod=%s", hata_kodu(e));
    if (hata != nullptr) *hata = e.code();
    return false;
  }
}

std::vector<std::string> ProfilDeposu::adlar() const {
  std::vector<std::pair<std::string, std::string>> sirali;
  {
    std::lock_guard kilit(kilit_);
    for (const auto& [ad, profil] : profiller_.items()) sirali.emplace_back(platform::harf::katla(ad), ad);
  }
  std::stable_sort(sirali.begin(), sirali.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> sonuc;
  sonuc.reserve(sirali.size());
  for (auto& [katli, ad] : sirali) sonuc.push_back(std::move(ad));
  return sonuc;
}

bool ProfilDeposu::var_mi(std::string_view ad) const {
  std::lock_guard kilit(kilit_);
  return profiller_.contains(ad);
}

Json ProfilDeposu::al(std::string_view ad) const {
  std::lock_guard kilit(kilit_);
  const auto it = profiller_.find(ad);
  return it == profiller_.end() ? Json::object() : *it;
}

bool ProfilDeposu::yaz(const std::string& ad, const kurallar::KuralHaritasi& kurallar, std::error_code* hata) {
  if (!ad_gecerli_mi(ad)) return false;
  Json profil = Json::object();
  for (const auto& [anahtar, kural] : kurallar) json_dosyasi::uye_ekle(profil, anahtar, kural.sozluk());
  {
    std::lock_guard kilit(kilit_);
    if (!profiller_.contains(ad) && profiller_.size() >= static_cast<std::size_t>(EN_COK_PROFIL)) return false;
  }
  // The file first: a profile the file does not hold is never listed, so the window shows what
  // the next start will find (a rule set the file cannot hold throws while the text is built,
  // before anything changes). Only the UI thread changes the table.
  if (!dosyaya_yaz(ad, &profil, hata)) return false;
  std::lock_guard kilit(kilit_);
  profiller_[ad] = std::move(profil);
  return true;
}

bool ProfilDeposu::sil(const std::string& ad) {
  if (!var_mi(ad)) return false;
  // The file first: a profile whose delete could not be written stays, in the selector as in
  // the file, instead of coming back at the next start. Only the UI thread changes the table.
  if (!dosyaya_yaz(ad, nullptr)) return false;
  std::lock_guard kilit(kilit_);
  profiller_.erase(ad);
  return true;
}

}  // namespace norvasta::profiller
