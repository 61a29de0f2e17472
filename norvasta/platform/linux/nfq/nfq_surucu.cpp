#include "norvasta/platform/linux/nfq/nfq_surucu.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>
#include <thread>

#include <linux/capability.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/linux/nfq/nfq_ic.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"

#ifndef NORVASTA_NFQ_SURUMU
#define NORVASTA_NFQ_SURUMU "?"
#endif

namespace norvasta::platform {

std::shared_ptr<paket_surucusu::PaketSurucusu> gercek_surucu() { return std::make_shared<nfq::NfqSurucu>(); }

std::optional<int> cekirdek_programlari_kapali() noexcept {
  try {
    if (nfq::cekirdek_programi::ortak()) return std::nullopt;
    const auto neden = nfq::cekirdek_programi::neden();
    return neden ? neden->kod : 0;
  } catch (...) {
    return 0;
  }
}

void durum_klasoru_ayarla(const std::filesystem::path& klasor) noexcept { nfq::ic::hesap_kaydi_ayarla(klasor); }

bool ag_yetkisi_var_mi() {
  if (::geteuid() == 0) return true;
  __user_cap_header_struct baslik{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct veri[2]{};
  if (::syscall(SYS_capget, &baslik, veri) != 0) return false;
  const auto var = [&](int yetki) { return (veri[yetki / 32].effective & (1u << (yetki % 32))) != 0; };
  return var(CAP_NET_ADMIN) && var(CAP_NET_RAW);
}

}  // namespace norvasta::platform

namespace norvasta::platform::nfq {

using paket_surucusu::PaketSurucusuHatasi;

namespace {

// What the readiness trial hands back: it holds nothing, so it only marks its close.
class DenemeArka final : public paket_surucusu::TutamakArka {
 public:
  void parametre_ayarla(paket_surucusu::Parametre, std::uint64_t) override {
    if (u_.kapali()) throw paket_surucusu::KapaliTutamakHatasi();
  }
  // Matches nothing: waits until closed.
  std::size_t al(std::span<std::uint8_t>, paket_surucusu::Adres&) override {
    for (;;) u_.bekle(-1, -1);
  }
  void gonder(std::span<const std::uint8_t>, const paket_surucusu::Adres&) override {
    if (u_.kapali()) throw paket_surucusu::KapaliTutamakHatasi();
    throw PaketSurucusuHatasi("A sniffing handle cannot send packets.", EPERM);
  }
  void kapat() override { u_.kapat(); }

 private:
  ic::Uyandirici u_;
};

}  // namespace

NfqSurucu::NfqSurucu(Secenekler secenekler)
    : secenekler_(std::move(secenekler)),
      olcum_(std::make_shared<Olcum>()),
      yeni_baglantilar_(std::make_shared<ic::YeniBaglantilar>()) {}

std::optional<std::string> NfqSurucu::surum() const { return std::string("NFQUEUE ") + NORVASTA_NFQ_SURUMU; }

std::optional<std::string> NfqSurucu::program_yolu(const std::array<std::uint64_t, 2>& program) const {
  if (program[0] == 0 && program[1] == 0) return std::nullopt;
  return ic::ProgramYollari::ortak().yol({program[0], program[1]});
}

void NfqSurucu::olcumu_sifirla() {
  olcum_->alinan = 0;
  olcum_->kabul = 0;
  olcum_->sure_dolan = 0;
  olcum_->dusen = 0;
  olcum_->en_uzun_bekleme_us = 0;
  olcum_->kopya = 0;
  olcum_->teslim = 0;
  olcum_->serbest = 0;
  olcum_->serbest_bayt = 0;
  olcum_->okunmazken_arac = 0;
}

std::shared_ptr<Tutamak> NfqSurucu::ac(std::string_view filtre, Katman katman, std::uint32_t bayraklar) {
  using paket_surucusu::RECV_ONLY;
  using paket_surucusu::SNIFF;
  const bool dinleme = (bayraklar & SNIFF) != 0;
  if ((bayraklar & ~(SNIFF | RECV_ONLY)) != 0 || (!dinleme && (bayraklar & RECV_ONLY) != 0)) {
    throw PaketSurucusuHatasi("This packet backend does not support the requested flags.", EINVAL);
  }
  const std::uint64_t seri = ++numara_;
  std::unique_ptr<paket_surucusu::TutamakArka> arka;
  if (katman == Katman::FLOW) {
    if (filtre != "true" || !dinleme) {
      throw PaketSurucusuHatasi("The flow layer supports only the filter \"true\" in sniff mode.", EINVAL);
    }
    // The tracker's new-connection events serve only a sniff handle of the netfilter path.
    arka = ic::akis_ac(cekirdek_programi::ortak() ? nullptr : yeni_baglantilar_);
  } else if (filtre == "false" || filtre == "not loopback") {
    if (filtre == "false" && !dinleme) {
      throw PaketSurucusuHatasi("The filter \"false\" is supported only in sniff mode.", EINVAL);
    }
    // Rules a killed run left would feed a queue or group we bind: they go before anything is bound.
    std::call_once(artik_temizligi_, [this] { ic::KuralSeti::artiklari_temizle(secenekler_.kural_etiketi); });
    if (filtre == "false") {
      // The readiness trial: prove both paths without touching traffic.
      ic::kuyruk_denemesi(secenekler_);
      arka = std::make_unique<DenemeArka>();
    } else if (dinleme) {
      if (auto cekirdek = cekirdek_programi::ortak()) {
        arka = ic::cekirdek_dinleme_ac(std::move(cekirdek), olcum_);
      } else {
        arka = ic::dinleme_ac(secenekler_, olcum_, yeni_baglantilar_);
      }
    } else {
      arka = ic::kuyruk_ac(secenekler_, olcum_, seri, cekirdek_programi::ortak());
    }
  } else {
    throw PaketSurucusuHatasi("This packet backend does not support the filter \"" + std::string(filtre) + "\".",
                              EINVAL);
  }
  return std::make_shared<Tutamak>(std::move(arka), seri, katman, bayraklar);
}

}  // namespace norvasta::platform::nfq
