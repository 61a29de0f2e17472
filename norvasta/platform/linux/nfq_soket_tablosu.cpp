/*
 * Reads the text of the kernel's socket tables and turns the changes between two readings into
 * flow events. tablo_coz makes rows from the text, and guncelle compares them with the flows it
 * already knows. For new sockets it asks the supplied owner lookup for a pid; sahipleri_bul is
 * such a lookup, built on the fd links of the processes. A flow is announced only once its owner
 * is known, so sockets without one wait in sahipsiz_ and are tried again on later calls. The known
 * flows and the waiting ones are kept between calls without a lock.
 */
#include "norvasta/platform/linux/nfq_soket_tablosu.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace norvasta::platform::nfq {
namespace {

using paket_surucusu::Adres;

// The whole text must be hexadecimal: "1F90" gives 8080, while an empty text or "1F9x" is refused.
bool onaltilik(std::string_view s, std::uint64_t& deger) {
  if (s.empty()) return false;
  const auto [son, hata] = std::from_chars(s.data(), s.data() + s.size(), deger, 16);
  return hata == std::errc() && son == s.data() + s.size();
}

// Runs of blanks and tabs count as one separator, so the padded columns give no empty fields. The
// views point into satir and are valid only as long as its text.
std::vector<std::string_view> alanlar(std::string_view satir) {
  std::vector<std::string_view> sonuc;
  std::size_t i = 0;
  while (i < satir.size()) {
    while (i < satir.size() && (satir[i] == ' ' || satir[i] == '\t')) ++i;
    const std::size_t bas = i;
    while (i < satir.size() && satir[i] != ' ' && satir[i] != '\t') ++i;
    if (i > bas) sonuc.push_back(satir.substr(bas, i - bas));
  }
  return sonuc;
}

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

}  // namespace

std::vector<SoketSatiri> tablo_coz(std::string_view metin, std::uint8_t protokol, bool ipv6) {
  std::vector<SoketSatiri> satirlar;
  // The address is printed as hexadecimal digits, 8 for IPv4 and 32 for IPv6, so the colon's
  // position shows whether the row fits the table asked for.
  const std::size_t adres_uzunlugu = ipv6 ? 32 : 8;
  std::size_t bas = 0;
  while (bas < metin.size()) {
    std::size_t son = metin.find('\n', bas);
    if (son == std::string_view::npos) son = metin.size();
    const auto a = alanlar(metin.substr(bas, son - bas));
    bas = son + 1;
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
    if (a.size() < 10 || a[0].empty() || a[0].back() != ':') continue;
    const auto iki_nokta = a[1].find(':');
    if (iki_nokta != adres_uzunlugu) continue;
    std::uint64_t port = 0, durum = 0, inode = 0;
    // In "0100007F:1F90" the part after the colon is the port, 8080. The range check comes before
    // the value is narrowed to 16 bits.
    if (!onaltilik(a[1].substr(iki_nokta + 1), port) || port > 0xFFFF) continue;
    if (!onaltilik(a[3], durum) || durum > 0xFF) continue;
    const auto [s, h] = std::from_chars(a[9].data(), a[9].data() + a[9].size(), inode);
    if (h != std::errc() || s != a[9].data() + a[9].size()) continue;
    satirlar.push_back({protokol, ipv6, static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(durum), inode});
  }
  return satirlar;
}

std::unordered_map<std::uint64_t, std::uint32_t> sahipleri_bul(const std::set<std::uint64_t>& inodelar,
                                                               const std::filesystem::path& kok) {
  std::unordered_map<std::uint64_t, std::uint32_t> sonuc;
  if (inodelar.empty()) return sonuc;
  DIR* surecler = ::opendir(kok.c_str());
  if (surecler == nullptr) return sonuc;
  std::vector<std::uint32_t> pidler;
  while (const dirent* s = ::readdir(surecler)) {
    std::uint32_t pid = 0;
    const std::string_view ad(s->d_name);
    const auto [son, hata] = std::from_chars(ad.data(), ad.data() + ad.size(), pid);
    // Only names that are wholly a number are processes; "self" or "net" is skipped.
    if (hata != std::errc() || son != ad.data() + ad.size() || pid == 0) continue;
    pidler.push_back(pid);
  }
  ::closedir(surecler);
  // Newest first: a new connection most often belongs to a new process, which may not live long.
  std::sort(pidler.rbegin(), pidler.rend());
  char hedef[64];
  for (const std::uint32_t pid : pidler) {
    const std::string fd_klasoru = (kok / std::to_string(pid) / "fd").string();
    DIR* fdler = ::opendir(fd_klasoru.c_str());
    if (fdler == nullptr) continue;  // gone, or not ours to read
    const int klasor_fd = ::dirfd(fdler);
    while (const dirent* f = ::readdir(fdler)) {
      if (f->d_name[0] == '.') continue;
      // readlinkat adds no closing zero, so the text is handled by its length n. The shortest
      // match, "socket:[1]", has 10 characters, and the check for n < 10 also catches a failure's
      // -1.
      const ssize_t n = ::readlinkat(klasor_fd, f->d_name, hedef, sizeof hedef - 1);
      // "socket:[12345]"
      if (n < 10 || std::string_view(hedef, 8) != "socket:[" || hedef[n - 1] != ']') continue;
      std::uint64_t inode = 0;
      const auto [s2, h2] = std::from_chars(hedef + 8, hedef + n - 1, inode);
      if (h2 != std::errc() || s2 != hedef + n - 1 || !inodelar.contains(inode)) continue;
      // emplace keeps the first owner found: a socket shared by several processes goes to the one
      // with the highest pid.
      sonuc.emplace(inode, pid);
    }
    ::closedir(fdler);
    if (sonuc.size() == inodelar.size()) break;
  }
  return sonuc;
}

// Deleted flows are reported before new ones. A socket whose port changed is therefore deleted and
// then, in the same call, looked up again as a new flow.
void AkisFarki::guncelle(const std::vector<SoketSatiri>& tablo, Zaman simdi, std::deque<Adres>& olaylar) {
  std::set<std::pair<std::uint8_t, std::uint16_t>> dinleyen;
  // The pointers lead into tablo, so the map must not outlive this call.
  std::map<Anahtar, const SoketSatiri*> simdiki;
  for (const auto& s : tablo) {
    // Listening ports are gathered from the whole table before a direction is decided, as a
    // listener's row may come after those of its connections.
    if (s.protokol == 6 && s.durum == TCP_DINLEMEDE) {
      dinleyen.emplace(s.protokol, s.yerel_port);
      continue;
    }
    // A row without an owner or a port is no flow; a known flow whose row loses its inode is
    // deleted below.
    if (s.inode == 0 || s.yerel_port == 0) continue;
    simdiki.emplace(Anahtar{s.protokol, s.inode}, &s);
  }

  for (auto it = bilinen_.begin(); it != bilinen_.end();) {
    const auto bul = simdiki.find(it->first);
    if (bul != simdiki.end() && bul->second->yerel_port == it->second.yerel_port) {
      ++it;
      continue;
    }
    const Kayit& k = it->second;
    olaylar.push_back(olay(paket_surucusu::AKIS_SILINDI, it->first.first, k.yerel_port, k.pid, k.ipv6, k.giden));
    it = bilinen_.erase(it);
  }
  for (auto it = sahipsiz_.begin(); it != sahipsiz_.end();) {
    // Sockets that vanished before an owner was found are forgotten without an event, as they were
    // never announced.
    it = simdiki.contains(it->first) ? std::next(it) : sahipsiz_.erase(it);
  }

  std::set<std::uint64_t> aranan;
  for (const auto& [anahtar, satir] : simdiki) {
    if (bilinen_.contains(anahtar)) continue;
    const auto bekleyen = sahipsiz_.find(anahtar);
    // Its next time has not come, so this socket alone does not cause another walk over the
    // processes.
    if (bekleyen != sahipsiz_.end() && simdi < bekleyen->second.sonraki) continue;
    aranan.insert(satir->inode);
  }
  if (aranan.empty()) return;
  const auto sahipler = sahipci_(aranan);
  for (const auto& [anahtar, satir] : simdiki) {
    if (!aranan.contains(satir->inode) || bilinen_.contains(anahtar)) continue;
    const auto sahip = sahipler.find(satir->inode);
    if (sahip == sahipler.end()) {
      // An accepted connection is in the table before its fd is: ask again soon, then less often
      // (each look walks every process's fds).
      auto& bekleme = sahipsiz_[anahtar];
      bekleme.deneme = std::min(bekleme.deneme + 1, 4);
      // The tries wait 50 << 1 = 100 ms, then 200, 400 and 800; deneme stops at 4, so it stays at
      // 800.
      bekleme.sonraki = simdi + std::chrono::milliseconds(50 << bekleme.deneme);
      continue;
    }
    sahipsiz_.erase(anahtar);
    // A connection to one of our listening ports came in; anything else went out from here.
    const bool giden = !dinleyen.contains({satir->protokol, satir->yerel_port});
    // With a listener on TCP 443, a connection with local port 443 is inbound and one with 51000
    // outbound. UDP rows never enter dinleyen, so they count as outbound.
    const Kayit k{satir->yerel_port, sahip->second, satir->ipv6, giden};
    bilinen_.emplace(anahtar, k);
    olaylar.push_back(olay(paket_surucusu::AKIS_KURULDU, satir->protokol, k.yerel_port, k.pid, k.ipv6, k.giden));
  }
}

}  // namespace norvasta::platform::nfq
