#pragma once
// The packet driver: handles on the NETWORK layer (packets) and on the FLOW layer (connection
// events), opened by filter, layer and flags. The engine, the flow tracker and the readiness check
// see only this interface; each backend (a diverting queue, a sniffing socket and socket-table flow
// events on Linux, the kernel driver on Windows, the in-memory driver of the tests) implements
// PaketSurucusu and one TutamakArka per open handle.
//
// Ownership: a handle is a shared Tutamak. The engine's packet thread, its published fields and a
// sender that has just read them may all hold it; it is released when the last holder lets go, and
// a closed handle stays safe to call (its operations throw KapaliTutamakHatasi).

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace norvasta::platform::paket_surucusu {

enum class Katman { NETWORK, FLOW };

// Open flags (a bit set). 0 = divert: packets are taken off the stack and must be sent back.
inline constexpr std::uint32_t SNIFF = 0x0001;      // receive copies; traffic is never touched
inline constexpr std::uint32_t RECV_ONLY = 0x0004;  // the handle cannot send

enum class Parametre { QUEUE_LEN, QUEUE_TIME };

// Largest packet a receive can deliver (IP header plus the largest payload): the buffer size.
inline constexpr std::size_t AZAMI_PAKET = 65575;

// FLOW event codes as the driver reports them.
inline constexpr std::uint8_t AKIS_KURULDU = 1;
inline constexpr std::uint8_t AKIS_SILINDI = 2;

// What came with one packet or event. A packet is sent back with the address it came with: the
// backend keeps whatever it needs for that (a queue's packet id, interface indexes) in `ozel`,
// which nobody else reads or changes.
struct Adres {
  Katman katman = Katman::NETWORK;
  bool giden = false;  // outbound (NETWORK and FLOW)
  bool ipv6 = false;
  // FLOW only: the event and the flow's protocol number, local port and owning process id (a
  // NETWORK count may carry the process that holds the socket in pid, 0 when not known).
  std::uint8_t olay = 0;
  std::uint8_t protokol = 0;
  std::uint16_t yerel_port = 0;
  std::uint32_t pid = 0;
  std::array<std::uint64_t, 2> ozel{};
  // NETWORK, non-zero: not a packet but a count: bytes of the flow the headers name, in this
  // direction, that the system carried past the handle (see serbest_gonder). Never sent.
  std::int64_t sayim = 0;
  // A count may name the executable of the socket's holder as the system does (a backend's own
  // pair of numbers, 0/0 when not known): its program, even once the process and the socket are
  // gone (PaketSurucusu::program_yolu).
  std::array<std::uint64_t, 2> program{};
};

// A TCP or UDP flow by its two ends as a packet names them, the local end first: addresses as on
// the wire (IPv4 in the first four bytes), ports in host order.
struct AkisUclari {
  bool ipv6 = false;
  std::uint8_t protokol = 0;
  std::array<std::uint8_t, 16> yerel{};
  std::array<std::uint8_t, 16> uzak{};
  std::uint16_t yerel_port = 0;
  std::uint16_t uzak_port = 0;
  auto operator<=>(const AkisUclari&) const = default;
};

// A driver failure: the system's text (shown to the user; never logged) and its error code.
class PaketSurucusuHatasi : public std::runtime_error {
 public:
  explicit PaketSurucusuHatasi(const std::string& metin, int kod = 0);
  int kod() const noexcept { return kod_; }

 private:
  int kod_;
};

// An operation on a handle that has been closed (also when another thread closed it meanwhile).
class KapaliTutamakHatasi : public PaketSurucusuHatasi {
 public:
  KapaliTutamakHatasi();
};

// A send that failed for that one packet (the driver refused to inject it): the packet is lost,
// the handle works on.
class PaketKaybiHatasi : public PaketSurucusuHatasi {
 public:
  using PaketSurucusuHatasi::PaketSurucusuHatasi;
};

// The type name a log line may carry for an error: a fixed name for the error kinds of the program
// and the standard library, never the error's text (it may hold a path or an address).
std::string_view istisna_turu(const std::exception& e) noexcept;
std::string_view istisna_turu(const std::exception_ptr& e) noexcept;

// Backend side of one open handle. Tutamak calls kapat at most once (also from its destructor when
// nobody closed the handle) and checks the closed mark before each operation, but an operation can
// still race with kapat: the backend makes an al or gonder that is running or starts around kapat
// fail with KapaliTutamakHatasi, never block or touch released resources. So kapat only wakes and
// marks (it is called from the UI thread); the work of taking the handle down (verdicts for what
// it still holds, system rules it installed) is bitir's, on the owner's thread, and the
// destructor does it when nobody did.
class TutamakArka {
 public:
  virtual ~TutamakArka() = default;
  virtual void parametre_ayarla(Parametre parametre, std::uint64_t deger) = 0;
  // Blocks until one packet (its length is returned) or one FLOW event (returns 0) arrives.
  virtual std::size_t al(std::span<std::uint8_t> tampon, Adres& adres) = 0;
  // Safe from several threads at once and while another thread is blocked in al. Throws
  // PaketKaybiHatasi when only this packet could not be sent.
  virtual void gonder(std::span<const std::uint8_t> paket, const Adres& adres) = 0;
  // As gonder, after kapat and until bitir ends: a packet of this handle that the program still
  // holds (the one in hand at the close, the delay queue's) leaves on it. A backend whose handle
  // can no longer send after kapat throws KapaliTutamakHatasi.
  virtual void kapanirken_gonder(std::span<const std::uint8_t> paket, const Adres& adres) {
    (void)paket;
    (void)adres;
    throw KapaliTutamakHatasi();
  }
  // Wakes a blocked al; may throw PaketSurucusuHatasi for a failing close. Never blocks.
  virtual void kapat() = 0;
  // After kapat, on the owner's thread: every packet still held gets its verdict and what the
  // handle installed in the system goes. May take a while (system tools). Never throws.
  virtual void bitir() noexcept {}
  // Make before break. sonrakini_bekle, before bitir: bitir keeps what the handle installed (and
  // gives what still reaches it its verdicts at once) until sonraki_hazir says the next handle is
  // in place. Any thread; never block. Backends that install nothing ignore both.
  virtual void sonrakini_bekle() noexcept {}
  virtual void sonraki_hazir() noexcept {}
  // FLOW: look for the owner of this (IP protocol, local port) now (a packet of a flow nobody knows
  // was seen). Any thread; never blocks. Others ignore it.
  virtual void tazele(std::uint8_t protokol, std::uint16_t yerel_port) noexcept {
    (void)protokol;
    (void)yerel_port;
  }
  // FLOW: as tazele, then waits at most `sure` for the answer: the events it found have been handed
  // out and their reader came back for more, so it has filed them. True when answered in time. Any
  // thread. A backend that cannot tell asks and answers false at once.
  virtual bool tazele_bekle(std::uint8_t protokol, std::uint16_t yerel_port, std::chrono::microseconds sure) noexcept {
    (void)sure;
    tazele(protokol, yerel_port);
    return false;
  }
  // FLOW: as tazele and tazele_bekle for the flow with these two ends: a backend that can ask for
  // that one socket does (no listing of the port's). Others ask by its port.
  virtual void sahip_sor(const AkisUclari& uclar) noexcept { tazele(uclar.protokol, uclar.yerel_port); }
  virtual bool sahip_sor_bekle(const AkisUclari& uclar, std::chrono::microseconds sure) noexcept {
    return tazele_bekle(uclar.protokol, uclar.yerel_port, sure);
  }
  // FLOW: waits at most `sure` until the flows open when the handle was opened have been reported
  // and filed in the same way; true when they have. A backend with no such listing: true at once.
  virtual bool hazir_bekle(std::chrono::milliseconds sure) noexcept {
    (void)sure;
    return true;
  }
  // As gonder, and the packet's flow may pass the handle from now on (its program, whose
  // executable is sahip_yolu, is unlimited); the backend still reports its bytes as counts
  // (Adres::sayim). A backend that can tell the flow's socket belongs to another program now (a
  // port taken over) just sends: such a flow would pass unshaped for its whole life. Owner's
  // thread. A backend that cannot do it just sends.
  virtual void serbest_gonder(std::span<const std::uint8_t> paket, const Adres& adres, std::string_view sahip_yolu) {
    (void)sahip_yolu;
    gonder(paket, adres);
  }
  // Every flow let pass comes back through the handle within a tick. Any thread; never blocks.
  virtual void serbestleri_geri_al() noexcept {}
  // The executables of the programs that have a limit now (replacing the last set): a backend
  // that knows each socket's program may hand this divert handle only their packets, and every
  // other program's bytes as counts (Adres::sayim) from their first packet. Any thread. Others
  // ignore it.
  virtual void sinirlilar(const std::vector<std::string>& yollar) noexcept { (void)yollar; }
  // A packet received on this handle that will never be sent. A backend that keeps each packet
  // until told what to do with it lets it go now: held on, it still counts as sent on its way by
  // the local sender's stack, which then neither sends more nor sends it again. One that already
  // gave it up does nothing. Owner's thread.
  virtual void dusur(const Adres& adres) { (void)adres; }
  // Whether the handle may hand over aggregated packets (up to 64 KiB) whole instead of cut into
  // segments: coarser shaping units, far fewer verdicts. Off at open. Any thread; never blocks.
  virtual void buyuk_paketler(bool izin) noexcept { (void)izin; }
  // Whether the packet the last al returned came out of the same receive call as the one before,
  // with no wait between them: what the caller read of a clock for that one still holds. Owner's
  // thread. A backend that cannot tell says false.
  virtual bool ayni_alimdan() const noexcept { return false; }
  // The version the driver behind this open handle declares ("2.2"); none where it declares none
  // or does not answer. Any thread; never throws.
  virtual std::optional<std::string> surum() noexcept { return std::nullopt; }
};

// One open handle, shared. Every call throws PaketSurucusuHatasi on a driver error and
// KapaliTutamakHatasi once the handle is closed. al runs only on the owner's thread; gonder and
// kapat from any thread. The first kapat reaches the backend; every later one throws without it.
class Tutamak {
 public:
  Tutamak(std::unique_ptr<TutamakArka> arka, std::uint64_t numara, Katman katman, std::uint32_t bayraklar);
  ~Tutamak();
  Tutamak(const Tutamak&) = delete;
  Tutamak& operator=(const Tutamak&) = delete;

  void parametre_ayarla(Parametre parametre, std::uint64_t deger);
  std::size_t al(std::span<std::uint8_t> tampon, Adres& adres);
  void gonder(std::span<const std::uint8_t> paket, const Adres& adres);
  // As TutamakArka::kapanirken_gonder: a handle still open sends with gonder, one taken down
  // (bitir) throws KapaliTutamakHatasi.
  void kapanirken_gonder(std::span<const std::uint8_t> paket, const Adres& adres);
  void kapat();
  // Takes a closed handle down (TutamakArka::bitir) once; a handle still open is closed first.
  // Owner's thread. Never throws.
  void bitir() noexcept;
  void sonrakini_bekle() noexcept { arka_->sonrakini_bekle(); }
  void sonraki_hazir() noexcept { arka_->sonraki_hazir(); }
  void tazele(std::uint8_t protokol, std::uint16_t yerel_port) noexcept { arka_->tazele(protokol, yerel_port); }
  bool tazele_bekle(std::uint8_t protokol, std::uint16_t yerel_port, std::chrono::microseconds sure) noexcept {
    return arka_->tazele_bekle(protokol, yerel_port, sure);
  }
  void sahip_sor(const AkisUclari& uclar) noexcept { arka_->sahip_sor(uclar); }
  bool sahip_sor_bekle(const AkisUclari& uclar, std::chrono::microseconds sure) noexcept {
    return arka_->sahip_sor_bekle(uclar, sure);
  }
  bool hazir_bekle(std::chrono::milliseconds sure) noexcept { return arka_->hazir_bekle(sure); }
  void serbest_gonder(std::span<const std::uint8_t> paket, const Adres& adres, std::string_view sahip_yolu = {});
  void serbestleri_geri_al() noexcept { arka_->serbestleri_geri_al(); }
  void sinirlilar(const std::vector<std::string>& yollar) noexcept { arka_->sinirlilar(yollar); }
  void dusur(const Adres& adres);
  void buyuk_paketler(bool izin) noexcept { arka_->buyuk_paketler(izin); }
  bool ayni_alimdan() const noexcept { return arka_->ayni_alimdan(); }
  // As TutamakArka::surum; none once the handle is closed.
  std::optional<std::string> surum() noexcept { return kapali_mi() ? std::nullopt : arka_->surum(); }

  bool kapali_mi() const noexcept { return kapali_.load(std::memory_order_acquire); }
  // Distinct per driver for its lifetime: which handle sent, which handle was closed.
  std::uint64_t numara() const noexcept { return numara_; }
  Katman katman() const noexcept { return katman_; }
  std::uint32_t bayraklar() const noexcept { return bayraklar_; }

 private:
  std::unique_ptr<TutamakArka> arka_;
  std::atomic<bool> kapali_{false};
  std::atomic<bool> bitti_{false};
  std::uint64_t numara_;
  Katman katman_;
  std::uint32_t bayraklar_;
};

// The driver binding. All members are safe from any thread.
class PaketSurucusu {
 public:
  virtual ~PaketSurucusu() = default;
  // Opens a handle with priority 0. The filters in use are "not loopback" (NETWORK), "true" (FLOW)
  // and "false" (NETWORK, the readiness test: matches nothing). Throws PaketSurucusuHatasi with the
  // system's text, also for a filter or a flag set the backend cannot serve.
  virtual std::shared_ptr<Tutamak> ac(std::string_view filtre, Katman katman, std::uint32_t bayraklar) = 0;
  // Whether the binding offers the FLOW layer (an older one does not, and opens nothing).
  virtual bool akis_katmani_var_mi() const = 0;
  // The version text the binding declares about itself without a handle, or none (then an open
  // handle may still declare the driver's: Tutamak::surum).
  virtual std::optional<std::string> surum() const = 0;
  // The path of the executable a count named (Adres::program), as the process information gives
  // it, when the backend learnt it; none otherwise. Any thread; never blocks on the system.
  virtual std::optional<std::string> program_yolu(const std::array<std::uint64_t, 2>& program) const {
    (void)program;
    return std::nullopt;
  }
};

// Loads this system's driver binding. Throws PaketSurucusuHatasi (the load error's text) when it
// cannot be loaded; opening handles can still fail later, when the driver itself does not answer.
std::shared_ptr<PaketSurucusu> sistem_surucusu();

}  // namespace norvasta::platform::paket_surucusu
