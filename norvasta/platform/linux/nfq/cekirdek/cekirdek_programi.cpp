#include "norvasta/platform/linux/nfq/cekirdek/cekirdek_programi.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <bpf/bpf.h>
#include <bpf/libbpf.h>
#include <linux/bpf.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "soket_izleyici.skel.h"

namespace norvasta::platform::nfq::cekirdek_programi {

using paket_surucusu::PaketSurucusuHatasi;

namespace {

constexpr std::uint32_t TOPLU = 4096;
// Netfilter programs: their type, attach type, the hook (local in), the families, and the late-
// packet counter's place there (after the host's filter and security tables).
constexpr std::uint32_t PROG_NETFILTER = 32;
constexpr std::uint32_t BAGLANTI_NETFILTER = 45;
constexpr std::uint32_t KANCA_GELEN = 1;
constexpr std::uint32_t AILE_IPV4 = 2;
constexpr std::uint32_t AILE_IPV6 = 10;
constexpr std::int32_t SONLAR_ONCELIGI = 1000;
// Another namespace's closed socket's entry goes after this many readings (a minute).
constexpr std::uint32_t YABANCI_TUR = 300;
// A closed socket's entry goes once it has counted nothing for this many readings. One is enough:
// a packet that comes later makes a new entry (from its socket's storage while an orphaned
// connection lives on, or from its ends once none does). Each reading copies every entry, so at
// tens of thousands of connections a second the closed ones are most of its work.
constexpr std::uint32_t SESSIZ_TUR = 1;

// libbpf's own messages hold paths and program text: never printed.
int sessiz(libbpf_print_level, const char*, va_list) { return 0; }

[[noreturn]] void hata(const char* ne, int kod) {
  throw PaketSurucusuHatasi(std::string("The kernel programs could not be used: ") + ne, kod < 0 ? -kod : kod);
}

struct Ortak {
  std::mutex kilit;
  bool denendi = false;
  std::shared_ptr<CekirdekProgrami> program;
  std::optional<Neden> neden;
  std::filesystem::path cgroup;
};
Ortak& ortak_durum() {
  static Ortak o;
  return o;
}
// On unless a test (or the environment) forces the netfilter path.
std::atomic<bool> kapali_{false};

}  // namespace

namespace {

// The kernel's device number: major in the high bits above 20, minor below.
std::uint64_t aygit_numarasi(dev_t aygit) {
  return (static_cast<std::uint64_t>(major(aygit)) << 20) | minor(aygit);
}

}  // namespace

std::optional<Program> program(const std::string& yol) {
  struct stat st {};
  if (::stat(yol.c_str(), &st) != 0) return std::nullopt;
  return Program{aygit_numarasi(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<Yer> yer(const std::string& yol) {
  const auto bolu = yol.rfind('/');
  if (bolu == std::string::npos || bolu + 1 >= yol.size()) return std::nullopt;
  struct stat st {};
  if (::stat(bolu == 0 ? "/" : yol.substr(0, bolu).c_str(), &st) != 0) return std::nullopt;
  Yer y;
  y.aygit = aygit_numarasi(st.st_dev);
  y.klasor = static_cast<std::uint64_t>(st.st_ino);
  const std::string_view ad = std::string_view(yol).substr(bolu + 1);
  y.uzunluk = static_cast<std::uint32_t>(ad.size());
  std::memcpy(y.ad.data(), ad.data(), std::min(ad.size(), y.ad.size() - 1));
  return y;
}

std::filesystem::path cgroup2_koku() {
  std::ifstream girdi("/proc/self/mountinfo");
  std::string satir;
  while (std::getline(girdi, satir)) {
    // ... mount-point ... - fstype source options
    const auto ayrac = satir.find(" - ");
    if (ayrac == std::string::npos) continue;
    std::istringstream tur(satir.substr(ayrac + 3));
    std::string fs;
    tur >> fs;
    if (fs != "cgroup2") continue;
    std::istringstream ss(satir);
    std::string parca[5];
    for (auto& p : parca) ss >> p;
    return parca[4];
  }
  return {};
}

namespace {

// Runs an iterator program once, to its end: 0 or the error number.
int dolas(bpf_program* program) {
  bpf_link* bag = bpf_program__attach_iter(program, nullptr);
  if (bag == nullptr) return errno;
  const int fd = bpf_iter_create(bpf_link__fd(bag));
  int e = fd < 0 ? errno : 0;
  if (fd >= 0) {
    char tampon[256];
    ssize_t n;
    while ((n = ::read(fd, tampon, sizeof tampon)) > 0) {
    }
    if (n < 0) e = errno;
    ::close(fd);
  }
  bpf_link__destroy(bag);
  return e;
}

}  // namespace

CekirdekProgrami::CekirdekProgrami(const std::filesystem::path& cgroup) {
  libbpf_set_print(sessiz);
  if (::access("/sys/kernel/btf/vmlinux", R_OK) != 0) hata("the kernel has no type information (BTF)", ENOTSUP);
  cgroup_fd_ = ::open(cgroup.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (cgroup_fd_ < 0) hata("no cgroup v2 tree", errno);
  // The late-packet counter needs netfilter programs (Linux 6.4): without them the rest loads alone.
  int yukleme = 0;
  for (const bool sonlar : {true, false}) {
    iskelet_ = soket_izleyici__open();
    if (iskelet_ == nullptr) {
      const int e = errno;
      ::close(cgroup_fd_);
      hata("open", e);
    }
    bpf_program* p = iskelet_->progs.sahipsiz_gelen;
    bpf_program__set_type(p, static_cast<bpf_prog_type>(PROG_NETFILTER));
    bpf_program__set_expected_attach_type(p, static_cast<bpf_attach_type>(BAGLANTI_NETFILTER));
    bpf_program__set_autoload(p, sonlar);
    yukleme = soket_izleyici__load(iskelet_);
    if (yukleme == 0 || !sonlar) break;
    soket_izleyici__destroy(iskelet_);
    iskelet_ = nullptr;
  }
  const auto birak = [this](const char* ne, int e) {
    bpf_link__destroy(tcp_dolasma_);
    tcp_dolasma_ = nullptr;
    bpf_link__destroy(udp_dolasma_);
    udp_dolasma_ = nullptr;
    soket_izleyici__destroy(iskelet_);
    iskelet_ = nullptr;
    ::close(cgroup_fd_);
    hata(ne, e);
  };
  if (yukleme != 0) birak("load", yukleme);
  // The namespace that loads them is counted from the start, before its reader asks.
  okunacak(ag_cerezi());
  auto& p = iskelet_->progs;
  auto& l = iskelet_->links;
  const std::pair<bpf_program*, bpf_link**> baglar[] = {
      {p.soket_acildi, &l.soket_acildi}, {p.soket_kapandi, &l.soket_kapandi}, {p.baglan4, &l.baglan4},
      {p.baglan6, &l.baglan6},           {p.gonder4, &l.gonder4},             {p.gonder6, &l.gonder6},
      {p.giden, &l.giden},               {p.gelen, &l.gelen},
  };
  for (const auto& [prog, bag] : baglar) {
    *bag = bpf_program__attach_cgroup(prog, cgroup_fd_);
    if (*bag == nullptr) birak("attach", errno);
  }
  tcp_dolasma_ = bpf_program__attach_iter(p.tcp_isaretle, nullptr);
  if (tcp_dolasma_ == nullptr) birak("iterator", errno);
  udp_dolasma_ = bpf_program__attach_iter(p.udp_isaretle, nullptr);
  if (udp_dolasma_ == nullptr) birak("iterator", errno);
  // The sockets that were there before: named once, now that every new one is.
  for (bpf_program* dolasma : {p.dinleyenleri_topla, p.eskileri_topla, p.eskileri_tani_tcp, p.eskileri_tani_udp}) {
    if (const int e = dolas(dolasma); e != 0) birak("the sockets open at the start", e);
  }
  anahtarlar_.resize(TOPLU);
  degerler_.resize(TOPLU);
  onceki_.reserve(TOPLU);
}

namespace {

struct AgAlaniBaglari {
  std::vector<int> fdler;
  ~AgAlaniBaglari() {
    for (const int fd : fdler) ::close(fd);
  }
};

// A netfilter program's link in the calling thread's namespace (the kernel's own headers here
// predate them: the attribute laid out as the kernel reads it).
int netfilter_bagla(int prog_fd, std::uint32_t aile) {
  struct NetfilterBagi {
    std::uint32_t prog_fd, hedef, tur, bayraklar;
    std::uint32_t aile, kanca;
    std::int32_t oncelik;
    std::uint32_t nf_bayraklar;
  } b{static_cast<std::uint32_t>(prog_fd), 0, BAGLANTI_NETFILTER, 0, aile, KANCA_GELEN, SONLAR_ONCELIGI, 0};
  union bpf_attr nit;
  std::memset(&nit, 0, sizeof nit);
  static_assert(sizeof b <= sizeof nit);
  std::memcpy(&nit, &b, sizeof b);
  return static_cast<int>(::syscall(__NR_bpf, BPF_LINK_CREATE, &nit, sizeof nit));
}

}  // namespace

namespace {

// A process's socket descriptors, with the inode of each one's file.
std::vector<std::pair<int, std::uint64_t>> soket_tanimlari(const std::string& kok) {
  std::vector<std::pair<int, std::uint64_t>> soketler;
  if (DIR* d = ::opendir((kok + "/fd").c_str())) {
    while (const dirent* g = ::readdir(d)) {
      char hedef[64];
      const std::string yol = kok + "/fd/" + g->d_name;
      const ssize_t n = ::readlink(yol.c_str(), hedef, sizeof hedef - 1);
      if (n <= 0) continue;
      hedef[n] = '\0';
      if (std::strncmp(hedef, "socket:[", 8) == 0) {
        soketler.emplace_back(std::atoi(g->d_name), std::strtoull(hedef + 8, nullptr, 10));
      }
    }
    ::closedir(d);
  }
  return soketler;
}

// ISARET_SINIRLI on or off on the socket behind a copy of a process's descriptor.
void sinirli_isaret(int fd, bool sinirli) {
  std::uint32_t isaret = 0;
  socklen_t boy = sizeof isaret;
  if (::getsockopt(fd, SOL_SOCKET, SO_MARK, &isaret, &boy) != 0) return;
  const std::uint32_t yeni = sinirli ? (isaret | ISARET_SINIRLI) : (isaret & ~ISARET_SINIRLI);
  if (yeni != isaret) ::setsockopt(fd, SOL_SOCKET, SO_MARK, &yeni, sizeof yeni);
}

}  // namespace

void CekirdekProgrami::devral(std::uint32_t pid) {
  const std::string kok = "/proc/" + std::to_string(pid);
  const auto soketler = soket_tanimlari(kok);
  if (soketler.empty()) return;
  const auto p = program(kok + "/exe");
  if (!p) return;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return;
  std::uint32_t durum = 0;
  {
    std::lock_guard kilit(durum_kilidi_);
    if (const auto it = yazilan_.find(*p); it != yazilan_.end()) durum = it->second;
  }
  const int harita = bpf_map__fd(iskelet_->maps.soketler);
  for (const auto& [hedef_fd, _] : soketler) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, hedef_fd, 0));
    if (fd < 0) continue;
    ns_soket s{};
    // Only a socket the programs follow (TCP or UDP, with its storage): the rest is not ours.
    if (bpf_map_lookup_elem(harita, &fd, &s) == 0 && (s.program.aygit != p->aygit || s.program.dugum != p->dugum)) {
      s.program = {p->aygit, p->dugum};
      s.yer = 0;  // the new program's state is its own (its path's is filed under its file at its exec)
      s.tgid = pid;
      s.nesil = 0;  // its state is taken again at its next packet
      bpf_map_update_elem(harita, &fd, &s, BPF_EXIST);
      // Its packets go to the queue by the new holder's state.
      sinirli_isaret(fd, (durum & SINIRLI) != 0);
    }
    ::close(fd);
  }
  ::close(pidfd);
}

std::shared_ptr<void> CekirdekProgrami::ag_alanina_bagla() {
  const int prog_fd = bpf_program__fd(iskelet_->progs.sahipsiz_gelen);
  if (prog_fd < 0) return nullptr;
  struct stat st {};
  if (::stat("/proc/thread-self/ns/net", &st) != 0) return nullptr;
  std::lock_guard kilit(alan_kilidi_);
  if (auto var = alanlar_[st.st_ino].lock()) return var;
  auto baglar = std::make_shared<AgAlaniBaglari>();
  for (const std::uint32_t aile : {AILE_IPV4, AILE_IPV6}) {
    const int fd = netfilter_bagla(prog_fd, aile);
    if (fd < 0) return nullptr;
    baglar->fdler.push_back(fd);
  }
  alanlar_[st.st_ino] = baglar;
  return baglar;
}

CekirdekProgrami::~CekirdekProgrami() {
  bpf_link__destroy(tcp_dolasma_);
  bpf_link__destroy(udp_dolasma_);
  soket_izleyici__destroy(iskelet_);
  ::close(cgroup_fd_);
}

void CekirdekProgrami::nesli_artir() {
  // 0 means "not taken" in a socket's storage.
  if (__atomic_add_fetch(&iskelet_->data->nesil, 1, __ATOMIC_SEQ_CST) == 0) {
    __atomic_add_fetch(&iskelet_->data->nesil, 1, __ATOMIC_SEQ_CST);
  }
}

void CekirdekProgrami::durumlari_ayarla(std::uint32_t kaynak_bitleri, const std::map<Program, std::uint32_t>& durumlar) {
  std::lock_guard kilit(durum_kilidi_);
  auto& kaynak = kaynaklar_[kaynak_bitleri];
  kaynak.clear();
  for (const auto& [p, b] : durumlar) {
    if ((b & kaynak_bitleri) != 0) kaynak[p] = b & kaynak_bitleri;
  }
  std::map<Program, std::uint32_t> birlesik;
  for (const auto& [_, k] : kaynaklar_) {
    for (const auto& [p, b] : k) birlesik[p] |= b;
  }
  const int fd = bpf_map__fd(iskelet_->maps.durumlar);
  for (const auto& [p, b] : yazilan_) {
    if (birlesik.count(p) != 0) continue;
    const ns_program a{p.aygit, p.dugum};
    bpf_map_delete_elem(fd, &a);
  }
  for (const auto& [p, b] : birlesik) {
    if (const auto it = yazilan_.find(p); it != yazilan_.end() && it->second == b) continue;
    const ns_program a{p.aygit, p.dugum};
    bpf_map_update_elem(fd, &a, &b, BPF_ANY);
  }
  bool sinir_degisti = false;
  for (const auto* a : {&yazilan_, &birlesik}) {
    const auto* b = a == &yazilan_ ? &birlesik : &yazilan_;
    for (const auto& [p, bit] : *a) {
      const auto it = b->find(p);
      if ((bit & SINIRLI) != (it == b->end() ? 0 : it->second & SINIRLI)) sinir_degisti = true;
    }
  }
  yazilan_ = std::move(birlesik);
  nesli_artir();
  // The live sockets of a program whose limit came or went.
  if (sinir_degisti) yeniden_isaretle();
}

void CekirdekProgrami::yerleri_ayarla(const std::map<Yer, std::uint32_t>& kimlikler,
                                      const std::map<std::uint32_t, std::uint32_t>& durumlar) {
  std::lock_guard kilit(durum_kilidi_);
  const int yer_fd = bpf_map__fd(iskelet_->maps.yerler);
  const int durum_fd = bpf_map__fd(iskelet_->maps.yer_durumlari);
  const auto anahtar = [](const Yer& y) {
    ns_yer a{};
    a.aygit = y.aygit;
    a.klasor = y.klasor;
    a.uzunluk = y.uzunluk;
    std::memcpy(a.ad, y.ad.data(), sizeof a.ad);
    return a;
  };
  // States first, so that a place found has its bits; places gone before their states.
  bool sinir_degisti = false;
  for (const auto& [n, b] : durumlar) {
    const auto it = yazilan_yer_durumlari_.find(n);
    if (it != yazilan_yer_durumlari_.end() && it->second == b) continue;
    if ((b & SINIRLI) != (it == yazilan_yer_durumlari_.end() ? 0 : it->second & SINIRLI)) sinir_degisti = true;
    bpf_map_update_elem(durum_fd, &n, &b, BPF_ANY);
  }
  // The folders gate the places: a new folder before its places, one gone after them.
  const int klasor_fd = bpf_map__fd(iskelet_->maps.yer_klasorleri);
  const auto klasorler = [](const std::map<Yer, std::uint32_t>& yerler) {
    std::set<std::pair<std::uint64_t, std::uint64_t>> k;
    for (const auto& [y, _] : yerler) k.emplace(y.aygit, y.klasor);
    return k;
  };
  const auto yeni_klasorler = klasorler(kimlikler), eski_klasorler = klasorler(yazilan_yerler_);
  for (const auto& [aygit, klasor] : yeni_klasorler) {
    if (eski_klasorler.count({aygit, klasor}) != 0) continue;
    const ns_program k{aygit, klasor};
    const std::uint32_t bir = 1;
    bpf_map_update_elem(klasor_fd, &k, &bir, BPF_ANY);
  }
  for (const auto& [y, n] : kimlikler) {
    if (const auto it = yazilan_yerler_.find(y); it != yazilan_yerler_.end() && it->second == n) continue;
    const ns_yer a = anahtar(y);
    bpf_map_update_elem(yer_fd, &a, &n, BPF_ANY);
  }
  for (const auto& [y, n] : yazilan_yerler_) {
    if (kimlikler.count(y) != 0) continue;
    const ns_yer a = anahtar(y);
    bpf_map_delete_elem(yer_fd, &a);
  }
  for (const auto& [aygit, klasor] : eski_klasorler) {
    if (yeni_klasorler.count({aygit, klasor}) != 0) continue;
    const ns_program k{aygit, klasor};
    bpf_map_delete_elem(klasor_fd, &k);
  }
  for (const auto& [n, b] : yazilan_yer_durumlari_) {
    if (durumlar.count(n) != 0) continue;
    if ((b & SINIRLI) != 0) sinir_degisti = true;
    bpf_map_delete_elem(durum_fd, &n);
  }
  yazilan_yerler_ = kimlikler;
  yazilan_yer_durumlari_ = durumlar;
  nesli_artir();
  if (sinir_degisti) yeniden_isaretle();
}

void CekirdekProgrami::yeniden_isaretle() {
  if (const int fd = bpf_iter_create(bpf_link__fd(tcp_dolasma_)); fd >= 0) {
    char tampon[256];
    while (::read(fd, tampon, sizeof tampon) > 0) {
    }
    ::close(fd);
  }
  // UDP sockets: named by the iterator, marked here through a copy of their holder's descriptor.
  const int fd = bpf_iter_create(bpf_link__fd(udp_dolasma_));
  if (fd < 0) return;
  std::vector<char> cikti;
  char tampon[4096];
  ssize_t n;
  while ((n = ::read(fd, tampon, sizeof tampon)) > 0) cikti.insert(cikti.end(), tampon, tampon + n);
  ::close(fd);
  std::map<std::uint32_t, std::map<std::uint64_t, bool>> sahipler;  // holder -> socket inode -> limited
  for (std::size_t i = 0; i + sizeof(ns_isaretlenecek) <= cikti.size(); i += sizeof(ns_isaretlenecek)) {
    ns_isaretlenecek k;
    std::memcpy(&k, cikti.data() + i, sizeof k);
    sahipler[k.tgid][k.dugum] = (k.isaret & ISARET_SINIRLI) != 0;
  }
  for (const auto& [pid, dugumler] : sahipler) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) continue;
    for (const auto& [hedef_fd, dugum] : soket_tanimlari("/proc/" + std::to_string(pid))) {
      const auto it = dugumler.find(dugum);
      if (it == dugumler.end()) continue;
      const int kopya = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, hedef_fd, 0));
      if (kopya < 0) continue;
      sinirli_isaret(kopya, it->second);
      ::close(kopya);
    }
    ::close(pidfd);
  }
}

namespace {

paket_surucusu::AkisUclari uclar(const ns_sayac& s) {
  paket_surucusu::AkisUclari u;
  u.protokol = s.protokol;
  u.yerel_port = s.yerel_port;
  u.uzak_port = s.uzak_port;
  static constexpr std::uint8_t ESLENMIS[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // An IPv6 socket's IPv4 peer: the packets are IPv4.
  if (s.aile == 6 && std::memcmp(s.uzak, ESLENMIS, 12) == 0) {
    std::memcpy(u.yerel.data(), s.yerel + 12, 4);
    std::memcpy(u.uzak.data(), s.uzak + 12, 4);
    return u;
  }
  u.ipv6 = s.aile == 6;
  std::memcpy(u.yerel.data(), s.yerel, u.ipv6 ? 16 : 4);
  std::memcpy(u.uzak.data(), s.uzak, u.ipv6 ? 16 : 4);
  return u;
}

}  // namespace

void CekirdekProgrami::ekle(const ns_sayac& s, std::vector<Sayim>& cikti) {
  Onceki& o = onceki_[s.cerez];
  o.tur = tur_;
  const auto fark = [](std::uint64_t simdi, std::uint64_t& once) {
    const auto f = static_cast<std::int64_t>(simdi - once);
    once = simdi;
    return f;
  };
  const std::int64_t giden = fark(s.giden_bayt, o.giden);
  const std::int64_t gelen = fark(s.gelen_bayt, o.gelen);
  const std::int64_t giden_sinirli = fark(s.giden_sinirli, o.giden_sinirli);
  const std::int64_t gelen_sinirli = fark(s.gelen_sinirli, o.gelen_sinirli);
  if (giden > 0 || gelen > 0 || giden_sinirli > 0 || gelen_sinirli > 0) {
    cikti.push_back({uclar(s), Program{s.program.aygit, s.program.dugum}, s.tgid, giden + giden_sinirli,
                     gelen + gelen_sinirli, giden_sinirli, gelen_sinirli});
  }
  o.sessiz = (giden > 0 || gelen > 0 || giden_sinirli > 0 || gelen_sinirli > 0) ? 0 : o.sessiz + 1;
}

std::uint64_t ag_cerezi() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  std::uint64_t cerez = 0;
  socklen_t boy = sizeof cerez;
  if (::getsockopt(fd, SOL_SOCKET, SO_NETNS_COOKIE, &cerez, &boy) != 0) cerez = 0;
  ::close(fd);
  return cerez;
}

void CekirdekProgrami::okunacak(std::uint64_t ag) {
  if (ag == 0) return;
  std::lock_guard kilit(aglar_kilidi_);
  if (okunan_aglar_.count(ag) != 0) return;
  const std::uint32_t bir = 1;
  if (bpf_map_update_elem(bpf_map__fd(iskelet_->maps.okunan_aglar), &ag, &bir, BPF_ANY) == 0) {
    okunan_aglar_.insert(ag);
    nesli_artir();
  }
}

std::map<std::uint64_t, std::size_t> CekirdekProgrami::kayitlar() const {
  std::map<std::uint64_t, std::size_t> sonuc;
  const int fd = bpf_map__fd(iskelet_->maps.sayaclar);
  std::uint64_t anahtar = 0;
  bool ilk = true;
  while (bpf_map_get_next_key(fd, ilk ? nullptr : &anahtar, &anahtar) == 0) {
    ilk = false;
    ns_sayac s{};
    if (bpf_map_lookup_elem(fd, &anahtar, &s) == 0) ++sonuc[s.ag];
  }
  return sonuc;
}

void CekirdekProgrami::oku(std::vector<Sayim>& cikti, std::uint64_t ag) {
  okunacak(ag);
  ++tur_;
  const int fd = bpf_map__fd(iskelet_->maps.sayaclar);
  std::uint64_t sonraki = 0;
  bool ilk = true;
  std::vector<std::uint64_t> silinecek, yabanci_silinecek;
  for (;;) {
    std::uint32_t sayi = TOPLU;
    const int e = bpf_map_lookup_batch(fd, ilk ? nullptr : &sonraki, &sonraki, anahtarlar_.data(), degerler_.data(),
                                       &sayi, nullptr);
    ilk = false;
    for (std::uint32_t i = 0; i < sayi; ++i) {
      if (degerler_[i].ag != 0 && degerler_[i].ag != ag) {
        // Left to that namespace's reader, if it has one; closed ones go after a while all the same.
        if (degerler_[i].kapandi != 0) {
          const auto [it, yeni] = yabanci_kapali_.try_emplace(anahtarlar_[i], tur_);
          if (tur_ - it->second >= YABANCI_TUR) yabanci_silinecek.push_back(anahtarlar_[i]);
        }
        continue;
      }
      ekle(degerler_[i], cikti);
      if (degerler_[i].kapandi != 0 && onceki_[anahtarlar_[i]].sessiz >= SESSIZ_TUR) silinecek.push_back(anahtarlar_[i]);
    }
    if (e != 0) break;  // ENOENT: the end
  }
  // Closed and quiet: read and deleted in one step, so nothing counted since is lost.
  for (const std::uint64_t c : silinecek) {
    ns_sayac s{};
    if (bpf_map_lookup_and_delete_elem(fd, &c, &s) == 0) ekle(s, cikti);
    onceki_.erase(c);
  }
  for (const std::uint64_t c : yabanci_silinecek) {
    bpf_map_delete_elem(fd, &c);
    yabanci_kapali_.erase(c);
  }
  if (yabanci_kapali_.size() > 2 * TOPLU) yabanci_kapali_.clear();
  // Entries that went without us (none should): forgotten.
  for (auto it = onceki_.begin(); it != onceki_.end();) {
    it = it->second.tur != tur_ ? onceki_.erase(it) : std::next(it);
  }
}

namespace {

// The test seams for a whole program a test starts: only a group inside the v2 tree.
void ortam_seamlari(Ortak& o) {
  if (const char* a = std::getenv(ACIK_DEGISKENI); a != nullptr && std::strcmp(a, "1") == 0) kapali_ = false;
  if (const char* k = std::getenv(KAPALI_DEGISKENI); k != nullptr && std::strcmp(k, "1") == 0) kapali_ = true;
  const char* g = std::getenv(CGROUP_DEGISKENI);
  if (g == nullptr || !o.cgroup.empty()) return;
  const auto kok = cgroup2_koku();
  std::error_code hata;
  const auto yol = std::filesystem::canonical(g, hata);
  if (hata || kok.empty()) return;
  const auto goreli = yol.lexically_relative(kok);
  if (!goreli.empty() && *goreli.begin() != "..") o.cgroup = yol;
}

}  // namespace

namespace {

void seamlari_oku() {
  static std::once_flag bir_kez;
  std::call_once(bir_kez, [] {
    Ortak& o = ortak_durum();
    std::lock_guard kilit(o.kilit);
    ortam_seamlari(o);
  });
}

// The cgroup programs of ours, by the names the kernel keeps (at most 15 characters).
bool bizim_programimiz(const bpf_prog_info& bilgi) {
  static constexpr std::string_view ADLAR[] = {"soket_acildi", "soket_kapandi", "baglan4", "baglan6",
                                               "gonder4",      "gonder6",       "giden",   "gelen"};
  const std::string_view ad(bilgi.name, ::strnlen(bilgi.name, sizeof bilgi.name));
  return std::find(std::begin(ADLAR), std::end(ADLAR), ad) != std::end(ADLAR);
}

// Whether the program keeps one of our maps (its sockets' or the states': names alone are too plain).
bool haritamiz_var(int prog_fd) {
  std::uint32_t kimlikler[16] = {};
  bpf_prog_info bilgi{};
  bilgi.nr_map_ids = 16;
  bilgi.map_ids = reinterpret_cast<std::uint64_t>(kimlikler);
  std::uint32_t boy = sizeof bilgi;
  if (bpf_obj_get_info_by_fd(prog_fd, &bilgi, &boy) != 0) return false;
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(bilgi.nr_map_ids, 16); ++i) {
    const int fd = bpf_map_get_fd_by_id(kimlikler[i]);
    if (fd < 0) continue;
    bpf_map_info harita{};
    std::uint32_t hboy = sizeof harita;
    const bool okundu = bpf_obj_get_info_by_fd(fd, &harita, &hboy) == 0;
    ::close(fd);
    const std::string_view ad(harita.name, ::strnlen(harita.name, sizeof harita.name));
    if (okundu && (ad == "soketler" || ad == "durumlar")) return true;
  }
  return false;
}

std::uint32_t program_kimligi(int fd) {
  bpf_prog_info bilgi{};
  std::uint32_t boy = sizeof bilgi;
  return fd >= 0 && bpf_obj_get_info_by_fd(fd, &bilgi, &boy) == 0 ? bilgi.id : 0;
}

}  // namespace

int baska_baglari_kopar() {
  seamlari_oku();
  std::filesystem::path yol;
  std::vector<std::uint32_t> kendi;
  {
    Ortak& o = ortak_durum();
    std::lock_guard kilit(o.kilit);
    yol = o.cgroup.empty() ? cgroup2_koku() : o.cgroup;
    if (o.program && o.program->iskelet_ != nullptr) {
      bpf_program* p;
      bpf_object__for_each_program(p, o.program->iskelet_->obj) kendi.push_back(program_kimligi(bpf_program__fd(p)));
    }
  }
  struct stat st {};
  if (yol.empty() || ::stat(yol.c_str(), &st) != 0) return 0;
  // A cgroup's id is its directory's inode in the v2 tree.
  const std::uint64_t grup = st.st_ino;
  int kopan = 0;
  for (std::uint32_t kimlik = 0; bpf_link_get_next_id(kimlik, &kimlik) == 0;) {
    const int fd = bpf_link_get_fd_by_id(kimlik);
    if (fd < 0) continue;
    bpf_link_info bag{};
    std::uint32_t boy = sizeof bag;
    bool kopar = false;
    if (bpf_obj_get_info_by_fd(fd, &bag, &boy) == 0 && bag.type == BPF_LINK_TYPE_CGROUP &&
        bag.cgroup.cgroup_id == grup && std::find(kendi.begin(), kendi.end(), bag.prog_id) == kendi.end()) {
      if (const int prog = bpf_prog_get_fd_by_id(bag.prog_id); prog >= 0) {
        bpf_prog_info bilgi{};
        std::uint32_t pboy = sizeof bilgi;
        kopar = bpf_obj_get_info_by_fd(prog, &bilgi, &pboy) == 0 && bizim_programimiz(bilgi) && haritamiz_var(prog);
        ::close(prog);
      }
    }
    if (kopar && bpf_link_detach(fd) == 0) ++kopan;
    ::close(fd);
  }
  return kopan;
}

std::shared_ptr<CekirdekProgrami> ortak() {
  seamlari_oku();
  if (kapali_.load(std::memory_order_acquire)) return nullptr;
  Ortak& o = ortak_durum();
  std::lock_guard kilit(o.kilit);
  if (!o.denendi) {
    o.denendi = true;
    try {
      const auto yol = o.cgroup.empty() ? cgroup2_koku() : o.cgroup;
      if (yol.empty()) hata("no cgroup v2 tree", ENOENT);
      o.program = std::make_shared<CekirdekProgrami>(yol);
    } catch (const PaketSurucusuHatasi& e) {
      o.neden = Neden{e.what(), e.kod()};
    }
  }
  return o.program;
}

std::optional<Neden> neden() {
  if (kapali_.load(std::memory_order_acquire)) return Neden{"The kernel programs are turned off.", 0};
  Ortak& o = ortak_durum();
  std::lock_guard kilit(o.kilit);
  return o.neden;
}

void kapali_zorla(bool kapali) { kapali_.store(kapali, std::memory_order_release); }

void cgroup_ayarla(const std::filesystem::path& yol) {
  Ortak& o = ortak_durum();
  std::lock_guard kilit(o.kilit);
  o.cgroup = yol;
}

}  // namespace norvasta::platform::nfq::cekirdek_programi
