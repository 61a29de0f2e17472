#include "norvasta/kullanim_deposu.h"

#include <string>
#include <system_error>
#include <utility>

#include "norvasta/gunluk.h"
#include "norvasta/yollar.h"

namespace norvasta::kullanim_deposu {
namespace {

using cekirdek::kullanim::Kullanim;
using json_dosyasi::Json;

// Deep equality in which the order of object members plays no part.
bool ayni_icerik(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    const json_dosyasi::Dizin dizin(b);
    for (const auto& [ad, deger] : a.items()) {
      const Json* karsi = dizin.bul(ad);
      if (karsi == nullptr || !ayni_icerik(deger, *karsi)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

KullanimDeposu::KullanimDeposu(std::filesystem::path dosya, std::shared_ptr<const cekirdek::monoton_saat::Saat> saat,
                               const cekirdek::zamanlama::DuvarSaati& duvar, std::uintmax_t sinir)
    : dosya_(dosya.empty() ? yollar::kullanim_dosyasi() : std::move(dosya)),
      sinir_(sinir),
      saat_(saat ? std::move(saat) : cekirdek::monoton_saat::sistem()),
      duvar_(&duvar),
      kullanim_(yukle()) {}

Kullanim KullanimDeposu::yukle() {
  const auto bos = [this] { return Kullanim(std::string(cekirdek::kullanim::GUNLUK), *duvar_); };
  std::error_code ec;
  // A folder, a device or nothing at all in its place: start empty, nothing to report.
  if (!std::filesystem::is_regular_file(dosya_, ec)) return bos();
  const auto okunan = json_dosyasi::oku(dosya_, sinir_);
  switch (okunan.durum) {
    case json_dosyasi::Durum::tamam:
      break;
    case json_dosyasi::Durum::yok:
      return bos();
    case json_dosyasi::Durum::okunamadi:
      gunluk::g().uyari("kullanim dosyasi okunamadi istisna=%s", "system_error");
      kenara_konacak_ = true;
      return bos();
    case json_dosyasi::Durum::bozuk:
      gunluk::g().uyari("kullanim dosyasi okunamadi istisna=%s", "parse_error");
      kenara_konacak_ = true;
      return bos();
    case json_dosyasi::Durum::cok_buyuk:
      gunluk::g().uyari("kullanim dosyasi okunamadi istisna=%s", "boyut_siniri");
      kenara_konacak_ = true;
      return bos();
  }
  if (!okunan.deger.is_object()) {
    gunluk::g().uyari("kullanim dosyasi beklenmeyen bicimde");
    kenara_konacak_ = true;
    return bos();
  }
  return Kullanim::sozlukten(okunan.deger, *duvar_);
}

bool KullanimDeposu::kaydet(bool zorla, std::optional<double> simdi) {
  const double an = simdi ? *simdi : saat_->simdi();
  if (!zorla && son_yazma_ && an - *son_yazma_ < YAZMA_ARALIGI_SN) return false;

  Json veri;
  {
    std::lock_guard kilit(kilit_);
    veri = kullanim_.sozluk();
  }
  if (son_veri_ && (veri == *son_veri_ || ayni_icerik(veri, *son_veri_))) {
    son_yazma_ = an;
    return false;
  }

  try {
    if (kenara_konacak_) {
      // The period's usage in a damaged file is not thrown away: it goes beside the store
      // before the first save replaces it, and until it has, nothing replaces it.
      std::error_code ec;
      const auto kopya = yollar::kenara_koy(dosya_, ec);
      if (!kopya && ec != std::errc::no_such_file_or_directory) throw std::system_error(ec);
      if (kopya) gunluk::g().uyari("kullanim dosyasi yedeklendi ek=%s", yollar::kenar_eki(dosya_, *kopya));
      kenara_konacak_ = false;
    }
    yollar::guvenli_yaz(dosya_, json_dosyasi::metne_cevir(veri), sinir_);
  } catch (const std::system_error& e) {
    yazma_hatasi(e.code().value() != 0 ? std::to_string(e.code().value()) : "?", an);
    return false;
  } catch (const nlohmann::json::exception&) {
    // A key that is not valid UTF-8 cannot be written; it carries no error number.
    yazma_hatasi("?", an);
    return false;
  }
  son_yazma_ = an;
  son_veri_ = std::move(veri);
  son_hata_.reset();
  return true;
}

void KullanimDeposu::yazma_hatasi(const std::string& kod, double simdi) {
  // The refresh tick retries a failed write every second; one line a minute per error keeps
  // the log from being flooded while it still shows the failure goes on.
  if (son_hata_ == kod && simdi - son_hata_zamani_ < YAZMA_ARALIGI_SN) return;
  gunluk::g().uyari("kullanim dosyasi yazilamadi kod=%s", kod);
  son_hata_ = kod;
  son_hata_zamani_ = simdi;
}

void KullanimDeposu::anahtarlari_tasi(const std::map<std::string, std::string>& eski_yeni,
                                      const std::set<std::string>& kalan) {
  std::pair<int, int> sayi;
  {
    std::lock_guard kilit(kilit_);
    sayi = kullanim_.anahtarlari_tasi(eski_yeni, kalan);
  }
  if (sayi.first > 0) gunluk::g().bilgi("kullanim anahtar tasindi sayi=%d", sayi.first);
  if (sayi.second > 0) gunluk::g().uyari("kullanim anahtar birlesti eski_anahtarda=%d", sayi.second);
}

void KullanimDeposu::donem_tipi_ayarla(std::string_view tip) {
  if (tip == kullanim_.tip()) return;
  {
    std::lock_guard kilit(kilit_);
    kullanim_ = Kullanim(std::string(tip), *duvar_);
  }
  kaydet(true);
}

}  // namespace norvasta::kullanim_deposu
