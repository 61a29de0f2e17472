#include "norvasta/platform/linux/nfq/nfq_soket_tablosu.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvasta::platform::nfq {
namespace {

using paket_surucusu::Adres;

Adres olay(std::uint8_t kod, std::uint8_t protokol, std::uint16_t port, std::uint32_t pid, bool ipv6, bool giden) {
  Adres a;
  a.katman = paket_surucusu::Katman::FLOW;
  a.olay = kod;
  a.protokol = protokol;
  a.yerel_port = port;
  a.pid = pid;
  a.ipv6 = ipv6;
  a.giden = giden;
  return a;
}

// Hands each socket inode in an open fd folder of a process to her_biri, from its start; false
// when it cannot be read (the process has ended).
template <typename F>
bool klasoru_gez(int klasor_fd, F&& her_biri) {
  if (::lseek(klasor_fd, 0, SEEK_SET) != 0) return false;
  alignas(dirent64) char tampon[16384];
  char hedef[64];
  for (;;) {
    const ssize_t n = ::getdents64(klasor_fd, tampon, sizeof tampon);
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t k = 0; k < n;) {
      const auto* f = reinterpret_cast<const dirent64*>(tampon + k);
      k += f->d_reclen;
      if (f->d_name[0] == '.') continue;
      const ssize_t m = ::readlinkat(klasor_fd, f->d_name, hedef, sizeof hedef - 1);
      // "socket:[12345]"
      if (m < 10 || std::string_view(hedef, 8) != "socket:[" || hedef[m - 1] != ']') continue;
      std::uint32_t inode = 0;
      const auto [s, h] = std::from_chars(hedef + 8, hedef + m - 1, inode);
      if (h != std::errc() || s != hedef + m - 1) continue;
      her_biri(inode);
    }
    // The kernel fills the room while fds remain: with room left over, the listing has ended.
    if (static_cast<std::size_t>(n) + 256 < sizeof tampon) return true;
  }
}

int klasor_ac(const std::filesystem::path& kok, std::uint32_t pid) {
  return ::open((kok / std::to_string(pid) / "fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Hands each socket inode one process holds to her_biri; false when its fds cannot be read.
template <typename F>
bool soketleri_gez(const std::filesystem::path& kok, std::uint32_t pid, F&& her_biri) {
  const int klasor = klasor_ac(kok, pid);
  if (klasor < 0) return false;  // gone, or not ours to read
  const bool okundu = klasoru_gez(klasor, her_biri);
  ::close(klasor);
  return okundu;
}

// Walks one process's fds; true when every inode asked for is found.
bool sureci_tara(const std::filesystem::path& kok, std::uint32_t pid, const std::set<std::uint32_t>& inodelar,
                 std::unordered_map<std::uint32_t, std::uint32_t>& sonuc) {
  soketleri_gez(kok, pid, [&](std::uint32_t inode) {
    if (inodelar.contains(inode)) sonuc.emplace(inode, pid);
  });
  return sonuc.size() == inodelar.size();
}

// The numeric entries under kok (processes), newest first.
std::vector<std::uint32_t> pidler(const std::filesystem::path& kok) {
  std::vector<std::uint32_t> sonuc;
  DIR* surecler = ::opendir(kok.c_str());
  if (surecler == nullptr) return sonuc;
  while (const dirent* s = ::readdir(surecler)) {
    std::uint32_t pid = 0;
    const std::string_view ad(s->d_name);
    const auto [son, hata] = std::from_chars(ad.data(), ad.data() + ad.size(), pid);
    if (hata != std::errc() || son != ad.data() + ad.size() || pid == 0) continue;
    sonuc.push_back(pid);
  }
  ::closedir(surecler);
  // A new connection most often belongs to a new process, which may not live long.
  std::sort(sonuc.rbegin(), sonuc.rend());
  return sonuc;
}

}  // namespace

std::optional<SoketSatiri> diag_coz(std::span<const std::uint8_t> ileti, std::uint8_t varsayilan_protokol) {
  inet_diag_msg m;
  if (ileti.size() < sizeof m) return std::nullopt;
  std::memcpy(&m, ileti.data(), sizeof m);
  if (m.idiag_family != AF_INET && m.idiag_family != AF_INET6) return std::nullopt;
  SoketSatiri s;
  s.protokol = varsayilan_protokol;
  s.ipv6 = m.idiag_family == AF_INET6;
  s.yerel_port = ntohs(m.id.idiag_sport);
  s.durum = m.idiag_state;
  s.inode = m.idiag_inode;
  s.cerez = static_cast<std::uint64_t>(m.id.idiag_cookie[1]) << 32 | m.id.idiag_cookie[0];
  // The attributes follow, each aligned; only the protocol is of use here.
  std::size_t konum = NLMSG_ALIGN(sizeof m);
  while (konum + sizeof(nlattr) <= ileti.size()) {
    nlattr a;
    std::memcpy(&a, ileti.data() + konum, sizeof a);
    if (a.nla_len < sizeof a || konum + a.nla_len > ileti.size()) break;
    if ((a.nla_type & NLA_TYPE_MASK) == INET_DIAG_PROTOCOL && a.nla_len >= sizeof a + 1) {
      s.protokol = ileti[konum + sizeof a];
    }
    konum += NLA_ALIGN(a.nla_len);
  }
  if (s.protokol != IPPROTO_TCP && s.protokol != IPPROTO_UDP) return std::nullopt;
  return s;
}

std::unordered_map<std::uint32_t, std::uint32_t> sahipleri_bul(const std::set<std::uint32_t>& inodelar,
                                                               const std::filesystem::path& kok,
                                                               std::span<const std::uint32_t> once) {
  std::unordered_map<std::uint32_t, std::uint32_t> sonuc;
  if (inodelar.empty()) return sonuc;
  for (const std::uint32_t pid : once) {
    if (sureci_tara(kok, pid, inodelar, sonuc)) return sonuc;
  }
  for (const std::uint32_t pid : pidler(kok)) {
    if (std::find(once.begin(), once.end(), pid) != once.end()) continue;
    if (sureci_tara(kok, pid, inodelar, sonuc)) break;
  }
  return sonuc;
}

SahipDizini& SahipDizini::ortak() {
  static SahipDizini dizin;
  return dizin;
}

bool SahipDizini::yasiyor(std::uint32_t pid) const {
  return ::access((kok_ / std::to_string(pid)).c_str(), F_OK) == 0;
}

SahipDizini::~SahipDizini() {
  for (const auto& [pid, fd] : klasorler_) ::close(fd);
}

bool SahipDizini::tara(std::uint32_t pid) {
  if (dizin_.size() >= EN_COK) dizin_.clear();
  const auto dosyala = [&](std::uint32_t inode) { dizin_[inode] = pid; };
  // The latest owners' folders stay open: each look at them is then a rewind and one listing.
  const bool son_mu = std::find(son_.begin(), son_.end(), pid) != son_.end();
  if (!son_mu) return soketleri_gez(kok_, pid, dosyala);
  auto it = klasorler_.find(pid);
  if (it == klasorler_.end()) {
    const int fd = klasor_ac(kok_, pid);
    if (fd < 0) return false;
    it = klasorler_.emplace(pid, fd).first;
  }
  if (klasoru_gez(it->second, dosyala)) return true;
  ::close(it->second);
  klasorler_.erase(it);
  return false;
}

void SahipDizini::son_birak(std::uint32_t pid) {
  if (const auto it = klasorler_.find(pid); it != klasorler_.end()) {
    ::close(it->second);
    klasorler_.erase(it);
  }
}

std::unordered_map<std::uint32_t, std::uint32_t> SahipDizini::bul(const std::set<std::uint32_t>& inodelar,
                                                                   Tarama tarama) {
  std::unordered_map<std::uint32_t, std::uint32_t> sonuc;
  std::lock_guard<std::mutex> l(kilit_);
  std::set<std::uint32_t> eksik;
  const auto topla = [&] {
    for (auto it = eksik.begin(); it != eksik.end();) {
      const auto d = dizin_.find(*it);
      if (d == dizin_.end()) {
        ++it;
        continue;
      }
      sonuc.emplace(*it, d->second);
      it = eksik.erase(it);
    }
  };
  for (const std::uint32_t inode : inodelar) {
    const auto d = dizin_.find(inode);
    // A process that ended took its entries with it.
    if (d != dizin_.end() && yasiyor(d->second)) {
      sonuc.emplace(inode, d->second);
    } else {
      eksik.insert(inode);
    }
  }
  const auto son_tut = [&](std::uint32_t pid) {
    std::erase(son_, pid);
    son_.insert(son_.begin(), pid);
    if (son_.size() > SON_SAYISI) {
      son_birak(son_.back());
      son_.pop_back();
    }
  };
  for (std::size_t i = 0; i < son_.size() && !eksik.empty(); ++i) {
    const std::uint32_t pid = son_[i];
    if (!tara(pid)) {
      son_birak(pid);
      son_.erase(son_.begin() + static_cast<std::ptrdiff_t>(i--));
      continue;
    }
    topla();
  }
  // Then the processes just started: a new program's first socket.
  for (std::size_t i = 0; i < yeniler_.size() && !eksik.empty(); ++i) {
    const std::uint32_t pid = yeniler_[i];
    if (std::find(son_.begin(), son_.end(), pid) != son_.end()) continue;
    const std::size_t once = eksik.size();
    if (!tara(pid)) {
      yeniler_.erase(yeniler_.begin() + static_cast<std::ptrdiff_t>(i--));
      continue;
    }
    topla();
    if (eksik.size() != once) son_tut(pid);
  }
  const auto simdi = std::chrono::steady_clock::now();
  const auto aralik = tarama == Tarama::seyrek ? std::max(tam_aralik_, std::chrono::steady_clock::duration(SEYREK_ARALIK))
                                              : tam_aralik_;
  const bool tam_zamani = tarama == Tarama::her_zaman ||
                          (tarama != Tarama::son && (!son_tam_ || simdi - *son_tam_ >= aralik));
  if (!eksik.empty() && tam_zamani) {
    son_tam_ = simdi;
    for (const std::uint32_t pid : pidler(kok_)) {
      if (std::find(son_.begin(), son_.end(), pid) != son_.end()) continue;
      if (!tara(pid)) continue;
      const std::size_t once = eksik.size();
      topla();
      if (eksik.size() != once) son_tut(pid);
      if (eksik.empty()) break;
    }
    // A socket no process holds any more was closed before it could be found: the process that
    // holds the socket made nearest to it (the kernel numbers sockets in the order they are made)
    // is most likely making them, and is looked at first from now on.
    for (const std::uint32_t inode : eksik) {
      std::uint32_t en_yakin = 0, fark = YAKIN_INODE;
      for (const auto& [diger, pid] : dizin_) {
        const std::uint32_t f = diger > inode ? diger - inode : inode - diger;
        if (f < fark) {
          fark = f;
          en_yakin = pid;
        }
      }
      if (en_yakin != 0 && std::find(son_.begin(), son_.end(), en_yakin) == son_.end()) son_tut(en_yakin);
    }
  }
  for (const auto& [inode, pid] : sonuc) {
    if (std::find(son_.begin(), son_.end(), pid) == son_.end()) son_tut(pid);
  }
  return sonuc;
}

std::optional<std::uint32_t> SahipDizini::tutan(std::uint32_t inode, std::span<const std::uint32_t> adaylar) {
  std::lock_guard<std::mutex> l(kilit_);
  const auto aday_mi = [&](std::uint32_t pid) { return std::find(adaylar.begin(), adaylar.end(), pid) != adaylar.end(); };
  if (const auto d = dizin_.find(inode); d != dizin_.end() && aday_mi(d->second) && yasiyor(d->second)) {
    return d->second;
  }
  for (const std::uint32_t pid : adaylar) {
    // Read again: the index may name a process that held the inode before.
    if (!tara(pid)) continue;
    if (const auto d = dizin_.find(inode); d != dizin_.end() && d->second == pid) return pid;
  }
  return std::nullopt;
}

void SahipDizini::yeni_surec(std::uint32_t pid) {
  std::lock_guard<std::mutex> l(kilit_);
  std::erase(yeniler_, pid);
  yeniler_.insert(yeniler_.begin(), pid);
  if (yeniler_.size() > YENI_SAYISI) yeniler_.pop_back();
}

void SahipDizini::surec_bitti(std::uint32_t pid) {
  std::lock_guard<std::mutex> l(kilit_);
  std::erase(yeniler_, pid);
  if (std::find(son_.begin(), son_.end(), pid) != son_.end()) {
    son_birak(pid);
    std::erase(son_, pid);
  }
}

bool SahipDizini::tam_tarama_zamani() const {
  std::lock_guard<std::mutex> l(kilit_);
  return !son_tam_ || std::chrono::steady_clock::now() - *son_tam_ >= tam_aralik_;
}

std::vector<std::uint32_t> SahipDizini::surecler() const { return pidler(kok_); }

std::optional<std::string> SahipDizini::exe(std::uint32_t pid) const {
  char hedef[4096];
  const ssize_t n = ::readlink((kok_ / std::to_string(pid) / "exe").c_str(), hedef, sizeof hedef);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof hedef) return std::nullopt;
  std::string yol(hedef, static_cast<std::size_t>(n));
  // The file was replaced or removed while the program runs: still the program at that path.
  constexpr std::string_view silindi = " (deleted)";
  if (yol.size() > silindi.size() && yol.ends_with(silindi)) yol.resize(yol.size() - silindi.size());
  return yol;
}

void AkisDefteri::isle(const std::vector<SoketSatiri>& satirlar, bool tam, std::deque<Adres>& olaylar) {
  if (tam) {
    std::set<std::uint64_t> simdiki;
    for (const auto& s : satirlar) simdiki.insert(s.cerez);
    for (auto it = bilinen_.begin(); it != bilinen_.end();) {
      if (simdiki.contains(it->first)) {
        ++it;
        continue;
      }
      const Kayit& k = it->second;
      olaylar.push_back(olay(paket_surucusu::AKIS_SILINDI, k.protokol, k.yerel_port, k.pid, k.ipv6, k.giden));
      it = bilinen_.erase(it);
    }
  }
  std::set<std::uint32_t> aranan;
  for (const auto& s : satirlar) {
    if (s.inode != 0 && s.yerel_port != 0 && !bilinen_.contains(s.cerez)) aranan.insert(s.inode);
  }
  if (aranan.empty()) return;
  const auto sahipler = sahipci_(aranan, son_pidler_);
  const auto sahipli = [&](const SoketSatiri& s) { return s.inode != 0 && sahipler.contains(s.inode); };
  const auto dinleyen = [](const SoketSatiri& s) { return s.protokol == IPPROTO_TCP && s.durum == TCP_DINLEMEDE; };
  for (const auto& s : satirlar) {
    if (s.yerel_port == 0 || !sahipli(s) || bilinen_.contains(s.cerez)) continue;
    const auto ayni_port = [&](const SoketSatiri& o) {
      return o.protokol == s.protokol && o.yerel_port == s.yerel_port;
    };
    // A connection to one of our listening ports came in; anything else went out from here.
    const bool gelen = std::any_of(satirlar.begin(), satirlar.end(), [&](const SoketSatiri& o) {
      return ayni_port(o) && dinleyen(o);
    });
    if (dinleyen(s)) {
      if (tam) continue;  // listing everything: the port's connections speak for themselves
      const bool baskasi = std::any_of(satirlar.begin(), satirlar.end(), [&](const SoketSatiri& o) {
        return ayni_port(o) && !dinleyen(o) && sahipli(o);
      });
      if (baskasi) continue;
    }
    const std::uint32_t pid = sahipler.at(s.inode);
    const Kayit k{s.protokol, s.yerel_port, pid, s.ipv6, !gelen};
    bilinen_.emplace(s.cerez, k);
    olaylar.push_back(olay(paket_surucusu::AKIS_KURULDU, k.protokol, k.yerel_port, k.pid, k.ipv6, k.giden));
    std::erase(son_pidler_, pid);
    son_pidler_.insert(son_pidler_.begin(), pid);
    if (son_pidler_.size() > SON_PID_SAYISI) son_pidler_.pop_back();
  }
}

void AkisDefteri::silindi(std::uint64_t cerez, std::deque<Adres>& olaylar) {
  const auto it = bilinen_.find(cerez);
  if (it == bilinen_.end()) return;
  const Kayit& k = it->second;
  olaylar.push_back(olay(paket_surucusu::AKIS_SILINDI, k.protokol, k.yerel_port, k.pid, k.ipv6, k.giden));
  bilinen_.erase(it);
}

}  // namespace norvasta::platform::nfq
