#include "norvasta/platform/linux/nfq/nfq_soket_tablosu.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "norvasta/platform/linux/soket_tanilama.h"
#include "tests/yardimci/gecici_veri.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace norvasta::platform::nfq {
namespace {

using paket_surucusu::Adres;

// An inet_diag_msg as the kernel writes it, with a protocol attribute when one is given.
std::vector<std::uint8_t> diag_iletisi(std::uint8_t aile, std::uint16_t port, std::uint8_t durum, std::uint32_t inode,
                                       std::uint64_t cerez, int protokol_niteligi = -1) {
  inet_diag_msg m{};
  m.idiag_family = aile;
  m.idiag_state = durum;
  m.id.idiag_sport = htons(port);
  m.id.idiag_dport = htons(9);
  m.id.idiag_cookie[0] = static_cast<std::uint32_t>(cerez);
  m.id.idiag_cookie[1] = static_cast<std::uint32_t>(cerez >> 32);
  m.idiag_inode = inode;
  std::vector<std::uint8_t> v(NLMSG_ALIGN(sizeof m));
  std::memcpy(v.data(), &m, sizeof m);
  // An attribute of another kind first: it is stepped over.
  const auto nitelik = [&](std::uint16_t tur, std::uint8_t deger) {
    nlattr a{static_cast<std::uint16_t>(sizeof(nlattr) + 1), tur};
    const std::size_t konum = v.size();
    v.resize(konum + NLA_ALIGN(a.nla_len));
    std::memcpy(v.data() + konum, &a, sizeof a);
    v[konum + sizeof a] = deger;
  };
  nitelik(INET_DIAG_SHUTDOWN, 3);
  if (protokol_niteligi >= 0) nitelik(INET_DIAG_PROTOCOL, static_cast<std::uint8_t>(protokol_niteligi));
  return v;
}

TEST(DiagCoz, IletiVeBozukIletiler) {
  const auto tcp = diag_coz(diag_iletisi(AF_INET, 40000, 1, 1234, 0x1122334455667788ull), IPPROTO_TCP);
  ASSERT_TRUE(tcp.has_value());
  EXPECT_EQ(tcp->protokol, IPPROTO_TCP);
  EXPECT_FALSE(tcp->ipv6);
  EXPECT_EQ(tcp->yerel_port, 40000);
  EXPECT_EQ(tcp->durum, 1);
  EXPECT_EQ(tcp->inode, 1234u);
  EXPECT_EQ(tcp->cerez, 0x1122334455667788ull);

  // A destroy notice says its protocol itself.
  const auto udp6 = diag_coz(diag_iletisi(AF_INET6, 53, 7, 0, 5, IPPROTO_UDP), 0);
  ASSERT_TRUE(udp6.has_value());
  EXPECT_EQ(udp6->protokol, IPPROTO_UDP);
  EXPECT_TRUE(udp6->ipv6);
  EXPECT_EQ(udp6->inode, 0u);

  EXPECT_FALSE(diag_coz(diag_iletisi(AF_INET6, 53, 7, 0, 5), 0).has_value()) << "no protocol at all";
  EXPECT_FALSE(diag_coz(diag_iletisi(AF_INET, 1, 1, 1, 1, IPPROTO_SCTP), IPPROTO_TCP).has_value());
  EXPECT_FALSE(diag_coz(diag_iletisi(AF_UNIX, 1, 1, 1, 1), IPPROTO_TCP).has_value());
  auto kisa = diag_iletisi(AF_INET, 1, 1, 1, 1);
  kisa.resize(sizeof(inet_diag_msg) - 1);
  EXPECT_FALSE(diag_coz(kisa, IPPROTO_TCP).has_value());
  // An attribute that claims more than is there ends the walk, not the message.
  auto tasan = diag_iletisi(AF_INET, 80, 1, 9, 9, IPPROTO_UDP);
  tasan.resize(tasan.size() - 4);
  const auto t = diag_coz(tasan, IPPROTO_TCP);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->protokol, IPPROTO_TCP);
}

struct DefterDuzeni : ::testing::Test {
  std::unordered_map<std::uint32_t, std::uint32_t> sahipler;
  std::vector<std::set<std::uint32_t>> sorular;
  std::vector<std::vector<std::uint32_t>> onceler;
  AkisDefteri defter{[this](const std::set<std::uint32_t>& i, std::span<const std::uint32_t> once) {
    sorular.push_back(i);
    onceler.emplace_back(once.begin(), once.end());
    std::unordered_map<std::uint32_t, std::uint32_t> r;
    for (auto n : i)
      if (sahipler.contains(n)) r[n] = sahipler[n];
    return r;
  }};
  std::deque<Adres> olaylar;

  static SoketSatiri tcp(std::uint16_t port, std::uint32_t inode, std::uint64_t cerez, std::uint8_t durum = 1) {
    return {6, false, port, durum, inode, cerez};
  }
};

TEST_F(DefterDuzeni, TamListedeAcikSoketlerKuruluDinleyenVeSahipsizAtlanir) {
  sahipler = {{10, 100}, {11, 101}, {12, 102}, {13, 103}};
  defter.isle({tcp(80, 10, 1, TCP_DINLEMEDE), tcp(80, 11, 2), tcp(40000, 12, 3), tcp(40001, 0, 4), tcp(0, 13, 5),
               {17, true, 53, 7, 13, 6}},
              true, olaylar);
  ASSERT_EQ(olaylar.size(), 3u);
  EXPECT_EQ(olaylar[0].olay, paket_surucusu::AKIS_KURULDU);
  EXPECT_EQ(olaylar[0].katman, paket_surucusu::Katman::FLOW);
  EXPECT_EQ(olaylar[0].protokol, 6);
  EXPECT_EQ(olaylar[0].yerel_port, 80);
  EXPECT_EQ(olaylar[0].pid, 101u);
  EXPECT_FALSE(olaylar[0].giden);  // accepted on a listening port
  EXPECT_EQ(olaylar[1].yerel_port, 40000);
  EXPECT_EQ(olaylar[1].pid, 102u);
  EXPECT_TRUE(olaylar[1].giden);
  EXPECT_EQ(olaylar[2].protokol, 17);
  EXPECT_EQ(olaylar[2].yerel_port, 53);
  EXPECT_TRUE(olaylar[2].ipv6);
  EXPECT_EQ(defter.boyut(), 3u);
}

// A port's answer: the listener stands for a connection not yet accepted, and only then.
TEST_F(DefterDuzeni, PortYanitindaDinleyenYalnizBaskaSahipYoksaBildirilir) {
  sahipler = {{10, 100}, {11, 101}};
  defter.isle({tcp(80, 10, 1, TCP_DINLEMEDE), tcp(80, 0, 2, 3)}, false, olaylar);
  ASSERT_EQ(olaylar.size(), 1u);
  EXPECT_EQ(olaylar[0].pid, 100u);
  EXPECT_FALSE(olaylar[0].giden);
  olaylar.clear();
  sahipler[20] = 200;
  defter.isle({tcp(81, 20, 7, TCP_DINLEMEDE), tcp(81, 11, 8)}, false, olaylar);
  ASSERT_EQ(olaylar.size(), 1u);
  EXPECT_EQ(olaylar[0].pid, 101u);
  // Known sockets are not asked for again, nor reported twice.
  olaylar.clear();
  sorular.clear();
  defter.isle({tcp(80, 10, 1, TCP_DINLEMEDE)}, false, olaylar);
  EXPECT_TRUE(olaylar.empty());
  EXPECT_TRUE(sorular.empty());
}

TEST_F(DefterDuzeni, BildirimVeTamListeSilerSonSahiplerOnceSorulur) {
  sahipler = {{11, 101}, {12, 102}, {13, 103}};
  defter.isle({tcp(5000, 11, 1)}, false, olaylar);
  defter.isle({{17, false, 6000, 7, 12, 2}}, false, olaylar);
  ASSERT_EQ(olaylar.size(), 2u);
  ASSERT_EQ(onceler.size(), 2u);
  EXPECT_TRUE(onceler[0].empty());
  EXPECT_EQ(onceler[1], std::vector<std::uint32_t>{101});
  olaylar.clear();

  defter.silindi(1, olaylar);
  defter.silindi(1, olaylar);   // once
  defter.silindi(99, olaylar);  // never reported: nothing
  ASSERT_EQ(olaylar.size(), 1u);
  EXPECT_EQ(olaylar[0].olay, paket_surucusu::AKIS_SILINDI);
  EXPECT_EQ(olaylar[0].yerel_port, 5000);
  EXPECT_EQ(olaylar[0].pid, 101u);
  olaylar.clear();

  // Lost notices: a full listing without the socket ends it; a new one in it begins.
  defter.isle({tcp(7000, 13, 3)}, true, olaylar);
  ASSERT_EQ(olaylar.size(), 2u);
  EXPECT_EQ(olaylar[0].olay, paket_surucusu::AKIS_SILINDI);
  EXPECT_EQ(olaylar[0].protokol, 17);
  EXPECT_EQ(olaylar[0].yerel_port, 6000);
  EXPECT_EQ(olaylar[1].olay, paket_surucusu::AKIS_KURULDU);
  EXPECT_EQ(olaylar[1].pid, 103u);
  EXPECT_EQ(onceler.back(), (std::vector<std::uint32_t>{102, 101}));
  EXPECT_EQ(defter.boyut(), 1u);
}

TEST(SahipleriBul, KendiSoketimizinSahibiBiziz) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  const auto inode = static_cast<std::uint32_t>(st.st_ino);
  const auto bulunan = sahipleri_bul({inode, 1u});
  const std::uint32_t biz = static_cast<std::uint32_t>(::getpid());
  const std::uint32_t once[] = {biz, 999999999};
  const auto oncelikli = sahipleri_bul({inode}, "/proc", once);
  ::close(fd);
  ASSERT_TRUE(bulunan.contains(inode));
  EXPECT_EQ(bulunan.at(inode), biz);
  EXPECT_FALSE(bulunan.contains(1u));
  EXPECT_EQ(oncelikli.at(inode), biz);
  EXPECT_TRUE(sahipleri_bul({}).empty());
  EXPECT_TRUE(sahipleri_bul({5}, "/yok/boyle/bir/klasor").empty());
}


// The kernel's look-up of one socket by a flow's two ends, as a packet of it names them: a
// connected TCP socket, a listening one for a connection not yet made, UDP sockets bound and
// connected; a flow with no socket has no answer.
TEST(DiagBul, AkisinTekSoketiniBulur) {
  const auto adres_yap = [](std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
  };
  const auto port_of = [](int fd, bool karsi = false) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    (karsi ? ::getpeername : ::getsockname)(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  };
  const auto inode_of = [](int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return static_cast<std::uint32_t>(st.st_ino);
  };
  const int dinleyen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  auto a = adres_yap(0);
  ASSERT_EQ(::bind(dinleyen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(dinleyen, 4), 0);
  const std::uint16_t dinleme_portu = port_of(dinleyen);
  const int istemci = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  a = adres_yap(dinleme_portu);
  ASSERT_EQ(::connect(istemci, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  a = adres_yap(0);
  ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const int bagli_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  a = adres_yap(port_of(udp));
  ASSERT_EQ(::connect(bagli_udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  struct Durum {
    const char* ad;
    std::uint8_t protokol;
    std::uint16_t yerel_port, uzak_port;
    std::uint32_t beklenen;  // inode; 0: no socket
  };
  const Durum durumlar[] = {
      {"connected TCP", 6, port_of(istemci), dinleme_portu, inode_of(istemci)},
      {"first packet to a listener", 6, dinleme_portu, 1, inode_of(dinleyen)},
      {"bound UDP, any peer", 17, port_of(udp), 7, inode_of(udp)},
      {"connected UDP", 17, port_of(bagli_udp), port_of(udp), inode_of(bagli_udp)},
      {"no such TCP socket", 6, 1, 2, 0},
      {"no such UDP socket", 17, 1, 2, 0},
  };
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  ASSERT_GE(fd, 0);
  std::vector<char> tampon(8192);
  std::uint32_t sira = 0;
  const auto uclar = [](const Durum& d) {
    paket_surucusu::AkisUclari u;
    u.protokol = d.protokol;
    u.yerel = {127, 0, 0, 1};
    u.uzak = {127, 0, 0, 1};
    u.yerel_port = d.yerel_port;
    u.uzak_port = d.uzak_port;
    return u;
  };
  for (const Durum& d : durumlar) {
    const auto u = uclar(d);
    std::uint32_t bulunan = 0;
    const auto sonuc = soket_tanilama::diag_bul(fd, u, ++sira, tampon, [&](std::span<const std::uint8_t> govde) {
      if (auto s = diag_coz(govde, d.protokol)) bulunan = s->inode;
    });
    EXPECT_EQ(bulunan, d.beklenen) << d.ad;
    if (d.beklenen == 0) {
      EXPECT_EQ(sonuc.durum, soket_tanilama::DiagSonucu::Durum::reddedildi) << d.ad;
      EXPECT_EQ(sonuc.hata, ENOENT) << d.ad;
    } else {
      EXPECT_EQ(sonuc.durum, soket_tanilama::DiagSonucu::Durum::tamam) << d.ad;
    }
  }
  // The same questions sent together: each answer goes to its own flow, none to a flow with no
  // socket.
  std::vector<paket_surucusu::AkisUclari> hepsi;
  for (const Durum& d : durumlar) hepsi.push_back(uclar(d));
  std::vector<std::uint32_t> toplu(hepsi.size(), 0);
  const auto sonuc = soket_tanilama::diag_bul_toplu(fd, hepsi, sira + 1, tampon,
                                                    [&](std::size_t i, std::span<const std::uint8_t> govde) {
                                                      if (auto s = diag_coz(govde, hepsi[i].protokol)) toplu[i] = s->inode;
                                                    });
  EXPECT_EQ(sonuc.durum, soket_tanilama::DiagSonucu::Durum::tamam);
  for (std::size_t i = 0; i < hepsi.size(); ++i) EXPECT_EQ(toplu[i], durumlar[i].beklenen) << durumlar[i].ad;
  for (const int f : {fd, istemci, dinleyen, udp, bagli_udp}) ::close(f);
}

// A /proc of our own making: processes with socket fds and executables.
class SahipDizniDuzeni : public ::testing::Test {
 protected:
  void surec(std::uint32_t pid, const std::vector<std::uint32_t>& inodelar, const std::string& exe = "/usr/bin/x") {
    const auto klasor = kok / std::to_string(pid);
    std::filesystem::create_directories(klasor / "fd");
    int n = 3;
    for (const std::uint32_t inode : inodelar) {
      std::filesystem::create_symlink("socket:[" + std::to_string(inode) + "]", klasor / "fd" / std::to_string(n++));
    }
    std::filesystem::create_symlink("/dev/null", klasor / "fd" / "0");
    std::filesystem::remove(klasor / "exe");
    std::filesystem::create_symlink(exe, klasor / "exe");
  }
  void soket_ekle(std::uint32_t pid, std::uint32_t inode) {
    std::filesystem::create_symlink("socket:[" + std::to_string(inode) + "]",
                                    kok / std::to_string(pid) / "fd" / std::to_string(100 + inode));
  }
  std::filesystem::path kok = test::yeni_klasor("proc");
};

// A new socket of a process that owned one lately is found by looking at that process again,
// while the pass over every process is not due; a socket of another process waits for that pass;
// a process that ended no longer owns what it held.
TEST_F(SahipDizniDuzeni, SonSahiplerSicakTamTaramaSinirli) {
  surec(100, {11});
  surec(200, {21, 22});
  SahipDizini dizin(kok, std::chrono::hours(1));
  EXPECT_EQ(dizin.bul({21}), (std::unordered_map<std::uint32_t, std::uint32_t>{{21, 200}}));
  soket_ekle(200, 23);
  surec(300, {31});
  EXPECT_EQ(dizin.bul({23, 31, 999}), (std::unordered_map<std::uint32_t, std::uint32_t>{{23, 200}}));
  SahipDizini hep_tarayan(kok, std::chrono::milliseconds(0));
  EXPECT_EQ(hep_tarayan.bul({31, 11}), (std::unordered_map<std::uint32_t, std::uint32_t>{{31, 300}, {11, 100}}));
  std::filesystem::remove_all(kok / "200");
  EXPECT_TRUE(dizin.bul({21}).empty());
  EXPECT_TRUE(hep_tarayan.bul({}).empty());
}

// A look-up that may go no further than the latest owners never passes over every process; the
// block's question names the processes to look at, and only they answer, also when the index
// still files the socket under a process that has let it go.
TEST_F(SahipDizniDuzeni, SonlaSinirliAramaVeAdaylarinTuttugu) {
  surec(100, {11});
  surec(200, {21});
  SahipDizini dizin(kok, std::chrono::milliseconds(0));
  EXPECT_TRUE(dizin.bul({21}, SahipDizini::Tarama::son).empty());
  EXPECT_EQ(dizin.bul({21}), (std::unordered_map<std::uint32_t, std::uint32_t>{{21, 200}}));

  const std::vector<std::uint32_t> yalniz_200{200}, ikisi{100, 200}, yalniz_100{100};
  EXPECT_EQ(dizin.tutan(11, yalniz_200), std::nullopt);
  EXPECT_EQ(dizin.tutan(11, ikisi), std::optional<std::uint32_t>(100));
  EXPECT_EQ(dizin.tutan(999, ikisi), std::nullopt);
  EXPECT_EQ(dizin.tutan(21, {}), std::nullopt);
  // Socket 21 passes from 200 to 100.
  std::filesystem::remove(kok / "200" / "fd" / "3");
  soket_ekle(100, 21);
  EXPECT_EQ(dizin.tutan(21, yalniz_100), std::optional<std::uint32_t>(100));
  EXPECT_EQ(dizin.tutan(21, yalniz_200), std::nullopt);
}

// A socket closed before it was looked for makes the process holding the socket numbered nearest
// to it one of the latest owners, so its next socket is found without a pass over every process;
// a socket numbered far from any is no such hint.
TEST_F(SahipDizniDuzeni, KapanmisSoketinYakinindakiSurecSonSahiplereGirer) {
  surec(100, {5000});
  surec(200, {90000});
  SahipDizini dizin(kok, std::chrono::milliseconds(0));
  EXPECT_TRUE(dizin.bul({5001}).empty());
  soket_ekle(100, 5002);
  soket_ekle(200, 90002);
  EXPECT_EQ(dizin.bul({5002}, SahipDizini::Tarama::son), (std::unordered_map<std::uint32_t, std::uint32_t>{{5002, 100}}));
  EXPECT_TRUE(dizin.bul({90002}, SahipDizini::Tarama::son).empty());

  SahipDizini uzak(kok, std::chrono::milliseconds(0));
  EXPECT_TRUE(uzak.bul({50000}).empty());
  soket_ekle(100, 5003);
  EXPECT_TRUE(uzak.bul({5003}, SahipDizini::Tarama::son).empty());
}

// A process just started is looked at for a socket no latest owner holds, before any pass over
// every process; one that ended is not.
TEST_F(SahipDizniDuzeni, YeniBaslayanSurecTamTaramadanOnceBakilir) {
  surec(100, {11});
  surec(300, {31});
  surec(400, {41});
  SahipDizini dizin(kok, std::chrono::hours(1));
  dizin.yeni_surec(300);
  dizin.yeni_surec(400);
  dizin.surec_bitti(400);
  EXPECT_EQ(dizin.bul({31, 41}, SahipDizini::Tarama::son),
            (std::unordered_map<std::uint32_t, std::uint32_t>{{31, 300}}));
  // Found once, it is one of the latest owners.
  soket_ekle(300, 32);
  EXPECT_EQ(dizin.bul({32}, SahipDizini::Tarama::son), (std::unordered_map<std::uint32_t, std::uint32_t>{{32, 300}}));
}

// The executable as the kernel names it; a file replaced while it runs is still that path.
TEST_F(SahipDizniDuzeni, ExeSilinmisEkiniAtar) {
  surec(100, {}, "/opt/a/prog");
  surec(101, {}, "/opt/a/prog (deleted)");
  SahipDizini dizin(kok);
  EXPECT_EQ(dizin.exe(100), std::optional<std::string>("/opt/a/prog"));
  EXPECT_EQ(dizin.exe(101), std::optional<std::string>("/opt/a/prog"));
  EXPECT_EQ(dizin.exe(102), std::nullopt);
}

}  // namespace
}  // namespace norvasta::platform::nfq
