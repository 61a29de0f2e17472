#pragma once
// The Linux packet backend. NETWORK divert: a netfilter queue fed by rules of our own in the
// mangle table (so the host's filter rules still judge every packet), with the bypass option so
// traffic flows on if the program dies; send = accept verdict, a packet never sent gets a drop
// verdict once it is older than the queue time. NETWORK sniff: a packet socket that copies every
// non-loopback IP packet with its direction. FLOW: flow events from the kernel's socket table,
// read at a short interval, owners found through the processes' fd links; the sockets open when
// the handle opens are reported first. A handle works in the network namespace of the thread
// that opened it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::platform::nfq {

using paket_surucusu::Katman;
using paket_surucusu::Tutamak;

// Figures of the divert path, for the tests and the benchmark; shared by all handles of a driver.
struct Olcum {
  std::atomic<std::uint64_t> alinan{0};          // packets received on divert handles
  std::atomic<std::uint64_t> kabul{0};           // accept verdicts sent
  std::atomic<std::uint64_t> sure_dolan{0};      // drop batches that dropped packets never sent in time
  std::atomic<std::int64_t> en_uzun_bekleme_us{0};  // longest receive-to-accept wait
};

struct Secenekler {
  std::uint16_t kuyruk_tabani = 27130;  // first queue number tried; the next 15 are the spares
  std::chrono::milliseconds tarama_araligi{100};  // socket table reading interval (FLOW)
  std::string kural_etiketi = "norvasta-nfq";     // comment on every rule we install
};

class NfqSurucu final : public paket_surucusu::PaketSurucusu {
 public:
  explicit NfqSurucu(Secenekler secenekler = {});

  std::shared_ptr<Tutamak> ac(std::string_view filtre, Katman katman, std::uint32_t bayraklar) override;
  bool akis_katmani_var_mi() const override { return true; }
  std::optional<std::string> surum() const override;

  const Olcum& olcum() const { return *olcum_; }
  void olcumu_sifirla();
  const Secenekler& secenekler() const { return secenekler_; }

 private:
  Secenekler secenekler_;
  std::shared_ptr<Olcum> olcum_;
  std::atomic<std::uint64_t> numara_{0};
  std::once_flag artik_temizligi_;
};

}  // namespace norvasta::platform::nfq
