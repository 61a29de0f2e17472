#pragma once
// Whether the packet driver can be used right now, with a message naming the cause when not.
// Keeps no state: every call runs all tests again. Called by start-up before the engine exists.

#include <functional>
#include <memory>
#include <stdexcept>

#include "norvasta/platform/paket_surucusu.h"

#include "norvasta/sistem/sonuc.h"

namespace norvasta::sistem::windivert_yukle {

// The not-ready answer as an error; its text is the answer's message.
class SurucuHatasi : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The process runs with administrator rights. Never throws.
bool yonetici_mi();

// What the user is told to do without those rights: "Run as administrator" on Windows, start as
// root elsewhere.
QString yetki_mesaji();

// The binding loads and offers the FLOW layer: (true, empty) or (false, the reason).
Sonuc baglayici_var_mi();

// Rights, then binding, then a trial open and close of a handle that matches nothing.
Sonuc durum();

// Throws SurucuHatasi when durum() is not ready.
void zorunlu_kontrol();

// Test seams; an empty function restores the system's own.
void yonetici_kancasi_ayarla(std::function<bool()> kanca);
void surucu_kancasi_ayarla(std::function<std::shared_ptr<platform::paket_surucusu::PaketSurucusu>()> kanca);

}  // namespace norvasta::sistem::windivert_yukle
