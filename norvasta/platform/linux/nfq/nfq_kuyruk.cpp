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
#include <thread>

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_queue.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "norvasta/platform/linux/nfq/nfq_ic.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"
#include "norvasta/platform/linux/nfq/nfq_soket_tablosu.h"
#include "norvasta/platform/linux/soket_tanilama.h"
#include "norvasta/platform/yol.h"

namespace norvasta::platform::nfq::ic {

using paket_surucusu::Adres;
using paket_surucusu::KapaliTutamakHatasi;
using paket_surucusu::PaketSurucusuHatasi;
using paket_surucusu::Parametre;
using Saat = std::chrono::steady_clock;

namespace {

constexpr std::size_t KUYRUK_ISTEK_TAMPONU = 1024;
constexpr std::size_t KUYRUK_ALMA_TAMPONU = 0x10000 + 4096;
constexpr std::int64_t KOVA_NS = 10'000'000;       // receive times are kept per 10 ms
constexpr std::uint32_t TOPLU_SIRA = 0x80000000u;  // sequence mark of drop batches
// Taking a handle down: the socket counts as drained once it stayed quiet this long.
constexpr int SESSIZLIK_MS = 20;
constexpr auto BOSALTMA_SINIRI = std::chrono::seconds(1);
// The longest a handle being taken down keeps its rules for the next one (which opens in a tool run).
constexpr auto SONRAKI_SINIRI = std::chrono::seconds(5);
// How often the tracker's counters of the flows that pass the queue are read.
constexpr auto SAYAC_ARALIGI = std::chrono::milliseconds(200);
// Verdicts of consecutive packets the receiving thread sends on at once go out as one message.
constexpr std::uint32_t TOPLU_EN_COK = 32;
// Datagrams taken in one receive call, and the room for each: a queued packet's message holds at
// most KOPYA_BOYU bytes of it, the rest are attributes and headers.
constexpr unsigned COKLU_ALIM = 32;
constexpr std::size_t COKLU_YUVA = 16384;
static_assert(COKLU_YUVA > 4 * KOPYA_BOYU);

// The packet's length by its IP header (the copy holds only the headers).
std::uint64_t ip_boyu(std::span<const std::uint8_t> p) {
  if (p.size() >= 20 && (p[0] >> 4) == 4) return static_cast<std::uint64_t>(p[2] << 8 | p[3]);
  if (p.size() >= 40 && (p[0] >> 4) == 6) return 40 + static_cast<std::uint64_t>(p[4] << 8 | p[5]);
  return p.size();
}

std::int64_t simdi_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Saat::now().time_since_epoch()).count();
}

// One queued packet as the kernel reported it.
struct Kuyruktaki {
  std::uint32_t id = 0;
  std::uint32_t isaret = 0;  // the packet's mark
  const std::uint8_t* veri = nullptr;
  std::size_t uzunluk = 0;  // bytes copied to us
  std::uint8_t kanca = 0;
  std::uint16_t protokol = 0;  // hardware protocol, host order
};

}  // namespace

Netlink::Netlink() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_NETFILTER)) {
  if (fd_ < 0) sistem_hatasi("The packet queue socket could not be opened", errno);
  sockaddr_nl ad{};
  ad.nl_family = AF_NETLINK;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&ad), sizeof ad) != 0) {
    const int e = errno;
    ::close(fd_);
    sistem_hatasi("The packet queue socket could not be bound", e);
  }
  alma_tamponu_ayarla(fd_, 16 << 20);
  const int bir = 1;
  ::setsockopt(fd_, SOL_NETLINK, NETLINK_NO_ENOBUFS, &bir, sizeof bir);
}

Netlink::~Netlink() { ::close(fd_); }

int Netlink::iste(nlmsghdr* nlh, const std::function<void(const char*, std::size_t)>& baska) {
  nlh->nlmsg_flags |= NLM_F_ACK;
  nlh->nlmsg_seq = ++sira_;
  if (::send(fd_, nlh, nlh->nlmsg_len, 0) < 0) return errno;
  std::vector<char> tampon_v(KUYRUK_ALMA_TAMPONU);
  char* tampon = tampon_v.data();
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
      return -hata->error;
    }
    if (baska) baska(tampon, static_cast<std::size_t>(n));
  }
  return ETIMEDOUT;
}

Baglanti numara_bagla(std::uint16_t taban, const std::function<int(Netlink&, std::uint16_t)>& bagla,
                      const std::string& ne) {
  int son_hata = 0;
  for (int i = 0; i < YEDEK_NUMARA; ++i) {
    const auto aday = static_cast<std::uint16_t>(taban + i);
    // A socket whose bind was refused is not used again.
    auto nl = std::make_unique<Netlink>();
    son_hata = bagla(*nl, aday);
    if (son_hata == 0) return {std::move(nl), aday};
    // EBUSY: one of ours holds it; EPERM: another program's socket does.
    if (son_hata != EBUSY && son_hata != EPERM) break;
  }
  if (son_hata == EBUSY || son_hata == EPERM) {
    throw PaketSurucusuHatasi(ne + " could not be bound: all " + std::to_string(YEDEK_NUMARA) + " numbers from " +
                                  std::to_string(taban) + " are taken",
                              son_hata);
  }
  sistem_hatasi(ne + " could not be bound", son_hata);
}

int kuyruk_bagla(Netlink& nl, std::uint16_t numara) {
  char b[KUYRUK_ISTEK_TAMPONU];
  nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_CONFIG, numara);
  nfq_nlmsg_cfg_put_cmd(nlh, AF_UNSPEC, NFQNL_CFG_CMD_BIND);
  return nl.iste(nlh);
}

namespace {

class KuyrukArka final : public paket_surucusu::TutamakArka {
 public:
  KuyrukArka(const Secenekler& secenekler, std::shared_ptr<Olcum> olcum, std::uint64_t seri,
             std::shared_ptr<cekirdek_programi::CekirdekProgrami> cekirdek)
      : olcum_(std::move(olcum)),
        seri_(static_cast<std::uint32_t>(seri)),
        tampon_(KUYRUK_ALMA_TAMPONU),
        coklu_(COKLU_ALIM * COKLU_YUVA),
        iovlar_(COKLU_ALIM),
        mesajlar_(COKLU_ALIM) {
    for (unsigned i = 0; i < COKLU_ALIM; ++i) {
      iovlar_[i] = {coklu_.data() + i * COKLU_YUVA, COKLU_YUVA};
      mesajlar_[i].msg_hdr.msg_iov = &iovlar_[i];
      mesajlar_[i].msg_hdr.msg_iovlen = 1;
    }
    auto baglanti = numara_bagla(secenekler.kuyruk_tabani, kuyruk_bagla, "The packet queue");
    nl_ = std::move(baglanti.nl);
    kuyruk_ = baglanti.numara;
    // Headers only: a verdict needs no payload, and lengths come from the IP header. Our own
    // configuration proves the queue is ours: a queue held by another socket answers EPERM.
    char b[KUYRUK_ISTEK_TAMPONU];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_CONFIG, kuyruk_);
    nfq_nlmsg_cfg_put_params(nlh, NFQNL_COPY_PACKET, KOPYA_BOYU);
    if (const int e = nl_->iste(nlh); e != 0) sistem_hatasi("The packet queue could not be configured", e);
    if (cekirdek) cekirdek_.emplace(std::move(cekirdek), true);
    kurallar_ = std::make_unique<KuralSeti>(secenekler.kural_etiketi,
                                            cekirdek_ ? KuralTuru::sinirli_kuyruk : KuralTuru::kuyruk, kuyruk_,
                                            olcum_.get());
    kurallar_->kur();
    // Owners are looked up in the namespace the queue is in.
    diag_fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag_fd_ >= 0) {
      const timeval bekleme{1, 0};
      ::setsockopt(diag_fd_, SOL_SOCKET, SO_RCVTIMEO, &bekleme, sizeof bekleme);
    }
    okunmuyor_isaretle(true);
    yeni_isaretle(true);
    olcum_->kuyruk = kuyruk_;
  }

  void parametre_ayarla(Parametre parametre, std::uint64_t deger) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
    if (parametre == Parametre::QUEUE_TIME) {
      sure_ns_.store(static_cast<std::int64_t>(std::min<std::uint64_t>(deger, 16000)) * 1'000'000);
      return;
    }
    char b[KUYRUK_ISTEK_TAMPONU];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_CONFIG, kuyruk_);
    nfq_nlmsg_cfg_put_qmaxlen(nlh, static_cast<std::uint32_t>(std::clamp<std::uint64_t>(deger, 1, 65536)));
    const auto sakla = [this](const char* veri, std::size_t n) { bekleyen_.emplace_back(veri, veri + n); };
    if (const int e = nl_->iste(nlh, sakla); e != 0) sistem_hatasi("The packet queue length could not be set", e);
  }

  std::size_t al(std::span<std::uint8_t> tampon, Adres& adres) override {
    if (alan_is_.load(std::memory_order_relaxed) == std::thread::id{}) {
      alan_is_.store(std::this_thread::get_id(), std::memory_order_relaxed);
      okunmuyor_isaretle(false);
      yeni_isaretle(false);
    }
    for (;;) {
      if (u_.kapali()) throw KapaliTutamakHatasi();
      if (sayim_konum_ < sayimlar_.size()) return sayim_teslim(tampon, adres);
      if (cekirdek_ && cekirdek_->oku_zamani()) {
        ayni_alimdan_ = false;
        return cekirdek_->teslim(tampon, adres);
      }
      if (const bool izin = buyuk_istenen_.load(std::memory_order_relaxed); izin != buyuk_) buyuk_ayarla(izin);
      if (!serbest_.bos() && serbest_zamani()) continue;
      if (const auto k = siradaki()) return teslim_et(*k, tampon, adres);
      if (okunmusa_gec()) continue;
      // Under load the next datagram is usually there already: no poll for it.
      if (oku()) continue;
      // Nothing more to read now: the verdicts held back for a batch go before the wait.
      toplu_gonder();
      supur();
      int bekleme = kovalar_.empty() ? -1 : 100;
      if (!serbest_.bos()) {
        const auto kalan = std::chrono::ceil<std::chrono::milliseconds>(sonraki_okuma_ - Saat::now()).count();
        const int k = static_cast<int>(std::clamp<std::int64_t>(kalan, 0, 100));
        bekleme = bekleme < 0 ? k : std::min(bekleme, k);
      }
      if (cekirdek_) {
        const int k = std::max(1, cekirdek_->kalan_ms());
        bekleme = bekleme < 0 ? k : std::min(bekleme, k);
      }
      ++alim_;
      if (!u_.bekle(nl_->fd(), bekleme)) continue;
      if (!oku()) continue;
    }
  }

  bool ayni_alimdan() const noexcept override { return ayni_alimdan_; }

  void gonder(std::span<const std::uint8_t>, const Adres& adres) override { gonder_isaretle(adres, 0); }

  // The mark verdict first, then the baseline: every packet of the flow still in the queue was
  // counted by the tracker before it, and reaches the engine through the queue too.
  void serbest_gonder(std::span<const std::uint8_t> paket, const Adres& adres, std::string_view sahip_yolu) override {
    // With the kernel programs only limited sockets come here, and their flows stay.
    if (cekirdek_) {
      gonder_isaretle(adres, 0);
      return;
    }
    std::optional<AkisAnahtari> a;
    const auto simdi = Saat::now();
    if (serbest_.eklenebilir_mi() && adres.sayim == 0) a = akis_anahtari(paket, adres.giden);
    if (a) serbest_.bekleyene_say(*a, adres.giden, ip_boyu(paket));
    if (!a || !serbest_.yeni_mi(*a, simdi)) {
      gonder_isaretle(adres, 0);
      return;
    }
    if (!sahibi_mi(*a, sahip_yolu)) {
      serbest_.gecti(*a, adres.giden, ip_boyu(paket));
      gonder_isaretle(adres, 0);
      return;
    }
    serbest_.isaretlenecek(*a);
    gonder_isaretle(adres, ISARET_SERBEST);
    ++alim_;  // the tracker is asked and answers
    if (serbest_.bos()) sonraki_okuma_ = simdi + SAYAC_ARALIGI;
    serbest_.ekle(*a, adres.giden, ip_boyu(paket), simdi, sayimlar_);
    olcum_->serbest.store(serbest_.boyut(), std::memory_order_relaxed);
  }

  void serbestleri_geri_al() noexcept override { geri_al_.store(true, std::memory_order_release); }
  void sinirlilar(const std::vector<std::string>& yollar) noexcept override {
    if (!cekirdek_) return;
    try {
      sinirlilari_ayarla(cekirdek_->program(), yollar);
    } catch (...) {
    }
  }
  void buyuk_paketler(bool izin) noexcept override { buyuk_istenen_.store(izin, std::memory_order_relaxed); }

  // A drop verdict at once, not at the sweep a queue time later: until its verdict the kernel keeps
  // the packet, and an outbound one still counts against its socket's bytes on their way out, so
  // its TCP sent neither more nor the lost segment again for those two seconds and timed out.
  void dusur(const Adres& adres) override {
    const std::uint32_t id = kimlik(adres);
    if (std::this_thread::get_id() == alan_is_.load(std::memory_order_relaxed)) toplu_gonder();
    char b[256];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_VERDICT, kuyruk_);
    nfq_nlmsg_verdict_put(nlh, static_cast<int>(id), NF_DROP);
    if (::send(nl_->fd(), nlh, nlh->nlmsg_len, 0) < 0) sistem_hatasi("The packet could not be dropped", errno);
    gonderilen_.fetch_add(1, std::memory_order_relaxed);
    olcum_->dusen.fetch_add(1, std::memory_order_relaxed);
  }

  void gonder_isaretle(const Adres& adres, std::uint32_t ek) {
    const std::uint32_t id = kimlik(adres);
    const std::uint32_t isaret = static_cast<std::uint32_t>(adres.ozel[1] >> 32) | ek;
    if (std::this_thread::get_id() != alan_is_.load(std::memory_order_relaxed)) {
      // Another thread (the delay queue): a verdict of its own; the batch is the receiver's.
      if (!karar_ver(id, isaret)) sistem_hatasi("The packet could not be sent on", errno);
    } else if (ek != 0 || !topluya_ekle(id, isaret)) {
      toplu_gonder();
      if (!karar_ver(id, isaret)) sistem_hatasi("The packet could not be sent on", errno);
    }
    gonderilen_.fetch_add(1, std::memory_order_relaxed);
    olcum_->kabul.fetch_add(1, std::memory_order_relaxed);
    const auto alindi = static_cast<std::uint32_t>(adres.ozel[1]);
    const std::int64_t bekleme = static_cast<std::uint32_t>(simdi_us() - alindi);
    auto eski = olcum_->en_uzun_bekleme_us.load(std::memory_order_relaxed);
    while (bekleme > eski && !olcum_->en_uzun_bekleme_us.compare_exchange_weak(eski, bekleme)) {
    }
  }

  // The packet's id in this handle's queue.
  std::uint32_t kimlik(const Adres& adres) const {
    if (u_.kapali()) throw KapaliTutamakHatasi();
    if (adres.sayim != 0 || static_cast<std::uint32_t>(adres.ozel[0] >> 32) != seri_) {
      throw PaketSurucusuHatasi("The packet was received on another handle, whose queue is gone.", ENOENT);
    }
    return static_cast<std::uint32_t>(adres.ozel[0]);
  }

  // Only wakes and marks: the caller may be the UI thread. Nobody reads the queue from now on
  // until it is drained.
  void kapat() override {
    yeni_isaretle(false);
    okunmuyor_isaretle(true);
    u_.kapat();
  }

  // The queue rules go first, so nothing new is queued; then every packet still in the queue gets
  // a verdict before the other rules (see KuralSeti::kaldir) and the socket (and with it the
  // queue, which would drop them) go. A packet the engine kept back without sending is let
  // through too: nothing is lost at a switch or a stop.
  void bitir() noexcept override {
    std::thread kaldirici;
    std::atomic<bool> kalkti{false};
    okunmuyor_isaretle(false);  // this thread gives the verdicts from here on
    try {
      toplu_gonder();
      const auto ver = [this] {
        while (const auto k = siradaki()) {
          if (karar_ver(k->id, k->isaret)) olcum_->teslim.fetch_add(1, std::memory_order_relaxed);
        }
      };
      // While the next handle is being opened its rules are not in yet, and until it is read no
      // tool of ours runs: this queue is still fed, and what comes gets its verdict at once.
      const auto bekleme_siniri = Saat::now() + SONRAKI_SINIRI;
      while ((sonraki_bekleniyor_.load(std::memory_order_acquire) ||
              olcum_->okunmamis_yeni.load(std::memory_order_acquire) > 0) &&
             Saat::now() < bekleme_siniri) {
        ver();
        if (okunmusa_gec()) continue;
        pollfd p{nl_->fd(), POLLIN, 0};
        if (::poll(&p, 1, 1) > 0) oku();
      }
      // The queue rules go on a helper while this thread goes on giving verdicts, so a packet
      // queued before they are gone waits no longer than one receive.
      kaldirici = std::thread([this, &kalkti] {
        kurallar_->kaldir(true);
        kalkti.store(true, std::memory_order_release);
      });
      while (!kalkti.load(std::memory_order_acquire)) {
        ver();
        if (okunmusa_gec()) continue;
        pollfd p{nl_->fd(), POLLIN, 0};
        if (::poll(&p, 1, 1) > 0) oku();
      }
      kaldirici.join();
      // No rule looks at the marks now; they go so that a later handle sees these flows again.
      // What they carried since the last reading is not handed to anyone any more.
      std::vector<SerbestAkislar::Sayim> atilan;
      serbest_.birak(atilan);
      const auto son = Saat::now() + BOSALTMA_SINIRI;
      for (;;) {
        ver();
        if (okunmusa_gec()) continue;
        pollfd p{nl_->fd(), POLLIN, 0};
        if (Saat::now() >= son || ::poll(&p, 1, SESSIZLIK_MS) <= 0) break;
        oku();
      }
      // Whatever is left (ids we handed out and nobody sent): one accept for all of them.
      if (son_id_) toplu_karar(*son_id_, NF_ACCEPT, false);
    } catch (...) {
    }
    if (kaldirici.joinable()) kaldirici.join();
    kurallar_->kaldir();
  }

  // The take-down that follows (started right after, on a thread of its own) gives the verdicts
  // from now on.
  void sonrakini_bekle() noexcept override {
    sonraki_bekleniyor_.store(true, std::memory_order_release);
    okunmuyor_isaretle(false);
  }
  void sonraki_hazir() noexcept override { sonraki_bekleniyor_.store(false, std::memory_order_release); }

  ~KuyrukArka() override {
    if (diag_fd_ >= 0) ::close(diag_fd_);
    yeni_isaretle(false);
    okunmuyor_isaretle(false);
  }

 private:
  void okunmuyor_isaretle(bool okunmuyor) noexcept {
    if (okunmuyor_.exchange(okunmuyor, std::memory_order_acq_rel) != okunmuyor) {
      olcum_->okunmayan_kuyruk.fetch_add(okunmuyor ? 1 : -1, std::memory_order_acq_rel);
    }
  }

  void yeni_isaretle(bool yeni) noexcept {
    if (yeni_.exchange(yeni, std::memory_order_acq_rel) != yeni) {
      olcum_->okunmamis_yeni.fetch_add(yeni ? 1 : -1, std::memory_order_acq_rel);
    }
  }

  // Reads the counters when it is time, or takes every flow back when asked: true when there are
  // counts to hand over.
  bool serbest_zamani() {
    if (geri_al_.exchange(false, std::memory_order_acq_rel)) {
      ++alim_;
      serbest_.birak(sayimlar_);
    } else if (Saat::now() >= sonraki_okuma_) {
      ++alim_;
      serbest_.oku(sayimlar_);
      sonraki_okuma_ = Saat::now() + SAYAC_ARALIGI;
    } else {
      return false;
    }
    olcum_->serbest.store(serbest_.boyut(), std::memory_order_relaxed);
    for (const auto& s : sayimlar_)
      olcum_->serbest_bayt.fetch_add(static_cast<std::uint64_t>(s.bayt), std::memory_order_relaxed);
    return sayim_konum_ < sayimlar_.size();
  }

  std::size_t sayim_teslim(std::span<std::uint8_t> tampon, Adres& adres) {
    const auto& s = sayimlar_[sayim_konum_++];
    ayni_alimdan_ = false;
    adres = Adres{};
    adres.giden = s.giden;
    adres.ipv6 = s.anahtar.ipv6;
    adres.sayim = s.bayt;
    const std::size_t n = sayim_basligi(s.anahtar, s.giden, tampon);
    if (sayim_konum_ == sayimlar_.size()) {
      sayimlar_.clear();
      sayim_konum_ = 0;
    }
    return n;
  }

  // Aggregated packets whole rather than cut into segments first: one verdict for up to 64 KiB;
  // their IP header holds their whole length. A kernel without the flag segments them as before.
  // On the receiving thread, which also reads what arrives meanwhile.
  void buyuk_ayarla(bool izin) {
    buyuk_ = izin;
    ++alim_;
    char b[KUYRUK_ISTEK_TAMPONU];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_CONFIG, kuyruk_);
    mnl_attr_put_u32(nlh, NFQA_CFG_FLAGS, htonl(izin ? NFQA_CFG_F_GSO : 0));
    mnl_attr_put_u32(nlh, NFQA_CFG_MASK, htonl(NFQA_CFG_F_GSO));
    const auto sakla = [this](const char* veri, std::size_t n) { bekleyen_.emplace_back(veri, veri + n); };
    nl_->iste(nlh, sakla);
  }

  // Whether the flow's socket is the program's now: the engine knows owners by local port, and a
  // port another program held a moment ago may still name that one. Asked once per flow marked.
  bool sahibi_mi(const AkisAnahtari& a, std::string_view sahip_yolu) {
    if (sahip_yolu.empty() || diag_fd_ < 0) return false;
    ++alim_;
    std::optional<SoketSatiri> soket;
    soket_tanilama::diag_bul(diag_fd_, a, ++diag_sira_, diag_tamponu_, [&](std::span<const std::uint8_t> govde) {
      soket = diag_coz(govde, a.protokol);
    });
    if (!soket || soket->inode == 0) return false;
    const auto sahipler = SahipDizini::ortak().bul({soket->inode});
    const auto sahip = sahipler.find(soket->inode);
    if (sahip == sahipler.end()) return false;
    // The kernel gives the file name's bytes; the engine's path is text (platform::yol).
    const auto exe = SahipDizini::ortak().exe(sahip->second);
    return exe && (*exe == sahip_yolu || *exe == platform::yol::yol_baytlari(sahip_yolu));
  }

  static std::uint32_t simdi_us() { return static_cast<std::uint32_t>(simdi_ns() / 1000); }

  // A repeat verdict with our bit set: the table runs again from the top, our rule lets the
  // packet pass and the next one clears the bit, so the host's rules below see it as it was.
  bool karar_ver(std::uint32_t id, std::uint32_t isaret) {
    char b[256];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_VERDICT, kuyruk_);
    nfq_nlmsg_verdict_put(nlh, static_cast<int>(id), NF_REPEAT);
    nfq_nlmsg_verdict_put_mark(nlh, isaret | ISARET);
    return ::send(nl_->fd(), nlh, nlh->nlmsg_len, 0) >= 0;
  }

  // A batch verdict covers every packet up to its id still in the queue, so a batch only ever
  // holds consecutive packets after all earlier ones had their verdicts (none held by the shaper),
  // and one mark for all. Receiving thread only.
  bool topluya_ekle(std::uint32_t id, std::uint32_t isaret) {
    if (toplu_adet_ > 0 && id == toplu_son_ + 1 && isaret == toplu_isaret_) {
      toplu_son_ = id;
      if (++toplu_adet_ >= TOPLU_EN_COK) toplu_gonder();
      return true;
    }
    toplu_gonder();
    // This one is the only packet received that has no verdict yet.
    if (alinan_ != gonderilen_.load(std::memory_order_acquire) + 1) return false;
    toplu_son_ = id;
    toplu_isaret_ = isaret;
    toplu_adet_ = 1;
    return true;
  }

  void toplu_gonder() {
    if (toplu_adet_ == 0) return;
    toplu_adet_ = 0;
    char b[256];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_VERDICT_BATCH, kuyruk_);
    nfq_nlmsg_verdict_put(nlh, static_cast<int>(toplu_son_), NF_REPEAT);
    nfq_nlmsg_verdict_put_mark(nlh, toplu_isaret_ | ISARET);
    if (::send(nl_->fd(), nlh, nlh->nlmsg_len, 0) < 0) sistem_hatasi("The packets could not be sent on", errno);
  }

  void toplu_karar(std::uint32_t id, int karar, bool yanit) {
    char b[256];
    nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_VERDICT_BATCH, kuyruk_);
    if (yanit) {
      nlh->nlmsg_flags |= NLM_F_ACK;
      nlh->nlmsg_seq = TOPLU_SIRA | (++toplu_ & ~TOPLU_SIRA);
    }
    nfq_nlmsg_verdict_put(nlh, static_cast<int>(id), karar);
    ::send(nl_->fd(), nlh, nlh->nlmsg_len, 0);
  }

  // Makes the next datagram the current one, from those of the last receive call or from a new
  // call that takes up to COKLU_ALIM at once; false when there was none.
  bool oku() {
    if (coklu_sira_ >= coklu_sayi_) {
      coklu_sira_ = coklu_sayi_ = 0;
      ++alim_;
      const int n = ::recvmmsg(nl_->fd(), mesajlar_.data(), COKLU_ALIM, MSG_DONTWAIT, nullptr);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR || errno == ENOBUFS) return false;
        sistem_hatasi("Receiving from the packet queue failed", errno);
      }
      coklu_sayi_ = static_cast<unsigned>(n);
      if (coklu_sayi_ == 0) return false;
      alim_ns_ = simdi_ns();
    }
    const auto& m = mesajlar_[coklu_sira_];
    veri_ = coklu_.data() + coklu_sira_ * COKLU_YUVA;
    ++coklu_sira_;
    // A cut datagram (not with the copy range we set) could end in half a message: skipped whole.
    dolu_ = (m.msg_hdr.msg_flags & MSG_TRUNC) != 0 ? 0 : m.msg_len;
    konum_ = 0;
    return true;
  }

  // The next datagram already read, in the order they came: those of the last receive call, then
  // those read while waiting for an acknowledgement; false when there is none.
  bool okunmusa_gec() {
    if (coklu_sira_ < coklu_sayi_) return oku();
    if (bekleyen_.empty()) return false;
    sonraki_datagram();
    return true;
  }

  void sonraki_datagram() {
    ++alim_;
    alim_ns_ = simdi_ns();
    dolu_ = std::min(bekleyen_.front().size(), tampon_.size());
    std::memcpy(tampon_.data(), bekleyen_.front().data(), dolu_);
    veri_ = tampon_.data();
    konum_ = 0;
    bekleyen_.pop_front();
  }

  // The next queued packet of the last datagram read, if any.
  std::optional<Kuyruktaki> siradaki() {
    while (konum_ < dolu_) {
      auto* nlh = reinterpret_cast<nlmsghdr*>(veri_ + konum_);
      int kalan = static_cast<int>(dolu_ - konum_);
      if (!mnl_nlmsg_ok(nlh, kalan)) {
        dolu_ = 0;
        break;
      }
      konum_ += NLMSG_ALIGN(nlh->nlmsg_len);
      if (nlh->nlmsg_type == NLMSG_ERROR && (nlh->nlmsg_seq & TOPLU_SIRA) != 0) {
        // The answer to a drop batch: 0 when it dropped something, ENOENT when nothing was left.
        if (static_cast<const nlmsgerr*>(mnl_nlmsg_get_payload(nlh))->error == 0) {
          olcum_->sure_dolan.fetch_add(1, std::memory_order_relaxed);
        }
        continue;
      }
      if (nlh->nlmsg_type != ((NFNL_SUBSYS_QUEUE << 8) | NFQNL_MSG_PACKET)) continue;
      nlattr* attr[NFQA_MAX + 1] = {};
      if (nfq_nlmsg_parse(nlh, attr) < 0 || attr[NFQA_PACKET_HDR] == nullptr || attr[NFQA_PAYLOAD] == nullptr) continue;
      const auto* baslik = static_cast<const nfqnl_msg_packet_hdr*>(mnl_attr_get_payload(attr[NFQA_PACKET_HDR]));
      Kuyruktaki k;
      k.id = ntohl(baslik->packet_id);
      k.kanca = baslik->hook;
      k.protokol = ntohs(baslik->hw_protocol);
      if (attr[NFQA_MARK] != nullptr) k.isaret = ntohl(mnl_attr_get_u32(attr[NFQA_MARK]));
      k.veri = static_cast<const std::uint8_t*>(mnl_attr_get_payload(attr[NFQA_PAYLOAD]));
      k.uzunluk = mnl_attr_get_payload_len(attr[NFQA_PAYLOAD]);
      son_id_ = k.id;
      return k;
    }
    return std::nullopt;
  }

  std::size_t teslim_et(const Kuyruktaki& k, std::span<std::uint8_t> tampon, Adres& adres) {
    const auto uzunluk = std::min<std::size_t>(k.uzunluk, tampon.size());
    std::memcpy(tampon.data(), k.veri, uzunluk);
    // Every packet of one receive call carries that call's reading of the clock.
    const std::int64_t simdi = alim_ns_;
    ayni_alimdan_ = alim_ == teslim_alim_;
    teslim_alim_ = alim_;
    adres = Adres{};
    adres.giden = k.kanca != NF_INET_LOCAL_IN && k.kanca != NF_INET_PRE_ROUTING;
    adres.ipv6 = k.protokol == 0x86DD || (uzunluk > 0 && (tampon[0] >> 4) == 6);
    adres.ozel[0] = (static_cast<std::uint64_t>(seri_) << 32) | k.id;
    adres.ozel[1] = (static_cast<std::uint64_t>(k.isaret) << 32) | static_cast<std::uint32_t>(simdi / 1000);
    if (kovalar_.empty() || simdi - kovalar_.back().first >= KOVA_NS) {
      kovalar_.emplace_back(simdi, k.id);
    } else {
      kovalar_.back().second = k.id;
    }
    ++alinan_;
    olcum_->alinan.fetch_add(1, std::memory_order_relaxed);
    return uzunluk;
  }

  // A packet the engine never sent (it dropped it) would sit in the kernel's queue: once it is
  // older than the queue time it gets a drop verdict, one batch for all such packets.
  void supur() {
    const std::int64_t sinir = simdi_ns() - sure_ns_.load() - KOVA_NS;
    std::optional<std::uint32_t> en_son;
    while (!kovalar_.empty() && kovalar_.front().first <= sinir) {
      en_son = kovalar_.front().second;
      kovalar_.pop_front();
    }
    // Nothing to drop when every packet received so far has been sent.
    if (!en_son || gonderilen_.load(std::memory_order_relaxed) >= alinan_) return;
    toplu_karar(*en_son, NF_DROP, true);
  }

  Uyandirici u_;
  std::unique_ptr<Netlink> nl_;
  int diag_fd_ = -1;
  std::uint32_t diag_sira_ = 0;
  std::vector<char> diag_tamponu_ = std::vector<char>(8192);
  std::shared_ptr<Olcum> olcum_;
  std::uint32_t seri_;
  std::uint16_t kuyruk_ = 0;
  std::unique_ptr<KuralSeti> kurallar_;
  std::atomic<std::int64_t> sure_ns_{2048LL * 1'000'000};
  std::vector<std::uint8_t> tampon_;
  std::vector<std::uint8_t> coklu_;  // COKLU_ALIM slots of COKLU_YUVA bytes
  std::vector<iovec> iovlar_;
  std::vector<mmsghdr> mesajlar_;
  unsigned coklu_sayi_ = 0;       // datagrams the last receive call took
  unsigned coklu_sira_ = 0;       // the next of them
  std::uint8_t* veri_ = nullptr;  // the current datagram: dolu_ bytes, read up to konum_
  std::size_t dolu_ = 0;
  std::size_t konum_ = 0;
  std::deque<std::pair<std::int64_t, std::uint32_t>> kovalar_;  // (first receive time, last id)
  std::deque<std::vector<char>> bekleyen_;                      // datagrams read while waiting for an acknowledgement
  std::optional<std::uint32_t> son_id_;                         // the last packet id the kernel gave us
  std::uint64_t alim_ = 0;          // receive calls, waits and requests so far (receiving thread),
  std::uint64_t teslim_alim_ = ~0ULL;  // that count at the last packet handed over,
  bool ayni_alimdan_ = false;       // and whether it had not moved since the one before
  std::int64_t alim_ns_ = 0;        // the clock when the current datagrams were read
  std::uint64_t alinan_ = 0;                                    // packets received on this handle (receiving thread)
  std::atomic<std::uint64_t> gonderilen_{0};                    // verdicts sent on it (any thread)
  std::uint32_t toplu_ = 0;
  SerbestAkislar serbest_;
  std::optional<CekirdekSayimlari> cekirdek_;  // with the kernel programs
  std::vector<SerbestAkislar::Sayim> sayimlar_;  // counts not yet handed over, from sayim_konum_
  std::size_t sayim_konum_ = 0;
  Saat::time_point sonraki_okuma_{};
  std::atomic<bool> geri_al_{false};
  std::atomic<std::thread::id> alan_is_{};  // the receiving thread
  std::atomic<bool> sonraki_bekleniyor_{false};  // bitir keeps the rules until the next handle's are in
  std::atomic<bool> okunmuyor_{false};           // counted in okunmayan_kuyruk
  std::atomic<bool> yeni_{false};                // counted in okunmamis_yeni
  std::atomic<bool> buyuk_istenen_{false};  // aggregated packets whole: asked for,
  bool buyuk_ = false;                      // and in force (receiving thread)
  std::uint32_t toplu_son_ = 0;             // the batch of verdicts held back: its last id,
  std::uint32_t toplu_isaret_ = 0;          // its mark
  std::uint32_t toplu_adet_ = 0;            // and its size
};

}  // namespace

std::unique_ptr<TutamakArka> kuyruk_ac(const Secenekler& secenekler, std::shared_ptr<Olcum> olcum, std::uint64_t seri,
                                       std::shared_ptr<cekirdek_programi::CekirdekProgrami> cekirdek) {
  return std::make_unique<KuyrukArka>(secenekler, std::move(olcum), seri, std::move(cekirdek));
}

void kuyruk_denemesi(const Secenekler& secenekler) {
  // A queue and a log group bind and unbind (the socket's close unbinds them). No rule of ours
  // feeds them: leftovers of a killed run were removed before this.
  numara_bagla(secenekler.kuyruk_tabani, kuyruk_bagla, "The packet queue");
  numara_bagla(secenekler.kuyruk_tabani, grup_bagla, "The packet log group");
  // The tool accepts a queue rule: in a chain of our own that nothing jumps to.
  if (arac_yolu("iptables").empty()) {
    throw PaketSurucusuHatasi("The packet queue needs the iptables tool, which is not installed.", ENOENT);
  }
  const std::string zincir = "NORVASTA-DENEME";
  const std::vector<std::string> on{"iptables", "-w", "5", "-t", "mangle"};
  auto arac = [&](std::vector<std::string> arg) {
    std::vector<std::string> argv = on;
    argv.insert(argv.end(), arg.begin(), arg.end());
    return calistir(argv);
  };
  arac({"-F", zincir});
  arac({"-X", zincir});
  auto sonuc = arac({"-N", zincir});
  if (sonuc.kod == 0) {
    sonuc = arac(
        {"-A", zincir, "-j", "NFQUEUE", "--queue-num", std::to_string(secenekler.kuyruk_tabani), "--queue-bypass"});
  }
  arac({"-F", zincir});
  arac({"-X", zincir});
  if (sonuc.kod != 0) {
    throw PaketSurucusuHatasi("The kernel does not accept packet queue rules (iptables exit code " +
                                  std::to_string(sonuc.kod) + "): " + kirp(sonuc.cikti),
                              sonuc.kod);
  }
}

}  // namespace norvasta::platform::nfq::ic
