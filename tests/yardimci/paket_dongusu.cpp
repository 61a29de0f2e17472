#include "tests/yardimci/paket_dongusu.h"

#include <filesystem>

#include "norvasta/platform/paket_ayristirici.h"

namespace norvasta::test {

namespace paket_surucusu = platform::paket_surucusu;
namespace paket_ayristirici = platform::paket_ayristirici;
using paket_surucusu::KapaliTutamakHatasi;

namespace {

std::string exe_yolu(std::uint32_t pid) {
  std::error_code h;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", h).string();
}

}  // namespace

Atayici::Atayici(std::shared_ptr<Tutamak> ag, std::shared_ptr<Tutamak> akis, Karar karar)
    : ag_(std::move(ag)), akis_(std::move(akis)), karar_(std::move(karar)) {
  akis_is_ = std::thread([this] { akis_dongusu(); });
  paket_is_ = std::thread([this] { paket_dongusu(); });
}

void Atayici::durdur() {
  for (auto* t : {&ag_, &akis_}) {
    try {
      (*t)->kapat();
    } catch (const KapaliTutamakHatasi&) {
    }
  }
  if (akis_is_.joinable()) akis_is_.join();
  if (paket_is_.joinable()) paket_is_.join();
  // The owner takes the handles down: their rules go, what is still queued gets its verdict.
  ag_->bitir();
  akis_->bitir();
}

void Atayici::akis_dongusu() {
  std::vector<std::uint8_t> tampon(paket_surucusu::AZAMI_PAKET);
  try {
    for (;;) {
      Adres a;
      akis_->al(tampon, a);
      if (a.olay != paket_surucusu::AKIS_KURULDU) continue;
      const std::string exe = exe_yolu(a.pid);
      std::lock_guard k(kilit_);
      portlar_[{a.protokol, a.yerel_port}] = {a.pid, exe};
    }
  } catch (const KapaliTutamakHatasi&) {
  } catch (const std::exception& e) {
    std::lock_guard k(kilit_);
    hata_ = e.what();
  }
}

void Atayici::paket_dongusu() {
  std::vector<std::uint8_t> tampon(paket_surucusu::AZAMI_PAKET);
  try {
    for (;;) {
      Adres a;
      const std::size_t n = ag_->al(tampon, a);
      const auto bilgi = paket_ayristirici::ayristir({tampon.data(), n}, a);
      std::optional<std::string> anahtar;
      if (bilgi.tasima_var_mi()) {
        std::lock_guard k(kilit_);
        auto it = portlar_.find({bilgi.protokol, bilgi.yerel_port()});
        if (it != portlar_.end()) {
          anahtar = it->second.second;
          (a.giden ? yuklenen_ : indirilen_)[it->second.first] += static_cast<std::int64_t>(bilgi.uzunluk);
        } else {
          sahipsiz_ += static_cast<std::int64_t>(bilgi.uzunluk);
          // As the engine does: a flow nobody knows is asked for at once, by both ends.
          if (const auto uclar = paket_ayristirici::uclar({tampon.data(), n}, a.giden)) {
            akis_->sahip_sor(*uclar);
          } else {
            akis_->tazele(bilgi.protokol, bilgi.yerel_port());
          }
        }
      }
      if (karar_) {
        karar_(anahtar, !a.giden,
               Paket{{tampon.begin(), tampon.begin() + static_cast<std::ptrdiff_t>(n)},
                     a,
                     static_cast<std::int64_t>(bilgi.uzunluk)});
      }
    }
  } catch (const KapaliTutamakHatasi&) {
  } catch (const std::exception& e) {
    std::lock_guard k(kilit_);
    hata_ = e.what();
  }
}

}  // namespace norvasta::test
