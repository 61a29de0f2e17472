// Flows the kernel carries past our queue. Their bytes come from the connection tracker's
// counters: the baseline is read right after the verdict that marked the flow (so every packet
// still in the queue was counted there, and reaches the engine through the queue too), and each
// later reading hands the growth to the engine as a count-only record.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <libmnl/libmnl.h>
#include <netinet/in.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "norvasta/platform/dosya.h"
#include "norvasta/platform/linux/nfq/nfq_ic.h"
#include "norvasta/platform/paket_ayristirici.h"

namespace norvasta::platform::nfq::ic {

namespace {

constexpr const char* HESAP_AYARI = "/proc/sys/net/netfilter/nf_conntrack_acct";
constexpr std::size_t EN_COK_AKIS = 4096;
constexpr std::size_t EN_COK_UYGUNSUZ = 1024;
constexpr int YANIT_BEKLEME_MS = 1000;
// A flow marked at its first packet that the tracker has not filed after this long never became
// a connection (that packet was dropped further on).
constexpr auto BEKLEYEN_SURESI = std::chrono::seconds(3);

// Accounting is a setting of the network namespace; it is turned on while one of our handles needs
// it and set back as it was after the last one. Tracked connections created before it was on
// carry no counters and stay in the queue.
std::mutex hesap_kilidi;
int hesap_kullanan = 0;
std::string hesap_onceki;
// While we have changed it, the host's own value is kept here, in the machine's run folder of
// the program (root's own, emptied at boot as the setting itself is reset), so that any later
// start, whatever its data folder, puts it back after an unclean end. Empty: not known yet.
std::filesystem::path hesap_kaydi;
constexpr const char* HESAP_KAYDI_ADI = "baglanti_hesabi.onceki";

bool gecerli_ayar(const std::string& deger) { return deger == "0" || deger == "1"; }

// Only through a folder nobody else can change: anyone who could would choose what we read and
// where we write. The folder is made owner-only when asked and missing.
bool kayit_klasoru_guvenli(bool olustur) noexcept {
  try {
    const auto klasor = hesap_kaydi.parent_path();
    if (dosya::ust_klasor_guveni(klasor) != dosya::KlasorGuveni::guvenli) return false;
    if (olustur && ::mkdir(klasor.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return dosya::klasor_guveni(klasor) == dosya::KlasorGuveni::guvenli;
  } catch (...) {
    return false;
  }
}

// Written whole (a new file renamed over the old one, flushed first) or not at all; root's alone.
void kaydi_yaz(const std::string& deger) noexcept {
  if (hesap_kaydi.empty() || !kayit_klasoru_guvenli(true)) return;
  const std::string gecici = hesap_kaydi.string() + ".yeni";
  const int fd = ::open(gecici.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string satir = deger + "\n";
  const bool tamam = ::write(fd, satir.data(), satir.size()) == static_cast<ssize_t>(satir.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!tamam || ::rename(gecici.c_str(), hesap_kaydi.c_str()) != 0) ::unlink(gecici.c_str());
}

void kaydi_sil() noexcept {
  if (!hesap_kaydi.empty()) ::unlink(hesap_kaydi.c_str());
}

std::string ayar_oku() {
  std::ifstream f(HESAP_AYARI);
  std::string deger;
  f >> deger;
  return deger;
}

bool ayar_yaz(const std::string& deger) {
  std::ofstream f(HESAP_AYARI);
  f << deger << '\n';
  f.close();
  return static_cast<bool>(f);
}

// ilk runs when no handle of this process holds marks: then every mark of ours in the tracker is
// a leftover.
bool hesap_ac(const std::function<void()>& ilk) {
  std::lock_guard k(hesap_kilidi);
  if (hesap_kullanan == 0) {
    ilk();
    hesap_onceki = ayar_oku();
    if (hesap_onceki.empty()) return false;
    if (hesap_onceki != "1") {
      kaydi_yaz(hesap_onceki);
      if (!ayar_yaz("1")) {
        kaydi_sil();
        return false;
      }
    }
  }
  ++hesap_kullanan;
  return true;
}

void hesap_kapat() noexcept {
  try {
    std::lock_guard k(hesap_kilidi);
    if (--hesap_kullanan == 0 && hesap_onceki != "1" && ayar_yaz(hesap_onceki)) kaydi_sil();
  } catch (...) {
  }
}

}  // namespace

void hesap_kaydi_ayarla(const std::filesystem::path& klasor) noexcept {
  try {
    std::lock_guard k(hesap_kilidi);
    hesap_kaydi = klasor / HESAP_KAYDI_ADI;
    // A record with no handle of ours holding accounting: the last run ended before it could put
    // the host's value back.
    if (hesap_kullanan != 0 || !kayit_klasoru_guvenli(false)) return;
    std::ifstream f(hesap_kaydi);
    std::string deger;
    if (!(f >> deger)) return;
    f.close();
    if (!gecerli_ayar(deger) || ayar_oku() == deger || ayar_yaz(deger)) kaydi_sil();
  } catch (...) {
  }
}

namespace {

void yaz16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

void demet_yaz(nlmsghdr* nlh, const AkisAnahtari& a, bool yerelden) {
  const auto& kaynak = yerelden ? a.yerel : a.uzak;
  const auto& hedef = yerelden ? a.uzak : a.yerel;
  nlattr* demet = mnl_attr_nest_start(nlh, CTA_TUPLE_ORIG);
  nlattr* ip = mnl_attr_nest_start(nlh, CTA_TUPLE_IP);
  if (a.ipv6) {
    mnl_attr_put(nlh, CTA_IP_V6_SRC, 16, kaynak.data());
    mnl_attr_put(nlh, CTA_IP_V6_DST, 16, hedef.data());
  } else {
    mnl_attr_put(nlh, CTA_IP_V4_SRC, 4, kaynak.data());
    mnl_attr_put(nlh, CTA_IP_V4_DST, 4, hedef.data());
  }
  mnl_attr_nest_end(nlh, ip);
  nlattr* proto = mnl_attr_nest_start(nlh, CTA_TUPLE_PROTO);
  mnl_attr_put_u8(nlh, CTA_PROTO_NUM, a.protokol);
  mnl_attr_put_u16(nlh, CTA_PROTO_SRC_PORT, htons(yerelden ? a.yerel_port : a.uzak_port));
  mnl_attr_put_u16(nlh, CTA_PROTO_DST_PORT, htons(yerelden ? a.uzak_port : a.yerel_port));
  mnl_attr_nest_end(nlh, proto);
  mnl_attr_nest_end(nlh, demet);
}

std::uint64_t sayac_degeri(const nlattr* yuva, int tur) {
  const nlattr* ic[CTA_COUNTERS_MAX + 1] = {};
  ic_nitelikler(yuva, ic, CTA_COUNTERS_MAX);
  if (ic[tur] == nullptr) return 0;
  return be64toh(mnl_attr_get_u64(ic[tur]));
}

// Whether the original direction's source is the local end.
bool asil_yerelden_mi(const nlattr* demet, const AkisAnahtari& a) {
  const nlattr* ic[CTA_TUPLE_MAX + 1] = {};
  ic_nitelikler(demet, ic, CTA_TUPLE_MAX);
  if (ic[CTA_TUPLE_PROTO] == nullptr) return true;
  const nlattr* proto[CTA_PROTO_MAX + 1] = {};
  ic_nitelikler(ic[CTA_TUPLE_PROTO], proto, CTA_PROTO_MAX);
  if (proto[CTA_PROTO_SRC_PORT] == nullptr) return true;
  return ntohs(mnl_attr_get_u16(proto[CTA_PROTO_SRC_PORT])) == a.yerel_port;
}

}  // namespace

nlmsghdr* ct_istegi(char* tampon, std::uint16_t tur, std::uint8_t aile, std::uint16_t bayrak) {
  nlmsghdr* nlh = mnl_nlmsg_put_header(tampon);
  nlh->nlmsg_type = static_cast<std::uint16_t>((NFNL_SUBSYS_CTNETLINK << 8) | tur);
  nlh->nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | bayrak);
  auto* nfg = static_cast<nfgenmsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(nfgenmsg)));
  nfg->nfgen_family = aile;
  nfg->version = NFNETLINK_V0;
  nfg->res_id = 0;
  return nlh;
}

void dokumu_oku(int fd, std::vector<char>& tampon, const std::function<void(const nlmsghdr*)>& her_biri) {
  for (bool bitti = false; !bitti;) {
    pollfd p{fd, POLLIN, 0};
    const int hazir = ::poll(&p, 1, 2000);
    if (hazir < 0 && errno == EINTR) continue;
    if (hazir <= 0) break;
    const ssize_t n = ::recv(fd, tampon.data(), tampon.size(), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    int kalan = static_cast<int>(n);
    for (auto* h = reinterpret_cast<const nlmsghdr*>(tampon.data()); mnl_nlmsg_ok(h, kalan);
         h = mnl_nlmsg_next(h, &kalan)) {
      if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
        bitti = true;
        break;
      }
      her_biri(h);
    }
  }
}

void nitelikler(const void* bas, const void* son, const nlattr** cikti, int en_cok) {
  const auto* sinir = static_cast<const char*>(son);
  for (auto* a = static_cast<const nlattr*>(bas);
       mnl_attr_ok(a, static_cast<int>(sinir - reinterpret_cast<const char*>(a))); a = mnl_attr_next(a)) {
    const int tur = mnl_attr_get_type(a);
    if (tur <= en_cok) cikti[tur] = a;
  }
}

void ic_nitelikler(const nlattr* yuva, const nlattr** cikti, int en_cok) {
  const auto* bas = static_cast<const char*>(mnl_attr_get_payload(yuva));
  nitelikler(bas, bas + mnl_attr_get_payload_len(yuva), cikti, en_cok);
}

std::optional<CtGirisi> ct_girisi(const nlmsghdr* nlh) {
  CtGirisi g;
  g.aile = static_cast<const nfgenmsg*>(mnl_nlmsg_get_payload(nlh))->nfgen_family;
  const nlattr* nit[CTA_MAX + 1] = {};
  const auto* bas = static_cast<const char*>(mnl_nlmsg_get_payload_offset(nlh, sizeof(nfgenmsg)));
  nitelikler(bas, reinterpret_cast<const char*>(nlh) + nlh->nlmsg_len, nit, CTA_MAX);
  if (nit[CTA_TUPLE_ORIG] == nullptr) return std::nullopt;
  g.demet = nit[CTA_TUPLE_ORIG];
  if (nit[CTA_MARK] != nullptr) g.isaret = ntohl(mnl_attr_get_u32(nit[CTA_MARK]));
  const nlattr* demet[CTA_TUPLE_MAX + 1] = {};
  ic_nitelikler(nit[CTA_TUPLE_ORIG], demet, CTA_TUPLE_MAX);
  if (demet[CTA_TUPLE_IP] == nullptr || demet[CTA_TUPLE_PROTO] == nullptr) return std::nullopt;
  const nlattr* ip[CTA_IP_MAX + 1] = {};
  ic_nitelikler(demet[CTA_TUPLE_IP], ip, CTA_IP_MAX);
  const bool v6 = g.aile == AF_INET6;
  const nlattr* k = ip[v6 ? CTA_IP_V6_SRC : CTA_IP_V4_SRC];
  const nlattr* h = ip[v6 ? CTA_IP_V6_DST : CTA_IP_V4_DST];
  const std::size_t boy = v6 ? 16 : 4;
  if (k == nullptr || h == nullptr || mnl_attr_get_payload_len(k) != boy || mnl_attr_get_payload_len(h) != boy) {
    return std::nullopt;
  }
  std::memcpy(g.kaynak.data(), mnl_attr_get_payload(k), boy);
  std::memcpy(g.hedef.data(), mnl_attr_get_payload(h), boy);
  const nlattr* pr[CTA_PROTO_MAX + 1] = {};
  ic_nitelikler(demet[CTA_TUPLE_PROTO], pr, CTA_PROTO_MAX);
  if (pr[CTA_PROTO_NUM] == nullptr) return std::nullopt;
  g.protokol = mnl_attr_get_u8(pr[CTA_PROTO_NUM]);
  if (g.protokol != IPPROTO_TCP && g.protokol != IPPROTO_UDP) return std::nullopt;
  if (pr[CTA_PROTO_SRC_PORT] == nullptr || pr[CTA_PROTO_DST_PORT] == nullptr) return std::nullopt;
  g.kaynak_port = ntohs(mnl_attr_get_u16(pr[CTA_PROTO_SRC_PORT]));
  g.hedef_port = ntohs(mnl_attr_get_u16(pr[CTA_PROTO_DST_PORT]));
  return g;
}

std::set<std::array<std::uint8_t, 16>> yerel_adresler() {
  std::set<std::array<std::uint8_t, 16>> sonuc;
  ifaddrs* liste = nullptr;
  if (::getifaddrs(&liste) != 0) return sonuc;
  for (const ifaddrs* a = liste; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr) continue;
    std::array<std::uint8_t, 16> b{};
    if (a->ifa_addr->sa_family == AF_INET) {
      std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, 4);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    sonuc.insert(b);
  }
  ::freeifaddrs(liste);
  return sonuc;
}

std::optional<AkisAnahtari> akis_anahtari(std::span<const std::uint8_t> p, bool giden) {
  return paket_ayristirici::uclar(p, giden);
}

std::size_t sayim_basligi(const AkisAnahtari& a, bool giden, std::span<std::uint8_t> tampon) {
  const std::size_t ip = a.ipv6 ? 40 : 20;
  const std::size_t tasima = a.protokol == 6 ? 20 : 8;
  const std::size_t boy = ip + tasima;
  if (tampon.size() < boy) return 0;
  std::fill(tampon.begin(), tampon.begin() + static_cast<std::ptrdiff_t>(boy), std::uint8_t{0});
  std::uint8_t* p = tampon.data();
  const auto& kaynak = giden ? a.yerel : a.uzak;
  const auto& hedef = giden ? a.uzak : a.yerel;
  if (a.ipv6) {
    p[0] = 0x60;
    yaz16(&p[4], static_cast<std::uint16_t>(tasima));
    p[6] = a.protokol;
    p[7] = 64;
    std::memcpy(&p[8], kaynak.data(), 16);
    std::memcpy(&p[24], hedef.data(), 16);
  } else {
    p[0] = 0x45;
    yaz16(&p[2], static_cast<std::uint16_t>(boy));
    p[8] = 64;
    p[9] = a.protokol;
    std::memcpy(&p[12], kaynak.data(), 4);
    std::memcpy(&p[16], hedef.data(), 4);
  }
  std::uint8_t* t = p + ip;
  yaz16(&t[0], giden ? a.yerel_port : a.uzak_port);
  yaz16(&t[2], giden ? a.uzak_port : a.yerel_port);
  if (a.protokol == 6) {
    t[12] = 0x50;
  } else {
    yaz16(&t[4], 8);
  }
  return boy;
}

SerbestAkislar::SerbestAkislar() : tampon_(MNL_SOCKET_BUFFER_SIZE * 2) {
  try {
    nl_ = std::make_unique<Netlink>();
  } catch (const std::exception&) {
    return;
  }
  hesap_ = hesap_ac([this] { artiklari_temizle(); });
}

// A run killed before its take-down leaves connections marked: they would skip our queue uncounted
// until they end. Only our bit goes; the rest of each mark is someone else's.
void SerbestAkislar::artiklari_temizle() noexcept { baglanti_bitlerini_temizle(BAGLANTI_SERBEST); }

SerbestAkislar::~SerbestAkislar() {
  std::vector<Sayim> atilan;
  birak(atilan);
  if (hesap_) hesap_kapat();
}

int SerbestAkislar::iste(nlmsghdr* nlh,
                         const std::function<void(const nlmsghdr*, const nlattr* const*)>& her_yanit) {
  nlh->nlmsg_seq = ++sira_;
  if (::send(nl_->fd(), nlh, nlh->nlmsg_len, 0) < 0) return errno;
  // The kernel answers within the send; the wait only guards against a lost answer.
  for (;;) {
    pollfd p{nl_->fd(), POLLIN, 0};
    const int hazir = ::poll(&p, 1, YANIT_BEKLEME_MS);
    if (hazir < 0 && errno == EINTR) continue;
    if (hazir <= 0) return ETIMEDOUT;
    const ssize_t n = ::recv(nl_->fd(), tampon_.data(), tampon_.size(), 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno;
    }
    int kalan = static_cast<int>(n);
    for (auto* m = reinterpret_cast<nlmsghdr*>(tampon_.data()); mnl_nlmsg_ok(m, kalan); m = mnl_nlmsg_next(m, &kalan)) {
      if (m->nlmsg_seq != sira_) continue;
      if (m->nlmsg_type == NLMSG_ERROR) return -static_cast<const nlmsgerr*>(mnl_nlmsg_get_payload(m))->error;
      if (m->nlmsg_type == NLMSG_DONE) return 0;
      if (!her_yanit) continue;
      const nlattr* nit[CTA_MAX + 1] = {};
      nitelikler(mnl_nlmsg_get_payload_offset(m, sizeof(nfgenmsg)), mnl_nlmsg_get_payload_tail(m), nit, CTA_MAX);
      her_yanit(m, nit);
    }
  }
}

int SerbestAkislar::sor(nlmsghdr* nlh, Yanit* yanit) {
  if (yanit == nullptr) return iste(nlh, {});
  return iste(nlh, [yanit](const nlmsghdr*, const nlattr* const* nit) {
    yanit->var = true;
    yanit->sayacli = nit[CTA_COUNTERS_ORIG] != nullptr && nit[CTA_COUNTERS_REPLY] != nullptr;
    if (nit[CTA_ID] != nullptr) yanit->kimlik = ntohl(mnl_attr_get_u32(nit[CTA_ID]));
    if (yanit->sayacli) {
      yanit->asil = sayac_degeri(nit[CTA_COUNTERS_ORIG], CTA_COUNTERS_BYTES);
      yanit->yanit = sayac_degeri(nit[CTA_COUNTERS_REPLY], CTA_COUNTERS_BYTES);
    }
    yanit->asil_yerelden = nit[CTA_TUPLE_ORIG] == nullptr || asil_yerelden_mi(nit[CTA_TUPLE_ORIG], *yanit->anahtar);
  });
}

int SerbestAkislar::oku_bir(const AkisAnahtari& a, Yanit& yanit) {
  char b[512];
  nlmsghdr* nlh = ct_istegi(b, IPCTNL_MSG_CT_GET, a.ipv6 ? AF_INET6 : AF_INET, NLM_F_ACK);
  // Either direction's tuple finds the connection.
  demet_yaz(nlh, a, true);
  yanit = Yanit{};
  yanit.anahtar = &a;
  const int e = sor(nlh, &yanit);
  if (e == 0 && !yanit.var) return ENOENT;
  return e;
}

void SerbestAkislar::isaret_kaldir(const AkisAnahtari& a) noexcept {
  char b[512];
  nlmsghdr* nlh = ct_istegi(b, IPCTNL_MSG_CT_NEW, a.ipv6 ? AF_INET6 : AF_INET, NLM_F_ACK);
  demet_yaz(nlh, a, true);
  // The tracker keeps (mark & ~mask) ^ value: only our bit goes.
  mnl_attr_put_u32(nlh, CTA_MARK, htonl(0));
  mnl_attr_put_u32(nlh, CTA_MARK_MASK, htonl(BAGLANTI_SERBEST));
  sor(nlh, nullptr);
}

bool SerbestAkislar::yeni_mi(const AkisAnahtari& a, std::chrono::steady_clock::time_point simdi) const {
  if (uygunsuz_.count(a) != 0) return false;
  const auto it = akislar_.find(a);
  // Packets already queued behind the one that set the mark come here too; a connection newer
  // than our entry (the same addresses again) is found out by its id.
  return it == akislar_.end() || simdi - it->second.eklendi > std::chrono::seconds(1);
}

bool SerbestAkislar::eklenebilir_mi() const { return hazir_mi() && akislar_.size() < EN_COK_AKIS; }

SerbestAkislar::Gorulen& SerbestAkislar::gorulen(const AkisAnahtari& a) {
  if (const auto it = gecen_.find(a); it != gecen_.end()) return it->second;
  if (gecen_.size() >= EN_COK_UYGUNSUZ) gecen_.clear();
  Yanit y;
  Gorulen& g = gecen_[a];
  g.yeni = oku_bir(a, y) == ENOENT;
  return g;
}

void SerbestAkislar::gecti(const AkisAnahtari& a, bool giden, std::uint64_t bayt) {
  gorulen(a).bayt[giden ? 0 : 1] += bayt;
}

void SerbestAkislar::isaretlenecek(const AkisAnahtari& a) { gorulen(a); }

void SerbestAkislar::ekle(const AkisAnahtari& a, bool giden, std::uint64_t bayt,
                          std::chrono::steady_clock::time_point simdi, std::vector<Sayim>& cikti) {
  Gorulen gecen;
  if (const auto g = gecen_.find(a); g != gecen_.end()) {
    gecen = g->second;
    gecen_.erase(g);
  }
  gecen.bayt[giden ? 0 : 1] += bayt;
  Yanit y;
  const int e = oku_bir(a, y);
  if (e == ENOENT && !akislar_.contains(a)) {
    // The connection's first packet, held further on (another queue) before the tracker files
    // it: it carries the mark already, so it is read from its first reading on. That packet, the
    // tracker's whole count so far, went through the queue.
    Akis& akis = akislar_[a];
    akis.bekliyor = true;
    akis.ilk_paketten = true;
    akis.asil_yerelden = giden;
    akis.eklendi = simdi;
    akis.sayilan = {gecen.bayt[giden ? 0 : 1], gecen.bayt[giden ? 1 : 0]};
    return;
  }
  if (e != 0 || !y.sayacli) {
    // Not counted by the kernel: back to the queue, and not tried again for a while.
    isaret_kaldir(a);
    if (uygunsuz_.size() >= EN_COK_UYGUNSUZ) uygunsuz_.clear();
    uygunsuz_.insert(a);
    return;
  }
  auto [it, yeni] = akislar_.try_emplace(a);
  Akis& akis = it->second;
  if (!yeni && akis.kimlik == y.kimlik) {
    akis.eklendi = simdi;
    return;
  }
  // A connection of its own from here on (a new one with the same addresses ends the old one's count).
  akis = Akis{};
  akis.kimlik = y.kimlik;
  akis.asil_yerelden = y.asil_yerelden;
  akis.eklendi = simdi;
  akis.sayilan = {y.asil, y.yanit};
  if (gecen.yeni) {
    // The tracker filed the connection with this very packet or with those we let on before it
    // (their owner not yet known). What it counted besides passed the queue by (it counts as
    // growth) or waits in it, as does whatever was queued behind them with an entry of its own,
    // merged into the connection when let on: those join the baseline as they come.
    const bool asil_giden = y.asil_yerelden;
    akis.sayilan = {gecen.bayt[asil_giden ? 0 : 1], gecen.bayt[asil_giden ? 1 : 0]};
    akis.ilk_paketten = true;
  }
  (void)cikti;
}

void SerbestAkislar::bekleyene_say(const AkisAnahtari& a, bool giden, std::uint64_t bayt) {
  const auto it = akislar_.find(a);
  if (it == akislar_.end() || !(it->second.bekliyor || it->second.ilk_paketten)) return;
  it->second.sayilan[giden == it->second.asil_yerelden ? 0 : 1] += bayt;
}

void SerbestAkislar::ekle_sayim(const AkisAnahtari& a, const Akis& akis, std::uint64_t asil, std::uint64_t yanit,
                                std::vector<Sayim>& cikti) {
  const std::uint64_t yeni[2] = {asil, yanit};
  for (int yon = 0; yon < 2; ++yon) {
    if (yeni[yon] <= akis.sayilan[static_cast<std::size_t>(yon)]) continue;
    Sayim s;
    s.anahtar = a;
    // The original direction goes out when its source is the local end.
    s.giden = (yon == 0) == akis.asil_yerelden;
    s.bayt = static_cast<std::int64_t>(yeni[yon] - akis.sayilan[static_cast<std::size_t>(yon)]);
    cikti.push_back(s);
  }
}

void SerbestAkislar::oku(std::vector<Sayim>& cikti) {
  const auto simdi = std::chrono::steady_clock::now();
  for (auto it = akislar_.begin(); it != akislar_.end();) {
    Yanit y;
    const int e = oku_bir(it->first, y);
    if (it->second.bekliyor) {
      if (e == 0 && y.sayacli) {
        it->second.bekliyor = false;
        it->second.kimlik = y.kimlik;
        it->second.asil_yerelden = y.asil_yerelden;
      } else if (e == 0) {
        isaret_kaldir(it->first);
        it = akislar_.erase(it);
        continue;
      } else {
        // Still not filed: its first packet was dropped, so there is no connection.
        if (simdi - it->second.eklendi > BEKLEYEN_SURESI) {
          it = akislar_.erase(it);
        } else {
          ++it;
        }
        continue;
      }
    }
    if (e == ENOENT || (e == 0 && (!y.sayacli || y.kimlik != it->second.kimlik))) {
      // The connection ended (or another took its addresses): its bytes were read last time.
      it = akislar_.erase(it);
      continue;
    }
    if (e == 0) {
      ekle_sayim(it->first, it->second, y.asil, y.yanit, cikti);
      it->second.sayilan = {std::max(y.asil, it->second.sayilan[0]), std::max(y.yanit, it->second.sayilan[1])};
    }
    ++it;
  }
}

void SerbestAkislar::birak(std::vector<Sayim>& cikti) noexcept {
  if (!nl_) return;
  try {
    for (const auto& [a, akis] : akislar_) {
      isaret_kaldir(a);
      // Whatever passed before the mark went; later packets come through the queue.
      Yanit y;
      if (oku_bir(a, y) == 0 && y.sayacli && (akis.bekliyor || y.kimlik == akis.kimlik)) {
        ekle_sayim(a, akis, y.asil, y.yanit, cikti);
      }
    }
  } catch (...) {
  }
  akislar_.clear();
  uygunsuz_.clear();
  gecen_.clear();
}

}  // namespace norvasta::platform::nfq::ic
