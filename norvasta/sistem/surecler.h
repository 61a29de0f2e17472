#pragma once
// The process scanner: running programs with a readable executable, the services they host
// and (only while asked) their open connections, read by one background thread
// "surec-izleyici" and published as whole tables that readers copy under a lock.

#include <chrono>
#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "norvasta/platform/surec_bilgisi.h"

namespace norvasta::sistem::surecler {

inline constexpr double TARAMA_SN = 2.0;
inline constexpr double HIZMET_TAZELEME_SN = 30.0;

// One connection of an application: "TCP"/"UDP", remote "ip:port" (IPv6 without brackets),
// the state word ("ESTABLISHED", ..., "NONE" for UDP). Compared field by field in this order.
struct BaglantiUclusu {
  std::string protokol;
  std::string uzak_adres;
  std::string durum;
  auto operator<=>(const BaglantiUclusu&) const = default;
};

// (process name, executable path) of an application.
struct UygulamaKaydi {
  std::string ad;
  std::string yol;
  bool operator==(const UygulamaKaydi&) const = default;
};

using Uygulamalar = std::map<std::string, UygulamaKaydi>;
using Hizmetler = std::map<std::string, std::vector<std::string>>;
using Baglantilar = std::map<std::string, std::vector<BaglantiUclusu>>;

class SurecIzleyici {
 public:
  // Monotonic seconds.
  using Saat = std::function<double()>;

  struct Secenekler {
    std::shared_ptr<platform::surec_bilgisi::SurecBilgisi> bilgi;  // null: this OS's facility
    Saat saat;                                                     // empty: steady_clock
    double tarama_sn = TARAMA_SN;
    std::function<void()> tarama_sonrasi;  // test seam: called on the scanner thread after each scan
  };

  SurecIzleyici();
  explicit SurecIzleyici(Secenekler secenekler);
  // Asks the thread to stop and waits for it briefly; a scan still running is left to end on
  // its own (it holds its own share of the state).
  ~SurecIzleyici();
  SurecIzleyici(const SurecIzleyici&) = delete;
  SurecIzleyici& operator=(const SurecIzleyici&) = delete;

  // Starts the thread "surec-izleyici"; once.
  void start();
  // Asks the thread to stop and returns at once.
  void durdur();
  // Test/shutdown helper: waits up to `sure` for the thread to end; true when it has.
  bool bekle(std::chrono::milliseconds sure);

  // Connection collection; takes effect at the next scan.
  void baglantilari_topla(bool acik);

  // Copies of the published tables.
  Uygulamalar uygulamalar() const;
  std::vector<std::string> hizmetler(const std::string& anahtar) const;
  std::vector<BaglantiUclusu> baglantilar(const std::string& anahtar) const;

  // "Kind: message" of the last scan's error; none after a good scan.
  std::optional<std::string> hata() const;

  // One scan on the calling thread (the scanner thread's step; tests call it directly).
  void tara(bool hizmet_atla = false);

 private:
  struct Durum;
  std::shared_ptr<Durum> d_;
};

}  // namespace norvasta::sistem::surecler
