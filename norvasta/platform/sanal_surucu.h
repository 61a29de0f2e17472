#pragma once
// The in-memory packet driver of the tests and benchmarks. Packets and flow events are injected
// into one queue per layer; whichever open handle of that layer receives next takes them (so a
// packet injected while the engine reopens its handle waits, as in the driver's own queue, and
// what waits at a close is the next handle's: nothing queued is lost). A close shuts the handle
// for receiving only, as the driver's shutdown does: until the take-down (bitir) it still sends
// what the program holds of its packets (kapanirken_gonder). Opens,
// parameters, sends (with handle and thread) and closes are recorded and drops counted; failures
// can be injected; a hook called at each driver step lets a test hold a thread there to force a
// race.
// Every member is safe from any thread; handles hold the driver's state, so they outlive it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::platform::sanal_surucu {

using paket_surucusu::Adres;
using paket_surucusu::Katman;
using paket_surucusu::Parametre;
using paket_surucusu::Tutamak;
using Bayt = std::vector<std::uint8_t>;
using Sure = std::chrono::milliseconds;

inline constexpr Sure VARSAYILAN_BEKLEME{5000};

// Driver steps at which the hook runs, on the calling thread, with no lock of the driver held.
enum class Nokta {
  acildi,           // a handle was opened (not yet returned to the opener)
  parametre,        // a parameter is about to be set
  alma_bekliyor,    // a receive found its queue empty and is about to block
  alindi,           // a receive took an item and is about to return it
  gonderiliyor,     // a send is about to be carried out (or to fail)
  kapatiliyor,      // the first close of a handle is about to reach the driver
};

struct Acilis {
  std::uint64_t numara = 0;  // 0 for a failed open
  std::string filtre;
  Katman katman = Katman::NETWORK;
  std::uint32_t bayraklar = 0;
  bool basarili = false;
};

struct ParametreKaydi {
  std::uint64_t numara = 0;
  Parametre parametre = Parametre::QUEUE_LEN;
  std::uint64_t deger = 0;
};

struct Gonderim {
  std::uint64_t numara = 0;
  Bayt bayt;
  Adres adres;
  std::thread::id is_parcacigi;
  bool basarili = false;
  bool serbest = false;  // sent with serbest_gonder (the flow may pass the handle from now on)
  bool kapanirken = false;  // sent with kapanirken_gonder (after the close, before the take-down)
};

struct Kapanis {
  std::uint64_t numara = 0;
  std::thread::id is_parcacigi;
};

class SanalSurucu final : public paket_surucusu::PaketSurucusu {
 public:
  SanalSurucu();
  ~SanalSurucu() override;
  SanalSurucu(const SanalSurucu&) = delete;
  SanalSurucu& operator=(const SanalSurucu&) = delete;

  std::shared_ptr<Tutamak> ac(std::string_view filtre, Katman katman, std::uint32_t bayraklar) override;
  bool akis_katmani_var_mi() const override;
  std::optional<std::string> surum() const override;

  // Injection. A handle opened with the filter "false" never receives anything.
  void paket_ekle(Bayt bayt, bool giden);
  void paket_ekle(Bayt bayt, const Adres& adres);
  void akis_olayi_ekle(std::uint8_t olay, std::uint8_t protokol, std::uint16_t yerel_port, std::uint32_t pid,
                       bool ipv6 = false);
  // The receive that takes this item (in queue order) throws PaketSurucusuHatasi with metin.
  void alma_hatasi_ekle(Katman katman, std::string metin);
  // Benchmarks: the NETWORK layer's receives cycle through paketler until adet items were taken,
  // without the queue's lock, then fall back to the queue. The handle's send only counts.
  void tekrarla(std::vector<std::pair<Bayt, Adres>> paketler, std::uint64_t adet);
  bool tekrar_bitti_mi() const;

  // Failures. kez < 0 means every time from now on; 0 switches the failure off.
  // An open of that layer fails with metinler[i % size] for its i-th failure.
  void ac_hatasi(Katman katman, std::vector<std::string> metinler, int kez);
  void parametre_hatasi(std::string metin, int kez);
  // A send fails with PaketSurucusuHatasi, or with PaketKaybiHatasi (that packet only) when
  // yalniz_paket is set.
  void gonderme_hatasi(std::string metin, int kez, bool yalniz_paket = false);
  void kapatma_hatasi(std::string metin, int kez);
  void akis_katmani_ayarla(bool var);
  void surum_ayarla(std::optional<std::string> surum);
  // Off: sends are counted but their bytes are not kept (benchmarks).
  void kayit_tut(bool acik);

  // A hook for every driver step (an empty function removes it).
  void kanca_ayarla(std::function<void(Nokta, std::uint64_t numara)> kanca);

  // Records, copied.
  std::vector<Acilis> acilislar() const;
  std::vector<ParametreKaydi> parametreler() const;
  std::vector<Gonderim> gonderimler() const;
  std::vector<Kapanis> kapanislar() const;
  std::uint64_t gonderim_sayisi() const;
  // Calls of serbestleri_geri_al on any handle.
  std::uint64_t geri_alma_sayisi() const;
  // Packets let go with dusur on any handle.
  std::uint64_t dusurme_sayisi() const;
  // Receives blocked right now on handles of that layer.
  int bekleyen_alici(Katman katman) const;
  // Items still waiting in the layer's queue.
  std::size_t kuyrukta(Katman katman) const;
  // The handle last opened on that layer, or none.
  std::shared_ptr<Tutamak> son_tutamak(Katman katman) const;

  // Bounded waits: true as soon as the condition holds, false when `sure` passed first.
  bool bekle(const std::function<bool()>& kosul, Sure sure = VARSAYILAN_BEKLEME) const;
  bool alici_bekle(Katman katman, int adet = 1, Sure sure = VARSAYILAN_BEKLEME) const;
  bool acilis_bekle(std::size_t adet, Sure sure = VARSAYILAN_BEKLEME) const;
  bool gonderim_bekle(std::uint64_t adet, Sure sure = VARSAYILAN_BEKLEME) const;

  struct Durum;

 private:
  std::shared_ptr<Durum> d_;
};

// Test packets: an IP header (IPv4 without options, or IPv6 with the given extension headers in
// front of the transport), a TCP (20-byte) or UDP header with the ports, then `yuk` zero bytes.
// Any other protocol number gets `yuk` bytes of its own (an ICMP echo, say).
Bayt ipv4_paket(std::uint8_t protokol, std::uint16_t kaynak_port, std::uint16_t hedef_port, std::size_t yuk = 0);
Bayt ipv6_paket(std::uint8_t protokol, std::uint16_t kaynak_port, std::uint16_t hedef_port, std::size_t yuk = 0,
                const std::vector<std::uint8_t>& ek_basliklar = {});

}  // namespace norvasta::platform::sanal_surucu
