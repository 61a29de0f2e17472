// The backend's FLOW handle and its refusals, on this machine's own socket table; no traffic
// leaves the loopback interface.

#include "norvasta/platform/linux/nfq/nfq_surucu.h"

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "norvasta/platform/gercek_surucu.h"

namespace norvasta::platform::nfq {
namespace {

using namespace std::chrono_literals;
using paket_surucusu::Adres;
using paket_surucusu::KapaliTutamakHatasi;
using paket_surucusu::PaketSurucusuHatasi;
using paket_surucusu::RECV_ONLY;
using paket_surucusu::SNIFF;

std::uint16_t yerel_port(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// Events until one for (protocol, port) with the given code arrives, or the time runs out.
std::optional<Adres> olay_bekle(Tutamak& h, std::uint8_t kod, std::uint16_t port, std::chrono::milliseconds sure) {
  std::vector<std::uint8_t> tampon(64);
  const auto son = std::chrono::steady_clock::now() + sure;
  while (std::chrono::steady_clock::now() < son) {
    Adres a;
    EXPECT_EQ(h.al(tampon, a), 0u);
    if (a.olay == kod && a.protokol == 6 && a.yerel_port == port) return a;
  }
  return std::nullopt;
}

TEST(NfqSurucu, DesteklenmeyenAcilislarAcikHatayla) {
  NfqSurucu s;
  struct Durum {
    const char* filtre;
    Katman katman;
    std::uint32_t bayrak;
  } const durumlar[] = {
      {"tcp", Katman::NETWORK, SNIFF | RECV_ONLY}, {"not loopback", Katman::NETWORK, RECV_ONLY},
      {"not loopback", Katman::NETWORK, 0x100},    {"false", Katman::NETWORK, 0},
      {"false", Katman::FLOW, SNIFF | RECV_ONLY},  {"true", Katman::FLOW, 0},
  };
  for (const auto& d : durumlar) {
    EXPECT_THROW(s.ac(d.filtre, d.katman, d.bayrak), PaketSurucusuHatasi) << d.filtre << " " << d.bayrak;
  }
  EXPECT_TRUE(s.akis_katmani_var_mi());
  EXPECT_EQ(s.surum().value_or("").rfind("NFQUEUE ", 0), 0u);
  EXPECT_NE(gercek_surucu(), nullptr);
}

TEST(NfqSurucu, AkisKatmaniBaglantiyiSahibiyleBildirir) {
  const int dinleyen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(dinleyen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(dinleyen, 4), 0);
  socklen_t n = sizeof a;
  ::getsockname(dinleyen, reinterpret_cast<sockaddr*>(&a), &n);
  const int once = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(once, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  NfqSurucu s;
  auto h = s.ac("true", Katman::FLOW, SNIFF | RECV_ONLY);
  // A connection open before the handle is reported as established.
  const auto ilk = olay_bekle(*h, paket_surucusu::AKIS_KURULDU, yerel_port(once), 5s);
  ASSERT_TRUE(ilk.has_value());
  EXPECT_EQ(ilk->pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(ilk->katman, Katman::FLOW);
  EXPECT_TRUE(ilk->giden);

  const int sonra = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(sonra, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::uint16_t port = yerel_port(sonra);
  // Nothing reads the table on its own: the packet path asks for the flow it meets, by both ends.
  paket_surucusu::AkisUclari uclar;
  uclar.protokol = 6;
  uclar.yerel = {127, 0, 0, 1};
  uclar.uzak = {127, 0, 0, 1};
  uclar.yerel_port = port;
  uclar.uzak_port = ntohs(a.sin_port);
  h->sahip_sor(uclar);
  const auto sonraki = olay_bekle(*h, paket_surucusu::AKIS_KURULDU, port, 5s);
  ASSERT_TRUE(sonraki.has_value());
  EXPECT_TRUE(sonraki->giden);
  // A connection coming in to a listening port before it is accepted is the listener's: the
  // look-up of its first packet finds the listening socket.
  std::swap(uclar.yerel_port, uclar.uzak_port);
  uclar.uzak_port = 1;
  h->sahip_sor(uclar);
  const auto gelen = olay_bekle(*h, paket_surucusu::AKIS_KURULDU, ntohs(a.sin_port), 5s);
  ASSERT_TRUE(gelen.has_value());
  EXPECT_FALSE(gelen->giden);
  EXPECT_EQ(gelen->pid, static_cast<std::uint32_t>(::getpid()));
  // The end comes from the kernel's destroy notice.
  ::close(sonra);
  const auto silinen = olay_bekle(*h, paket_surucusu::AKIS_SILINDI, port, 5s);
  ASSERT_TRUE(silinen.has_value());
  EXPECT_EQ(silinen->pid, static_cast<std::uint32_t>(::getpid()));

  EXPECT_THROW(h->gonder({}, Adres{}), PaketSurucusuHatasi);
  h->kapat();
  std::vector<std::uint8_t> tampon(64);
  Adres bos;
  EXPECT_THROW(h->al(tampon, bos), KapaliTutamakHatasi);
  ::close(once);
  ::close(dinleyen);
}

TEST(NfqSurucu, KapatmaBaskaIsParcacigindakiAlmayiUyandirir) {
  NfqSurucu s;
  auto h = s.ac("true", Katman::FLOW, SNIFF | RECV_ONLY);
  std::atomic<bool> bitti{false};
  std::thread alici([&] {
    std::vector<std::uint8_t> tampon(64);
    try {
      for (;;) {
        Adres a;
        h->al(tampon, a);  // the first listing's events, then a wait with nothing to come
      }
    } catch (const KapaliTutamakHatasi&) {
      bitti = true;
    }
  });
  std::this_thread::sleep_for(100ms);  // let it reach the wait; the close must work either way
  h->kapat();
  alici.join();
  EXPECT_TRUE(bitti.load());
  EXPECT_THROW(h->kapat(), KapaliTutamakHatasi);  // one close reaches the backend
}

}  // namespace
}  // namespace norvasta::platform::nfq
