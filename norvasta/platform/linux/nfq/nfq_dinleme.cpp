// The sniff handle: a netfilter log group fed by a rule at the same hook points as the queue, so
// it sees exactly the packets divert mode would (local ones, each once: not forwarded traffic, not
// a bridge's ports), as header-only copies. The kernel sends copies in batches.

#include <cerrno>
#include <cstring>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_log.h>
#include <sys/socket.h>

#include "norvasta/platform/linux/nfq/nfq_ic.h"

namespace norvasta::platform::nfq::ic {
namespace {

using paket_surucusu::Adres;
using paket_surucusu::KapaliTutamakHatasi;
using paket_surucusu::PaketSurucusuHatasi;
using paket_surucusu::Parametre;

constexpr std::size_t ISTEK_TAMPONU = 512;
constexpr std::size_t ALMA_TAMPONU = 0x20000;
// Copies are sent once this many wait, or after this many hundredths of a second.
constexpr std::uint32_t TOPLU_ESIK = 32;
constexpr std::uint32_t TOPLU_SURE_CS = 2;

nlmsghdr* yapilandirma(char* b, std::uint16_t grup) {
  nlmsghdr* nlh = mnl_nlmsg_put_header(b);
  nlh->nlmsg_type = (NFNL_SUBSYS_ULOG << 8) | NFULNL_MSG_CONFIG;
  nlh->nlmsg_flags = NLM_F_REQUEST;
  auto* nfg = static_cast<nfgenmsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(nfgenmsg)));
  nfg->nfgen_family = AF_UNSPEC;
  nfg->version = NFNETLINK_V0;
  nfg->res_id = htons(grup);
  return nlh;
}

class DinlemeArka final : public paket_surucusu::TutamakArka {
 public:
  DinlemeArka(const Secenekler& secenekler, std::shared_ptr<Olcum> olcum, std::shared_ptr<YeniBaglantilar> yeni)
      : olcum_(std::move(olcum)), tampon_(ALMA_TAMPONU) {
    auto baglanti = numara_bagla(secenekler.kuyruk_tabani, grup_bagla, "The packet log group");
    nl_ = std::move(baglanti.nl);
    grup_ = baglanti.numara;
    char b[ISTEK_TAMPONU];
    nlmsghdr* nlh = yapilandirma(b, grup_);
    nfulnl_msg_config_mode kip{};
    kip.copy_range = htonl(KOPYA_BOYU);
    kip.copy_mode = NFULNL_COPY_PACKET;
    mnl_attr_put(nlh, NFULA_CFG_MODE, sizeof kip, &kip);
    mnl_attr_put_u32(nlh, NFULA_CFG_QTHRESH, htonl(TOPLU_ESIK));
    mnl_attr_put_u32(nlh, NFULA_CFG_TIMEOUT, htonl(TOPLU_SURE_CS));
    mnl_attr_put_u32(nlh, NFULA_CFG_NLBUFSIZ, htonl(static_cast<std::uint32_t>(ALMA_TAMPONU / 2)));
    if (const int e = nl_->iste(nlh); e != 0) sistem_hatasi("The packet log group could not be configured", e);
    // Without a flow handle that hears of new connections, a flow's first packet is what asks for
    // its owner.
    if (yeni->dinleyen.load(std::memory_order_acquire) > 0) {
      yeni_ = std::move(yeni);
      yeni_->bekleyen.fetch_add(1, std::memory_order_acq_rel);
    }
    kurallar_ = std::make_unique<KuralSeti>(secenekler.kural_etiketi,
                                            yeni_ ? KuralTuru::gunluk : KuralTuru::gunluk_ilk_hemen, grup_, olcum_.get());
    kurallar_->kur();
    olcum_->grup = grup_;
  }

  // The kernel keeps what the socket buffer holds; the queue figures have no meaning here.
  void parametre_ayarla(Parametre, std::uint64_t) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
  }

  std::size_t al(std::span<std::uint8_t> tampon, Adres& adres) override {
    for (;;) {
      if (u_.kapali()) throw KapaliTutamakHatasi();
      if (const auto n = siradaki(tampon, adres)) return *n;
      if (!u_.bekle(nl_->fd(), -1)) continue;
      const ssize_t n = ::recv(nl_->fd(), tampon_.data(), tampon_.size(), MSG_DONTWAIT);
      if (n < 0) {
        // ENOBUFS: copies were lost while we fell behind; sniff mode only costs statistics then.
        if (errno == EAGAIN || errno == EINTR || errno == ENOBUFS) continue;
        sistem_hatasi("Receiving from the packet log group failed", errno);
      }
      dolu_ = static_cast<std::size_t>(n);
      konum_ = 0;
    }
  }

  void gonder(std::span<const std::uint8_t>, const Adres&) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
    throw PaketSurucusuHatasi("A sniffing handle cannot send packets.", EPERM);
  }

  void kapat() override { u_.kapat(); }

  // The copies go on until the next handle's rules are in, so no packet passes uncounted between.
  void bitir() noexcept override {
    const auto sinir = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sonraki_bekleniyor_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < sinir) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kurallar_->kaldir();
    birak();
  }
  ~DinlemeArka() override { birak(); }
  void sonrakini_bekle() noexcept override { sonraki_bekleniyor_.store(true, std::memory_order_release); }
  void sonraki_hazir() noexcept override { sonraki_bekleniyor_.store(false, std::memory_order_release); }

 private:
  // Once its rules are gone the handle relies on nobody.
  void birak() noexcept {
    if (yeni_) yeni_->bekleyen.fetch_sub(1, std::memory_order_acq_rel);
    yeni_.reset();
  }

  std::optional<std::size_t> siradaki(std::span<std::uint8_t> tampon, Adres& adres) {
    while (konum_ < dolu_) {
      auto* nlh = reinterpret_cast<nlmsghdr*>(tampon_.data() + konum_);
      int kalan = static_cast<int>(dolu_ - konum_);
      if (!mnl_nlmsg_ok(nlh, kalan)) {
        dolu_ = 0;
        break;
      }
      konum_ += NLMSG_ALIGN(nlh->nlmsg_len);
      if (nlh->nlmsg_type != ((NFNL_SUBSYS_ULOG << 8) | NFULNL_MSG_PACKET)) continue;
      const nlattr* attr[NFULA_MAX + 1] = {};
      const auto topla = [](const nlattr* a, void* veri) {
        const auto tur = mnl_attr_get_type(a);
        if (tur <= NFULA_MAX) static_cast<const nlattr**>(veri)[tur] = a;
        return MNL_CB_OK;
      };
      if (mnl_attr_parse(nlh, sizeof(nfgenmsg), topla, attr) < 0 || attr[NFULA_PACKET_HDR] == nullptr ||
          attr[NFULA_PAYLOAD] == nullptr ||
          mnl_attr_get_payload_len(attr[NFULA_PACKET_HDR]) < sizeof(nfulnl_msg_packet_hdr)) {
        continue;
      }
      const auto* baslik = static_cast<const nfulnl_msg_packet_hdr*>(mnl_attr_get_payload(attr[NFULA_PACKET_HDR]));
      const auto uzunluk = std::min<std::size_t>(mnl_attr_get_payload_len(attr[NFULA_PAYLOAD]), tampon.size());
      std::memcpy(tampon.data(), mnl_attr_get_payload(attr[NFULA_PAYLOAD]), uzunluk);
      adres = Adres{};
      adres.giden = baslik->hook == NF_INET_LOCAL_OUT;
      adres.ipv6 = ntohs(baslik->hw_protocol) == 0x86DD || (uzunluk > 0 && (tampon[0] >> 4) == 6);
      olcum_->kopya.fetch_add(1, std::memory_order_relaxed);
      return uzunluk;
    }
    return std::nullopt;
  }

  Uyandirici u_;
  std::unique_ptr<Netlink> nl_;
  std::shared_ptr<Olcum> olcum_;
  std::uint16_t grup_ = 0;
  std::unique_ptr<KuralSeti> kurallar_;
  std::vector<std::uint8_t> tampon_;
  std::size_t dolu_ = 0;
  std::size_t konum_ = 0;
  std::atomic<bool> sonraki_bekleniyor_{false};
  std::shared_ptr<YeniBaglantilar> yeni_;  // set while this handle relies on the flow handle's events
};

}  // namespace

int grup_bagla(Netlink& nl, std::uint16_t numara) {
  char b[ISTEK_TAMPONU];
  nlmsghdr* nlh = yapilandirma(b, numara);
  nfulnl_msg_config_cmd komut{NFULNL_CFG_CMD_BIND};
  mnl_attr_put(nlh, NFULA_CFG_CMD, sizeof komut, &komut);
  return nl.iste(nlh);
}

std::unique_ptr<TutamakArka> dinleme_ac(const Secenekler& secenekler, std::shared_ptr<Olcum> olcum,
                                        std::shared_ptr<YeniBaglantilar> yeni) {
  return std::make_unique<DinlemeArka>(secenekler, std::move(olcum), std::move(yeni));
}

}  // namespace norvasta::platform::nfq::ic
