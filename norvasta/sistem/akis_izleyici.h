#pragma once
// The flow tracker: which application owns each (IP protocol, local port). Its thread
// "akis-izleyici" reads the driver's FLOW events and does every system query (the process, the
// socket table) once per event; the packet thread only looks the port up. Never throws to its
// callers; a failure ends the thread and leaves its text in hata(). The thread holds the shared
// state, so it may outlive the tracker object without touching released memory.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "norvasta/cekirdek/monoton_saat.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/platform/paket_surucusu.h"
#include "norvasta/platform/surec_bilgisi.h"

namespace norvasta::sistem::akis_izleyici {

inline constexpr std::uint8_t OLAY_KURULDU = 1;
inline constexpr std::uint8_t OLAY_KAPANDI = 2;
// Ids up to this one are not trusted as owners: a platform value (4 on Windows, 0 on Linux).
inline const std::uint32_t SISTEM_PID_SINIRI = platform::surec_bilgisi::sistem_pid_siniri();
inline constexpr double TABLO_TAZELEME_SN = 1.0;
inline constexpr double PID_ONBELLEK_OMRU_SN = 30.0;
inline constexpr std::size_t PID_ONBELLEK_SINIRI = 512;
inline constexpr double BEKLETME_SN = 2.0;
inline constexpr std::size_t BEKLEYEN_SINIRI = 4096;
// The packet thread's longest wait for the owner of a flow it meets first (its socket is asked for
// while the packet waits), and the engine's for the flows open at start.
inline constexpr std::chrono::microseconds SAHIP_BEKLEME{50'000};
inline constexpr std::chrono::milliseconds HAZIR_BEKLEME{2'000};

using Uygulama = cekirdek::uygulama::Uygulama;
// Records are shared by the pid cache, any number of map entries and the counter.
using UygulamaPtr = std::shared_ptr<const Uygulama>;
// (IP protocol number, local port); no address, so IPv4 and IPv6 flows on one port share it.
using PortAnahtari = std::pair<int, int>;

// The debugging form: Uygulama("name").
std::string metin(const Uygulama& uygulama);
// A firewall block needs a path.
bool engellenebilir(const Uygulama& uygulama);

class AkisIzleyici {
 public:
  struct Secenekler {
    std::shared_ptr<platform::paket_surucusu::PaketSurucusu> surucu;  // null: the system's binding
    std::shared_ptr<platform::surec_bilgisi::SurecBilgisi> bilgi;     // null: this OS's facility
    std::shared_ptr<const cekirdek::monoton_saat::Saat> saat;         // null: the steady clock
    std::optional<std::uint32_t> pid_siniri;                          // none: SISTEM_PID_SINIRI
  };

  explicit AkisIzleyici(Secenekler secenekler = {});
  // Asks the thread to stop and waits briefly for it; a thread still running is left to end.
  ~AkisIzleyici();
  AkisIzleyici(const AkisIzleyici&) = delete;
  AkisIzleyici& operator=(const AkisIzleyici&) = delete;

  // Starts the thread; once (a later call does nothing).
  void start();
  // Sets the stop flag and closes the handle; does not wait. A second call closes nothing.
  void durdur();
  // Waits up to `sure` for the thread to end; true when it has (or never started).
  bool bekle(std::chrono::milliseconds sure) const;

  // Packet thread: the owner of a port key, or null. One hash lookup under the map's lock.
  UygulamaPtr uygulama_bul(int protokol, int yerel_port) const;
  // Packet thread, after a miss: keeps the packet's bytes for the port key (for BEKLETME_SN, at most
  // BEKLEYEN_SINIRI keys) and asks the driver for the key's owner at once. When the key is mapped, its kept bytes go to the credit hook, so a flow is counted
  // from its first packet and a short one at all. Never blocks.
  // uclar: the packet's two ends, so the driver can look up that one socket.
  void bilinmeyen(int protokol, int yerel_port, bool indirme_mi, std::int64_t boyut,
                  const platform::paket_surucusu::AkisUclari* uclar = nullptr);
  // Packet thread, after a miss, for a packet that is held while it is handled: a key not asked for
  // within BEKLETME_SN is asked for now and waited for (at most SAHIP_BEKLEME), so the flow's first
  // packet is handled with its owner. The owner, or null. A key asked for already answers at once.
  UygulamaPtr sahibi_bekle(int protokol, int yerel_port, const platform::paket_surucusu::AkisUclari* uclar = nullptr);
  // Packet thread, divert mode: the owner of the flow with these ends. A port whose flows have all
  // closed keeps its owner a while, but another program may have taken the port since (for
  // another destination): a packet met there is asked for by its ends (waited for as in
  // sahibi_bekle, once per ends) and has no owner (null) until a flow is filed on the port. A
  // port not mapped goes as sahibi_bekle; a live one answers at once.
  UygulamaPtr akis_sahibi(int protokol, int yerel_port, const platform::paket_surucusu::AkisUclari* uclar);
  // Packet thread, for a count whose flow no port names (it may have closed before the count was
  // read): the program the count names (Adres::program) as the count's driver learnt it, or null.
  // One lookup under its own lock; the driver is asked once per program it can name.
  UygulamaPtr program_sahibi(const platform::paket_surucusu::PaketSurucusu& surucu,
                             const std::array<std::uint64_t, 2>& program) const;
  static constexpr std::size_t PROGRAM_SINIRI = 1024;
  // Waits at most `sure` until the flows open when the thread started are filed; true when they are
  // (also when the handle offers no such listing), false on a time-out, an error or a stop.
  bool hazir_bekle(std::chrono::milliseconds sure) const;
  // Packets (and their bytes) handled with no owner whose owner was found afterwards: they went by
  // unattributed although their flow had one.
  struct GecAtanan {
    std::int64_t paket = 0;
    std::int64_t bayt = 0;
  };
  GecAtanan gec_atanan() const;
  using Alacak = std::function<void(const Uygulama&, std::int64_t indirme, std::int64_t yukleme)>;
  // Before start: where the kept bytes of a key go once its owner is known (tracker thread).
  void alacak_kancasi(Alacak kanca);
  // Key to record for the applications in the map now, one entry per key.
  std::map<std::string, UygulamaPtr> bilinen_uygulamalar() const;
  // The message of the error that ended the thread; none otherwise.
  std::optional<std::string> hata() const;

  // The tracker thread's steps. Tests call them on their own thread before start (or instead).
  void _olay_isle(const platform::paket_surucusu::Adres& olay);
  void _kurulma_olayi(PortAnahtari anahtar, std::uint32_t pid);
  std::optional<std::uint32_t> _gercek_sahip(int protokol, int yerel_port);
  UygulamaPtr _pid_uygulama(std::uint32_t pid);
  void _onbellegi_buda(double simdi);
  void _gecikmis_silme(double simdi);
  std::size_t _onbellek_boyu() const;

  struct Durum;

 private:
  std::shared_ptr<Durum> d_;
};

}  // namespace norvasta::sistem::akis_izleyici
