/*
 * Guards each send, receive and close on a packet driver handle with a closed check, and names
 * exceptions for logging. Two one-way flags drive a handle: kapali_ is set by the first kapat or
 * by bitir, bitti_ by bitir alone. The calls here test kapali_ and then forward to arka_, while
 * kapanirken_gonder also works between the two flags. No lock spans test and call, so a close can
 * land in between and the backend must cope with it.
 */
#include "norvasta/platform/paket_surucusu.h"

#include <new>
#include <system_error>
#include <typeinfo>
#include <utility>

namespace norvasta::platform::paket_surucusu {

PaketSurucusuHatasi::PaketSurucusuHatasi(const std::string& metin, int kod) : std::runtime_error(metin), kod_(kod) {}

KapaliTutamakHatasi::KapaliTutamakHatasi() : PaketSurucusuHatasi("The handle is closed.", 6) {}

std::string_view istisna_turu(const std::exception& e) noexcept {
  // Most derived first.
  if (dynamic_cast<const KapaliTutamakHatasi*>(&e) != nullptr) return "KapaliTutamakHatasi";
  if (dynamic_cast<const PaketKaybiHatasi*>(&e) != nullptr) return "PaketKaybiHatasi";
  if (dynamic_cast<const PaketSurucusuHatasi*>(&e) != nullptr) return "PaketSurucusuHatasi";
  // Derives from runtime_error, so tested after it, a system_error would be named "runtime_error".
  if (dynamic_cast<const std::system_error*>(&e) != nullptr) return "system_error";
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "bad_alloc";
  if (dynamic_cast<const std::out_of_range*>(&e) != nullptr) return "out_of_range";
  if (dynamic_cast<const std::invalid_argument*>(&e) != nullptr) return "invalid_argument";
  if (dynamic_cast<const std::logic_error*>(&e) != nullptr) return "logic_error";
  if (dynamic_cast<const std::runtime_error*>(&e) != nullptr) return "runtime_error";
  return "exception";
}

std::string_view istisna_turu(const std::exception_ptr& e) noexcept {
  // Rethrowing a null exception_ptr is undefined, so it is answered first.
  if (!e) return "exception";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return istisna_turu(x);
  } catch (...) {
    return "unknown";
  }
}

Tutamak::Tutamak(std::unique_ptr<TutamakArka> arka, std::uint64_t numara, Katman katman, std::uint32_t bayraklar)
    : arka_(std::move(arka)), numara_(numara), katman_(katman), bayraklar_(bayraklar) {}

Tutamak::~Tutamak() { bitir(); }

void Tutamak::bitir() noexcept {
  // Leaving the last holder's scope closes a handle nobody closed; there is nobody to tell of a failure.
  if (!kapali_.exchange(true, std::memory_order_acq_rel)) {
    // An exception leaving this noexcept function would end the process.
    try {
      arka_->kapat();
    } catch (...) {
    }
  }
  // An explicit bitir is followed by the destructor's; the exchange lets only the first reach the
  // backend.
  if (!bitti_.exchange(true, std::memory_order_acq_rel)) arka_->bitir();
}

void Tutamak::parametre_ayarla(Parametre parametre, std::uint64_t deger) {
  if (kapali_mi()) throw KapaliTutamakHatasi();
  arka_->parametre_ayarla(parametre, deger);
}

std::size_t Tutamak::al(std::span<std::uint8_t> tampon, Adres& adres) {
  if (kapali_mi()) throw KapaliTutamakHatasi();
  return arka_->al(tampon, adres);
}

void Tutamak::gonder(std::span<const std::uint8_t> paket, const Adres& adres) {
  if (kapali_mi()) throw KapaliTutamakHatasi();
  arka_->gonder(paket, adres);
}

void Tutamak::kapanirken_gonder(std::span<const std::uint8_t> paket, const Adres& adres) {
  if (!kapali_mi()) {
    arka_->gonder(paket, adres);
    return;
  }
  // bitti_ is set before the backend's bitir starts, so sends arriving during the teardown are
  // already refused.
  if (bitti_.load(std::memory_order_acquire)) throw KapaliTutamakHatasi();
  arka_->kapanirken_gonder(paket, adres);
}

void Tutamak::serbest_gonder(std::span<const std::uint8_t> paket, const Adres& adres, std::string_view sahip_yolu) {
  if (kapali_mi()) throw KapaliTutamakHatasi();
  arka_->serbest_gonder(paket, adres, sahip_yolu);
}

void Tutamak::dusur(const Adres& adres) {
  if (kapali_mi()) throw KapaliTutamakHatasi();
  arka_->dusur(adres);
}

void Tutamak::kapat() {
  // One close reaches the driver; a second one fails here.
  if (kapali_.exchange(true, std::memory_order_acq_rel)) throw KapaliTutamakHatasi();
  // If this throws, kapali_ stays set: the close cannot be retried, and bitir skips it and only
  // takes the handle down.
  arka_->kapat();
}

}  // namespace norvasta::platform::paket_surucusu
