#include "norvasta/ayarlar.h"

#include <charconv>
#include <stdexcept>

#include "norvasta/yollar.h"

namespace norvasta::ayarlar {

const std::string& firewall_onek() {
  static const std::string onek = std::string(UYGULAMA_ADI) + " -";
  return onek;
}

const std::string& gorev_adi() {
  static const std::string ad = std::string(UYGULAMA_ADI) + " Otomatik Baslat";
  return ad;
}

std::array<int, 4> surum_dortlu(std::string_view surum) {
  std::array<int, 4> sonuc{0, 0, 0, 0};
  std::size_t i = 0;
  std::size_t bas = 0;
  while (true) {
    const auto son = surum.find('.', bas);
    const auto parca = surum.substr(bas, son == std::string_view::npos ? std::string_view::npos : son - bas);
    // Surrounding blanks are allowed, as int() of the text would allow them.
    auto p = parca;
    while (!p.empty() && (p.front() == ' ' || p.front() == '\t')) p.remove_prefix(1);
    while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.remove_suffix(1);
    int deger = 0;
    if (!p.empty() && p.front() == '+') p.remove_prefix(1);
    const auto [son_ptr, hata] = std::from_chars(p.data(), p.data() + p.size(), deger);
    if (p.empty() || hata != std::errc() || son_ptr != p.data() + p.size()) {
      throw std::invalid_argument("surum parcasi sayi degil");
    }
    if (i < 4) sonuc[i] = deger;
    ++i;
    if (son == std::string_view::npos) break;
    bas = son + 1;
  }
  return sonuc;
}

json_dosyasi::Json ayarlari_oku() {
  auto sonuc = json_dosyasi::oku(yollar::ayarlar_dosyasi(), EN_BUYUK_DOSYA);
  if (sonuc.durum != json_dosyasi::Durum::tamam || !sonuc.deger.is_object()) {
    return json_dosyasi::Json::object();
  }
  return std::move(sonuc.deger);
}

void ayar_yaz(std::string_view anahtar, const json_dosyasi::Json& deger) {
  auto ayarlar = ayarlari_oku();
  ayarlar[std::string(anahtar)] = deger;
  yollar::yeni_uzerinden_yaz(yollar::ayarlar_dosyasi(), json_dosyasi::metne_cevir(ayarlar), EN_BUYUK_DOSYA);
}

bool anahtar_acik_mi(const json_dosyasi::Json& ayarlar, std::string_view anahtar, bool varsayilan) {
  if (!ayarlar.is_object()) return varsayilan;
  const auto it = ayarlar.find(std::string(anahtar));
  if (it == ayarlar.end()) return varsayilan;
  return json_dosyasi::dogruluk(*it);
}

}  // namespace norvasta::ayarlar
