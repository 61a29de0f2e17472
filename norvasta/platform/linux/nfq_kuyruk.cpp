// The divert handle: a netfilter queue on a netlink socket of our own. Verdicts are single
// datagrams built on the caller's stack, so any thread may send while another receives.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <span>

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_queue.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "norvasta/platform/linux/nfq_ic.h"
#include "norvasta/platform/linux/nfq_komut.h"

namespace norvasta::platform::nfq::ic {
namespace {

using paket_surucusu::Adres;
using paket_surucusu::KapaliTutamakHatasi;
using paket_surucusu::PaketSurucusuHatasi;
using paket_surucusu::Parametre;
using Saat = std::chrono::steady_clock;

// How many queue numbers are tried, counting up from kuyruk_tabani, when one is already taken: a
// base of 200 gives 200 to 215.
constexpr int YEDEK_KUYRUK = 16;
constexpr std::size_t ISTEK_TAMPONU = 1024;
// A datagram carries up to 0xffff bytes of packet plus its netlink headers and attributes; 65536 +
// 4096 = 69632 bytes holds both.
constexpr std::size_t ALMA_TAMPONU = 0x10000 + 4096;
constexpr std::int64_t KOVA_NS = 10'000'000;  // receive times are kept per 10 ms
// iste numbers its requests from 1 upwards, so the top bit tells siradaki that an acknowledgement
// belongs to a drop batch.
constexpr std::uint32_t TOPLU_SIRA = 0x80000000u;  // sequence mark of drop batches

// The steady clock, so a change of the wall time cannot age queued packets or distort the measured
// waits.
std::int64_t simdi_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Saat::now().time_since_epoch()).count();
}

// Owns the socket, hence no copies: a second owner would close the same fd again. Replies to
// requests and queued packets arrive on this one socket, in whatever order the kernel sends them.
class Netlink {
 public:
  Netlink() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_NETFILTER)) {
    if (fd_ < 0) sistem_hatasi("The packet queue socket could not be opened", errno);
    sockaddr_nl ad{};
    // nl_pid stays 0, which lets the kernel pick a unique port id at bind; several handles in one
    // process can then each have a socket.
    ad.nl_family = AF_NETLINK;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&ad), sizeof ad) != 0) {
      // Kept before close, which may overwrite errno.
      const int e = errno;
      ::close(fd_);
      sistem_hatasi("The packet queue socket could not be bound", e);
    }
    alma_tamponu_ayarla(fd_, 16 << 20);
    // Without this option an overrun of the receive buffer is reported to recv as ENOBUFS.
    const int bir = 1;
    ::setsockopt(fd_, SOL_NETLINK, NETLINK_NO_ENOBUFS, &bir, sizeof bir);
  }
  ~Netlink() { ::close(fd_); }
  Netlink(const Netlink&) = delete;
  Netlink& operator=(const Netlink&) = delete;
  int fd() const { return fd_; }

  // Sends one request and waits for its acknowledgement; the kernel's error number, 0 for none.
  // Datagrams that arrive meanwhile (queued packets, once the rules are in) go to baska.
  int iste(nlmsghdr* nlh, const std::function<void(const char*, std::size_t)>& baska = {}) {
    // With the ACK flag the kernel answers success too, as an NLMSG_ERROR message whose error is
    // 0. The sequence number ties that answer to this request.
    nlh->nlmsg_flags |= NLM_F_ACK;
    nlh->nlmsg_seq = ++sira_;
    if (::send(fd_, nlh, nlh->nlmsg_len, 0) < 0) return errno;
    std::vector<char> tampon_v(ALMA_TAMPONU);
    char* tampon = tampon_v.data();
    // The poll below waits in slices of 200 ms, so a kernel that never answers holds the caller
    // for little more than two seconds.
    const auto son = Saat::now() + std::chrono::seconds(2);
    while (Saat::now() < son) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      const ssize_t n = ::recv(fd_, tampon, tampon_v.size(), 0);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return errno;
      }
      auto* m = reinterpret_cast<nlmsghdr*>(tampon);
      int kalan = static_cast<int>(n);
      if (mnl_nlmsg_ok(m, kalan) && m->nlmsg_type == NLMSG_ERROR && m->nlmsg_seq == sira_) {
        const auto* hata = static_cast<const nlmsgerr*>(mnl_nlmsg_get_payload(m));
        // Netlink carries error numbers negated: -EBUSY comes back to the caller as EBUSY, and 0
        // means the request was accepted.
        return -hata->error;
      }
      // Without baska the datagram is dropped. The constructor can do that because its requests
      // run before kur, when its own rules do not feed the queue yet.
      if (baska) baska(tampon, static_cast<std::size_t>(n));
    }
    return ETIMEDOUT;
  }

 private:
  int fd_;
  std::uint32_t sira_ = 0;
};

// The constructor binds a queue and installs the rules, al hands out packets, gonder accepts them
// by id, and supur drops those that were never accepted. The read position, the buckets and
// alinan_ have no lock and belong to the receiving thread; gonder uses only atomics, values fixed
// at construction and its own stack.
class KuyrukArka final : public paket_surucusu::TutamakArka {
 public:
  KuyrukArka(const Secenekler& secenekler, std::shared_ptr<Olcum> olcum, std::uint64_t seri)
      : olcum_(std::move(olcum)), seri_(static_cast<std::uint32_t>(seri)), tampon_(ALMA_TAMPONU) {
    int son_hata = 0;
    for (int i = 0; i < YEDEK_KUYRUK; ++i) {
      const auto aday = static_cast<std::uint16_t>(secenekler.kuyruk_tabani + i);
      son_hata = yapilandir(aday, NFQNL_CFG_CMD_BIND);
      if (son_hata == 0) {
        kuyruk_ = aday;
        break;
      }
      // Only a taken queue is worth another number; an error such as a missing right would be the
      // same for the next one.
      if (son_hata != EBUSY) break;
    }
    if (son_hata != 0) sistem_hatasi("The packet queue could not be bound", son_hata);
    char b[ISTEK_TAMPONU];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_CONFIG, kuyruk_);
    // Asks for the packet's bytes, not only its metadata; siradaki skips messages that have no
    // payload.
    nfq_nlmsg_cfg_put_params(nlh, NFQNL_COPY_PACKET, 0xffff);
    if (const int e = nl_.iste(nlh); e != 0) sistem_hatasi("The packet queue could not be configured", e);
    kurallar_ = std::make_unique<KuralSeti>(secenekler.kural_etiketi, kuyruk_);
    // Last, so that traffic is steered here only once the queue is bound and configured. If kur
    // throws, it has removed its own rules, and the members already built are destroyed, which
    // closes the socket.
    kurallar_->kur();
  }

  void parametre_ayarla(Parametre parametre, std::uint64_t deger) override {
    if (parametre == Parametre::QUEUE_TIME) {
      // The kernel is not told about this time; supur applies it. The cap also keeps the product
      // small: 20000 becomes 16000 ms, stored as 16,000,000,000 ns.
      sure_ns_.store(static_cast<std::int64_t>(std::min<std::uint64_t>(deger, 16000)) * 1'000'000);
      return;
    }
    char b[ISTEK_TAMPONU];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_CONFIG, kuyruk_);
    // 0 is raised to 1 and 100000 is lowered to 65536.
    nfq_nlmsg_cfg_put_qmaxlen(nlh, static_cast<std::uint32_t>(std::clamp<std::uint64_t>(deger, 1, 65536)));
    // Packets that arrive before the acknowledgement are kept as whole datagrams, and al parses
    // them later; otherwise the engine would never see them.
    const auto sakla = [this](const char* veri, std::size_t n) { bekleyen_.emplace_back(veri, veri + n); };
    if (const int e = nl_.iste(nlh, sakla); e != 0) sistem_hatasi("The packet queue length could not be set", e);
  }

  // Packets come first from the datagram being parsed, then from the saved ones, then from the
  // socket. A new datagram is loaded only when siradaki has used up the old one, since they share
  // tampon_.
  std::size_t al(std::span<std::uint8_t> tampon, Adres& adres) override {
    for (;;) {
      if (u_.kapali()) throw KapaliTutamakHatasi();
      if (const auto n = siradaki(tampon, adres)) return *n;
      if (!bekleyen_.empty()) {
        dolu_ = std::min(bekleyen_.front().size(), tampon_.size());
        std::memcpy(tampon_.data(), bekleyen_.front().data(), dolu_);
        konum_ = 0;
        bekleyen_.pop_front();
        continue;
      }
      supur();
      // While buckets are waiting to expire, the wait ends every 100 ms so that supur runs again.
      // With none, it lasts until a datagram or kapat arrives.
      const int bekleme = kovalar_.empty() ? -1 : 100;
      if (!u_.bekle(nl_.fd(), bekleme)) continue;
      const ssize_t n = ::recv(nl_.fd(), tampon_.data(), tampon_.size(), MSG_DONTWAIT);
      if (n < 0) {
        // These errors leave the socket usable: nothing to read after all, a signal, or datagrams
        // lost to a full buffer.
        if (errno == EAGAIN || errno == EINTR || errno == ENOBUFS) continue;
        sistem_hatasi("Receiving from the packet queue failed", errno);
      }
      dolu_ = static_cast<std::size_t>(n);
      konum_ = 0;
    }
  }

  // The bytes passed in are not used: the verdict names the packet by id, and the kernel lets its
  // own copy go on.
  void gonder(std::span<const std::uint8_t>, const Adres& adres) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
    // Packet ids are counted per queue, so an id from another handle could name a different packet
    // here. The upper half of ozel[0] holds the number of the handle that received it.
    if (static_cast<std::uint32_t>(adres.ozel[0] >> 32) != seri_) {
      throw PaketSurucusuHatasi("The packet was received on another handle, whose queue is gone.", ENOENT);
    }
    char b[256];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_VERDICT, kuyruk_);
    nfq_nlmsg_verdict_put(nlh, static_cast<int>(adres.ozel[0] & 0xFFFFFFFFu), NF_ACCEPT);
    if (::send(nl_.fd(), nlh, nlh->nlmsg_len, 0) < 0) sistem_hatasi("The packet could not be sent on", errno);
    gonderilen_.fetch_add(1, std::memory_order_relaxed);
    olcum_->kabul.fetch_add(1, std::memory_order_relaxed);
    // Nanoseconds to microseconds: received at 5,000,000 and sent at 7,500,000 gives 2500.
    const std::int64_t bekleme = (simdi_ns() - static_cast<std::int64_t>(adres.ozel[1])) / 1000;
    // A failed exchange reloads eski, so the loop ends once this wait is stored or another thread
    // has stored one at least as long.
    auto eski = olcum_->en_uzun_bekleme_us.load(std::memory_order_relaxed);
    while (bekleme > eski && !olcum_->en_uzun_bekleme_us.compare_exchange_weak(eski, bekleme)) {
    }
  }

  void kapat() override {
    // The mark comes first, so a blocked al wakes and later calls throw even when removing the
    // rules fails. On a second call kaldir has no rules left and returns an empty text.
    u_.kapat();
    // The bypass option lets traffic flow from the moment the socket goes; the rules go now.
    const std::string hata = kurallar_->kaldir();
    if (!hata.empty()) throw PaketSurucusuHatasi(hata, EIO);
  }

 private:
  // Returns the error number instead of throwing, so the constructor can go on to the next queue
  // number.
  int yapilandir(std::uint16_t kuyruk, std::uint8_t komut) {
    char b[ISTEK_TAMPONU];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_CONFIG, kuyruk);
    nfq_nlmsg_cfg_put_cmd(nlh, AF_UNSPEC, komut);
    return nl_.iste(nlh);
  }

  // The next queued packet of the last datagram read, if any.
  std::optional<std::size_t> siradaki(std::span<std::uint8_t> tampon, Adres& adres) {
    while (konum_ < dolu_) {
      auto* nlh = reinterpret_cast<nlmsghdr*>(tampon_.data() + konum_);
      int kalan = static_cast<int>(dolu_ - konum_);
      if (!mnl_nlmsg_ok(nlh, kalan)) {
        // The length of a broken message cannot be used to find the next one, so the rest of the
        // datagram is given up.
        dolu_ = 0;
        break;
      }
      // Moved on before the message is examined, so each continue below goes to the next one.
      // Messages are padded to 4 bytes: a length of 61 advances by 64.
      konum_ += NLMSG_ALIGN(nlh->nlmsg_len);
      if (nlh->nlmsg_type == NLMSG_ERROR && (nlh->nlmsg_seq & TOPLU_SIRA) != 0) {
        // The answer to a drop batch: 0 when it dropped something, ENOENT when nothing was left.
        if (static_cast<const nlmsgerr*>(mnl_nlmsg_get_payload(nlh))->error == 0) {
          olcum_->sure_dolan.fetch_add(1, std::memory_order_relaxed);
        }
        continue;
      }
      // The subsystem is in the high byte of the type and the message in the low byte. Other
      // acknowledgements end here too.
      if (nlh->nlmsg_type != ((NFNL_SUBSYS_QUEUE << 8) | NFQNL_MSG_PACKET)) continue;
      nlattr* attr[NFQA_MAX + 1] = {};
      if (nfq_nlmsg_parse(nlh, attr) < 0 || attr[NFQA_PACKET_HDR] == nullptr || attr[NFQA_PAYLOAD] == nullptr) continue;
      const auto* baslik = static_cast<const nfqnl_msg_packet_hdr*>(mnl_attr_get_payload(attr[NFQA_PACKET_HDR]));
      const std::uint32_t id = ntohl(baslik->packet_id);
      // A packet longer than the caller's buffer is cut, and the cut length is returned.
      const auto uzunluk = std::min<std::size_t>(mnl_attr_get_payload_len(attr[NFQA_PAYLOAD]), tampon.size());
      std::memcpy(tampon.data(), mnl_attr_get_payload(attr[NFQA_PAYLOAD]), uzunluk);
      const std::int64_t simdi = simdi_ns();
      adres = Adres{};
      adres.giden = baslik->hook != NF_INET_LOCAL_IN && baslik->hook != NF_INET_PRE_ROUTING;
      // Either the EtherType of IPv6 or the version in the first half byte decides: 0x60 gives 6,
      // 0x45 gives 4. The length check keeps an empty buffer from being read.
      adres.ipv6 = ntohs(baslik->hw_protocol) == 0x86DD || (uzunluk > 0 && (tampon[0] >> 4) == 6);
      // Handle 3 and packet 7 give 0x0000000300000007; gonder takes the two halves apart again.
      adres.ozel[0] = (static_cast<std::uint64_t>(seri_) << 32) | id;
      adres.ozel[1] = static_cast<std::uint64_t>(simdi);
      // Packets at 0, 4 and 9 ms share one bucket, whose id moves on to the last of them; one at
      // 10 ms opens the next. The deque thus grows with time, not with the packet rate.
      if (kovalar_.empty() || simdi - kovalar_.back().first >= KOVA_NS) {
        kovalar_.emplace_back(simdi, id);
      } else {
        kovalar_.back().second = id;
      }
      ++alinan_;
      olcum_->alinan.fetch_add(1, std::memory_order_relaxed);
      return uzunluk;
    }
    return std::nullopt;
  }

  // A packet the engine never sent (it dropped it) would sit in the kernel's queue: once it is
  // older than the queue time it gets a drop verdict, one batch for all such packets.
  void supur() {
    // A bucket is dated by its first packet, and its last may be almost 10 ms younger. The extra
    // KOVA_NS gives that one its full time too: at 2048 ms, a bucket goes 2058 ms after it began.
    const std::int64_t sinir = simdi_ns() - sure_ns_.load() - KOVA_NS;
    std::optional<std::uint32_t> en_son;
    while (!kovalar_.empty() && kovalar_.front().first <= sinir) {
      // Buckets are in order of arrival, so the last expired one has the newest id, and a batch
      // verdict covers the waiting packets up to that id.
      en_son = kovalar_.front().second;
      kovalar_.pop_front();
    }
    // Nothing to drop when every packet received so far has been sent.
    if (!en_son || gonderilen_.load(std::memory_order_relaxed) >= alinan_) return;
    char b[256];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_VERDICT_BATCH, kuyruk_);
    nlh->nlmsg_flags |= NLM_F_ACK;
    // The first batch gets 0x80000001; the mask keeps the counter out of the mark bit. The answer
    // is not awaited here but counted by siradaki.
    nlh->nlmsg_seq = TOPLU_SIRA | (++toplu_ & ~TOPLU_SIRA);
    nfq_nlmsg_verdict_put(nlh, static_cast<int>(*en_son), NF_DROP);
    ::send(nl_.fd(), nlh, nlh->nlmsg_len, 0);
  }

  Uyandirici u_;
  // Declared before kurallar_ and so destroyed after it: the rules are removed while the queue's
  // socket is still open.
  Netlink nl_;
  std::shared_ptr<Olcum> olcum_;
  std::uint32_t seri_;
  std::uint16_t kuyruk_ = 0;
  std::unique_ptr<KuralSeti> kurallar_;
  std::atomic<std::int64_t> sure_ns_{2048LL * 1'000'000};
  std::vector<std::uint8_t> tampon_;
  // tampon_ holds dolu_ valid bytes and konum_ is where the next message starts; the datagram is
  // used up when konum_ reaches dolu_.
  std::size_t dolu_ = 0;
  std::size_t konum_ = 0;
  std::deque<std::pair<std::int64_t, std::uint32_t>> kovalar_;  // (first receive time, last id)
  std::deque<std::vector<char>> bekleyen_;  // datagrams read while waiting for an acknowledgement
  std::uint64_t alinan_ = 0;                 // packets received on this handle (receiving thread)
  std::atomic<std::uint64_t> gonderilen_{0};  // accept verdicts sent on it (any thread)
  std::uint32_t toplu_ = 0;
};

}  // namespace

std::unique_ptr<TutamakArka> kuyruk_ac(const Secenekler& secenekler, std::shared_ptr<Olcum> olcum, std::uint64_t seri) {
  return std::make_unique<KuyrukArka>(secenekler, std::move(olcum), seri);
}

void kuyruk_denemesi(const Secenekler& secenekler) {
  {
    // A queue binds and unbinds (the socket's close unbinds it).
    Netlink nl;
    int hata = 0;
    for (int i = 0; i < YEDEK_KUYRUK; ++i) {
      char b[ISTEK_TAMPONU];
      nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_CONFIG, static_cast<std::uint16_t>(secenekler.kuyruk_tabani + i));
      nfq_nlmsg_cfg_put_cmd(nlh, AF_UNSPEC, NFQNL_CFG_CMD_BIND);
      hata = nl.iste(nlh);
      if (hata != EBUSY) break;
    }
    if (hata != 0) sistem_hatasi("The packet queue could not be bound", hata);
  }
  // The tool accepts a queue rule: in a chain of our own that nothing jumps to.
  if (arac_yolu("iptables").empty()) {
    throw paket_surucusu::PaketSurucusuHatasi("The packet queue needs the iptables tool, which is not installed.", ENOENT);
  }
  const std::string zincir = "NORVASTA-DENEME";
  // "-w 5" waits up to five seconds for the lock that another running iptables may hold.
  const std::vector<std::string> on{"iptables", "-w", "5", "-t", "mangle"};
  auto arac = [&](std::vector<std::string> arg) {
    std::vector<std::string> argv = on;
    argv.insert(argv.end(), arg.begin(), arg.end());
    return calistir(argv);
  };
  // A trial that was cut short may have left the chain behind, and -N would then fail. It is
  // emptied first because -X refuses a chain with rules; normally both calls fail, so their
  // results are ignored.
  arac({"-F", zincir});
  arac({"-X", zincir});
  auto sonuc = arac({"-N", zincir});
  if (sonuc.kod == 0) {
    sonuc = arac({"-A", zincir, "-j", "NFQUEUE", "--queue-num", std::to_string(secenekler.kuyruk_tabani), "--queue-bypass"});
  }
  // Cleaned up before the result is judged, so a refused rule leaves no chain behind. sonuc still
  // holds the outcome of -N or, if that worked, of -A.
  arac({"-F", zincir});
  arac({"-X", zincir});
  if (sonuc.kod != 0) {
    throw paket_surucusu::PaketSurucusuHatasi(
        "The kernel does not accept packet queue rules (iptables exit code " + std::to_string(sonuc.kod) + "): " + kirp(sonuc.cikti),
        sonuc.kod);
  }
}

}  // namespace norvasta::platform::nfq::ic
