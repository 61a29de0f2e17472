// Process information from /proc, sockets from the kernel's socket diagnostics (netlink; the
// /proc/net text tables where the kernel has none) with owners found through the processes' fd
// links, services as systemd units from the cgroup tree.
#include "norvasta/platform/surec_bilgisi.h"
#include "norvasta/platform/linux/soket_tanilama.h"
#include "norvasta/platform/yol.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvasta::platform::surec_bilgisi {

namespace fs = std::filesystem;

namespace {

std::optional<std::uint32_t> sayi_mi(std::string_view ad) {
  std::uint32_t n = 0;
  const auto [son, hata] = std::from_chars(ad.data(), ad.data() + ad.size(), n);
  if (hata != std::errc() || son != ad.data() + ad.size() || ad.empty()) return std::nullopt;
  return n;
}

// The numeric entries of /proc, ascending.
std::vector<std::uint32_t> pidler() {
  DIR* d = ::opendir("/proc");
  if (d == nullptr) throw std::system_error(errno, std::generic_category(), "proc");
  std::vector<std::uint32_t> sonuc;
  while (const dirent* e = ::readdir(d)) {
    if (const auto pid = sayi_mi(e->d_name)) sonuc.push_back(*pid);
  }
  ::closedir(d);
  std::sort(sonuc.begin(), sonuc.end());
  return sonuc;
}

// readlink as text; std::nullopt with errno set on failure.
std::optional<std::string> bag_oku(const std::string& yol) {
  std::string tampon(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink(yol.c_str(), tampon.data(), tampon.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < tampon.size()) {
      tampon.resize(static_cast<std::size_t>(n));
      return tampon;
    }
    tampon.resize(tampon.size() * 2);
  }
}

std::optional<Surec> surec_oku(std::uint32_t pid) {
  const std::string kok = "/proc/" + std::to_string(pid);
  Surec s;
  s.pid = pid;
  if (auto exe = bag_oku(kok + "/exe")) {
    // A replaced or deleted executable still names its old path.
    constexpr std::string_view silindi = " (deleted)";
    if (exe->size() > silindi.size() && exe->ends_with(silindi)) exe->resize(exe->size() - silindi.size());
    // As text: a file name that is not UTF-8 keeps its bytes (yol_metni).
    if (!exe->empty()) s.yol = platform::yol::yol_metni(*exe);
  }
  std::ifstream comm(kok + "/comm");
  if (!comm) return std::nullopt;  // ended meanwhile
  std::string ad;
  std::getline(comm, ad);
  // comm is cut at 15 bytes: the executable's file name is the better process name.
  // The name is only shown: malformed bytes in it are U+FFFD.
  if (s.yol) {
    const auto kesme = s.yol->find_last_of('/');
    s.ad = platform::yol::gorunen_yol(kesme == std::string::npos ? *s.yol : s.yol->substr(kesme + 1));
  } else if (!ad.empty()) {
    s.ad = platform::yol::gorunen_yol(platform::yol::yol_metni(ad));
  }
  return s;
}

// Socket inode to the lowest pid holding it; with `istenen`, only those inodes, and the pass ends
// once all are found.
std::unordered_map<unsigned long, std::uint32_t> soket_sahipleri(
    const std::unordered_set<unsigned long>* istenen = nullptr) {
  std::unordered_map<unsigned long, std::uint32_t> sahipler;
  for (const std::uint32_t pid : pidler()) {
    if (istenen != nullptr && sahipler.size() == istenen->size()) break;
    const std::string klasor = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(klasor.c_str());
    if (d == nullptr) continue;  // another user's process, or gone
    while (const dirent* e = ::readdir(d)) {
      if (!sayi_mi(e->d_name)) continue;
      const auto hedef = bag_oku(klasor + "/" + e->d_name);
      if (!hedef || !hedef->starts_with("socket:[")) continue;
      unsigned long inode = 0;
      const char* bas = hedef->data() + 8;
      const auto [son, hata] = std::from_chars(bas, hedef->data() + hedef->size(), inode);
      if (hata != std::errc() || son == bas) continue;
      if (istenen != nullptr && !istenen->contains(inode)) continue;
      sahipler.try_emplace(inode, pid);
    }
    ::closedir(d);
  }
  return sahipler;
}

std::string tcp_durumu(unsigned durum) {
  switch (durum) {
    case 0x01:
      return "ESTABLISHED";
    case 0x02:
      return "SYN_SENT";
    case 0x03:
      return "SYN_RECV";
    case 0x04:
      return "FIN_WAIT1";
    case 0x05:
      return "FIN_WAIT2";
    case 0x06:
      return "TIME_WAIT";
    case 0x07:
      return "CLOSE";
    case 0x08:
      return "CLOSE_WAIT";
    case 0x09:
      return "LAST_ACK";
    case 0x0A:
      return "LISTEN";
    case 0x0B:
      return "CLOSING";
    case 0x0C:
      return "SYN_RECV";  // a request socket still in the handshake
    default:
      return "CLOSE";
  }
}

bool onaltilik(std::string_view metin, std::uint32_t& deger) {
  const auto [son, hata] = std::from_chars(metin.data(), metin.data() + metin.size(), deger, 16);
  return hata == std::errc() && son == metin.data() + metin.size();
}

// "0100007F:0050" or the 32-digit IPv6 form. The kernel prints each 32-bit word of the address
// as a native-endian number, so the bytes are copied back the same way.
bool uc_coz(std::string_view metin, int aile, Uc& uc, bool& bos) {
  const auto iki = metin.find(':');
  if (iki == std::string_view::npos) return false;
  const std::string_view adres = metin.substr(0, iki);
  std::uint32_t port = 0;
  if (!onaltilik(metin.substr(iki + 1), port) || port > 0xFFFF) return false;
  const std::size_t kelime = aile == 4 ? 1 : 4;
  if (adres.size() != kelime * 8) return false;
  unsigned char bayt[16] = {};
  for (std::size_t i = 0; i < kelime; ++i) {
    std::uint32_t k = 0;
    if (!onaltilik(adres.substr(i * 8, 8), k)) return false;
    std::memcpy(bayt + i * 4, &k, 4);
  }
  bos = port == 0 && std::all_of(bayt, bayt + kelime * 4, [](unsigned char b) { return b == 0; });
  char metin_adres[INET6_ADDRSTRLEN] = {};
  if (::inet_ntop(aile == 4 ? AF_INET : AF_INET6, bayt, metin_adres, sizeof metin_adres) == nullptr) return false;
  uc.adres = metin_adres;
  uc.port = static_cast<std::uint16_t>(port);
  return true;
}

void tablo_oku(const char* dosya, int protokol, int aile,
               const std::unordered_map<unsigned long, std::uint32_t>& sahipler, std::vector<Soket>& hedef) {
  std::ifstream girdi(dosya);
  if (!girdi) {
    if (aile == 6) return;  // IPv6 switched off on this machine
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "net");
  }
  std::string satir;
  std::getline(girdi, satir);  // header
  while (std::getline(girdi, satir)) {
    std::istringstream alanlar(satir);
    std::string sira, yerel, uzak, durum, kuyruk, zaman, yeniden, uid, sure;
    unsigned long inode = 0;
    if (!(alanlar >> sira >> yerel >> uzak >> durum >> kuyruk >> zaman >> yeniden >> uid >> sure >> inode)) continue;
    Soket s;
    s.protokol = protokol;
    s.tur = protokol == PROTOKOL_TCP ? TUR_AKIS : TUR_VERI_BIRIMI;
    s.aile = aile;
    bool bos = false;
    if (!uc_coz(yerel, aile, s.yerel, bos)) continue;
    Uc karsi;
    if (!uc_coz(uzak, aile, karsi, bos)) continue;
    if (!bos) s.uzak = karsi;
    std::uint32_t d = 0;
    if (!onaltilik(durum, d)) continue;
    s.durum = protokol == PROTOKOL_TCP ? tcp_durumu(d) : "NONE";
    if (inode != 0) {
      if (const auto it = sahipler.find(inode); it != sahipler.end()) s.sahip = it->second;
    }
    hedef.push_back(std::move(s));
  }
}

struct DiagSoketi {
  Soket soket;
  unsigned long inode = 0;
};

// Every socket of one family and protocol in one dump of the socket diagnostics: binary, and one
// pass over the kernel's table (reading the text tables walks it again for every page, which
// grows with every connection on the machine). False when the kernel does not answer.
bool diag_oku(int fd, std::uint8_t aile, std::uint8_t protokol, std::vector<DiagSoketi>& hedef) {
  const int ip_aile = aile == AF_INET ? 4 : 6;
  const auto oku = [&](std::span<const std::uint8_t> govde) {
    if (govde.size() < sizeof(inet_diag_msg)) return;
    inet_diag_msg m;
    std::memcpy(&m, govde.data(), sizeof m);
    if (m.idiag_family != aile) return;
    DiagSoketi d;
    Soket& s = d.soket;
    s.protokol = protokol == IPPROTO_TCP ? PROTOKOL_TCP : PROTOKOL_UDP;
    s.tur = protokol == IPPROTO_TCP ? TUR_AKIS : TUR_VERI_BIRIMI;
    s.aile = ip_aile;
    char metin[INET6_ADDRSTRLEN] = {};
    const int af = aile == AF_INET ? AF_INET : AF_INET6;
    if (::inet_ntop(af, m.id.idiag_src, metin, sizeof metin) == nullptr) return;
    s.yerel = {metin, ntohs(m.id.idiag_sport)};
    const std::size_t boy = aile == AF_INET ? 4 : 16;
    const auto* uzak = reinterpret_cast<const unsigned char*>(m.id.idiag_dst);
    const bool bos = m.id.idiag_dport == 0 && std::all_of(uzak, uzak + boy, [](unsigned char b) { return b == 0; });
    if (!bos) {
      if (::inet_ntop(af, m.id.idiag_dst, metin, sizeof metin) == nullptr) return;
      s.uzak = Uc{metin, ntohs(m.id.idiag_dport)};
    }
    s.durum = protokol == IPPROTO_TCP ? tcp_durumu(m.idiag_state) : "NONE";
    d.inode = m.idiag_inode;
    hedef.push_back(std::move(d));
  };
  std::vector<char> tampon(64 * 1024);
  const auto sonuc = soket_tanilama::diag_dok(fd, aile, protokol, 0xFFFFFFFF, 0,
                                              static_cast<std::uint32_t>(aile) << 8 | protokol, tampon, oku);
  // No such family here (IPv6 switched off): nothing to list.
  return sonuc.durum == soket_tanilama::DiagSonucu::Durum::tamam ||
         (sonuc.durum == soket_tanilama::DiagSonucu::Durum::reddedildi && ip_aile == 6);
}

// The cgroup hierarchy systemd keeps its units in; empty when systemd does not run here.
fs::path cgroup_koku() {
  std::error_code h;
  if (!fs::exists("/run/systemd/system", h)) return {};
  if (fs::exists("/sys/fs/cgroup/cgroup.controllers", h)) return "/sys/fs/cgroup";
  if (fs::is_directory("/sys/fs/cgroup/systemd", h)) return "/sys/fs/cgroup/systemd";
  return {};
}

void pidleri_topla(const fs::path& klasor, std::vector<std::uint32_t>& hedef) {
  std::ifstream girdi(klasor / "cgroup.procs");
  if (!girdi) {
    if (errno == EACCES || errno == EPERM) throw ErisimReddi("hizmet");
    if (errno == ENOENT) throw SurecYok("hizmet");
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "hizmet");
  }
  std::uint32_t pid = 0;
  while (girdi >> pid) hedef.push_back(pid);
  std::error_code h;
  for (fs::directory_iterator it(klasor, h), son; !h && it != son; it.increment(h)) {
    std::error_code t;
    if (it->is_directory(t)) pidleri_topla(it->path(), hedef);
  }
}

class LinuxSurecBilgisi final : public SurecBilgisi {
 public:
  std::vector<Surec> surecler() override {
    std::vector<Surec> sonuc;
    for (const std::uint32_t pid : pidler()) {
      if (auto s = surec_oku(pid)) sonuc.push_back(std::move(*s));
    }
    return sonuc;
  }

  std::optional<Surec> surec(std::uint32_t pid) override { return surec_oku(pid); }

  // The 22nd field of its stat line: clock ticks from boot to its start. The name before it is
  // in parentheses and may hold anything, so the fields are counted from the last ')'.
  std::optional<std::uint64_t> baslangic(std::uint32_t pid) override {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string satir;
    if (!stat || !std::getline(stat, satir)) return std::nullopt;
    const auto son = satir.rfind(')');
    if (son == std::string::npos) return std::nullopt;
    std::istringstream alanlar(satir.substr(son + 1));
    std::string alan;
    for (int i = 3; i <= 22; ++i) {
      if (!(alanlar >> alan)) return std::nullopt;
    }
    try {
      return std::stoull(alan);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  std::vector<Soket> soketler() override {
    if (auto s = diag_soketleri()) return std::move(*s);
    const auto sahipler = soket_sahipleri();
    std::vector<Soket> sonuc;
    tablo_oku("/proc/net/tcp", PROTOKOL_TCP, 4, sahipler, sonuc);
    tablo_oku("/proc/net/tcp6", PROTOKOL_TCP, 6, sahipler, sonuc);
    tablo_oku("/proc/net/udp", PROTOKOL_UDP, 4, sahipler, sonuc);
    tablo_oku("/proc/net/udp6", PROTOKOL_UDP, 6, sahipler, sonuc);
    return sonuc;
  }

  ~LinuxSurecBilgisi() override {
    if (diag_fd_ >= 0) ::close(diag_fd_);
  }

  std::vector<Hizmet> hizmetler() override {
    const fs::path kok = cgroup_koku();
    std::vector<Hizmet> sonuc;
    if (kok.empty()) return sonuc;
    std::error_code h;
    fs::recursive_directory_iterator it(kok, fs::directory_options::skip_permission_denied, h);
    if (h) throw std::system_error(h.value(), std::generic_category(), "cgroup");
    for (fs::recursive_directory_iterator son; it != son; it.increment(h)) {
      if (h) throw std::system_error(h.value(), std::generic_category(), "cgroup");
      std::error_code t;
      if (!it->is_directory(t)) continue;
      const std::string ad = it->path().filename().string();
      if (ad.size() > 8 && ad.ends_with(".service")) sonuc.push_back({ad, "", it->path().string()});
    }
    std::sort(sonuc.begin(), sonuc.end(), [](const Hizmet& a, const Hizmet& b) { return a.kimlik < b.kimlik; });
    return sonuc;
  }

  std::vector<std::uint32_t> hizmet_pidleri(const Hizmet& hizmet) override {
    std::vector<std::uint32_t> sonuc;
    pidleri_topla(hizmet.kimlik, sonuc);
    std::sort(sonuc.begin(), sonuc.end());
    sonuc.erase(std::unique(sonuc.begin(), sonuc.end()), sonuc.end());
    return sonuc;
  }

 private:
  // The owners are remembered by inode while their socket lives (and the owner too): the fd
  // links are read again only for a socket not seen before, so a thousand idle connections cost
  // one dump each time and no pass over the processes.
  std::optional<std::vector<Soket>> diag_soketleri() {
    std::lock_guard<std::mutex> kilit(kilit_);
    if (diag_fd_ < 0) diag_fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag_fd_ < 0) return std::nullopt;
    std::vector<DiagSoketi> satirlar;
    for (const std::uint8_t protokol : {std::uint8_t{IPPROTO_TCP}, std::uint8_t{IPPROTO_UDP}}) {
      for (const std::uint8_t aile : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
        if (!diag_oku(diag_fd_, aile, protokol, satirlar)) {
          // An answer half read would confuse the next question: a fresh socket then.
          ::close(diag_fd_);
          diag_fd_ = -1;
          return std::nullopt;
        }
      }
    }
    std::unordered_map<unsigned long, std::optional<std::uint32_t>> sahipler;
    std::unordered_set<unsigned long> aranan;
    std::unordered_map<std::uint32_t, bool> yasiyor;
    for (const auto& d : satirlar) {
      if (d.inode == 0 || sahipler.contains(d.inode)) continue;
      const auto it = sahip_onbellek_.find(d.inode);
      if (it != sahip_onbellek_.end()) {
        const auto pid = it->second;
        bool canli = true;
        if (pid) {
          auto [y, yeni] = yasiyor.try_emplace(*pid, false);
          if (yeni) y->second = ::access(("/proc/" + std::to_string(*pid) + "/fd").c_str(), F_OK) == 0;
          canli = y->second;
        }
        if (canli) {
          sahipler.emplace(d.inode, pid);
          continue;
        }
      }
      aranan.insert(d.inode);
    }
    if (!aranan.empty()) {
      const auto bulunan = soket_sahipleri(&aranan);
      // An inode no process holds (a kernel socket, another namespace's) is remembered as such.
      for (const unsigned long inode : aranan) {
        const auto it = bulunan.find(inode);
        sahipler.emplace(inode, it == bulunan.end() ? std::nullopt : std::optional<std::uint32_t>(it->second));
      }
    }
    std::vector<Soket> sonuc;
    sonuc.reserve(satirlar.size());
    for (auto& d : satirlar) {
      if (d.inode != 0) d.soket.sahip = sahipler[d.inode];
      sonuc.push_back(std::move(d.soket));
    }
    sahip_onbellek_ = std::move(sahipler);
    return sonuc;
  }

  std::mutex kilit_;
  int diag_fd_ = -1;
  std::unordered_map<unsigned long, std::optional<std::uint32_t>> sahip_onbellek_;
};

}  // namespace

std::uint32_t sistem_pid_siniri() noexcept { return 0; }

std::unique_ptr<SurecBilgisi> olustur() { return std::make_unique<LinuxSurecBilgisi>(); }

}  // namespace norvasta::platform::surec_bilgisi
