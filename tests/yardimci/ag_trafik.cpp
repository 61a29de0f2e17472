// Traffic for the namespace tests and the packet benchmark: a bounded TCP server and client.
// Only addresses of the test range 10.200.0.0/24 are accepted, every run has a time limit,
// and the process dies with its parent.
//
//   nfq_trafik sunucu ADRES PORT OMUR_SN
//   nfq_trafik istemci ADRES PORT indir|yukle SURE_SN     (prints "basla YEREL_PORT", then "t MS BAYT"
//                                                          every 100 ms and "son MS BAYT")
//   nfq_trafik istemci ADRES PORT kisa SURE_MS            (five downloads of SURE_MS milliseconds each,
//                                                          100 ms apart, on new connections; as indir)
//   nfq_trafik istemci ADRES PORT yanki TUR               (prints "yanki TUR ORT_US P50_US P99_US")
//   nfq_trafik istemci ADRES PORT udp SURE_SN             (1,000 datagrams a second; prints "basla
//                                                          YEREL_PORT", then "udp GONDERILEN ALINAN
//                                                          ARALIK_US" with the server's count and the
//                                                          longest time it saw between two)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Saat = std::chrono::steady_clock;

constexpr int EN_UZUN_SN = 120;
constexpr int EN_COK_TUR = 200000;

[[noreturn]] void bitir(const char* neden) {
  std::fprintf(stderr, "nfq_trafik: %s\n", neden);
  std::exit(2);
}

sockaddr_in adres_coz(const char* adres, const char* port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (::inet_pton(AF_INET, adres, &a.sin_addr) != 1) bitir("bad address");
  // The test range only: never any other network.
  if ((ntohl(a.sin_addr.s_addr) & 0xFFFFFF00u) != 0x0AC80000u) bitir("address outside 10.200.0.0/24");
  const long p = std::strtol(port, nullptr, 10);
  if (p <= 0 || p > 65535) bitir("bad port");
  a.sin_port = htons(static_cast<uint16_t>(p));
  return a;
}

int sure_sn(const char* metin) {
  const long s = std::strtol(metin, nullptr, 10);
  if (s <= 0 || s > EN_UZUN_SN) bitir("bad duration");
  return static_cast<int>(s);
}

long long ms_gecti(Saat::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Saat::now() - t0).count();
}

void baglantiyi_isle(int fd, Saat::time_point son) {
  char komut = 0;
  if (::recv(fd, &komut, 1, 0) != 1) {
    ::close(fd);
    return;
  }
  std::vector<char> tampon(65536, 'n');
  if (komut == 'G') {
    while (Saat::now() < son) {
      if (::send(fd, tampon.data(), tampon.size(), MSG_NOSIGNAL) <= 0) break;
    }
  } else if (komut == 'Y') {
    while (Saat::now() < son) {
      if (::recv(fd, tampon.data(), tampon.size(), 0) <= 0) break;
    }
  } else if (komut == 'E') {
    int bir = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &bir, sizeof bir);
    char c = 0;
    while (Saat::now() < son && ::recv(fd, &c, 1, 0) == 1) {
      if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
    }
  }
  ::close(fd);
}

// Datagrams "D" are counted per sender port, with the longest time between two of them; a "Q" is
// answered with that sender's count and that time in microseconds. The socket keeps the system's
// default receive buffer, as a program's would: a stream held back and released at once overflows it.
void udp_sunucu(const sockaddr_in& adres, Saat::time_point son) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&adres), sizeof adres) != 0) bitir("udp bind");
  struct Gonderen {
    long long sayi = 0;
    Saat::time_point son_gelen{};
    long long en_uzun_us = 0;
  };
  std::map<std::uint16_t, Gonderen> sayilar;
  char tampon[2048];
  while (Saat::now() < son) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    sockaddr_in kimden{};
    socklen_t uzunluk = sizeof kimden;
    const ssize_t n = ::recvfrom(fd, tampon, sizeof tampon, 0, reinterpret_cast<sockaddr*>(&kimden), &uzunluk);
    if (n <= 0) continue;
    const std::uint16_t port = ntohs(kimden.sin_port);
    if (tampon[0] == 'D') {
      Gonderen& g = sayilar[port];
      const auto simdi = Saat::now();
      if (g.sayi++ > 0) {
        g.en_uzun_us = std::max<long long>(
            g.en_uzun_us, std::chrono::duration_cast<std::chrono::microseconds>(simdi - g.son_gelen).count());
      }
      g.son_gelen = simdi;
    } else if (tampon[0] == 'Q') {
      const Gonderen& g = sayilar[port];
      const std::string yanit = std::to_string(g.sayi) + " " + std::to_string(g.en_uzun_us);
      ::sendto(fd, yanit.data(), yanit.size(), 0, reinterpret_cast<sockaddr*>(&kimden), uzunluk);
    }
  }
  ::close(fd);
}

int sunucu(const sockaddr_in& adres, int omur) {
  const auto son = Saat::now() + std::chrono::seconds(omur);
  std::thread(udp_sunucu, adres, son).detach();
  const int dinleyen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int bir = 1;
  ::setsockopt(dinleyen, SOL_SOCKET, SO_REUSEADDR, &bir, sizeof bir);
  if (::bind(dinleyen, reinterpret_cast<const sockaddr*>(&adres), sizeof adres) != 0) bitir("bind");
  if (::listen(dinleyen, 16) != 0) bitir("listen");
  std::printf("hazir\n");
  std::fflush(stdout);
  while (Saat::now() < son) {
    pollfd p{dinleyen, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    const int fd = ::accept4(dinleyen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) std::thread(baglantiyi_isle, fd, son).detach();
  }
  return 0;
}

int baglan(const sockaddr_in& adres) {
  for (int deneme = 0; deneme < 50; ++deneme) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&adres), sizeof adres) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  bitir("connect");
}

int akis(const sockaddr_in& adres, bool indir, std::chrono::milliseconds sure) {
  const int fd = baglan(adres);
  const char komut = indir ? 'G' : 'Y';
  if (::send(fd, &komut, 1, MSG_NOSIGNAL) != 1) bitir("send");
  std::vector<char> tampon(65536, 'n');
  const auto t0 = Saat::now();
  const auto son = t0 + sure;
  long long toplam = 0;
  auto rapor = t0 + std::chrono::milliseconds(100);
  sockaddr_in yerel{};
  socklen_t uzunluk = sizeof yerel;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&yerel), &uzunluk);
  std::printf("basla %u\n", static_cast<unsigned>(ntohs(yerel.sin_port)));
  std::fflush(stdout);
  while (Saat::now() < son) {
    pollfd p{fd, static_cast<short>(indir ? POLLIN : POLLOUT), 0};
    if (::poll(&p, 1, 20) > 0) {
      const ssize_t n = indir ? ::recv(fd, tampon.data(), tampon.size(), MSG_DONTWAIT)
                              : ::send(fd, tampon.data(), tampon.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n > 0) toplam += n;
    }
    if (Saat::now() >= rapor) {
      std::printf("t %lld %lld\n", ms_gecti(t0), toplam);
      std::fflush(stdout);
      rapor += std::chrono::milliseconds(100);
    }
  }
  std::printf("son %lld %lld\n", ms_gecti(t0), toplam);
  std::fflush(stdout);
  ::close(fd);
  return 0;
}

int yanki(const sockaddr_in& adres, int tur) {
  const int fd = baglan(adres);
  int bir = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &bir, sizeof bir);
  const char komut = 'E';
  if (::send(fd, &komut, 1, MSG_NOSIGNAL) != 1) bitir("send");
  std::vector<double> sureler;
  sureler.reserve(static_cast<std::size_t>(tur));
  const auto son = Saat::now() + std::chrono::seconds(EN_UZUN_SN / 2);
  for (int i = 0; i < tur && Saat::now() < son; ++i) {
    const auto t = Saat::now();
    char c = 'x';
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1 || ::recv(fd, &c, 1, MSG_WAITALL) != 1) bitir("echo");
    sureler.push_back(std::chrono::duration<double, std::micro>(Saat::now() - t).count());
  }
  ::close(fd);
  if (sureler.empty()) bitir("no rounds");
  double toplam = 0;
  for (double s : sureler) toplam += s;
  std::sort(sureler.begin(), sureler.end());
  std::printf("yanki %zu %.1f %.1f %.1f\n", sureler.size(), toplam / static_cast<double>(sureler.size()),
              sureler[sureler.size() / 2], sureler[sureler.size() * 99 / 100]);
  std::fflush(stdout);
  return 0;
}

int udp(const sockaddr_in& adres, int sure) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&adres), sizeof adres) != 0) bitir("udp connect");
  sockaddr_in yerel{};
  socklen_t uzunluk = sizeof yerel;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&yerel), &uzunluk);
  std::printf("basla %u\n", static_cast<unsigned>(ntohs(yerel.sin_port)));
  std::fflush(stdout);
  char veri[200];
  std::memset(veri, 'u', sizeof veri);
  veri[0] = 'D';
  const auto t0 = Saat::now();
  long long gonderilen = 0;
  for (auto sonraki = t0; sonraki < t0 + std::chrono::seconds(sure); sonraki += std::chrono::milliseconds(1)) {
    std::this_thread::sleep_until(sonraki);
    if (::send(fd, veri, sizeof veri, 0) == static_cast<ssize_t>(sizeof veri)) ++gonderilen;
  }
  // Late datagrams arrive before the question is answered: it travels behind them.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  long long alinan = -1;
  long long aralik_us = -1;
  for (int deneme = 0; deneme < 10 && alinan < 0; ++deneme) {
    const char soru = 'Q';
    ::send(fd, &soru, 1, 0);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 500) <= 0) continue;
    char yanit[64] = {};
    if (::recv(fd, yanit, sizeof yanit - 1, 0) > 0) {
      char* kalan = nullptr;
      alinan = std::strtoll(yanit, &kalan, 10);
      aralik_us = std::strtoll(kalan, nullptr, 10);
    }
  }
  std::printf("udp %lld %lld %lld\n", gonderilen, alinan, aralik_us);
  std::fflush(stdout);
  ::close(fd);
  return alinan < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::alarm(EN_UZUN_SN + 10);  // a last bound whatever happens
  if (argc == 5 && std::strcmp(argv[1], "sunucu") == 0) return sunucu(adres_coz(argv[2], argv[3]), sure_sn(argv[4]));
  if (argc == 6 && std::strcmp(argv[1], "istemci") == 0) {
    const auto adres = adres_coz(argv[2], argv[3]);
    if (std::strcmp(argv[4], "indir") == 0) return akis(adres, true, std::chrono::seconds(sure_sn(argv[5])));
    if (std::strcmp(argv[4], "yukle") == 0) return akis(adres, false, std::chrono::seconds(sure_sn(argv[5])));
    if (std::strcmp(argv[4], "kisa") == 0) {
      const long ms = std::strtol(argv[5], nullptr, 10);
      if (ms <= 0 || ms > 5000) bitir("bad duration");
      for (int i = 0; i < 5; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (akis(adres, true, std::chrono::milliseconds(ms)) != 0) return 1;
      }
      return 0;
    }
    if (std::strcmp(argv[4], "udp") == 0) return udp(adres, sure_sn(argv[5]));
    if (std::strcmp(argv[4], "yanki") == 0) {
      const long tur = std::strtol(argv[5], nullptr, 10);
      if (tur <= 0 || tur > EN_COK_TUR) bitir("bad round count");
      return yanki(adres, static_cast<int>(tur));
    }
  }
  bitir("usage: sunucu ADRES PORT OMUR_SN | istemci ADRES PORT indir|yukle|kisa|yanki|udp N");
}
