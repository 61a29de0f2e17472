// Traffic for the namespace tests and the packet benchmark: a bounded TCP server and client.
// Only addresses of the test range 10.200.0.0/24 are accepted, every run has a time limit,
// and the process dies with its parent.
//
//   nfq_trafik sunucu ADRES PORT OMUR_SN
//   nfq_trafik istemci ADRES PORT indir|yukle SURE_SN     (prints "basla YEREL_PORT", then "t MS BAYT"
//                                                          every 100 ms and "son MS BAYT")
//   nfq_trafik istemci ADRES PORT kisa SURE_MS            (five downloads of SURE_MS milliseconds each,
//                                                          100 ms apart, on new connections; as indir)
//   nfq_trafik istemci ADRES PORT bayt BAYT               (one download of BAYT bytes, at most EN_UZUN_SN;
//                                                          as indir)
//   nfq_trafik istemci ADRES PORT firtina HIZ SURE_SN     (HIZ short connections a second, each a new
//                                                          connection with one echo round; prints
//                                                          "firtina YAPILAN HATA" every second and at
//                                                          the end)
//   nfq_trafik istemci ADRES PORT yanki TUR               (prints "yanki TUR ORT_US P50_US P99_US")
//   nfq_trafik istemci ADRES PORT udp SURE_SN             (1,000 datagrams a second; prints "basla
//                                                          YEREL_PORT", then "udp GONDERILEN ALINAN
//                                                          ARALIK_US SIRASIZ DUSEN" with the server's
//                                                          count, the longest time it saw between two,
//                                                          how many came after a later one and how many
//                                                          its full socket dropped meanwhile)
//   nfq_trafik istemci ADRES PORT baglanti ISTEMCI SURE_SN   (short connections, closed loop from ISTEMCI
//                                                          threads: connect, request, first byte, close;
//                                                          prints "baglanti SAYI HATA SURE_MS P50_US P99_US",
//                                                          the time to first byte counted from connect)
//   nfq_trafik istemci ADRES PORT devret|catal PROGRAM SURE_SN   (connects, then PROGRAM downloads on
//                                                          that connection for SURE_SN as indir: run
//                                                          by this process, or by a child of it)
//   nfq_trafik kullan FD SURE_SN                          (a download on the connection FD, as indir)
//   nfq_trafik istemci ADRES PORT akin HIZ SURE_SN        (the same connections opened at HIZ a second
//                                                          whatever the answers; prints "akin ACILAN
//                                                          BITEN HATA SURE_MS P50_US P99_US")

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
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

void baglantiyi_isle(int fd, char komut, Saat::time_point son) {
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

// Datagrams "D" are counted per sender port, with the longest time between two of them and those
// that came after one sent later (each carries its number after the "D"); a "Q" (with the number
// of the question after it) is answered with that sender's count, that time in microseconds, that
// number and the datagrams the socket itself dropped since the sender's first (the kernel's count
// on each datagram, less the sender's questions that were dropped). The socket keeps the system's
// default receive buffer, as a program's would: a stream held back and released at once, or a
// reader the scheduler keeps from it, overflows it.
void udp_sunucu(const sockaddr_in& adres, Saat::time_point son) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&adres), sizeof adres) != 0) bitir("udp bind");
  struct Gonderen {
    long long sayi = 0;
    Saat::time_point son_gelen{};
    long long en_uzun_us = 0;
    long long en_buyuk_no = -1;
    long long sirasiz = 0;
    long long ilk_dusen = -1;  // the socket's drops when its first datagram came
    long long soru = 0;        // its questions received
  };
  std::map<std::uint16_t, Gonderen> sayilar;
  char tampon[2048];
  int bir = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &bir, sizeof bir);
  long long dusen = 0;
  while (Saat::now() < son) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    sockaddr_in kimden{};
    iovec iov{tampon, sizeof tampon};
    alignas(cmsghdr) char denetim[CMSG_SPACE(sizeof(std::uint32_t))];
    msghdr ileti{};
    ileti.msg_name = &kimden;
    ileti.msg_namelen = sizeof kimden;
    ileti.msg_iov = &iov;
    ileti.msg_iovlen = 1;
    ileti.msg_control = denetim;
    ileti.msg_controllen = sizeof denetim;
    const ssize_t n = ::recvmsg(fd, &ileti, 0);
    if (n <= 0) continue;
    const socklen_t uzunluk = ileti.msg_namelen;
    for (cmsghdr* c = CMSG_FIRSTHDR(&ileti); c != nullptr; c = CMSG_NXTHDR(&ileti, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
        std::uint32_t v = 0;
        std::memcpy(&v, CMSG_DATA(c), sizeof v);
        dusen = v;
      }
    }
    const std::uint16_t port = ntohs(kimden.sin_port);
    if (tampon[0] == 'D') {
      Gonderen& g = sayilar[port];
      if (g.ilk_dusen < 0) g.ilk_dusen = dusen;
      const auto simdi = Saat::now();
      if (g.sayi++ > 0) {
        g.en_uzun_us = std::max<long long>(
            g.en_uzun_us, std::chrono::duration_cast<std::chrono::microseconds>(simdi - g.son_gelen).count());
      }
      g.son_gelen = simdi;
      long long no = -1;
      if (n >= static_cast<ssize_t>(1 + sizeof no)) std::memcpy(&no, tampon + 1, sizeof no);
      if (no < g.en_buyuk_no) ++g.sirasiz;
      g.en_buyuk_no = std::max(g.en_buyuk_no, no);
    } else if (tampon[0] == 'Q') {
      Gonderen& g = sayilar[port];
      // Questions before this one that never came were dropped here too.
      const long long soru_no = n > 1 ? tampon[1] - '0' : 0;
      const long long dusen_soru = std::max(0LL, soru_no - g.soru);
      ++g.soru;
      const long long soketin = g.ilk_dusen < 0 ? 0 : dusen - g.ilk_dusen - dusen_soru;
      const std::string yanit = std::to_string(g.sayi) + " " + std::to_string(g.en_uzun_us) + " " +
                                std::to_string(g.sirasiz) + " " + std::to_string(soketin);
      ::sendto(fd, yanit.data(), yanit.size(), 0, reinterpret_cast<sockaddr*>(&kimden), uzunluk);
    }
  }
  ::close(fd);
}

// Accepts on the shared listening socket (each thread with its own epoll, woken alone) and reads
// each request there without ever waiting on one connection: a short one ('K', one byte back,
// then the server closes first, so the time-wait stays on this side) is answered at once, every
// other gets a thread of its own.
void kabul_et(int dinleyen, Saat::time_point son) {
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event o{};
  o.events = EPOLLIN | EPOLLEXCLUSIVE;
  o.data.fd = dinleyen;
  ::epoll_ctl(ep, EPOLL_CTL_ADD, dinleyen, &o);
  epoll_event olaylar[64];
  while (Saat::now() < son) {
    const int n = ::epoll_wait(ep, olaylar, 64, 200);
    for (int i = 0; i < n; ++i) {
      const int fd = olaylar[i].data.fd;
      if (fd == dinleyen) {
        for (int k = 0; k < 64; ++k) {
          const int yeni = ::accept4(dinleyen, nullptr, nullptr, SOCK_CLOEXEC);
          if (yeni < 0) break;
          epoll_event y{};
          y.events = EPOLLIN;
          y.data.fd = yeni;
          ::epoll_ctl(ep, EPOLL_CTL_ADD, yeni, &y);
        }
        continue;
      }
      ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
      char komut = 0;
      if (::recv(fd, &komut, 1, MSG_DONTWAIT) != 1) {
        ::close(fd);
      } else if (komut == 'K') {
        ::send(fd, "k", 1, MSG_NOSIGNAL);
        ::close(fd);
      } else {
        std::thread(baglantiyi_isle, fd, komut, son).detach();
      }
    }
  }
  ::close(ep);
}

int sunucu(const sockaddr_in& adres, int omur) {
  constexpr int KABUL_EDEN = 8;
  const auto son = Saat::now() + std::chrono::seconds(omur);
  std::thread(udp_sunucu, adres, son).detach();
  const int dinleyen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int bir = 1;
  ::setsockopt(dinleyen, SOL_SOCKET, SO_REUSEADDR, &bir, sizeof bir);
  if (::bind(dinleyen, reinterpret_cast<const sockaddr*>(&adres), sizeof adres) != 0) bitir("bind");
  // Room for a storm of short connections from many clients.
  if (::listen(dinleyen, 1024) != 0) bitir("listen");
  std::printf("hazir\n");
  std::fflush(stdout);
  std::vector<std::thread> kabul;
  for (int i = 1; i < KABUL_EDEN; ++i) kabul.emplace_back(kabul_et, dinleyen, son);
  kabul_et(dinleyen, son);
  for (auto& t : kabul) t.join();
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

int akis_soketle(int fd, bool indir, std::chrono::milliseconds sure, long long en_cok = -1) {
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
      if (en_cok >= 0 && toplam >= en_cok) break;
    }
    if (Saat::now() >= rapor) {
      std::printf("t %lld %lld\n", ms_gecti(t0), toplam);
      std::fflush(stdout);
      rapor += std::chrono::milliseconds(100);
    }
  }
  std::printf("son %lld %lld\n", ms_gecti(t0), toplam);
  std::fflush(stdout);
  if (!indir) {
    // What an upload still holds is thrown away: closed normally, its socket would outlive the
    // client and drain it into the next measurement, with no owner left to limit it.
    const linger hemen{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hemen, sizeof hemen);
  }
  ::close(fd);
  return 0;
}

int akis(const sockaddr_in& adres, bool indir, std::chrono::milliseconds sure, long long en_cok = -1) {
  return akis_soketle(baglan(adres), indir, sure, en_cok);
}

// A connection handed to another program that downloads on it: this process runs it (exec after
// connect), or a child does (fork and exec) while this one lets its own copy go.
[[noreturn]] void kullan_calistir(const char* program, int fd, const char* sure) {
  const int devredilen = ::dup(fd);  // without close-on-exec
  if (devredilen < 0) bitir("dup");
  const std::string numara = std::to_string(devredilen);
  ::execl(program, program, "kullan", numara.c_str(), sure, static_cast<char*>(nullptr));
  bitir("exec");
}

int devret(const sockaddr_in& adres, const char* program, const char* sure, bool catal) {
  const int fd = baglan(adres);
  if (!catal) kullan_calistir(program, fd, sure);
  const pid_t cocuk = ::fork();
  if (cocuk < 0) bitir("fork");
  if (cocuk == 0) kullan_calistir(program, fd, sure);
  ::close(fd);
  int durum = 0;
  if (::waitpid(cocuk, &durum, 0) != cocuk) bitir("wait");
  return WIFEXITED(durum) ? WEXITSTATUS(durum) : 1;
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

// Open loop: connection i starts at i / hiz seconds, on one of a few threads, so a slow one does
// not hold back the rest. Each sends one byte to the echo server, waits for it and closes.
int firtina(const sockaddr_in& adres, int hiz, int sure) {
  constexpr int IS_SAYISI = 8;
  std::atomic<long long> yapilan{0}, hata{0};
  const auto t0 = Saat::now();
  const long long toplam = static_cast<long long>(hiz) * sure;
  std::vector<std::thread> isler;
  for (int k = 0; k < IS_SAYISI; ++k) {
    isler.emplace_back([&, k] {
      for (long long i = k; i < toplam; i += IS_SAYISI) {
        std::this_thread::sleep_until(t0 + std::chrono::microseconds(i * 1'000'000 / hiz));
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        char c = 'x';
        const char komut[2] = {'E', 'x'};
        const bool tamam = ::connect(fd, reinterpret_cast<const sockaddr*>(&adres), sizeof adres) == 0 &&
                           ::send(fd, komut, 2, MSG_NOSIGNAL) == 2 && ::recv(fd, &c, 1, MSG_WAITALL) == 1;
        ::close(fd);
        ++(tamam ? yapilan : hata);
      }
    });
  }
  // The counts so far every second, so a storm cut short still tells what it did.
  for (auto sonraki = t0 + std::chrono::seconds(1); sonraki < t0 + std::chrono::seconds(sure); sonraki += std::chrono::seconds(1)) {
    std::this_thread::sleep_until(sonraki);
    std::printf("firtina %lld %lld\n", yapilan.load(), hata.load());
    std::fflush(stdout);
  }
  for (auto& is : isler) is.join();
  std::printf("firtina %lld %lld\n", yapilan.load(), hata.load());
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
    std::memcpy(veri + 1, &gonderilen, sizeof gonderilen);
    if (::send(fd, veri, sizeof veri, 0) == static_cast<ssize_t>(sizeof veri)) ++gonderilen;
  }
  // Late datagrams arrive before the question is answered: it travels behind them.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  long long alinan = -1;
  long long aralik_us = -1;
  long long sirasiz = -1;
  long long soket_dusen = -1;
  for (int deneme = 0; deneme < 10 && alinan < 0; ++deneme) {
    const char soru[2] = {'Q', static_cast<char>('0' + deneme)};
    ::send(fd, soru, sizeof soru, 0);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 500) <= 0) continue;
    char yanit[64] = {};
    if (::recv(fd, yanit, sizeof yanit - 1, 0) > 0) {
      char* kalan = nullptr;
      alinan = std::strtoll(yanit, &kalan, 10);
      aralik_us = std::strtoll(kalan, &kalan, 10);
      sirasiz = std::strtoll(kalan, &kalan, 10);
      soket_dusen = std::strtoll(kalan, nullptr, 10);
    }
  }
  std::printf("udp %lld %lld %lld %lld %lld\n", gonderilen, alinan, aralik_us, sirasiz, soket_dusen);
  std::fflush(stdout);
  ::close(fd);
  return alinan < 0 ? 1 : 0;
}

// Times to first byte in microseconds: median and 99th percentile (sorts them).
std::pair<double, double> yuzdelikler(std::vector<double>& sureler) {
  if (sureler.empty()) return {0, 0};
  std::sort(sureler.begin(), sureler.end());
  return {sureler[sureler.size() / 2], sureler[sureler.size() * 99 / 100]};
}

double us_gecti(Saat::time_point t0) { return std::chrono::duration<double, std::micro>(Saat::now() - t0).count(); }

// Short connections, closed loop: each client opens the next one when the last has ended.
int baglantilar(const sockaddr_in& adres, int istemci, int sure) {
  if (istemci <= 0 || istemci > 256) bitir("bad client count");
  const auto t0 = Saat::now();
  const auto son = t0 + std::chrono::seconds(sure);
  std::mutex kilit;
  std::vector<double> hepsi;
  long long hata = 0;
  std::vector<std::thread> isler;
  for (int i = 0; i < istemci; ++i) {
    isler.emplace_back([&] {
      std::vector<double> sureler;
      long long hatalar = 0;
      while (Saat::now() < son) {
        const auto t = Saat::now();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        char c = 'K';
        const bool oldu = ::connect(fd, reinterpret_cast<const sockaddr*>(&adres), sizeof adres) == 0 &&
                          ::send(fd, &c, 1, MSG_NOSIGNAL) == 1 && ::recv(fd, &c, 1, 0) == 1;
        if (oldu) {
          sureler.push_back(us_gecti(t));
          // The server closes first: this side keeps no time-wait, whose ports the next
          // connections would have to search past.
          while (::recv(fd, &c, 1, 0) > 0) {
          }
        } else {
          ++hatalar;
        }
        ::close(fd);
      }
      std::lock_guard<std::mutex> l(kilit);
      hepsi.insert(hepsi.end(), sureler.begin(), sureler.end());
      hata += hatalar;
    });
  }
  for (auto& t : isler) t.join();
  const long long ms = ms_gecti(t0);
  const auto [p50, p99] = yuzdelikler(hepsi);
  std::printf("baglanti %zu %lld %lld %.1f %.1f\n", hepsi.size(), hata, ms, p50, p99);
  std::fflush(stdout);
  return 0;
}

// Short connections opened at a fixed rate whatever the answers (non-blocking, on one thread):
// the load a busy machine puts on the program, not what the path allows.
int akin(const sockaddr_in& adres, int hiz, int sure) {
  if (hiz <= 0 || hiz > 50000) bitir("bad rate");
  constexpr int EN_COK_ACIK = 4096;
  struct Acik {
    Saat::time_point t;
    bool gonderildi = false;
    bool yanitlandi = false;
  };
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  std::map<int, Acik> aciklar;
  std::vector<double> sureler;
  long long acilan = 0, hata = 0;
  const auto t0 = Saat::now();
  const auto son = t0 + std::chrono::seconds(sure);
  const auto aralik = std::chrono::nanoseconds(1'000'000'000 / hiz);
  auto sonraki = t0;
  const auto kapat = [&](int fd) {
    ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    aciklar.erase(fd);
  };
  // Open ones keep being served a second past the end.
  while (Saat::now() < son || (!aciklar.empty() && Saat::now() < son + std::chrono::seconds(1))) {
    for (auto simdi = Saat::now(); sonraki <= simdi && sonraki < son; sonraki += aralik) {
      ++acilan;
      if (aciklar.size() >= EN_COK_ACIK) {
        ++hata;
        continue;
      }
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      const int c = ::connect(fd, reinterpret_cast<const sockaddr*>(&adres), sizeof adres);
      if (c != 0 && errno != EINPROGRESS) {
        ++hata;
        ::close(fd);
        continue;
      }
      epoll_event o{};
      o.events = EPOLLOUT | EPOLLIN;
      o.data.fd = fd;
      ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &o);
      aciklar[fd] = {sonraki, false};
    }
    epoll_event olaylar[256];
    const auto bekle_us = std::chrono::duration_cast<std::chrono::microseconds>(sonraki - Saat::now()).count();
    const int n = ::epoll_wait(ep, olaylar, 256, bekle_us > 1000 ? 1 : 0);
    for (int i = 0; i < n; ++i) {
      const int fd = olaylar[i].data.fd;
      const auto it = aciklar.find(fd);
      if (it == aciklar.end()) continue;
      if ((olaylar[i].events & (EPOLLERR | EPOLLHUP)) != 0 && (olaylar[i].events & EPOLLIN) == 0) {
        if (!it->second.yanitlandi) ++hata;
        kapat(fd);
        continue;
      }
      if (!it->second.gonderildi && (olaylar[i].events & EPOLLOUT) != 0) {
        const char k = 'K';
        if (::send(fd, &k, 1, MSG_NOSIGNAL) != 1) {
          ++hata;
          kapat(fd);
          continue;
        }
        it->second.gonderildi = true;
        epoll_event o{};
        o.events = EPOLLIN;
        o.data.fd = fd;
        ::epoll_ctl(ep, EPOLL_CTL_MOD, fd, &o);
      }
      if ((olaylar[i].events & EPOLLIN) != 0) {
        char c = 0;
        const ssize_t r = ::recv(fd, &c, 1, MSG_DONTWAIT);
        if (r < 0 && errno == EAGAIN) continue;
        if (r == 1 && it->second.gonderildi && !it->second.yanitlandi) {
          sureler.push_back(std::chrono::duration<double, std::micro>(Saat::now() - it->second.t).count());
          it->second.yanitlandi = true;
          continue;  // closed once the server has closed, as above
        }
        if (r != 0 || !it->second.yanitlandi) ++hata;
        kapat(fd);
      }
    }
  }
  for (const auto& [fd, a] : aciklar) {
    if (!a.yanitlandi) ++hata;
    ::close(fd);
  }
  ::close(ep);
  const long long ms = ms_gecti(t0);
  const std::size_t biten = sureler.size();
  const auto [p50, p99] = yuzdelikler(sureler);
  std::printf("akin %lld %zu %lld %lld %.1f %.1f\n", acilan, biten, hata, ms, p50, p99);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::alarm(EN_UZUN_SN + 10);  // a last bound whatever happens
  if (argc == 5 && std::strcmp(argv[1], "sunucu") == 0) return sunucu(adres_coz(argv[2], argv[3]), sure_sn(argv[4]));
  if (argc == 4 && std::strcmp(argv[1], "kullan") == 0) {
    const long fd = std::strtol(argv[2], nullptr, 10);
    if (fd < 3 || fd > 1024) bitir("bad descriptor");
    return akis_soketle(static_cast<int>(fd), true, std::chrono::seconds(sure_sn(argv[3])));
  }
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
    if (std::strcmp(argv[4], "bayt") == 0) {
      const long long bayt = std::strtoll(argv[5], nullptr, 10);
      if (bayt <= 0 || bayt > (1LL << 32)) bitir("bad byte count");
      return akis(adres, true, std::chrono::seconds(EN_UZUN_SN), bayt);
    }
    if (std::strcmp(argv[4], "udp") == 0) return udp(adres, sure_sn(argv[5]));
    if (std::strcmp(argv[4], "yanki") == 0) {
      const long tur = std::strtol(argv[5], nullptr, 10);
      if (tur <= 0 || tur > EN_COK_TUR) bitir("bad round count");
      return yanki(adres, static_cast<int>(tur));
    }
  }
  if (argc == 7 && std::strcmp(argv[1], "istemci") == 0) {
    const auto adres = adres_coz(argv[2], argv[3]);
    const int n = static_cast<int>(std::strtol(argv[5], nullptr, 10));
    if (std::strcmp(argv[4], "devret") == 0 || std::strcmp(argv[4], "catal") == 0) {
      return devret(adres, argv[5], argv[6], std::strcmp(argv[4], "catal") == 0);
    }
    if (std::strcmp(argv[4], "baglanti") == 0) return baglantilar(adres, n, sure_sn(argv[6]));
    if (std::strcmp(argv[4], "akin") == 0) return akin(adres, n, sure_sn(argv[6]));
    if (std::strcmp(argv[4], "firtina") == 0) {
      if (n <= 0 || n > 10000) bitir("bad rate");
      return firtina(adres, n, sure_sn(argv[6]));
    }
  }
  bitir("usage: sunucu ADRES PORT OMUR_SN | istemci ADRES PORT indir|yukle|kisa|yanki|udp|bayt N"
        " | istemci ADRES PORT baglanti|akin|firtina N SURE_SN | istemci ADRES PORT devret|catal PROGRAM SURE_SN"
        " | kullan FD SURE_SN");
}
