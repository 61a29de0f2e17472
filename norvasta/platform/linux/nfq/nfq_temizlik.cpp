// Everything of the backend that a run left in the kernel, taken down whatever layout that run
// used: found by what marks it as ours (the label on a rule, the name of a chain, our bits of a
// connection mark), never by a list of the rules a version installs.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netfilter/nfnetlink_conntrack.h>
#include <poll.h>
#include <sys/socket.h>

#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/linux/nfq/nfq_ic.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"

namespace norvasta::platform::nfq::temizlik {
namespace {

// Every label on a rule of ours and every chain of ours begins with this, in any letter case.
constexpr std::string_view ONEK = "norvasta";
// The connection mark bits the backend uses; the others belong to the host.
constexpr std::uint32_t BAGLANTI_BITLERI = ic::BAGLANTI_SERBEST | ic::BAGLANTI_ENGELLI;
constexpr int TEKRAR = 3;  // listings: a rule added during a pass is found by the next one

bool bizim_ad(std::string_view ad) {
  if (ad.size() < ONEK.size()) return false;
  for (std::size_t i = 0; i < ONEK.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(ad[i])) != ONEK[i]) return false;
  }
  return true;
}

// The words of a saved rule as the restore tool reads them: blanks split, double quotes group
// (a backslash keeps the next character).
std::vector<std::string> sozcukler(const std::string& satir) {
  std::vector<std::string> sonuc;
  std::string sozcuk;
  bool tirnak = false;
  bool var = false;
  for (std::size_t i = 0; i < satir.size(); ++i) {
    const char c = satir[i];
    if (c == '\\' && i + 1 < satir.size()) {
      sozcuk += satir[++i];
      var = true;
    } else if (c == '"') {
      tirnak = !tirnak;
      var = true;
    } else if (!tirnak && (c == ' ' || c == '\t')) {
      if (var) sonuc.push_back(std::move(sozcuk));
      sozcuk.clear();
      var = false;
    } else {
      sozcuk += c;
      var = true;
    }
  }
  if (var) sonuc.push_back(std::move(sozcuk));
  return sonuc;
}

// One table of a saved listing: what of it is ours.
struct Tablo {
  std::string ad;
  std::vector<std::string> zincirler;  // chains of ours
  std::vector<std::string> silinecek;  // "-D chain ..." of each rule of ours outside them
};

// A listing of the save tool, table by table. A rule is ours when it carries our label or jumps
// to a chain of ours; the rules inside our chains go with their chains.
std::vector<Tablo> coz(const std::string& liste) {
  std::vector<Tablo> tablolar;
  std::istringstream satirlar(liste);
  std::vector<std::pair<std::string, std::vector<std::string>>> kurallar;  // of the current table
  const auto bitir = [&] {
    if (tablolar.empty()) return;
    Tablo& t = tablolar.back();
    for (const auto& [metin, s] : kurallar) {
      if (std::find(t.zincirler.begin(), t.zincirler.end(), s[1]) != t.zincirler.end()) continue;
      bool bizim = false;
      for (std::size_t i = 2; i + 1 < s.size(); ++i) {
        const bool hedef = (s[i] == "-j" || s[i] == "-g") &&
                           std::find(t.zincirler.begin(), t.zincirler.end(), s[i + 1]) != t.zincirler.end();
        bizim = bizim || hedef || (s[i] == "--comment" && bizim_ad(s[i + 1]));
      }
      // The rule's own text, as saved: the restore tool matches it exactly.
      if (bizim) t.silinecek.push_back("-D" + metin.substr(2));
    }
    kurallar.clear();
  };
  for (std::string satir; std::getline(satirlar, satir);) {
    while (!satir.empty() && (satir.back() == '\r' || satir.back() == ' ')) satir.pop_back();
    if (satir.rfind('*', 0) == 0) {
      bitir();
      tablolar.push_back({satir.substr(1), {}, {}});
    } else if (satir.rfind(':', 0) == 0 && !tablolar.empty()) {
      const std::string zincir = satir.substr(1, satir.find(' ') - 1);
      if (bizim_ad(zincir)) tablolar.back().zincirler.push_back(zincir);
    } else if (satir.rfind("-A ", 0) == 0 && !tablolar.empty()) {
      auto s = sozcukler(satir);
      if (s.size() >= 2) kurallar.emplace_back(satir, std::move(s));
    }
  }
  bitir();
  return tablolar;
}

bool uygula(const std::string& arac, const std::string& tablo, const std::vector<std::string>& satirlar) {
  std::string girdi = "*" + tablo + "\n";
  for (const auto& s : satirlar) girdi += s + "\n";
  girdi += "COMMIT\n";
  return calistir_girdili({arac + "-restore", "-w", "5", "--noflush"}, girdi).kod == 0;
}

// One pass over one tool's tables; whether anything of ours was found.
bool kurallari_temizle(const std::string& arac) {
  const auto liste = calistir({arac + "-save"});
  if (liste.kod != 0) return false;
  bool bulundu = false;
  for (const Tablo& t : coz(liste.cikti)) {
    if (t.zincirler.empty() && t.silinecek.empty()) continue;
    bulundu = true;
    // The rules that lead into our chains go first, then the chains are emptied, then removed.
    std::vector<std::string> satirlar = t.silinecek;
    for (const auto& z : t.zincirler) satirlar.push_back("-F " + z);
    for (const auto& z : t.zincirler) satirlar.push_back("-X " + z);
    // One step per table; when it is refused (a rule gone meanwhile), one by one.
    if (uygula(arac, t.ad, satirlar)) continue;
    for (const auto& s : satirlar) uygula(arac, t.ad, {s});
  }
  return bulundu;
}

void bitleri_temizle(std::uint32_t bitler) {
  ic::Netlink nl;
  struct Artik {
    std::uint8_t aile = 0;
    std::vector<char> demet;  // the original tuple attribute, header included
    std::vector<char> bolge;  // the zone attribute, when there is one
  };
  std::vector<Artik> artiklar;
  {
    char b[256];
    nlmsghdr* nlh = ic::ct_istegi(b, IPCTNL_MSG_CT_GET, AF_UNSPEC, NLM_F_DUMP);
    // The kernel can filter for one bit ((mark & mask) == value), not for any of several.
    if ((bitler & (bitler - 1)) == 0) {
      mnl_attr_put_u32(nlh, CTA_MARK, htonl(bitler));
      mnl_attr_put_u32(nlh, CTA_MARK_MASK, htonl(bitler));
    }
    nlh->nlmsg_seq = 1;
    if (::send(nl.fd(), nlh, nlh->nlmsg_len, 0) < 0) return;
    std::vector<char> tampon(MNL_SOCKET_BUFFER_SIZE * 4);
    const auto kopya = [](const nlattr* a) {
      const auto* bas = reinterpret_cast<const char*>(a);
      return std::vector<char>(bas, bas + a->nla_len);
    };
    // A listing cut short (an error, a lost answer) still clears what it listed.
    ic::dokumu_oku(nl.fd(), tampon, [&](const nlmsghdr* h) {
      const nlattr* nit[CTA_MAX + 1] = {};
      const auto* bas = static_cast<const char*>(mnl_nlmsg_get_payload_offset(h, sizeof(nfgenmsg)));
      ic::nitelikler(bas, reinterpret_cast<const char*>(h) + h->nlmsg_len, nit, CTA_MAX);
      if (nit[CTA_TUPLE_ORIG] == nullptr || nit[CTA_MARK] == nullptr ||
          (ntohl(mnl_attr_get_u32(nit[CTA_MARK])) & bitler) == 0) {
        return;
      }
      Artik a;
      a.aile = static_cast<const nfgenmsg*>(mnl_nlmsg_get_payload(h))->nfgen_family;
      a.demet = kopya(nit[CTA_TUPLE_ORIG]);
      if (nit[CTA_ZONE] != nullptr) a.bolge = kopya(nit[CTA_ZONE]);
      artiklar.push_back(std::move(a));
    });
  }
  std::vector<char> b(MNL_SOCKET_BUFFER_SIZE);
  for (const auto& a : artiklar) {
    nlmsghdr* nlh = ic::ct_istegi(b.data(), IPCTNL_MSG_CT_NEW, a.aile, 0);
    for (const auto* nitelik : {&a.demet, &a.bolge}) {
      if (nitelik->empty()) continue;
      const auto* n = reinterpret_cast<const nlattr*>(nitelik->data());
      mnl_attr_put(nlh, n->nla_type, mnl_attr_get_payload_len(n), mnl_attr_get_payload(n));
    }
    // The tracker keeps (mark & ~mask) ^ value: only those bits change.
    mnl_attr_put_u32(nlh, CTA_MARK, htonl(0));
    mnl_attr_put_u32(nlh, CTA_MARK_MASK, htonl(bitler));
    nl.iste(nlh);  // a connection that ended meanwhile answers ENOENT: nothing left to clear
  }
}

}  // namespace
}  // namespace norvasta::platform::nfq::temizlik

namespace norvasta::platform::nfq::ic {

void baglanti_bitlerini_temizle(std::uint32_t bitler) noexcept {
  try {
    temizlik::bitleri_temizle(bitler);
  } catch (...) {
  }
}

}  // namespace norvasta::platform::nfq::ic

namespace norvasta::platform {

void kalintilari_temizle(const std::filesystem::path& klasor) noexcept {
  using namespace nfq::temizlik;
  for (const char* arac : {"iptables", "ip6tables"}) {
    try {
      if (nfq::arac_yolu(std::string(arac) + "-save").empty()) continue;
      for (int i = 0; i < TEKRAR && kurallari_temizle(arac); ++i) {
      }
    } catch (...) {
    }
  }
  // With the rules gone nothing sets our bits any more.
  nfq::ic::baglanti_bitlerini_temizle(BAGLANTI_BITLERI);
  // A running instance's kernel programs hold its blocks without a rule.
  try {
    nfq::cekirdek_programi::baska_baglari_kopar();
  } catch (...) {
  }
  durum_klasoru_ayarla(klasor);
}

}  // namespace norvasta::platform
