#pragma once
// The records the engine hands the main window once a second: one row of the application table
// and the engine's health. Plain values: every call makes new ones and the caller owns them.
// The main window's own columns (schedule, quota) belong to the window: it wraps a row in a
// record of its own rather than widening this one.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace norvasta::sistem::motor {

// One application worth a row: it moved traffic, has a stored rule, or runs now.
struct UygulamaSatiri {
  std::string anahtar;
  std::string ad;
  std::optional<std::string> yol;
  double indirme_hiz = 0.0;  // bytes per second
  double yukleme_hiz = 0.0;
  std::int64_t toplam_indirme = 0;  // bytes since start
  std::int64_t toplam_yukleme = 0;
  double sessiz_sn = std::numeric_limits<double>::infinity();  // infinite: never moved traffic
  bool kurali_var = false;
  bool engelli = false;
  std::int64_t indirme_limiti = 0;  // bytes per second, 0 = none
  std::int64_t yukleme_limiti = 0;

  bool operator==(const UygulamaSatiri&) const = default;
};

struct SaglikDurumu {
  std::string mod;  // "divert" or "sniff": the mode of the handle published last
  std::int64_t islenen_paket = 0;
  std::int64_t bekleyen_kuyruk = 0;
  std::int64_t dusurulen = 0;
  std::int64_t gonderilemeyen = 0;  // packets whose send failed: the delay queue's and the packet thread's
  std::optional<std::string> motor_hatasi;     // the packet thread's last unexpected failure
  std::optional<std::string> izleyici_hatasi;  // the flow tracker's, else the process scanner's

  bool operator==(const SaglikDurumu&) const = default;
};

}  // namespace norvasta::sistem::motor
