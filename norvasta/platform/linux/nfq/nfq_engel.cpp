// Blocks kept by the program itself, enforced in the kernel while it runs. A blocked program's
// connections carry the connection mark bit BAGLANTI_ENGELLI, which a drop rule of ours matches at
// the top of the mangle table (inbound in PREROUTING, so before anything else sees the packet;
// outbound in POSTROUTING; the limit engine's rules let such connections by uncounted). Connections
// that exist when a block is set get the bit from the connection tracker; a new connection's first
// packet comes to a queue of ours, after every other mangle rule, which drops it when one of the
// blocked programs' processes holds its socket (found by the flow's two ends, the kernel's look-up
// of that one socket). Those processes are read once when the blocks change and followed from then
// on by the kernel's process events, so a connection of any other program costs no look-up while
// none of them runs. Other programs' connections pass that queue once, at their first packet. The
// rules go in only while a block exists. A rule's path names the program it leads to (links
// resolved), and a program whose file was replaced while it runs is still the program at that path.
// Direction follows who opened the connection: an outbound rule cuts the connections the program
// opens, an inbound rule those opened to it.

#include <algorithm>
#include <atomic>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <linux/netfilter/nfnetlink_queue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libmnl/libmnl.h>
#include <libnetfilter_queue/libnetfilter_queue.h>

#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/is_parcacigi.h"
#include "norvasta/platform/linux/nfq/nfq_ic.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"
#include "norvasta/platform/linux/nfq/nfq_soket_tablosu.h"
#include "norvasta/platform/linux/nfq/nfq_surec_olaylari.h"
#include "norvasta/platform/linux/soket_tanilama.h"
#include "norvasta/platform/yol.h"

namespace norvasta::platform::nfq {
namespace {


constexpr std::uint16_t KUYRUK_TABANI = 27170;
constexpr const char* ETIKET = "norvasta-engel";
constexpr std::size_t ENGEL_ALMA_TAMPONU = 0x20000;
constexpr std::uint32_t KOPYA = 128;
// New connections decided together at most (their owners looked up at once).
constexpr std::size_t TOPLU_KARAR = 64;

struct Yon {
  bool giden = false;
  bool gelen = false;
};
using PortAnahtari = std::pair<std::uint8_t, std::uint16_t>;  // protocol, local port

std::vector<std::string> araclar() {
  std::vector<std::string> a{"iptables"};
  if (ic::ipv6_var_mi()) a.emplace_back("ip6tables");
  return a;
}

// The processes of the blocked programs, with the directions of their rules: each process's
// executable read once (when blocks change or events were lost, not per connection).
std::unordered_map<std::uint32_t, Yon> engelli_surecler(const std::map<std::string, Yon>& engeller) {
  std::unordered_map<std::uint32_t, Yon> sonuc;
  if (engeller.empty()) return sonuc;
  SahipDizini& dizin = SahipDizini::ortak();
  for (const std::uint32_t pid : dizin.surecler()) {
    const auto exe = dizin.exe(pid);
    if (!exe) continue;
    if (const auto it = engeller.find(*exe); it != engeller.end()) sonuc.emplace(pid, it->second);
  }
  return sonuc;
}

// Inodes of the sockets each blocked program's processes hold (when a block is set, not per
// connection).
std::map<std::uint32_t, Yon> engelli_inodelar(const std::map<std::string, Yon>& engeller) {
  std::map<std::uint32_t, Yon> sonuc;
  char hedef[4096];
  for (const auto& [pid, yon] : engelli_surecler(engeller)) {
    DIR* fdler = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (fdler == nullptr) continue;
    while (const dirent* f = ::readdir(fdler)) {
      if (f->d_name[0] == '.') continue;
      const ssize_t m = ::readlinkat(::dirfd(fdler), f->d_name, hedef, sizeof hedef - 1);
      if (m <= 8 || std::memcmp(hedef, "socket:[", 8) != 0) continue;
      hedef[m] = '\0';
      Yon& y = sonuc[static_cast<std::uint32_t>(std::strtoul(hedef + 8, nullptr, 10))];
      y.giden = y.giden || yon.giden;
      y.gelen = y.gelen || yon.gelen;
    }
    ::closedir(fdler);
  }
  return sonuc;
}

// The local ports of the blocked programs' sockets, with the directions of their rules.
std::map<PortAnahtari, Yon> engelli_portlar(const std::map<std::string, Yon>& engeller) {
  std::map<PortAnahtari, Yon> sonuc;
  const auto inodelar = engelli_inodelar(engeller);
  if (inodelar.empty()) return sonuc;
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return sonuc;
  const timeval bekleme{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bekleme, sizeof bekleme);
  std::vector<SoketSatiri> satirlar;
  std::vector<char> tampon(ENGEL_ALMA_TAMPONU);
  std::uint32_t sira = 0;
  for (const std::uint8_t protokol : {std::uint8_t{IPPROTO_TCP}, std::uint8_t{IPPROTO_UDP}}) {
    for (const std::uint8_t aile : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
      if (aile == AF_INET6 && !ic::ipv6_var_mi()) continue;
      // A listing cut short keeps what it had.
      soket_tanilama::diag_dok(fd, aile, protokol, 0xFFFFFFFF, 0, ++sira, tampon, [&](std::span<const std::uint8_t> govde) {
        if (auto s = diag_coz(govde, protokol)) satirlar.push_back(*s);
      });
    }
  }
  ::close(fd);
  for (const SoketSatiri& s : satirlar) {
    const auto it = inodelar.find(s.inode);
    if (s.inode == 0 || it == inodelar.end()) continue;
    Yon& y = sonuc[{s.protokol, s.yerel_port}];
    y.giden = y.giden || it->second.giden;
    y.gelen = y.gelen || it->second.gelen;
  }
  return sonuc;
}

// A connection whose mark is to change: its original tuple as the tracker gave it.
struct Degisim {
  std::uint8_t aile = AF_INET;
  std::vector<char> demet;
  bool engelli = false;
};

// What one tracker entry should carry: the bit when its program (by the local end that opened
// it, or the local end it was opened to) has a rule in that direction.
bool engellenmeli_mi(const ic::CtGirisi& g, const std::map<PortAnahtari, Yon>& portlar,
                     const std::set<std::array<std::uint8_t, 16>>& yereller) {
  if (yereller.contains(g.kaynak)) {
    const auto it = portlar.find({g.protokol, g.kaynak_port});
    if (it != portlar.end() && it->second.giden) return true;
  }
  if (yereller.contains(g.hedef)) {
    const auto it = portlar.find({g.protokol, g.hedef_port});
    if (it != portlar.end() && it->second.gelen) return true;
  }
  return false;
}

// Gives every tracked connection the bit it should carry (portlar empty: none carries it).
void isaretleri_esle(const std::map<PortAnahtari, Yon>& portlar) noexcept {
  try {
    ic::Netlink nl;
    const auto yereller = ic::yerel_adresler();
    std::vector<Degisim> degisimler;
    {
      char b[256];
      nlmsghdr* nlh = ic::ct_istegi(b, IPCTNL_MSG_CT_GET, AF_UNSPEC, NLM_F_DUMP);
      nlh->nlmsg_seq = 1;
      if (::send(nl.fd(), nlh, nlh->nlmsg_len, 0) < 0) return;
      std::vector<char> tampon(ENGEL_ALMA_TAMPONU);
      ic::dokumu_oku(nl.fd(), tampon, [&](const nlmsghdr* h) {
        const auto g = ic::ct_girisi(h);
        if (!g) return;
        const bool istenen = engellenmeli_mi(*g, portlar, yereller);
        if (istenen == ((g->isaret & ic::BAGLANTI_ENGELLI) != 0)) return;
        const auto* bas = reinterpret_cast<const char*>(g->demet);
        degisimler.push_back({g->aile, std::vector<char>(bas, bas + g->demet->nla_len), istenen});
      });
    }
    for (const Degisim& d : degisimler) {
      char b[512];
      nlmsghdr* nlh = ic::ct_istegi(b, IPCTNL_MSG_CT_NEW, d.aile, 0);
      const auto* demet = reinterpret_cast<const nlattr*>(d.demet.data());
      mnl_attr_put(nlh, CTA_TUPLE_ORIG, mnl_attr_get_payload_len(demet), mnl_attr_get_payload(demet));
      // The tracker keeps (mark & ~mask) ^ value: only our bit changes.
      mnl_attr_put_u32(nlh, CTA_MARK, htonl(d.engelli ? ic::BAGLANTI_ENGELLI : 0));
      mnl_attr_put_u32(nlh, CTA_MARK_MASK, htonl(ic::BAGLANTI_ENGELLI));
      nl.iste(nlh);  // a connection that ended meanwhile answers ENOENT
    }
  } catch (...) {
  }
}

// Our rules, from the top of each chain (drops) and its end (the queue).
struct Kural {
  std::string zincir;
  bool basa = true;
  std::vector<std::string> govde;
};

// The queues from numara on, sayi of them: a new connection goes to the one of the CPU it came
// from, so the connections of many programs are decided side by side.
std::vector<Kural> kurallar(std::uint16_t numara, unsigned sayi) {
  const std::string bit = std::to_string(ic::BAGLANTI_ENGELLI);
  const std::string etiket = std::string(ETIKET) + "-" + std::to_string(numara);
  std::vector<std::string> kuyruk{"-j", "NFQUEUE", "--queue-num", std::to_string(numara), "--queue-bypass"};
  if (sayi > 1) {
    kuyruk = {"-j", "NFQUEUE", "--queue-balance", std::to_string(numara) + ":" + std::to_string(numara + sayi - 1),
              "--queue-bypass", "--queue-cpu-fanout"};
  }
  std::vector<Kural> sonuc;
  // Drops in chains the limit engine never uses: their place does not depend on which came first.
  for (const auto& [zincir, arayuz] : {std::pair{"PREROUTING", "-i"}, std::pair{"POSTROUTING", "-o"}}) {
    sonuc.push_back({zincir, true, {"!", arayuz, "lo", "-m", "connmark", "--mark", bit + "/" + bit, "-m", "comment",
                                    "--comment", etiket, "-j", "DROP"}});
  }
  for (const auto& [zincir, arayuz] : {std::pair{"INPUT", "-i"}, std::pair{"OUTPUT", "-o"}}) {
    for (const char* p : {"tcp", "udp"}) {
      Kural k{zincir, false, {"-p", p, "!", arayuz, "lo", "-m", "conntrack", "--ctstate", "NEW", "-m", "comment",
                              "--comment", etiket}};
      k.govde.insert(k.govde.end(), kuyruk.begin(), kuyruk.end());
      sonuc.push_back(std::move(k));
    }
  }
  return sonuc;
}

// One queue per CPU up to this many: a verdict carries the connection's first packet on through
// the kernel on the deciding thread, so one thread alone would carry every new connection.
constexpr unsigned EN_COK_KUYRUK = 8;

unsigned kuyruk_sayisi() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(n, 1u, EN_COK_KUYRUK);
}

class NfqEngel final : public engel::Uygulayici {
 public:
  NfqEngel() {
    // Rules of ours that a run which ended uncleanly left behind.
    ic::KuralSeti::artiklari_temizle(ETIKET, {"PREROUTING", "INPUT", "OUTPUT", "POSTROUTING"});
    isaretleri_esle({});
  }

  ~NfqEngel() override { ayarla({}); }

  std::optional<std::string> ayarla(const std::vector<engel::Engel>& engeller) override {
    std::map<std::string, Yon> yeni;
    for (const auto& e : engeller) {
      if (!e.giden && !e.gelen) continue;
      Yon& y = yeni[ic::program_yolu(e.exe_yolu)];
      y.giden = y.giden || e.giden;
      y.gelen = y.gelen || e.gelen;
    }
    {
      std::lock_guard<std::mutex> l(kilit_);
      engeller_ = yeni;
    }
    // The next decision reads the processes again with these blocks.
    yeniden_oku_.store(true, std::memory_order_release);
    std::optional<std::string> hata;
    if (!yeni.empty() && isciler_.empty()) {
      hata = kur();
    } else if (yeni.empty() && !isciler_.empty()) {
      kaldir();
    } else if (yeni.empty()) {
      return std::nullopt;  // nothing was blocked, nothing is marked
    }
    // The connections that exist now: new ones meet the queue from here on.
    isaretleri_esle(yeni.empty() ? std::map<PortAnahtari, Yon>{} : engelli_portlar(yeni));
    return hata;
  }

 private:
  // One queue and the thread that decides its packets, with its own look-ups.
  struct Isci {
    std::unique_ptr<ic::Netlink> nl;
    int diag_fd = -1;
    int bekleme_fd = -1;  // the queue alone, or (the first) the queue and the process events
    int epoll_fd = -1;
    std::uint32_t sira = 0;
    std::vector<char> diag_tamponu = std::vector<char>(8192);
    std::thread is;
    ~Isci() {
      for (const int fd : {diag_fd, epoll_fd}) {
        if (fd >= 0) ::close(fd);
      }
    }
  };

  // Binds sayi queues in a row from KUYRUK_TABANI or from one of its spares.
  std::optional<std::string> kuyruklari_bagla(unsigned sayi) {
    int son_hata = 0;
    for (unsigned bas = 0; bas + sayi <= static_cast<unsigned>(ic::YEDEK_NUMARA); bas += sayi) {
      isciler_.clear();
      for (unsigned i = 0; i < sayi; ++i) {
        auto is = std::make_unique<Isci>();
        is->nl = std::make_unique<ic::Netlink>();
        son_hata = ic::kuyruk_bagla(*is->nl, static_cast<std::uint16_t>(KUYRUK_TABANI + bas + i));
        if (son_hata != 0) break;
        isciler_.push_back(std::move(is));
      }
      if (son_hata == 0) {
        numara_ = static_cast<std::uint16_t>(KUYRUK_TABANI + bas);
        return std::nullopt;
      }
      // EBUSY: one of ours holds it; EPERM: another program's socket does.
      if (son_hata != EBUSY && son_hata != EPERM) break;
    }
    isciler_.clear();
    return std::string("The block queue could not be bound: ") + std::strerror(son_hata);
  }

  std::optional<std::string> kur() {
    const unsigned sayi = kuyruk_sayisi();
    if (auto hata = kuyruklari_bagla(sayi)) return hata;
    for (std::size_t i = 0; i < isciler_.size(); ++i) {
      Isci* is = isciler_[i].get();
      const auto numara = static_cast<std::uint16_t>(numara_ + i);
      char b[256];
      nlmsghdr* nlh = nfq_nlmsg_put(b, NFQNL_MSG_CONFIG, numara);
      nfq_nlmsg_cfg_put_params(nlh, NFQNL_COPY_PACKET, KOPYA);
      // A full queue lets packets pass rather than stall every new connection of the machine.
      mnl_attr_put_u32(nlh, NFQA_CFG_FLAGS, htonl(NFQA_CFG_F_FAIL_OPEN));
      mnl_attr_put_u32(nlh, NFQA_CFG_MASK, htonl(NFQA_CFG_F_FAIL_OPEN));
      if (const int e = is->nl->iste(nlh); e != 0) {
        isciler_.clear();
        return std::string("The block queue could not be set up: ") + std::strerror(e);
      }
      // The socket look-ups answer for this thread's namespace, where the queue is.
      is->diag_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
      if (is->diag_fd < 0) {
        const int e = errno;
        isciler_.clear();
        return std::string("The socket diagnostics could not be opened: ") + std::strerror(e);
      }
      const timeval bekleme{1, 0};
      ::setsockopt(is->diag_fd, SOL_SOCKET, SO_RCVTIMEO, &bekleme, sizeof bekleme);
      is->bekleme_fd = is->nl->fd();
    }
    // Listening before the processes are first read: nothing that starts meanwhile is missed.
    try {
      olaylar_ = std::make_unique<SurecOlaylari>();
    } catch (const std::exception&) {
      olaylar_.reset();  // each connection's owner is then looked up
    }
    yeniden_oku_.store(true);
    if (olaylar_ && !olaylari_bekle(*isciler_.front())) olaylar_.reset();
    uyandirici_ = std::make_unique<ic::Uyandirici>();
    for (std::size_t i = 0; i < isciler_.size(); ++i) {
      isciler_[i]->is = std::thread([this, i] { dongu(*isciler_[i], static_cast<std::uint16_t>(numara_ + i)); });
    }
    for (const std::string& arac : araclar()) {
      if (arac_yolu(arac + "-restore").empty()) {
        kaldir();
        return "The blocks need the " + arac + "-restore tool, which is not installed.";
      }
      const auto sonuc = toplu(arac, true);
      if (sonuc.kod != 0) {
        kaldir();
        return "The block rules could not be installed (" + arac + "-restore exit code " + std::to_string(sonuc.kod) +
               "): " + ic::kirp(sonuc.cikti);
      }
      kurulan_.push_back(arac);
    }
    return std::nullopt;
  }

  // The first thread also reads the process events as they come, so they never pile up.
  bool olaylari_bekle(Isci& is) {
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    bool tamam = ep >= 0;
    for (const int fd : {is.nl->fd(), olaylar_->fd()}) {
      epoll_event o{};
      o.events = EPOLLIN;
      o.data.fd = fd;
      tamam = tamam && ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &o) == 0;
    }
    if (!tamam) {
      if (ep >= 0) ::close(ep);
      return false;
    }
    is.epoll_fd = ep;
    is.bekleme_fd = ep;
    return true;
  }

  // Every rule of ours for one tool in one step (a table's rules change at once): in or out.
  KomutSonucu toplu(const std::string& arac, bool ekle) const {
    std::string metin = "*mangle\n";
    for (const Kural& k : kurallar(numara_, static_cast<unsigned>(isciler_.size()))) {
      metin += ekle ? (k.basa ? "-I " + k.zincir + " 1" : "-A " + k.zincir) : "-D " + k.zincir;
      for (const std::string& parca : k.govde) metin += " " + parca;
      metin += "\n";
    }
    metin += "COMMIT\n";
    // Handed to the tool as an open file it inherits: nothing is written to a folder.
    const int fd = ::memfd_create("norvasta-engel", 0);
    if (fd < 0) return {126, "memfd_create failed"};
    const bool yazildi = ::write(fd, metin.data(), metin.size()) == static_cast<ssize_t>(metin.size());
    KomutSonucu sonuc{126, "write failed"};
    if (yazildi && ::lseek(fd, 0, SEEK_SET) == 0) {
      sonuc = calistir({arac + "-restore", "--noflush", "/dev/fd/" + std::to_string(fd)});
    }
    ::close(fd);
    return sonuc;
  }

  void kaldir() noexcept {
    for (auto it = kurulan_.rbegin(); it != kurulan_.rend(); ++it) {
      try {
        // One that is gone already (taken down by another run) fails the whole step: then one by one.
        if (toplu(*it, false).kod == 0) continue;
        for (const Kural& k : kurallar(numara_, static_cast<unsigned>(isciler_.size()))) {
          std::vector<std::string> argv{*it, "-w", "5", "-t", "mangle", "-D", k.zincir};
          argv.insert(argv.end(), k.govde.begin(), k.govde.end());
          calistir(argv);
        }
      } catch (...) {
      }
    }
    kurulan_.clear();
    if (uyandirici_) uyandirici_->kapat();
    for (auto& is : isciler_) {
      if (is->is.joinable()) is->is.join();
    }
    isciler_.clear();
    uyandirici_.reset();
    olaylar_.reset();
    engelli_surecler_.clear();
  }

  // One packet waiting for its verdict: its id, its flow and, once asked for, its socket's inode
  // (0: none).
  struct Bekleyen {
    std::uint32_t id = 0;
    bool giden = false;
    std::optional<ic::AkisAnahtari> uclar;
    std::uint32_t inode = 0;
  };

  void dongu(Isci& is, std::uint16_t kuyruk) noexcept {
    // Every new connection of the machine waits for these threads.
    is_parcacigi::ad_ver("engel-kuyrugu");
    is_parcacigi::oncelik_ver();
    std::vector<char> tampon(ENGEL_ALMA_TAMPONU);
    std::vector<Bekleyen> bekleyenler;
    bekleyenler.reserve(TOPLU_KARAR);
    std::vector<std::uint32_t> giden_adaylar, gelen_adaylar;
    for (;;) {
      try {
        if (!uyandirici_->bekle(is.bekleme_fd, -1)) continue;
      } catch (...) {
        return;  // closed
      }
      // What waits in the queue is taken at once: the owners of many new connections are then
      // found by one look at their process (a storm is mostly one program's).
      bekleyenler.clear();
      while (bekleyenler.size() < TOPLU_KARAR) {
        const ssize_t n = ::recv(is.nl->fd(), tampon.data(), tampon.size(), MSG_DONTWAIT);
        if (n <= 0) break;
        int kalan = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(tampon.data()); mnl_nlmsg_ok(h, kalan);
             h = mnl_nlmsg_next(h, &kalan)) {
          if ((h->nlmsg_type & 0xFF) != NFQNL_MSG_PACKET) continue;
          nlattr* attr[NFQA_MAX + 1] = {};
          if (nfq_nlmsg_parse(h, attr) < 0 || attr[NFQA_PACKET_HDR] == nullptr || attr[NFQA_PAYLOAD] == nullptr) {
            continue;
          }
          const auto* baslik = static_cast<const nfqnl_msg_packet_hdr*>(mnl_attr_get_payload(attr[NFQA_PACKET_HDR]));
          const std::span<const std::uint8_t> paket(
              static_cast<const std::uint8_t*>(mnl_attr_get_payload(attr[NFQA_PAYLOAD])),
              mnl_attr_get_payload_len(attr[NFQA_PAYLOAD]));
          Bekleyen b{ntohl(baslik->packet_id), baslik->hook == NF_INET_LOCAL_OUT, std::nullopt, 0};
          b.uclar = ic::akis_anahtari(paket, b.giden);
          bekleyenler.push_back(b);
        }
      }
      // After the packets: the events of the processes that sent them are in by now.
      const bool olayli = adaylari_al(giden_adaylar, gelen_adaylar);
      if (bekleyenler.empty()) continue;
      std::unordered_map<std::uint32_t, std::uint32_t> sahipler;
      if (!olayli) {
        // No process events: each socket's owner is looked up and its program read.
        std::set<std::uint32_t> inodelar;
        for (Bekleyen& b : bekleyenler) {
          b.inode = soket_inode(is, b);
          if (b.inode != 0) inodelar.insert(b.inode);
        }
        try {
          if (!inodelar.empty()) sahipler = SahipDizini::ortak().bul(inodelar, SahipDizini::Tarama::her_zaman);
        } catch (...) {
        }
      }
      for (Bekleyen& b : bekleyenler) {
        bool dusur = false;
        try {
          dusur = olayli ? tutuluyor_mu(is, b, b.giden ? giden_adaylar : gelen_adaylar) : engelli_mi(b, sahipler);
        } catch (...) {
        }
        char v[256];
        nlmsghdr* nlh = nfq_nlmsg_put(v, NFQNL_MSG_VERDICT, kuyruk);
        nfq_nlmsg_verdict_put(nlh, static_cast<int>(b.id), dusur ? NF_DROP : NF_ACCEPT);
        [[maybe_unused]] const ssize_t g = ::send(is.nl->fd(), nlh, nlh->nlmsg_len, 0);
      }
    }
  }

  // The blocked programs' processes brought up to date (the events that came, or every process
  // read again after new blocks or lost events) and copied out by the direction of their rules;
  // false when there are no process events to go by.
  bool adaylari_al(std::vector<std::uint32_t>& giden, std::vector<std::uint32_t>& gelen) noexcept {
    giden.clear();
    gelen.clear();
    if (!olaylar_) return false;
    try {
      std::lock_guard<std::mutex> l(surec_kilidi_);
      bool tam = olaylar_->oku([this](const SurecOlayi& o) { olay_uygula(o); });
      if (yeniden_oku_.exchange(false, std::memory_order_acq_rel)) tam = false;
      if (!tam) {
        {
          std::lock_guard<std::mutex> k(kilit_);
          bilinen_engeller_ = engeller_;
        }
        engelli_surecler_ = engelli_surecler(bilinen_engeller_);
        // What happened during the reading is applied on top.
        if (!olaylar_->oku([this](const SurecOlayi& o) { olay_uygula(o); })) yeniden_oku_.store(true);
      }
      for (const auto& [pid, yon] : engelli_surecler_) {
        if (yon.giden) giden.push_back(pid);
        if (yon.gelen) gelen.push_back(pid);
      }
    } catch (...) {
      // Nothing known for sure: every process is read again at the next decision.
      yeniden_oku_.store(true);
      return false;
    }
    return true;
  }

  // Under surec_kilidi_.
  void olay_uygula(const SurecOlayi& o) {
    switch (o.tur) {
      case SurecOlayi::Tur::catal:
        if (const auto it = engelli_surecler_.find(o.ebeveyn); it != engelli_surecler_.end()) {
          engelli_surecler_[o.pid] = it->second;
        }
        break;
      case SurecOlayi::Tur::calistirdi: {
        const auto exe = SahipDizini::ortak().exe(o.pid);
        const auto it = exe ? bilinen_engeller_.find(*exe) : bilinen_engeller_.end();
        if (it == bilinen_engeller_.end()) {
          engelli_surecler_.erase(o.pid);
        } else {
          engelli_surecler_[o.pid] = it->second;
        }
        break;
      }
      case SurecOlayi::Tur::bitti:
        engelli_surecler_.erase(o.pid);
        break;
    }
  }

  // The inode of a new connection's socket, found by the flow's two ends; 0 when it has none.
  static std::uint32_t soket_inode(Isci& is, const Bekleyen& b) {
    if (!b.uclar) return 0;
    std::optional<SoketSatiri> soket;
    soket_tanilama::diag_bul(is.diag_fd, *b.uclar, ++is.sira, is.diag_tamponu, [&](std::span<const std::uint8_t> govde) {
      soket = diag_coz(govde, b.uclar->protokol);
    });
    return soket ? soket->inode : 0;
  }

  // Whether one of the blocked programs' processes (adaylar) holds the packet's socket; with none
  // of them running, nothing is looked up.
  static bool tutuluyor_mu(Isci& is, const Bekleyen& b, const std::vector<std::uint32_t>& adaylar) {
    if (adaylar.empty()) return false;
    const std::uint32_t inode = soket_inode(is, b);
    return inode != 0 && SahipDizini::ortak().tutan(inode, adaylar).has_value();
  }

  // Whether the packet's socket belongs to a program blocked in that direction: the socket's owner,
  // the owner's program.
  bool engelli_mi(const Bekleyen& b, const std::unordered_map<std::uint32_t, std::uint32_t>& sahipler) {
    const auto sahip = sahipler.find(b.inode);
    if (b.inode == 0 || sahip == sahipler.end()) return false;
    const auto exe = SahipDizini::ortak().exe(sahip->second);
    if (!exe) return false;
    std::lock_guard<std::mutex> l(kilit_);
    const auto it = engeller_.find(*exe);
    return it != engeller_.end() && (b.giden ? it->second.giden : it->second.gelen);
  }

  std::mutex kilit_;
  std::map<std::string, Yon> engeller_;  // under kilit_, by the program's resolved path (bytes)

  // The process events (none where the kernel offers none) and, under surec_kilidi_, the processes
  // of the blocked programs by the blocks they were read with.
  std::unique_ptr<SurecOlaylari> olaylar_;
  std::atomic<bool> yeniden_oku_{true};
  std::mutex surec_kilidi_;
  std::map<std::string, Yon> bilinen_engeller_;
  std::unordered_map<std::uint32_t, Yon> engelli_surecler_;

  std::vector<std::unique_ptr<Isci>> isciler_;
  std::uint16_t numara_ = 0;  // the first queue's
  std::unique_ptr<ic::Uyandirici> uyandirici_;
  std::vector<std::string> kurulan_;  // tools whose rules are in
};

}  // namespace
// Blocks in the kernel programs: a blocked program's connects and addressed sends are refused and
// every packet of its sockets (those open when the block came, too) is dropped, in the direction
// of its rules (a socket that connected is outbound, one that was accepted or only listens
// inbound). No rule, no queue: the answer does not wait for anything.
class CekirdekEngeli final : public engel::Uygulayici {
 public:
  explicit CekirdekEngeli(std::shared_ptr<cekirdek_programi::CekirdekProgrami> program) : program_(std::move(program)) {
    // What the netfilter path of a run that ended uncleanly left behind.
    ic::KuralSeti::artiklari_temizle(ETIKET, {"PREROUTING", "INPUT", "OUTPUT", "POSTROUTING"});
    ic::baglanti_bitlerini_temizle(ic::BAGLANTI_ENGELLI);
  }
  ~CekirdekEngeli() override { ayarla({}); }

  std::optional<std::string> ayarla(const std::vector<engel::Engel>& engeller) override {
    std::map<std::string, std::uint32_t> yollar;
    for (const auto& e : engeller) {
      if (!e.giden && !e.gelen) continue;
      yollar[ic::program_yolu(e.exe_yolu)] |=
          (e.giden ? cekirdek_programi::ENGEL_GIDEN : 0u) | (e.gelen ? cekirdek_programi::ENGEL_GELEN : 0u);
    }
    ic::YolDurumlari::ortak().ayarla(*program_, cekirdek_programi::ENGEL_GIDEN | cekirdek_programi::ENGEL_GELEN, yollar);
    return std::nullopt;
  }

 private:
  std::shared_ptr<cekirdek_programi::CekirdekProgrami> program_;
};

}  // namespace norvasta::platform::nfq

namespace norvasta::platform {

std::shared_ptr<engel::Uygulayici> gercek_engel_uygulayici() {
  try {
    if (auto program = nfq::cekirdek_programi::ortak()) return std::make_shared<nfq::CekirdekEngeli>(std::move(program));
    return std::make_shared<nfq::NfqEngel>();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace norvasta::platform
