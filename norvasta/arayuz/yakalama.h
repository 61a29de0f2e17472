#pragma once
// The catch boundary of the window's slots, timer callbacks and worker callbacks: an error that
// escapes such a handler is logged by the crash hook and the handler ends; the event loop, and the
// next tick, go on. A handler that keeps failing (the one-second tick above all) would otherwise
// write a report every second and rotate the log away within the hour, so the same error in the
// same handler is logged at most once per TEKRAR_SN.

#include <exception>
#include <memory>
#include <utility>

#include "norvasta/cekirdek/monoton_saat.h"

namespace norvasta::arayuz::yakalama {

// Seconds on the monotonic clock before the same error of the same handler is logged again.
inline constexpr double TEKRAR_SN = 60.0;

// Hands hata to cokme::yakalanmamis(cokme::ANA, ...) unless handler `yer` logged an error of the
// same type (and, for a system error, the same code) less than TEKRAR_SN ago. `yer` is a fixed
// name with static storage (the handler's name). Never throws. Safe from any thread.
void bildir(const char* yer, const std::exception_ptr& hata) noexcept;

// Runs govde; an error it raises goes to bildir(yer, ...) and the call returns normally.
template <class Govde>
void koru(const char* yer, Govde&& govde) noexcept {
  try {
    std::forward<Govde>(govde)();
  } catch (...) {
    bildir(yer, std::current_exception());
  }
}

// Test seam: the clock the limit reads (null: the steady clock). Also forgets what was logged.
void saat_ayarla(std::shared_ptr<const cekirdek::monoton_saat::Saat> saat);

}  // namespace norvasta::arayuz::yakalama
