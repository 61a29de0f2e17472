#pragma once
// Whether the packet driver can be used right now, with a message naming the cause when not.
// Keeps no state: every call runs all tests again. Called by start-up before the engine exists.

#include <functional>
#include <memory>
#include <optional>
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

// The step of the check at which the driver failed: loading its library, or the trial open.
enum class Adim { kutuphane, acilis };

// The driver's files, which lie beside the program's executable.
inline constexpr const char* KUTUPHANE_DOSYASI = "WinDivert.dll";
inline constexpr const char* SURUCU_DOSYASI = "WinDivert64.sys";

// The text a user can act on for a Windows error code of that step (a file missing beside the
// executable, a signature refused, an older driver still loaded, a driver blocked, the Base
// Filtering Engine off), or nullopt for any other code, whose system text is shown instead. Pure:
// durum() asks it only where the driver's codes are Windows' own.
std::optional<QString> windows_hatasi(Adim adim, int kod);

// Throws SurucuHatasi when durum() is not ready.
void zorunlu_kontrol();

// Test seams; an empty function restores the system's own.
void yonetici_kancasi_ayarla(std::function<bool()> kanca);
void surucu_kancasi_ayarla(std::function<std::shared_ptr<platform::paket_surucusu::PaketSurucusu>()> kanca);

}  // namespace norvasta::sistem::windivert_yukle
