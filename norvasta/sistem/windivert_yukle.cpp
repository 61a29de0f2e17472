#include "norvasta/sistem/windivert_yukle.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "norvasta/ceviri.h"
#include "norvasta/platform/surec.h"

namespace norvasta::sistem::windivert_yukle {

namespace ps = platform::paket_surucusu;
using ceviri::D;

namespace {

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
  } catch (const std::exception& e) {
    return {{false, D("surucu.baglayici_yok", {{"hata", e.what()}})}, nullptr};
  }
  if (!surucu) return {{false, D("surucu.baglayici_yok", {{"hata", "-"}})}, nullptr};
  // The flow tracker opens its handle on the FLOW layer.
  if (!surucu->akis_katmani_var_mi()) return {{false, D("surucu.baglayici_eski")}, nullptr};
  return {{true, QString()}, std::move(surucu)};
}

}  // namespace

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
