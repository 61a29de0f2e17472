#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/surec.h"

namespace norvasta::platform {
namespace {

// Stands in when the library cannot be loaded: every open fails with the load error's text.
class YuklenemeyenSurucu final : public paket_surucusu::PaketSurucusu {
 public:
  YuklenemeyenSurucu(std::string metin, int kod) : metin_(std::move(metin)), kod_(kod) {}
  std::shared_ptr<paket_surucusu::Tutamak> ac(std::string_view, paket_surucusu::Katman, std::uint32_t) override {
    throw paket_surucusu::PaketSurucusuHatasi(metin_, kod_);
  }
  bool akis_katmani_var_mi() const override { return false; }
  std::optional<std::string> surum() const override { return std::nullopt; }

 private:
  std::string metin_;
  int kod_;
};

}  // namespace

// Nothing of the host is changed here that a later start would have to put back.
void durum_klasoru_ayarla(const std::filesystem::path&) noexcept {}
// Blocks live in the system firewall; the driver's state ends with its handles.
void kalintilari_temizle(const std::filesystem::path&) noexcept {}

std::shared_ptr<paket_surucusu::PaketSurucusu> gercek_surucu() {
  try {
    return paket_surucusu::sistem_surucusu();
  } catch (const paket_surucusu::PaketSurucusuHatasi& e) {
    return std::make_shared<YuklenemeyenSurucu>(e.what(), e.kod());
  }
}

// Blocks are the system firewall's rules here.
std::shared_ptr<engel::Uygulayici> gercek_engel_uygulayici() { return nullptr; }

std::optional<int> cekirdek_programlari_kapali() noexcept { return std::nullopt; }

// Diverting and capturing need an elevated process here.
bool ag_yetkisi_var_mi() { return surec::yonetici_mi(); }

}  // namespace norvasta::platform
