#include "norvasta/sistem/windivert_yukle.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/platform/surec.h"

namespace norvasta::sistem::windivert_yukle {

namespace ps = platform::paket_surucusu;
using ceviri::D;

namespace {

// The codes the driver reports are Windows error codes only on Windows (errno values elsewhere).
#ifdef _WIN32
constexpr bool WINDOWS_KODLARI = true;
#else
constexpr bool WINDOWS_KODLARI = false;
#endif

std::optional<QString> eyleme_donuk(Adim adim, const ps::PaketSurucusuHatasi& e) {
  if constexpr (WINDOWS_KODLARI) return windows_hatasi(adim, e.kod());
  (void)adim;
  (void)e;
  return std::nullopt;
}

std::mutex kanca_kilidi;
std::function<bool()> yonetici_kancasi;
std::function<std::shared_ptr<ps::PaketSurucusu>()> surucu_kancasi;

struct Baglayici {
  Sonuc sonuc;
  std::shared_ptr<ps::PaketSurucusu> surucu;
};

Baglayici baglayiciyi_yukle() {
  std::function<std::shared_ptr<ps::PaketSurucusu>()> kanca;
  {
    std::lock_guard kilit(kanca_kilidi);
    kanca = surucu_kancasi;
  }
  std::shared_ptr<ps::PaketSurucusu> surucu;
  try {
    surucu = kanca ? kanca() : ps::sistem_surucusu();
  } catch (const ps::PaketSurucusuHatasi& e) {
    if (auto metin = eyleme_donuk(Adim::kutuphane, e)) return {{false, *metin}, nullptr};
    return {{false, D("surucu.baglayici_yok", {{"hata", e.what()}})}, nullptr};
  } catch (const std::exception& e) {
    return {{false, D("surucu.baglayici_yok", {{"hata", e.what()}})}, nullptr};
  }
  if (!surucu) return {{false, D("surucu.baglayici_yok", {{"hata", "-"}})}, nullptr};
  // The flow tracker opens its handle on the FLOW layer.
  if (!surucu->akis_katmani_var_mi()) return {{false, D("surucu.baglayici_eski")}, nullptr};
  return {{true, QString()}, std::move(surucu)};
}

}  // namespace

std::optional<QString> windows_hatasi(Adim adim, int kod) {
  constexpr int DOSYA_YOK = 2;            // ERROR_FILE_NOT_FOUND
  constexpr int MODUL_YOK = 126;          // ERROR_MOD_NOT_FOUND: the library's file
  constexpr int IMZA = 577;               // ERROR_INVALID_IMAGE_HASH
  constexpr int ESKI_YUKLU = 654;         // ERROR_DRIVER_FAILED_PRIOR_UNLOAD
  constexpr int ENGELLENDI = 1275;        // ERROR_DRIVER_BLOCKED
  constexpr int BFE_KAPALI = 1753;        // EPT_S_NOT_REGISTERED
  const std::string program = std::string(ayarlar::UYGULAMA_ADI) + ".exe";
  switch (kod) {
    case DOSYA_YOK:
    case MODUL_YOK:
      // The library missing makes its load fail; the driver missing, the open.
      if (adim == Adim::acilis && kod == MODUL_YOK) return std::nullopt;
      return D("surucu.dosya_yok",
               {{"dosya", adim == Adim::kutuphane ? KUTUPHANE_DOSYASI : SURUCU_DOSYASI}, {"program", program}});
    case IMZA: return D("surucu.imza", {{"dosya", SURUCU_DOSYASI}});
    case ESKI_YUKLU: return D("surucu.eski_yuklu");
    case ENGELLENDI: return D("surucu.engellendi", {{"dosya", SURUCU_DOSYASI}});
    case BFE_KAPALI: return D("surucu.bfe_kapali");
    default: return std::nullopt;
  }
}

void yonetici_kancasi_ayarla(std::function<bool()> kanca) {
  std::lock_guard kilit(kanca_kilidi);
  yonetici_kancasi = std::move(kanca);
}

void surucu_kancasi_ayarla(std::function<std::shared_ptr<ps::PaketSurucusu>()> kanca) {
  std::lock_guard kilit(kanca_kilidi);
  surucu_kancasi = std::move(kanca);
}

bool yonetici_mi() {
  std::function<bool()> kanca;
  {
    std::lock_guard kilit(kanca_kilidi);
    kanca = yonetici_kancasi;
  }
  try {
    return kanca ? kanca() : platform::surec::yonetici_mi();
  } catch (...) {
    return false;
  }
}

QString yetki_mesaji() {
#ifdef _WIN32
  return D("surucu.yonetici");
#else
  return D("surucu.yonetici_linux");
#endif
}

Sonuc baglayici_var_mi() { return baglayiciyi_yukle().sonuc; }

Sonuc durum() {
  if (!yonetici_mi()) return {false, yetki_mesaji()};
  Baglayici b = baglayiciyi_yukle();
  if (!b.sonuc.tamam) return b.sonuc;
  // A filter that matches nothing: the trial sees and delays no traffic, it only proves the
  // driver answers an open. The open handle is also where the library tells its version.
  std::optional<std::string> surum;
  try {
    const auto tutamak = b.surucu->ac("false", ps::Katman::NETWORK, ps::SNIFF | ps::RECV_ONLY);
    surum = tutamak->surum();
    tutamak->kapat();
  } catch (const ps::PaketSurucusuHatasi& e) {
    if (auto metin = eyleme_donuk(Adim::acilis, e)) return {false, *metin};
    return {false, D("surucu.yuklenemedi", {{"hata", e.what()}})};
  } catch (const std::exception& e) {
    return {false, D("surucu.yuklenemedi", {{"hata", e.what()}})};
  }
  if (!surum) surum = b.surucu->surum();
  return {true, D("surucu.hazir", {{"surum", surum.value_or("?")}})};
}

void zorunlu_kontrol() {
  const Sonuc s = durum();
  if (!s.tamam) throw SurucuHatasi(s.mesaj.toStdString());
}

}  // namespace norvasta::sistem::windivert_yukle
