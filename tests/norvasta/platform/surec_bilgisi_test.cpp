// The Linux process facility against the real /proc of this machine.
#include "norvasta/platform/surec_bilgisi.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norvasta::platform::surec_bilgisi {
namespace {

// readlink writes no terminating zero, so the string is built from the returned length; a failure
// gives an empty string.
std::string kendi_yolum() {
  char tampon[4096];
  const ssize_t n = ::readlink("/proc/self/exe", tampon, sizeof tampon);
  return n > 0 ? std::string(tampon, static_cast<std::size_t>(n)) : std::string();
}

// Owns every socket a test opens and closes them at the end of the test, also when an ASSERT
// returns early. The sockets must stay open while the lists are read, or they would be missing
// from them.
class Soketci {
 public:
  ~Soketci() {
    for (const int fd : fdler_) ::close(fd);
  }
  // A failed open returns the negative descriptor and keeps nothing, so the caller can skip or
  // fail as it needs.
  int ac(int aile, int tur) {
    const int fd = ::socket(aile, tur, 0);
    if (fd >= 0) fdler_.push_back(fd);
    return fd;
  }
  // Asks the kernel for the local port, which the tests need because they let it choose one. The
  // storage type has room for either address family, and the port comes back in host byte order.
  static std::uint16_t port(int fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return a.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port)
                                  : ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  }

 private:
  std::vector<int> fdler_;
};

TEST(GercekSurecBilgisi, KendiSurecimListedeYoluylaVeAdiylaVar) {
  auto bilgi = olustur();
  const auto surecler = bilgi->surecler();
  ASSERT_FALSE(surecler.empty());
  // The list must be in rising pid order, with no pid twice: the sort check alone would let equal
  // neighbours pass, so it proves the order only.
  EXPECT_TRUE(
      std::is_sorted(surecler.begin(), surecler.end(), [](const Surec& a, const Surec& b) { return a.pid < b.pid; }));
  const auto pid = static_cast<std::uint32_t>(::getpid());
  const auto it = std::find_if(surecler.begin(), surecler.end(), [&](const Surec& s) { return s.pid == pid; });
  ASSERT_NE(it, surecler.end());
  ASSERT_TRUE(it->yol.has_value());
  EXPECT_EQ(*it->yol, kendi_yolum());
  ASSERT_TRUE(it->ad.has_value());
  // For this process the name is the last part of the executable's path.
  EXPECT_EQ(*it->ad, std::filesystem::path(kendi_yolum()).filename().string());

  const auto tek = bilgi->surec(pid);
  ASSERT_TRUE(tek.has_value());
  EXPECT_EQ(tek->yol, it->yol);
  // A pid beyond any the kernel hands out.
  EXPECT_FALSE(bilgi->surec(0x7FFFFFF0u).has_value());
}

// A start time names one process: this one's stays the same, a child's is its own (its start
// comes later), and an id nobody holds has none.
TEST(GercekSurecBilgisi, BaslangicZamaniBirSureciAdlandirir) {
  auto bilgi = olustur();
  const auto pid = static_cast<std::uint32_t>(::getpid());
  const auto ben = bilgi->baslangic(pid);
  ASSERT_TRUE(ben.has_value());
  EXPECT_EQ(bilgi->baslangic(pid), ben);
  // The pipe keeps the child alive: it blocks in read until the parent has asked for its start
  // time, so its /proc entry is sure to exist.
  int boru[2];
  ASSERT_EQ(::pipe(boru), 0);
  const pid_t cocuk = ::fork();
  ASSERT_GE(cocuk, 0);
  // The child leaves with _exit, so it runs none of the exit handlers and flushes none of the
  // output buffers it copied from the test process.
  if (cocuk == 0) {
    char c;
    [[maybe_unused]] const auto n = ::read(boru[0], &c, 1);
    ::_exit(0);
  }
  // Ticks of 10 ms: a child started in the same tick shares the value, so it may only not be earlier.
  const auto onun = bilgi->baslangic(static_cast<std::uint32_t>(cocuk));
  // Releases the child. Closing the parent's ends would not be enough, as the child holds a copy
  // of the write end and would see no end of file.
  [[maybe_unused]] const auto y = ::write(boru[1], "x", 1);
  ::close(boru[0]);
  ::close(boru[1]);
  ::waitpid(cocuk, nullptr, 0);
  // Checked only after waitpid, so that a failure here leaves no child behind.
  ASSERT_TRUE(onun.has_value());
  EXPECT_GE(*onun, *ben);
  EXPECT_FALSE(bilgi->baslangic(static_cast<std::uint32_t>(cocuk)).has_value());  // reaped
}

TEST(GercekSurecBilgisi, AcilanTcpVeUdpSoketleriSahipleriyleGorunur) {
  Soketci s;
  const int dinleyen = s.ac(AF_INET, SOCK_STREAM);
  sockaddr_in adres{};
  adres.sin_family = AF_INET;
  adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0, so the kernel picks a free one; it is read back below to give the client
  // its target.
  ASSERT_EQ(::bind(dinleyen, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);
  ASSERT_EQ(::listen(dinleyen, 4), 0);
  adres.sin_port = htons(Soketci::port(dinleyen));
  const int istemci = s.ac(AF_INET, SOCK_STREAM);
  // No accept is needed: the kernel completes the handshake for the listen queue, and the client's
  // end is already ESTABLISHED.
  ASSERT_EQ(::connect(istemci, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);

  const int udp = s.ac(AF_INET, SOCK_DGRAM);
  sockaddr_in udp_hedef{};
  udp_hedef.sin_family = AF_INET;
  udp_hedef.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  udp_hedef.sin_port = htons(9);
  // Connecting a UDP socket sends nothing. It sets the remote end and makes the kernel choose a
  // local port, by which the socket is found below, so nothing has to listen on port 9.
  ASSERT_EQ(::connect(udp, reinterpret_cast<sockaddr*>(&udp_hedef), sizeof udp_hedef), 0);

  const auto pid = static_cast<std::uint32_t>(::getpid());
  const auto soketler = olustur()->soketler();
  // Gives the first entry with this protocol and local port, or nullptr. The pointer leads into
  // soketler and is good only as long as that list is.
  auto bul = [&](int protokol, std::uint16_t yerel_port) -> const Soket* {
    for (const Soket& k : soketler) {
      if (k.protokol == protokol && k.yerel.port == yerel_port) return &k;
    }
    return nullptr;
  };

  const Soket* d = bul(PROTOKOL_TCP, Soketci::port(dinleyen));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->durum, "LISTEN");
  // A listening socket has no peer, so the remote end is absent rather than an address of zeros.
  EXPECT_FALSE(d->uzak.has_value());
  EXPECT_EQ(d->sahip, pid);
  EXPECT_EQ(d->yerel.adres, "127.0.0.1");

  const Soket* i = bul(PROTOKOL_TCP, Soketci::port(istemci));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->durum, "ESTABLISHED");
  EXPECT_EQ(i->tur, TUR_AKIS);
  ASSERT_TRUE(i->uzak.has_value());
  EXPECT_EQ(i->uzak->adres, "127.0.0.1");
  EXPECT_EQ(i->uzak->port, Soketci::port(dinleyen));
  EXPECT_EQ(i->sahip, pid);

  const Soket* u = bul(PROTOKOL_UDP, Soketci::port(udp));
  ASSERT_NE(u, nullptr);
  // UDP has no connection state to report, even with a remote end set.
  EXPECT_EQ(u->durum, "NONE");
  EXPECT_EQ(u->tur, TUR_VERI_BIRIMI);
  ASSERT_TRUE(u->uzak.has_value());
  EXPECT_EQ((Uc{"127.0.0.1", 9}), *u->uzak);
  EXPECT_EQ(u->sahip, pid);
}

// One reader listed again: owners it remembers still come, and a socket opened since is found too.
TEST(GercekSurecBilgisi, TekrarlananListedeSahiplerKalirYeniSoketBulunur) {
  Soketci s;
  const int ilk = s.ac(AF_INET, SOCK_DGRAM);
  sockaddr_in adres{};
  adres.sin_family = AF_INET;
  adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(ilk, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);
  auto bilgi = olustur();
  const auto pid = static_cast<std::uint32_t>(::getpid());
  // Tells two failures apart: nullopt when the socket is not in the list, 0 when it is listed
  // without an owner. Neither can equal this process's pid.
  const auto sahibi = [&](const std::vector<Soket>& liste, int fd) -> std::optional<std::uint32_t> {
    for (const Soket& k : liste) {
      if (k.protokol == PROTOKOL_UDP && k.yerel.port == Soketci::port(fd)) return k.sahip.value_or(0);
    }
    return std::nullopt;
  };
  // The first listing fills what this reader remembers; the same bilgi has to be used again below
  // for the test to mean anything.
  EXPECT_EQ(sahibi(bilgi->soketler(), ilk), pid);
  const int sonra = s.ac(AF_INET, SOCK_DGRAM);
  // adres still asks for port 0, so the second socket gets a port of its own and the two can be
  // told apart.
  ASSERT_EQ(::bind(sonra, reinterpret_cast<sockaddr*>(&adres), sizeof adres), 0);
  const auto ikinci = bilgi->soketler();
  EXPECT_EQ(sahibi(ikinci, ilk), pid);
  EXPECT_EQ(sahibi(ikinci, sonra), pid);
}

TEST(GercekSurecBilgisi, Ipv6AdresiKoseliParantezsizdir) {
  Soketci s;
  const int udp = s.ac(AF_INET6, SOCK_DGRAM);
  // A machine may lack IPv6 altogether or only its loopback address; either one skips the test
  // instead of failing it.
  if (udp < 0) GTEST_SKIP() << "no IPv6 here";
  sockaddr_in6 hedef{};
  hedef.sin6_family = AF_INET6;
  hedef.sin6_addr = in6addr_loopback;
  hedef.sin6_port = htons(9);
  if (::connect(udp, reinterpret_cast<sockaddr*>(&hedef), sizeof hedef) != 0) GTEST_SKIP() << "no IPv6 loopback";
  const auto soketler = olustur()->soketler();
  const auto it = std::find_if(soketler.begin(), soketler.end(), [&](const Soket& k) {
    // The family is part of the match because an IPv4 UDP socket may hold the same port number.
    return k.aile == 6 && k.protokol == PROTOKOL_UDP && k.yerel.port == Soketci::port(udp);
  });
  ASSERT_NE(it, soketler.end());
  ASSERT_TRUE(it->uzak.has_value());
  EXPECT_EQ(it->uzak->adres, "::1");
  EXPECT_EQ(it->sahip, static_cast<std::uint32_t>(::getpid()));
}

TEST(GercekSurecBilgisi, HizmetListesiHataVermez) {
  // Without systemd the list is empty; with it, every unit is a ".service".
  auto bilgi = olustur();
  std::vector<Hizmet> hizmetler;
  ASSERT_NO_THROW(hizmetler = bilgi->hizmetler());
  for (const Hizmet& h : hizmetler) {
    EXPECT_TRUE(h.ad.ends_with(".service")) << h.ad;
    // A unit may stop between the listing and this question, or its processes may be closed to
    // this user: those two errors are accepted, and any other exception fails the test.
    try {
      (void)bilgi->hizmet_pidleri(h);
    } catch (const SurecYok&) {
    } catch (const ErisimReddi&) {
    }
  }
}

}  // namespace
}  // namespace norvasta::platform::surec_bilgisi
