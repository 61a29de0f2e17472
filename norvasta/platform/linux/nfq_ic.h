#pragma once
// Inside the Linux packet backend: the wake-up of a blocked receive, the per-layer handle
// makers and the queue rules. Not for use outside norvasta/platform/linux/nfq_*.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "norvasta/platform/linux/nfq_surucu.h"

namespace norvasta::platform::nfq::ic {

using paket_surucusu::TutamakArka;

// PaketSurucusuHatasi with "what: the system's text" and errno as its code.
[[noreturn]] void sistem_hatasi(const std::string& ne, int hata_no);

// A closed mark and an event fd: kapat marks and wakes; the fd goes with the object.
class Uyandirici {
 public:
  Uyandirici();
  ~Uyandirici();
  Uyandirici(const Uyandirici&) = delete;
  Uyandirici& operator=(const Uyandirici&) = delete;

  void kapat() noexcept;
  bool kapali() const noexcept { return kapali_.load(std::memory_order_acquire); }
  // Waits until fd (or nothing, for -1) is readable: true when it is, false when the time ran
  // out. Throws KapaliTutamakHatasi once kapat has run, also when it runs during the wait.
  bool bekle(int fd, int zaman_asimi_ms) const;

 private:
  std::atomic<bool> kapali_{false};
  int olay_fd_;
};

std::unique_ptr<TutamakArka> kuyruk_ac(const Secenekler& secenekler, std::shared_ptr<Olcum> olcum, std::uint64_t seri);
std::unique_ptr<TutamakArka> dinleme_ac(bool hicbiri);
std::unique_ptr<TutamakArka> akis_ac(std::chrono::milliseconds aralik);

// Proves, without touching traffic, that a queue can be bound and that the tools accept a
// queue rule (in a chain of our own that nothing jumps to). Throws PaketSurucusuHatasi.
void kuyruk_denemesi(const Secenekler& secenekler);

// The rules that feed one queue: inbound and outbound, IPv4 and (when the machine has it) IPv6.
class KuralSeti {
 public:
  KuralSeti(std::string etiket, std::uint16_t kuyruk);
  ~KuralSeti();
  KuralSeti(const KuralSeti&) = delete;
  KuralSeti& operator=(const KuralSeti&) = delete;

  // Installs them all or none; throws PaketSurucusuHatasi with the tool's output.
  void kur();
  // Removes exactly what kur installed; the first failure's text is returned (empty: all gone).
  std::string kaldir() noexcept;

  // Rules carrying our label left by a run that could not remove them (a crash).
  static void artiklari_temizle(const std::string& etiket) noexcept;

  // The tool arguments of one rule, for "-A" or "-D" (without the tool's name).
  std::vector<std::string> kural(const std::string& islem, const std::string& zincir) const;

 private:
  std::string etiket_;
  std::uint16_t kuyruk_;
  std::vector<std::pair<std::string, std::string>> kurulan_;  // (tool, chain)
};

// A socket's receive buffer as large as the system lets us have it (root may pass the limit).
void alma_tamponu_ayarla(int fd, int bayt) noexcept;
// A tool's output without its trailing line ends and blanks, for an error text.
std::string kirp(std::string metin);

// Whether this machine has IPv6 (ip6tables rules and the *6 socket tables are then needed).
bool ipv6_var_mi();

}  // namespace norvasta::platform::nfq::ic
