#pragma once
// Shared by the rule dialog's two sources.

#include <exception>

#include <QString>

#include "norvasta/cokme.h"

class QGridLayout;
class QLabel;

namespace norvasta::arayuz::kural_dialog::ic {

// Runs a slot body; an error is logged by the crash hook and the event loop goes on.
template <class Govde>
void koru(Govde&& govde) noexcept {
  try {
    govde();
  } catch (...) {
    cokme::yakalanmamis(cokme::ANA, std::current_exception());
  }
}

// A word-wrapped label in the palette's muted text colour.
QLabel* soluk_etiket(const QString& metin);
// The grid of a group box: 8 between columns, 12 between rows, margins 12, 8, 12, 12.
QGridLayout* grup_izgarasi();

}  // namespace norvasta::arayuz::kural_dialog::ic
