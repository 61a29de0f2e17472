// The FLOW handle: the kernel's socket diagnostics over netlink, on the receiving thread. Every
// socket open at open time is reported first (one listing); after that, each new connection the
// connection tracker reports (its new-connection events, on the netfilter path), and each flow
// the packet path meets with no known owner, is asked for at once by its two ends (the kernel's
// look-up of that one socket, no listing), while the socket still lives, and its owner comes from
// the backend's one index of socket owners (which the kernel's process events tell of programs
// just started); the kernel's destroy notices end the flows. Nothing is read on a timer. The
// sockets are made at open time, so the handle follows the network namespace of the thread that
// opened it.

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include <linux/inet_diag.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "norvasta/platform/linux/nfq/nfq_ic.h"
#include "norvasta/platform/linux/nfq/nfq_soket_tablosu.h"
#include "norvasta/platform/linux/nfq/nfq_surec_olaylari.h"
#include "norvasta/platform/linux/soket_tanilama.h"

namespace norvasta::platform::nfq::ic {
namespace {

using paket_surucusu::Adres;
using paket_surucusu::KapaliTutamakHatasi;
using paket_surucusu::Parametre;
using Saat = std::chrono::steady_clock;

// TCP states worth an owner: all but time-wait and half-open requests (no inode either way).
constexpr std::uint32_t TCP_DURUMLARI = 0xFFF & ~((1u << 6) | (1u << 3));
constexpr std::uint32_t UDP_DURUMLARI = 0xFFFFFFFF;
// A flow asked for in vain is not asked again this soon (packets of a socket already gone).
constexpr auto BOSUNA_ARALIK = std::chrono::milliseconds(50);
constexpr std::size_t ISTEK_SINIRI = 256;
// Socket questions sent together at most: their answers fit the socket's buffer.
constexpr std::size_t TOPLU_SORU = 32;
// A local address set is read again at most this often, for a connection with no end of ours.
constexpr auto ADRES_ARALIGI = std::chrono::seconds(1);
// The reader wakes at most this often.
constexpr auto UYANMA_ARALIGI = std::chrono::milliseconds(1);

// Datagrams taken many to a receive call (a storm of short connections brings a destroy notice
// and a new-connection event for each), each in a slot of its own: one socket's or one
// connection's message.
class TopluAlim {
 public:
  static constexpr unsigned SAYI = 64;
  static constexpr std::size_t YUVA = 1024;
  TopluAlim() : tampon_(SAYI * YUVA) {
    for (unsigned i = 0; i < SAYI; ++i) {
      iov_[i] = {tampon_.data() + i * YUVA, YUVA};
      m_[i].msg_hdr.msg_iov = &iov_[i];
      m_[i].msg_hdr.msg_iovlen = 1;
    }
  }
  TopluAlim(const TopluAlim&) = delete;
  TopluAlim& operator=(const TopluAlim&) = delete;

  // Reads until nothing waits, each message to her_biri; false when the kernel dropped some for
  // want of room (ENOBUFS). Throws on other errors with ne.
  template <typename F>
  bool oku(int fd, const char* ne, F&& her_biri) {
    bool tam = true;
    for (;;) {
      const int n = ::recvmmsg(fd, m_.data(), SAYI, MSG_DONTWAIT, nullptr);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == ENOBUFS) {
          tam = false;
          continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return tam;
        sistem_hatasi(ne, errno);
      }
      for (int i = 0; i < n; ++i) {
        std::size_t kalan = m_[static_cast<std::size_t>(i)].msg_len;
        auto* bas = tampon_.data() + static_cast<std::size_t>(i) * YUVA;
        for (auto* h = reinterpret_cast<nlmsghdr*>(bas); NLMSG_OK(h, kalan); h = NLMSG_NEXT(h, kalan)) her_biri(h);
      }
      if (n < static_cast<int>(SAYI)) return tam;
    }
  }

 private:
  std::vector<char> tampon_;
  std::array<iovec, SAYI> iov_{};
  std::array<mmsghdr, SAYI> m_{};
};

// Whether the connection tracker of this namespace sends its events when asked (0: never).
bool olaylar_acik_mi() {
  std::ifstream ayar("/proc/sys/net/netfilter/nf_conntrack_events");
  int deger = 1;
  return !(ayar >> deger) || deger != 0;
}

int diag_soketi() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) sistem_hatasi("The socket diagnostics could not be opened", errno);
  return fd;
}

class AkisArka final : public paket_surucusu::TutamakArka {
 public:
  explicit AkisArka(std::shared_ptr<YeniBaglantilar> yeni)
      : yeni_(std::move(yeni)),
        defter_([this](const std::set<std::uint32_t>& i, std::span<const std::uint32_t>) {
          // The owners of a turn's requests were found together; a listing looks itself.
          if (hazir_sahipler_ == nullptr) return SahipDizini::ortak().bul(i);
          std::unordered_map<std::uint32_t, std::uint32_t> sonuc;
          for (const std::uint32_t inode : i) {
            if (const auto it = hazir_sahipler_->find(inode); it != hazir_sahipler_->end()) sonuc.emplace(*it);
          }
          return sonuc;
        }),
        ipv6_(ipv6_var_mi()) {
    sorgu_fd_ = diag_soketi();
    try {
      const timeval bekleme{2, 0};
      ::setsockopt(sorgu_fd_, SOL_SOCKET, SO_RCVTIMEO, &bekleme, sizeof bekleme);
      alma_tamponu_ayarla(sorgu_fd_, 1 << 20);
      bildirim_fd_ = diag_soketi();
      alma_tamponu_ayarla(bildirim_fd_, 4 << 20);
      sockaddr_nl yer{};
      yer.nl_family = AF_NETLINK;
      if (::bind(bildirim_fd_, reinterpret_cast<sockaddr*>(&yer), sizeof yer) != 0) {
        sistem_hatasi("The socket diagnostics could not be bound", errno);
      }
      for (int grup : {SKNLGRP_INET_TCP_DESTROY, SKNLGRP_INET_UDP_DESTROY, SKNLGRP_INET6_TCP_DESTROY,
                       SKNLGRP_INET6_UDP_DESTROY}) {
        if (!ipv6_ && (grup == SKNLGRP_INET6_TCP_DESTROY || grup == SKNLGRP_INET6_UDP_DESTROY)) continue;
        if (::setsockopt(bildirim_fd_, SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &grup, sizeof grup) != 0) {
          sistem_hatasi("The socket destroy notices could not be joined", errno);
        }
      }
      istek_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (istek_fd_ < 0) sistem_hatasi("eventfd", errno);
      epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
      if (epoll_fd_ < 0) sistem_hatasi("epoll", errno);
      for (const int fd : {istek_fd_, bildirim_fd_, u_.fd()}) {
        epoll_event o{};
        o.events = EPOLLIN;
        o.data.fd = fd;
        if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &o) != 0) sistem_hatasi("epoll", errno);
      }
    } catch (...) {
      kapat_hepsi();
      throw;
    }
    tampon_.resize(64 * 1024);
    yeni_baglanti_olaylari();
    surec_olaylari();
    satirlar_.reserve(ISTEK_SINIRI);
    alinan_.reserve(2 * ISTEK_SINIRI);
    sinirlar_.reserve(ISTEK_SINIRI);
    tek_.reserve(8);
  }
  ~AkisArka() override {
    if (ct_fd_ >= 0 && yeni_) yeni_->dinleyen.fetch_sub(1, std::memory_order_acq_rel);
    kapat_hepsi();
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
      // Back for more with nothing left: what was handed out has been filed.
      cevaplari_yayinla();
      if (tam_gerek_) {
        // Before anything else, and again when notices were lost: every socket, once.
        tam_gerek_ = false;
        tam_listele();
        continue;
      }
      // Only what the last wait found ready is read (each empty read is a call for nothing).
      if (hazir_bildirim_) bildirimleri_oku();
      if (hazir_ct_) yeni_baglantilari_oku();
      if (hazir_surec_) surecleri_oku();
      const bool sorulan = istekleri_isle(hazir_istek_);
      hazir_bildirim_ = hazir_ct_ = hazir_istek_ = hazir_surec_ = false;
      if (!olaylar_.empty() || tam_gerek_ || sorulan) continue;
      // Under a storm of short connections each notice would wake the thread on its own: it waits
      // at most once a millisecond, so they come many to a read (an owner asked for waits as long).
      const auto sonraki = son_uyanma_ + UYANMA_ARALIGI;
      if (Saat::now() < sonraki) std::this_thread::sleep_until(sonraki);
      // One call waits and says what is ready; a close wakes it through the closing mark's fd.
      std::array<epoll_event, 5> hazir{};
      const int n = ::epoll_wait(epoll_fd_, hazir.data(), static_cast<int>(hazir.size()), -1);
      son_uyanma_ = Saat::now();
      if (n < 0 && errno != EINTR) sistem_hatasi("epoll", errno);
      for (int i = 0; i < n; ++i) {
        const int fd = hazir[static_cast<std::size_t>(i)].data.fd;
        hazir_bildirim_ = hazir_bildirim_ || fd == bildirim_fd_;
        hazir_ct_ = hazir_ct_ || fd == ct_fd_;
        hazir_istek_ = hazir_istek_ || fd == istek_fd_;
        hazir_surec_ = hazir_surec_ || (surecler_ && fd == surecler_->fd());
      }
    }
  }

  // A port alone names no socket to look up, and a listing of the port's sockets walks the
  // kernel's whole table: the packet path asks with both ends (sahip_sor).
  void tazele(std::uint8_t, std::uint16_t) noexcept override {}
  bool tazele_bekle(std::uint8_t, std::uint16_t, std::chrono::microseconds) noexcept override { return false; }

  // A packet of a flow nobody knows yet: asked for at once, each flow once however many packets
  // ask. Never blocks (a short lock, no allocation).
  void sahip_sor(const AkisAnahtari& uclar) noexcept override { iste(uclar); }

  // The packet path's wait for a flow's owner: a short lock and a condition, no allocation.
  bool sahip_sor_bekle(const AkisAnahtari& uclar, std::chrono::microseconds sure) noexcept override {
    const std::uint64_t bilet = iste(uclar);
    if (bilet == 0) return false;
    try {
      std::unique_lock<std::mutex> l(istek_kilidi_);
      return cevap_.wait_for(l, sure, [&] { return cevaplanan_ >= bilet || u_.kapali(); }) && !u_.kapali();
    } catch (...) {
      return false;
    }
  }

  bool hazir_bekle(std::chrono::milliseconds sure) noexcept override {
    try {
      std::unique_lock<std::mutex> l(istek_kilidi_);
      return cevap_.wait_for(l, sure, [&] { return ilk_liste_yayinlandi_ || u_.kapali(); }) && !u_.kapali();
    } catch (...) {
      return false;
    }
  }

  void gonder(std::span<const std::uint8_t>, const Adres&) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
    throw paket_surucusu::PaketSurucusuHatasi("A flow handle cannot send.", EPERM);
  }

  void kapat() override {
    u_.kapat();
    { std::lock_guard<std::mutex> l(istek_kilidi_); }
    cevap_.notify_all();
  }

 private:
  // Files the flow for the reader's next turn; the ticket its answer carries (0: not taken, the
  // list of flows asked for is full). Each flow once however many packets ask.
  std::uint64_t iste(const AkisAnahtari& anahtar) noexcept {
    std::uint64_t bilet = 0;
    bool uyandir = false;
    {
      std::lock_guard<std::mutex> l(istek_kilidi_);
      bool var = false;
      for (std::size_t i = 0; i < istek_sayisi_ && !var; ++i) var = istekler_[i] == anahtar;
      if (!var) {
        if (istek_sayisi_ == istekler_.size()) return 0;
        istekler_[istek_sayisi_++] = anahtar;
      }
      bilet = ++verilen_bilet_;
      // One wake-up per turn of the reader, however many packets ask meanwhile.
      uyandir = !uyandirildi_;
      uyandirildi_ = true;
    }
    if (uyandir) {
      const std::uint64_t bir = 1;
      [[maybe_unused]] const ssize_t n = ::write(istek_fd_, &bir, sizeof bir);
    }
    return bilet;
  }

  // Reader's thread, with every event handed out: the requests taken so far (and the first
  // listing) are answered.
  void cevaplari_yayinla() noexcept {
    if (alinan_bilet_ == yayinlanan_bilet_ && ilk_liste_ == ilk_liste_bildirildi_) return;
    {
      std::lock_guard<std::mutex> l(istek_kilidi_);
      cevaplanan_ = alinan_bilet_;
      ilk_liste_yayinlandi_ = ilk_liste_;
    }
    yayinlanan_bilet_ = alinan_bilet_;
    ilk_liste_bildirildi_ = ilk_liste_;
    cevap_.notify_all();
  }

  void kapat_hepsi() noexcept {
    for (int* fd : {&sorgu_fd_, &bildirim_fd_, &istek_fd_, &epoll_fd_, &ct_fd_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  // Whether any request was taken.
  // fd_oku: the request fd is readable (read before the list is taken, so no wake-up is lost).
  bool istekleri_isle(bool fd_oku) {
    auto& alinan = alinan_;
    alinan.clear();
    {
      if (fd_oku) {
        std::uint64_t okunan = 0;
        [[maybe_unused]] const ssize_t n = ::read(istek_fd_, &okunan, sizeof okunan);
      }
      std::lock_guard<std::mutex> l(istek_kilidi_);
      alinan.assign(istekler_.begin(), istekler_.begin() + static_cast<std::ptrdiff_t>(istek_sayisi_));
      istek_sayisi_ = 0;
      uyandirildi_ = false;
      alinan_bilet_ = verilen_bilet_;
    }
    // The tracker's new connections beside the packet path's questions, each flow once.
    for (const AkisAnahtari& a : yeniler_) {
      if (std::find(alinan.begin(), alinan.end(), a) == alinan.end()) alinan.push_back(a);
    }
    yeniler_.clear();
    if (alinan.empty()) return false;
    const std::size_t sayi = alinan.size();
    const auto simdi = Saat::now();
    // Swept once per interval, not per turn: a storm of short connections leaves many.
    if (simdi - bosuna_supurme_ >= BOSUNA_ARALIK) {
      std::erase_if(bosuna_, [&](const auto& g) { return simdi - g.second >= BOSUNA_ARALIK; });
      bosuna_supurme_ = simdi;
    }
    // Every flow's socket first, then their owners in one look-up (new flows come mostly from
    // one process, which is looked at once for all of them), then each flow on its own.
    sorulacak_.clear();
    for (const AkisAnahtari& a : alinan) {
      if (!bosuna_mi(a, simdi)) sorulacak_.push_back(a);
    }
    toplu_bul(sorulacak_, soketler_);
    satirlar_.clear();
    sinirlar_.clear();
    for (std::size_t i = 0, k = 0; i < sayi; ++i) {
      if (!bosuna_mi(alinan[i], simdi)) {
        if (const auto& soket = soketler_[k++]) satirlar_.push_back(*soket);
      }
      sinirlar_.push_back(satirlar_.size());
    }
    sahipleri_topla(sayi);
    std::size_t bas = 0;
    for (std::size_t i = 0; i < sayi; ++i) {
      const auto ilk = satirlar_.begin() + static_cast<std::ptrdiff_t>(bas);
      bas = sinirlar_[i];
      if (bosuna_mi(alinan[i], simdi)) continue;
      tek_.assign(ilk, satirlar_.begin() + static_cast<std::ptrdiff_t>(bas));
      const std::size_t once = olaylar_.size();
      defter_.isle(tek_, false, olaylar_);
      if (olaylar_.size() == once) bosuna_[alinan[i]] = simdi;
    }
    hazir_sahipler_ = nullptr;
    return true;
  }

  // The owners of the sockets in satirlar_ into sahipler_, which the book reads next. The latest
  // owners are looked at first; a socket they do not hold is asked for again, and only one that
  // still lives costs the pass over every process when it is due (a short connection is often
  // gone by now, and no pass would find its owner). Sockets gone meanwhile cost a pass once a
  // second at most: it files what every process holds, so a program that keeps making connections
  // too short to be looked up in time is among the latest owners from its next one on.
  void sahipleri_topla(std::size_t sayi) {
    std::set<std::uint32_t> inodelar;
    for (const SoketSatiri& s : satirlar_) {
      if (s.inode != 0) inodelar.insert(s.inode);
    }
    SahipDizini& dizin = SahipDizini::ortak();
    sahipler_ = dizin.bul(inodelar, SahipDizini::Tarama::son);
    hazir_sahipler_ = &sahipler_;
    if (sahipler_.size() == inodelar.size()) return;
    std::set<std::uint32_t> eksik, yasayan;
    for (const std::uint32_t inode : inodelar) {
      if (!sahipler_.contains(inode)) eksik.insert(inode);
    }
    if (dizin.tam_tarama_zamani()) {
      sorulacak_.clear();
      std::size_t bas = 0;
      for (std::size_t i = 0; i < sayi; ++i) {
        const std::size_t son = sinirlar_[i];
        bool var = false;
        for (std::size_t k = bas; k < son; ++k) var = var || eksik.contains(satirlar_[k].inode);
        bas = son;
        if (var) sorulacak_.push_back(alinan_[i]);
      }
      toplu_bul(sorulacak_, soketler_);
      for (const auto& s : soketler_) {
        if (s && eksik.contains(s->inode)) yasayan.insert(s->inode);
      }
    }
    const auto bulunan = yasayan.empty() ? dizin.bul(eksik, SahipDizini::Tarama::seyrek)
                                         : dizin.bul(yasayan, SahipDizini::Tarama::sinirli);
    for (const auto& [inode, pid] : bulunan) sahipler_.emplace(inode, pid);
  }

  // The one socket of each flow (none for one gone already), the questions sent together.
  void toplu_bul(const std::vector<AkisAnahtari>& akislar, std::vector<std::optional<SoketSatiri>>& cikti) {
    cikti.assign(akislar.size(), std::nullopt);
    for (std::size_t bas = 0; bas < akislar.size(); bas += TOPLU_SORU) {
      const std::size_t n = std::min(TOPLU_SORU, akislar.size() - bas);
      const std::span<const AkisAnahtari> parca(akislar.data() + bas, n);
      const auto sonuc = soket_tanilama::diag_bul_toplu(
          sorgu_fd_, parca, sira_ + 1, tampon_, [&](std::size_t i, std::span<const std::uint8_t> govde) {
            cikti[bas + i] = diag_coz(govde, parca[i].protokol);
          });
      sira_ += static_cast<std::uint32_t>(n);
      // A family the kernel does not know.
      if (sonuc.durum == soket_tanilama::DiagSonucu::Durum::reddedildi) continue;
      hata_ver(sonuc);
    }
  }

  bool bosuna_mi(const AkisAnahtari& a, Saat::time_point simdi) const {
    const auto it = bosuna_.find(a);
    return it != bosuna_.end() && simdi - it->second < BOSUNA_ARALIK;
  }

  void tam_listele() {
    satirlar_.clear();
    for (const std::uint8_t protokol : {std::uint8_t{IPPROTO_TCP}, std::uint8_t{IPPROTO_UDP}}) {
      for (const bool v6 : {false, true}) {
        if (v6 && !ipv6_) continue;
        sor(v6 ? AF_INET6 : AF_INET, protokol);
      }
    }
    defter_.isle(satirlar_, true, olaylar_);
    ilk_liste_ = true;
  }

  // One dump of a family's sockets of a protocol into satirlar_.
  void sor(std::uint8_t aile, std::uint8_t protokol) {
    hata_ver(soket_tanilama::diag_dok(sorgu_fd_, aile, protokol, protokol == IPPROTO_TCP ? TCP_DURUMLARI : UDP_DURUMLARI,
                                      0, ++sira_, tampon_, [&](std::span<const std::uint8_t> govde) {
                                        if (auto s = diag_coz(govde, protokol)) satirlar_.push_back(*s);
                                      }));
  }

  static void hata_ver(const soket_tanilama::DiagSonucu& sonuc) {
    switch (sonuc.durum) {
      case soket_tanilama::DiagSonucu::Durum::tamam:
        return;
      case soket_tanilama::DiagSonucu::Durum::gonderilemedi:
        sistem_hatasi("The socket diagnostics could not be asked", sonuc.hata);
      case soket_tanilama::DiagSonucu::Durum::alinamadi:
        sistem_hatasi("The socket diagnostics did not answer", sonuc.hata);
      case soket_tanilama::DiagSonucu::Durum::reddedildi:
        // A family the kernel does not know (no IPv6 module): nothing of it to list.
        if (sonuc.hata == ENOENT || sonuc.hata == EAFNOSUPPORT) return;
        sistem_hatasi("The socket diagnostics refused a question", sonuc.hata);
    }
  }

  void bildirimleri_oku() {
    const bool tam = bildirim_alimi_.oku(bildirim_fd_, "The socket destroy notices could not be read", [&](const nlmsghdr* h) {
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return;
      const std::span<const std::uint8_t> govde(static_cast<const std::uint8_t*>(NLMSG_DATA(h)),
                                                h->nlmsg_len - NLMSG_HDRLEN);
      if (auto s = diag_coz(govde, 0)) defter_.silindi(s->cerez, olaylar_);
    });
    if (!tam) tam_gerek_ = true;  // notices were lost: the next listing finds what ended
  }

  // The tracker's new-connection events, where the tracker sends them: a connection's socket is
  // asked for as soon as its first packet has passed, without the packet path waking anyone. The
  // packet path then hands the first packets on in batches like the rest.
  void yeni_baglanti_olaylari() noexcept {
    if (!yeni_ || !olaylar_acik_mi()) return;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_NETFILTER);
    if (fd < 0) return;
    sockaddr_nl yer{};
    yer.nl_family = AF_NETLINK;
    const int grup = NFNLGRP_CONNTRACK_NEW;
    epoll_event o{};
    o.events = EPOLLIN;
    o.data.fd = fd;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&yer), sizeof yer) != 0 ||
        ::setsockopt(fd, SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &grup, sizeof grup) != 0 ||
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &o) != 0) {
      ::close(fd);
      return;
    }
    alma_tamponu_ayarla(fd, 4 << 20);
    ct_fd_ = fd;
    yereller_ = yerel_adresler();
    yereller_zamani_ = Saat::now();
    if (yeni_) yeni_->dinleyen.fetch_add(1, std::memory_order_acq_rel);
  }

  void yeni_baglantilari_oku() {
    if (ct_fd_ < 0) return;
    // Lost events cost only the wait for the packet path's question. While no sniff handle relies
    // on them they are only taken out: the packet path asks for each new flow it holds.
    const bool gerek = yeni_ && yeni_->bekleyen.load(std::memory_order_acquire) > 0;
    ct_alimi_.oku(ct_fd_, "The connection tracker's events could not be read", [&](const nlmsghdr* h) {
      if (!gerek) return;
      if (h->nlmsg_type != ((NFNL_SUBSYS_CTNETLINK << 8) | IPCTNL_MSG_CT_NEW)) return;
      const auto g = ct_girisi(h);
      if (!g) return;
      if (auto a = yerel_uc(*g)) yeniler_.push_back(*a);
    });
  }

  // The kernel's process events, where it sends them: a program just started is where the owner
  // of a socket no latest owner holds is looked for first (its first connection may end before a
  // pass over every process would reach it).
  void surec_olaylari() noexcept {
    try {
      auto olaylar = std::make_unique<SurecOlaylari>();
      epoll_event o{};
      o.events = EPOLLIN;
      o.data.fd = olaylar->fd();
      if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, olaylar->fd(), &o) == 0) surecler_ = std::move(olaylar);
    } catch (const std::exception&) {
    }
  }

  void surecleri_oku() {
    if (!surecler_) return;
    SahipDizini& dizin = SahipDizini::ortak();
    ProgramYollari& yollar = ProgramYollari::ortak();
    const bool yol_gerek = yollar.gerek_mi();
    // Lost events only cost the pass over every process they would have spared.
    surecler_->oku([&](const SurecOlayi& o) {
      if (o.tur == SurecOlayi::Tur::bitti) {
        dizin.surec_bitti(o.pid);
      } else {
        dizin.yeni_surec(o.pid);
        // While it runs: a kernel count of its sockets may come after it has ended.
        if (yol_gerek) yollar.surec(o.pid);
        // A program started on sockets it was handed (or opened before the exec): they are its own.
        if (o.tur == SurecOlayi::Tur::calistirdi) {
          if (const auto program = cekirdek_programi::ortak()) {
            YolDurumlari::ortak().calistirdi(*program, o.pid);
            if (yol_gerek) program->devral(o.pid);
          }
        }
      }
    });
  }

  // The connection's two ends, ours first: none when both or neither are this namespace's (the
  // loopback's own traffic, traffic passing through).
  std::optional<AkisAnahtari> yerel_uc(const CtGirisi& g) {
    bool kaynak = yereller_.contains(g.kaynak);
    bool hedef = yereller_.contains(g.hedef);
    if (!kaynak && !hedef && Saat::now() - yereller_zamani_ >= ADRES_ARALIGI) {
      yereller_ = yerel_adresler();
      yereller_zamani_ = Saat::now();
      kaynak = yereller_.contains(g.kaynak);
      hedef = yereller_.contains(g.hedef);
    }
    if (kaynak == hedef) return std::nullopt;
    AkisAnahtari a;
    a.ipv6 = g.aile == AF_INET6;
    a.protokol = g.protokol;
    a.yerel = kaynak ? g.kaynak : g.hedef;
    a.uzak = kaynak ? g.hedef : g.kaynak;
    a.yerel_port = kaynak ? g.kaynak_port : g.hedef_port;
    a.uzak_port = kaynak ? g.hedef_port : g.kaynak_port;
    return a;
  }

  Uyandirici u_;
  std::shared_ptr<YeniBaglantilar> yeni_;
  AkisDefteri defter_;
  bool ipv6_;
  int sorgu_fd_ = -1;
  int bildirim_fd_ = -1;
  int istek_fd_ = -1;
  int epoll_fd_ = -1;
  std::uint32_t sira_ = 0;
  bool tam_gerek_ = true;
  std::vector<char> tampon_;
  TopluAlim bildirim_alimi_;
  TopluAlim ct_alimi_;
  int ct_fd_ = -1;  // the tracker's new-connection events; -1: none
  std::set<std::array<std::uint8_t, 16>> yereller_;
  Saat::time_point yereller_zamani_{};
  std::vector<AkisAnahtari> yeniler_;  // connections the tracker reported, not yet asked for
  std::vector<AkisAnahtari> alinan_;   // the flows of this turn
  std::vector<AkisAnahtari> sorulacak_;
  std::vector<std::optional<SoketSatiri>> soketler_;
  // What the last wait found ready (all of it before the first).
  bool hazir_bildirim_ = true;
  bool hazir_ct_ = true;
  bool hazir_istek_ = true;
  bool hazir_surec_ = true;
  std::unique_ptr<SurecOlaylari> surecler_;  // none where the kernel offers no process events
  std::vector<SoketSatiri> satirlar_;
  std::vector<std::size_t> sinirlar_;  // where each asked flow's rows end in satirlar_
  std::vector<SoketSatiri> tek_;       // one flow's rows
  std::unordered_map<std::uint32_t, std::uint32_t> sahipler_;  // their owners, this turn
  const std::unordered_map<std::uint32_t, std::uint32_t>* hazir_sahipler_ = nullptr;
  std::deque<Adres> olaylar_;
  std::map<AkisAnahtari, Saat::time_point> bosuna_;
  Saat::time_point bosuna_supurme_{};

  // Reader's own: the last ticket taken and the last one published; the first listing made and
  // published.
  std::uint64_t alinan_bilet_ = 0;
  std::uint64_t yayinlanan_bilet_ = 0;
  bool ilk_liste_ = false;
  bool ilk_liste_bildirildi_ = false;

  std::mutex istek_kilidi_;
  std::condition_variable cevap_;
  std::array<AkisAnahtari, ISTEK_SINIRI> istekler_{};
  std::size_t istek_sayisi_ = 0;
  bool uyandirildi_ = false;  // the request fd was written since the reader last took the list
  std::uint64_t verilen_bilet_ = 0;
  std::uint64_t cevaplanan_ = 0;
  bool ilk_liste_yayinlandi_ = false;
  Saat::time_point son_uyanma_{};
};

}  // namespace

std::unique_ptr<TutamakArka> akis_ac(std::shared_ptr<YeniBaglantilar> yeni) {
  return std::make_unique<AkisArka>(std::move(yeni));
}

}  // namespace norvasta::platform::nfq::ic
