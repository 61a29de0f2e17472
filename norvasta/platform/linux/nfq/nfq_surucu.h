#pragma once
// The Linux packet backend. NETWORK divert: a netfilter queue fed by rules of our own at the top
// of the mangle table's INPUT and OUTPUT (so the host's filter rules still judge every packet),
// with the bypass option so traffic flows on if the program dies; send = a repeat verdict that
// marks the packet so the table goes on past our rule to the host's own (the next rule clears the
// mark); a packet never sent gets a drop verdict once it is older than the queue time. NETWORK
// sniff: a netfilter log group fed by a rule at the same place, with header-only copies, so both
// modes see exactly the local packets, each once. Closing only wakes and marks; the rules go and
// every packet still queued gets its verdict when the owner takes the handle down (bitir). FLOW: flow events from the
// kernel's socket diagnostics (netlink): the sockets open when the handle opens first, then the
// socket of each connection the connection tracker reports new and of each flow the packet path
// asks for, owners found through the processes' fd links, ends from the kernel's destroy notices.
// A handle works in the network namespace of the thread that opened it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::platform::nfq {

namespace ic {
struct YeniBaglantilar;
}

using paket_surucusu::Katman;
using paket_surucusu::Tutamak;

// Figures of the divert path, for the tests and the benchmark; shared by all handles of a driver.
struct Olcum {
  std::atomic<std::uint64_t> alinan{0};             // packets received on divert handles
  std::atomic<std::uint64_t> kabul{0};              // accept verdicts sent
  std::atomic<std::uint64_t> sure_dolan{0};         // drop batches that dropped packets never sent in time
  std::atomic<std::uint64_t> dusen{0};              // drop verdicts for packets the engine will not send
  std::atomic<std::int64_t> en_uzun_bekleme_us{0};  // longest receive-to-accept wait
  std::atomic<std::uint64_t> teslim{0};             // verdicts given while a divert handle was taken down
  std::atomic<std::uint64_t> kopya{0};              // header copies received on sniff handles
  std::atomic<int> kuyruk{-1};                      // queue number the last divert handle bound
  std::atomic<int> grup{-1};  // log group the last sniff handle bound (0: one on the kernel programs)
  std::atomic<std::uint64_t> serbest{0};            // flows passing the queue now (last divert handle)
  std::atomic<std::uint64_t> serbest_bayt{0};       // their bytes, as the tracker counted them
  // Queues of ours that rules feed while no thread gives verdicts (a new one not yet read, a
  // closed one not yet drained), and the rule tool runs made while there was one: a packet that
  // came then waited for the tool. Make before break keeps the second at 0.
  std::atomic<int> okunmayan_kuyruk{0};
  std::atomic<int> okunmamis_yeni{0};  // of them, new ones: a handle taken down waits for these
  std::atomic<std::uint64_t> okunmazken_arac{0};
};

struct Secenekler {
  std::uint16_t kuyruk_tabani = 27130;  // first queue (and log group) number tried; the next 15 are the spares
  std::string kural_etiketi = "norvasta-nfq";     // comment on every rule we install
};

class NfqSurucu final : public paket_surucusu::PaketSurucusu {
 public:
  explicit NfqSurucu(Secenekler secenekler = {});

  std::shared_ptr<Tutamak> ac(std::string_view filtre, Katman katman, std::uint32_t bayraklar) override;
  bool akis_katmani_var_mi() const override { return true; }
  std::optional<std::string> surum() const override;
  std::optional<std::string> program_yolu(const std::array<std::uint64_t, 2>& program) const override;

  const Olcum& olcum() const { return *olcum_; }
  void olcumu_sifirla();
  const Secenekler& secenekler() const { return secenekler_; }

 private:
  Secenekler secenekler_;
  std::shared_ptr<Olcum> olcum_;
  std::atomic<std::uint64_t> numara_{0};
  std::once_flag artik_temizligi_;
  // Which of its handles learn of new connections from the connection tracker.
  std::shared_ptr<ic::YeniBaglantilar> yeni_baglantilar_;
};

}  // namespace norvasta::platform::nfq
