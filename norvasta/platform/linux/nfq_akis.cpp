// The FLOW handle: the kernel's socket diagnostics over netlink, on the receiving thread. Every
// socket open at open time is reported first (one listing); after that, a flow the packet path
// meets with no known owner is asked for at once by its two ends (the kernel's look-up of that one
// socket, no listing), while the socket still lives, and its owner comes from the backend's one
// index of socket owners; the kernel's destroy notices end the flows. Nothing is read on a timer. The sockets are made at open time, so the handle follows the network
// namespace of the thread that opened it.

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "norvasta/platform/linux/nfq_ic.h"
#include "norvasta/platform/linux/nfq_soket_tablosu.h"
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
// Destroy notices taken in one receive call, and the room for each (one socket's message).
constexpr unsigned BILDIRIM_TOPLU = 64;
constexpr std::size_t BILDIRIM_YUVA = 1024;

int diag_soketi() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) sistem_hatasi("The socket diagnostics could not be opened", errno);
  return fd;
}

class AkisArka final : public paket_surucusu::TutamakArka {
 public:
  AkisArka()
      : defter_([this](const std::set<std::uint32_t>& i, std::span<const std::uint32_t>) {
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
      for (const int fd : {istek_fd_, bildirim_fd_}) {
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
    bildirim_tamponu_.resize(BILDIRIM_TOPLU * BILDIRIM_YUVA);
    for (unsigned i = 0; i < BILDIRIM_TOPLU; ++i) {
      iovlar_[i] = {bildirim_tamponu_.data() + i * BILDIRIM_YUVA, BILDIRIM_YUVA};
      mesajlar_[i].msg_hdr.msg_iov = &iovlar_[i];
      mesajlar_[i].msg_hdr.msg_iovlen = 1;
    }
    satirlar_.reserve(ISTEK_SINIRI);
    sinirlar_.reserve(ISTEK_SINIRI);
    tek_.reserve(8);
  }
  ~AkisArka() override { kapat_hepsi(); }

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
      bildirimleri_oku();
      const bool sorulan = istekleri_isle();
      if (!olaylar_.empty() || tam_gerek_ || sorulan) continue;
      u_.bekle(epoll_fd_, -1);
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
    for (int* fd : {&sorgu_fd_, &bildirim_fd_, &istek_fd_, &epoll_fd_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  // Whether any request was taken.
  bool istekleri_isle() {
    std::array<AkisAnahtari, ISTEK_SINIRI> alinan;
    std::size_t sayi = 0;
    {
      std::uint64_t okunan = 0;
      [[maybe_unused]] const ssize_t n = ::read(istek_fd_, &okunan, sizeof okunan);
      std::lock_guard<std::mutex> l(istek_kilidi_);
      sayi = istek_sayisi_;
      std::copy_n(istekler_.begin(), sayi, alinan.begin());
      istek_sayisi_ = 0;
      uyandirildi_ = false;
      if (alinan_bilet_ == verilen_bilet_) return false;
      alinan_bilet_ = verilen_bilet_;
    }
    const auto simdi = Saat::now();
    std::erase_if(bosuna_, [&](const auto& g) { return simdi - g.second >= BOSUNA_ARALIK; });
    // Every flow's socket first, then their owners in one look-up (new flows come mostly from
    // one process, which is looked at once for all of them), then each flow on its own.
    satirlar_.clear();
    sinirlar_.clear();
    for (std::size_t i = 0; i < sayi; ++i) {
      if (!bosuna_.contains(alinan[i])) bul(alinan[i]);
      sinirlar_.push_back(satirlar_.size());
    }
    sahipleri_topla(alinan, sayi);
    std::size_t bas = 0;
    for (std::size_t i = 0; i < sayi; ++i) {
      const auto ilk = satirlar_.begin() + static_cast<std::ptrdiff_t>(bas);
      bas = sinirlar_[i];
      if (bosuna_.contains(alinan[i])) continue;
      tek_.assign(ilk, satirlar_.begin() + static_cast<std::ptrdiff_t>(bas));
      const std::size_t once = olaylar_.size();
      defter_.isle(tek_, false, olaylar_);
      if (olaylar_.size() == once) bosuna_.emplace(alinan[i], simdi);
    }
    hazir_sahipler_ = nullptr;
    return true;
  }

  // The owners of the sockets in satirlar_ into sahipler_, which the book reads next. The latest
  // owners are looked at first; a socket they do not hold is asked for again, and only one that
  // still lives (a short connection is often gone by now, and no pass over every process would
  // find its owner) costs the pass over every process.
  void sahipleri_topla(const std::array<AkisAnahtari, ISTEK_SINIRI>& alinan, std::size_t sayi) {
    std::set<std::uint32_t> inodelar;
    for (const SoketSatiri& s : satirlar_) {
      if (s.inode != 0) inodelar.insert(s.inode);
    }
    sahipler_ = SahipDizini::ortak().bul(inodelar, SahipDizini::Tarama::son);
    hazir_sahipler_ = &sahipler_;
    if (sahipler_.size() == inodelar.size()) return;
    std::set<std::uint32_t> yasayan;
    std::size_t bas = 0;
    for (std::size_t i = 0; i < sayi; ++i) {
      const std::size_t son = sinirlar_[i];
      bool eksik = false;
      for (std::size_t k = bas; k < son; ++k) {
        const std::uint32_t inode = satirlar_[k].inode;
        eksik = eksik || (inode != 0 && !sahipler_.contains(inode));
      }
      bas = son;
      if (!eksik) continue;
      const std::size_t once = satirlar_.size();
      bul(alinan[i]);
      for (std::size_t k = once; k < satirlar_.size(); ++k) {
        const std::uint32_t inode = satirlar_[k].inode;
        if (inode != 0 && inodelar.contains(inode) && !sahipler_.contains(inode)) yasayan.insert(inode);
      }
      satirlar_.resize(once);
    }
    if (yasayan.empty()) return;
    for (const auto& [inode, pid] : SahipDizini::ortak().bul(yasayan, SahipDizini::Tarama::sinirli)) {
      sahipler_.emplace(inode, pid);
    }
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

  // The one socket of a flow into satirlar_; none when it is gone already.
  void bul(const AkisAnahtari& a) {
    const auto sonuc = soket_tanilama::diag_bul(sorgu_fd_, a, ++sira_, tampon_, [&](std::span<const std::uint8_t> govde) {
      if (auto s = diag_coz(govde, a.protokol)) satirlar_.push_back(*s);
    });
    // No such socket (ENOENT), or a family the kernel does not know.
    if (sonuc.durum == soket_tanilama::DiagSonucu::Durum::reddedildi) return;
    hata_ver(sonuc);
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

  // Many notices a call: a storm of short connections ends a socket for each.
  void bildirimleri_oku() {
    for (;;) {
      const int n = ::recvmmsg(bildirim_fd_, mesajlar_.data(), BILDIRIM_TOPLU, MSG_DONTWAIT, nullptr);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == ENOBUFS) {
          tam_gerek_ = true;  // notices were lost: the next listing finds what ended
          continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        sistem_hatasi("The socket destroy notices could not be read", errno);
      }
      for (int m = 0; m < n; ++m) {
        std::size_t kalan = mesajlar_[static_cast<std::size_t>(m)].msg_len;
        auto* bas = bildirim_tamponu_.data() + static_cast<std::size_t>(m) * BILDIRIM_YUVA;
        for (auto* h = reinterpret_cast<nlmsghdr*>(bas); NLMSG_OK(h, kalan); h = NLMSG_NEXT(h, kalan)) {
          if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
          const std::span<const std::uint8_t> govde(static_cast<const std::uint8_t*>(NLMSG_DATA(h)),
                                                    h->nlmsg_len - NLMSG_HDRLEN);
          if (auto s = diag_coz(govde, 0)) defter_.silindi(s->cerez, olaylar_);
        }
      }
      if (n < static_cast<int>(BILDIRIM_TOPLU)) return;
    }
  }

  Uyandirici u_;
  AkisDefteri defter_;
  bool ipv6_;
  int sorgu_fd_ = -1;
  int bildirim_fd_ = -1;
  int istek_fd_ = -1;
  int epoll_fd_ = -1;
  std::uint32_t sira_ = 0;
  bool tam_gerek_ = true;
  std::vector<char> tampon_;
  std::vector<char> bildirim_tamponu_;  // BILDIRIM_TOPLU slots of BILDIRIM_YUVA bytes
  std::array<iovec, BILDIRIM_TOPLU> iovlar_{};
  std::array<mmsghdr, BILDIRIM_TOPLU> mesajlar_{};
  std::vector<SoketSatiri> satirlar_;
  std::vector<std::size_t> sinirlar_;  // where each asked flow's rows end in satirlar_
  std::vector<SoketSatiri> tek_;       // one flow's rows
  std::unordered_map<std::uint32_t, std::uint32_t> sahipler_;  // their owners, this turn
  const std::unordered_map<std::uint32_t, std::uint32_t>* hazir_sahipler_ = nullptr;
  std::deque<Adres> olaylar_;
  std::map<AkisAnahtari, Saat::time_point> bosuna_;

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
};

}  // namespace

std::unique_ptr<TutamakArka> akis_ac() { return std::make_unique<AkisArka>(); }

}  // namespace norvasta::platform::nfq::ic
