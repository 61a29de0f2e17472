// The sniff handle: a packet socket that sees a copy of every IP packet of every interface but
// the loopback, in and out. A kernel filter drops the rest before it costs a wake-up.

#include <cerrno>

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "norvasta/platform/linux/nfq_ic.h"

namespace norvasta::platform::nfq::ic {
namespace {

using paket_surucusu::Adres;
using paket_surucusu::KapaliTutamakHatasi;
using paket_surucusu::PaketSurucusuHatasi;
using paket_surucusu::Parametre;

class DinlemeArka final : public paket_surucusu::TutamakArka {
 public:
  // Opened for no protocol, filtered, then bound to all: nothing slips in before the filter.
  explicit DinlemeArka(bool hicbiri) : fd_(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    if (fd_ < 0) sistem_hatasi("The packet capture socket could not be opened", errno);
    // Not loopback, not another host's frame, IPv4 or IPv6 only; "false" takes nothing.
    sock_filter hepsi[] = {
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, static_cast<__u32>(SKF_AD_OFF + SKF_AD_HATYPE)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARPHRD_LOOPBACK, 6, 0),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, static_cast<__u32>(SKF_AD_OFF + SKF_AD_PKTTYPE)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PACKET_OTHERHOST, 4, 0),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, static_cast<__u32>(SKF_AD_OFF + SKF_AD_PROTOCOL)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IPV6, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0x40000),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_filter hic[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
    sock_fprog program{};
    program.len = hicbiri ? 1 : static_cast<unsigned short>(sizeof hepsi / sizeof hepsi[0]);
    program.filter = hicbiri ? hic : hepsi;
    if (::setsockopt(fd_, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
      const int e = errno;
      ::close(fd_);
      sistem_hatasi("The packet capture filter could not be set", e);
    }
    alma_tamponu_ayarla(fd_, 8 << 20);
    sockaddr_ll ad{};
    ad.sll_family = AF_PACKET;
    ad.sll_protocol = htons(ETH_P_ALL);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&ad), sizeof ad) != 0) {
      const int e = errno;
      ::close(fd_);
      sistem_hatasi("The packet capture socket could not be bound", e);
    }
  }
  ~DinlemeArka() override { ::close(fd_); }

  // The kernel keeps what the socket buffer holds; the queue figures have no meaning here.
  void parametre_ayarla(Parametre, std::uint64_t) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
  }

  std::size_t al(std::span<std::uint8_t> tampon, Adres& adres) override {
    for (;;) {
      if (!u_.bekle(fd_, -1)) continue;
      sockaddr_ll kimden{};
      socklen_t uzunluk = sizeof kimden;
      const ssize_t n = ::recvfrom(fd_, tampon.data(), tampon.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&kimden), &uzunluk);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        sistem_hatasi("Receiving from the packet capture socket failed", errno);
      }
      adres = Adres{};
      adres.giden = kimden.sll_pkttype == PACKET_OUTGOING;
      adres.ipv6 = ntohs(kimden.sll_protocol) == ETH_P_IPV6;
      return static_cast<std::size_t>(n);
    }
  }

  void gonder(std::span<const std::uint8_t>, const Adres&) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
    throw PaketSurucusuHatasi("A sniffing handle cannot send packets.", EPERM);
  }

  void kapat() override { u_.kapat(); }

 private:
  Uyandirici u_;
  int fd_;
};

}  // namespace

std::unique_ptr<TutamakArka> dinleme_ac(bool hicbiri) { return std::make_unique<DinlemeArka>(hicbiri); }

}  // namespace norvasta::platform::nfq::ic
