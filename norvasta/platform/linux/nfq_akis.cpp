// The FLOW handle: the socket table read at a short interval on the receiving thread, and at
// once when the packet path meets a flow nobody knows yet; its changes handed out one event per
// receive. The table files are opened at open time, so the
// handle follows the network namespace of the thread that opened it.

#include <cerrno>
#include <chrono>
#include <deque>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "norvasta/platform/linux/nfq_ic.h"
#include "norvasta/platform/linux/nfq_soket_tablosu.h"

namespace norvasta::platform::nfq::ic {
namespace {

using paket_surucusu::Adres;
using paket_surucusu::KapaliTutamakHatasi;
using paket_surucusu::Parametre;
using Saat = std::chrono::steady_clock;

struct TabloDosyasi {
  int fd;
  std::uint8_t protokol;
  bool ipv6;
};

class AkisArka final : public paket_surucusu::TutamakArka {
 public:
  explicit AkisArka(std::chrono::milliseconds aralik)
      : aralik_(aralik), fark_([](const std::set<std::uint64_t>& i) { return sahipleri_bul(i); }) {
    const struct {
      const char* ad;
      std::uint8_t protokol;
      bool ipv6;
    } tablolar[] = {{"tcp", 6, false}, {"tcp6", 6, true}, {"udp", 17, false}, {"udp6", 17, true}};
    for (const auto& t : tablolar) {
      const std::string yol = std::string("/proc/thread-self/net/") + t.ad;
      const int fd = ::open(yol.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        // A machine without IPv6 has no *6 tables; the IPv4 ones must be there.
        if (t.ipv6 && errno == ENOENT) continue;
        const int e = errno;
        for (const auto& d : dosyalar_) ::close(d.fd);
        sistem_hatasi("The socket table could not be read", e);
      }
      dosyalar_.push_back({fd, t.protokol, t.ipv6});
    }
    istek_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (istek_fd_ < 0) {
      const int e = errno;
      for (const auto& d : dosyalar_) ::close(d.fd);
      sistem_hatasi("eventfd", e);
    }
  }
  ~AkisArka() override {
    for (const auto& d : dosyalar_) ::close(d.fd);
    ::close(istek_fd_);
  }

  void parametre_ayarla(Parametre, std::uint64_t) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
  }

  std::size_t al(std::span<std::uint8_t>, Adres& adres) override {
    for (;;) {
      if (u_.kapali()) throw KapaliTutamakHatasi();
      if (!olaylar_.empty()) {
        adres = olaylar_.front();
        olaylar_.pop_front();
        return 0;
      }
      const auto simdi = Saat::now();
      if (simdi >= sonraki_) {
        // Requests that came before this reading are answered by it.
        istendi_.store(false, std::memory_order_release);
        std::uint64_t sayi = 0;
        [[maybe_unused]] const ssize_t n = ::read(istek_fd_, &sayi, sizeof sayi);
        tara(simdi);
        sonraki_ = simdi + aralik_;
        continue;
      }
      const auto kalan = std::chrono::duration_cast<std::chrono::milliseconds>(sonraki_ - simdi).count() + 1;
      if (u_.bekle(istek_fd_, static_cast<int>(kalan))) sonraki_ = simdi;
    }
  }

  // A packet of a flow nobody knows yet: read the table now, while its socket still lives. One
  // wake-up per reading, however many packets ask.
  void tazele() noexcept override {
    if (istendi_.exchange(true, std::memory_order_acq_rel)) return;
    const std::uint64_t bir = 1;
    [[maybe_unused]] const ssize_t n = ::write(istek_fd_, &bir, sizeof bir);
  }

  void gonder(std::span<const std::uint8_t>, const Adres&) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
    throw paket_surucusu::PaketSurucusuHatasi("A flow handle cannot send.", EPERM);
  }

  void kapat() override { u_.kapat(); }

 private:
  void tara(Saat::time_point simdi) {
    std::vector<SoketSatiri> tablo;
    for (const auto& d : dosyalar_) {
      metin_.clear();
      char parca[65536];
      for (off_t konum = 0;;) {
        const ssize_t n = ::pread(d.fd, parca, sizeof parca, konum);
        if (n < 0) {
          if (errno == EINTR) continue;
          sistem_hatasi("The socket table could not be read", errno);
        }
        if (n == 0) break;
        metin_.append(parca, static_cast<std::size_t>(n));
        konum += n;
      }
      auto satirlar = tablo_coz(metin_, d.protokol, d.ipv6);
      tablo.insert(tablo.end(), satirlar.begin(), satirlar.end());
    }
    fark_.guncelle(tablo, simdi, olaylar_);
  }

  Uyandirici u_;
  std::chrono::milliseconds aralik_;
  AkisFarki fark_;
  std::vector<TabloDosyasi> dosyalar_;
  std::deque<Adres> olaylar_;
  std::string metin_;
  Saat::time_point sonraki_{};
  int istek_fd_ = -1;
  std::atomic<bool> istendi_{false};
};

}  // namespace

std::unique_ptr<TutamakArka> akis_ac(std::chrono::milliseconds aralik) { return std::make_unique<AkisArka>(aralik); }

}  // namespace norvasta::platform::nfq::ic
