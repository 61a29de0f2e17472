#pragma once
// Shared by the secondary windows (settings, help, introduction, about).

#include <exception>

#include "norvasta/cokme.h"

namespace norvasta::arayuz::ikincil {

// Runs a slot body; an error is logged by the crash hook and the event loop goes on.
template <class Govde>
void koru(Govde&& govde) noexcept {
  try {
    govde();
  } catch (...) {
    cokme::yakalanmamis(cokme::ANA, std::current_exception());
  }
}

}  // namespace norvasta::arayuz::ikincil
