#pragma once
// Shared by the rule dialog's two sources.

#include <exception>
#include <span>

#include <QString>

#include "norvasta/arayuz/kural_dialog.h"
#include "norvasta/cokme.h"

class QComboBox;
class QDoubleSpinBox;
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
// The hidden note under an amount and its unit.
QLabel* birim_notu();
// A unit change of an amount box: the amount in the new unit, or, where the box cannot hold it,
// the old unit back (without a signal) and the note saying why. True when the unit changed.
bool birimi_cevir(QDoubleSpinBox* miktar, QComboBox* birim, QLabel* not_etiketi, int& son_birim, int yeni,
                  std::span<const BirimCifti> tablo);
// The grid of a group box: 8 between columns, 12 between rows, margins 12, 8, 12, 12.
QGridLayout* grup_izgarasi();

}  // namespace norvasta::arayuz::kural_dialog::ic
