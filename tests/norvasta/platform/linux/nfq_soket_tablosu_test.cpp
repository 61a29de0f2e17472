/*
 * Checks the step from the kernel's socket tables to connection events that carry a process id.
 * tablo_coz turns table text into rows, AkisFarki compares each set of rows with the one before
 * and appends established and deleted events, and sahipleri_bul finds the process that holds a
 * socket inode. The fixture supplies a made-up owner lookup and passes the time in, so retry
 * delays need no waiting. Calls on one AkisFarki build on each other, so their order within a test
 * matters.
 */
#include "norvasta/platform/linux/nfq_soket_tablosu.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace norvasta::platform::nfq {
namespace {

using paket_surucusu::Adres;
using Saat = std::chrono::steady_clock;

TEST(TabloCoz, SatirlarVeBozukSatirlar) {
  // Ports and states are hex, inodes decimal: 0277 is port 631 and 0A the listening state. Rows 3,
  // 4 and 5 are dropped for a broken layout, a port that is not hex and an inode that is not a
  // number. Row 2 is shorter than its neighbours but still counts.
  const std::string tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:0277 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1111 1 0 100 0 0 10 "
      "0\n"
      "   1: 0200C80A:D431 0100C80A:1F90 01 00000000:00000000 02:000A7D4B 00000000     0        0 2222 1 0 20 4 30 10 "
      "-1\n"
      "   2: 0200C80A:D432 0100C80A:1F90 06 00000000:00000000 03:00001770 00000000     0        0 0 3 0\n"
      "   3: bozuk satir\n"
      "   4: 0200C80A:ZZZZ 0100C80A:1F90 01 00000000:00000000 02:000A7D4B 00000000     0        0 3333 1\n"
      "   5: 0200C80A:0050 0100C80A:1F90 01 00000000:00000000 02:000A7D4B 00000000     0        0 44x4 1\n";
  const auto s = tablo_coz(tcp, 6, false);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].yerel_port, 0x0277);
  EXPECT_EQ(s[0].durum, TCP_DINLEMEDE);
  EXPECT_EQ(s[0].inode, 1111u);
  EXPECT_EQ(s[1].yerel_port, 0xD431);
  EXPECT_EQ(s[1].durum, 1);
  EXPECT_EQ(s[1].inode, 2222u);
  EXPECT_EQ(s[2].inode, 0u);  // time-wait: no owner

  const std::string udp6 =
      "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
      "tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
      "  7: 00000000000000000000000001000000:0035 00000000000000000000000000000000:0000 07 00000000:00000000 "
      "00:00000000 00000000   101        0 5555 2 0 0\n"
      "  8: 0100007F:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000   101        0 6666 2 0 0\n";
  const auto u = tablo_coz(udp6, 17, true);
  ASSERT_EQ(u.size(), 1u);  // an IPv4-sized address is not a row of an IPv6 table
  EXPECT_EQ(u[0].protokol, 17);
  EXPECT_TRUE(u[0].ipv6);
  EXPECT_EQ(u[0].yerel_port, 53);
  EXPECT_EQ(u[0].inode, 5555u);
  EXPECT_TRUE(tablo_coz("", 6, false).empty());
}

struct FarkDuzeni : ::testing::Test {
  // Inode to pid, as the lookup below answers it; an inode left out has no owner that can be
  // found.
  std::unordered_map<std::uint64_t, std::uint32_t> sahipler;
  // One entry per lookup, so an unchanged size proves that nobody was asked.
  std::vector<std::set<std::uint64_t>> sorular;
  // The lookup uses the two members above, so they must stay declared before fark to outlive it.
  AkisFarki fark{[this](const std::set<std::uint64_t>& i) {
    sorular.push_back(i);
    std::unordered_map<std::uint64_t, std::uint32_t> r;
    for (auto n : i)
      if (sahipler.contains(n)) r[n] = sahipler[n];
    return r;
  }};
  Saat::time_point t0 = Saat::now();
  std::deque<Adres> olaylar;

  static SoketSatiri tcp(std::uint16_t port, std::uint64_t inode, std::uint8_t durum = 1) {
    return {6, false, port, durum, inode};
  }
};

TEST_F(FarkDuzeni, AcikSoketlerKuruluOlarakBildirilirDinleyenVeSahipsizAtlanir) {
  sahipler = {{10, 100}, {11, 101}, {12, 102}, {13, 103}};
  // Six rows give three events. The listener yields none but marks port 80 as accepting, inode 0
  // has no owner, and port 0 is dropped although inode 13 has one; the UDP row with that same
  // inode is still reported.
  fark.guncelle(
      {tcp(80, 10, TCP_DINLEMEDE), tcp(80, 11), tcp(40000, 12), tcp(40001, 0), tcp(0, 13), {17, true, 53, 7, 13}}, t0,
      olaylar);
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
}

TEST_F(FarkDuzeni, KaybolanVePortuDegisenSoketSilinirAyniPidIle) {
  sahipler = {{11, 101}, {12, 102}};
  fark.guncelle({tcp(5000, 11), {17, false, 6000, 7, 12}}, t0, olaylar);
  ASSERT_EQ(olaylar.size(), 2u);
  olaylar.clear();
  fark.guncelle({tcp(5000, 11), {17, false, 6000, 7, 12}}, t0 + std::chrono::milliseconds(100), olaylar);
  EXPECT_TRUE(olaylar.empty());  // nothing changed, nobody asked
  EXPECT_EQ(sorular.size(), 1u);

  sahipler[11] = 999;  // the owner is not asked again for a known socket
  // The TCP row is gone and the UDP socket moved from port 6000 to 6001 under the same inode. That
  // gives two deletions, then one new event, and port 5000 keeps its remembered pid 101.
  fark.guncelle({{17, false, 6001, 7, 12}}, t0 + std::chrono::milliseconds(200), olaylar);
  ASSERT_EQ(olaylar.size(), 3u);
  EXPECT_EQ(olaylar[0].olay, paket_surucusu::AKIS_SILINDI);
  EXPECT_EQ(olaylar[0].yerel_port, 5000);
  EXPECT_EQ(olaylar[0].pid, 101u);
  EXPECT_EQ(olaylar[1].olay, paket_surucusu::AKIS_SILINDI);
  EXPECT_EQ(olaylar[1].yerel_port, 6000);
  EXPECT_EQ(olaylar[2].olay, paket_surucusu::AKIS_KURULDU);
  EXPECT_EQ(olaylar[2].yerel_port, 6001);
  EXPECT_EQ(olaylar[2].pid, 102u);
}

// Asked again after 100 ms (an accepted connection's fd comes a moment after its row), then
// less often: 200 ms later, and so on up to 800 ms apart.
TEST_F(FarkDuzeni, SahibiBulunamayanGittikceSeyrekSorulur) {
  using std::chrono::milliseconds;
  fark.guncelle({tcp(7000, 20)}, t0, olaylar);
  EXPECT_TRUE(olaylar.empty());
  // Lookups fall at 0, 100, 300, 700, 1500 and 2300 ms. The times come in pairs, shortly before a
  // lookup is due and when it is: 650 still counts 3, 700 counts 4.
  for (const auto& [an, soru] : {std::pair{50, 1u},
                                 {100, 2u},
                                 {250, 2u},
                                 {300, 3u},
                                 {650, 3u},
                                 {700, 4u},
                                 {1400, 4u},
                                 {1500, 5u},
                                 {2200, 5u},
                                 {2300, 6u}}) {
    fark.guncelle({tcp(7000, 20)}, t0 + milliseconds(an), olaylar);
    EXPECT_EQ(sorular.size(), soru) << an;
  }
  EXPECT_TRUE(olaylar.empty());
  sahipler[20] = 200;
  fark.guncelle({tcp(7000, 20)}, t0 + milliseconds(3100), olaylar);
  EXPECT_EQ(sorular.size(), 7u);
  ASSERT_EQ(olaylar.size(), 1u);
  EXPECT_EQ(olaylar[0].pid, 200u);
  // A socket that went away while unowned produces nothing.
  olaylar.clear();
  // Port 7000 was reported earlier, so its disappearance is an event. Port 7001 has no owner and
  // stays silent, both here and when it vanishes at 3300 ms.
  fark.guncelle({tcp(7001, 21)}, t0 + milliseconds(3200), olaylar);
  fark.guncelle({}, t0 + milliseconds(3300), olaylar);
  ASSERT_EQ(olaylar.size(), 1u);
  EXPECT_EQ(olaylar[0].olay, paket_surucusu::AKIS_SILINDI);
  EXPECT_EQ(olaylar[0].yerel_port, 7000);
}

TEST(SahipleriBul, KendiSoketimizinSahibiBiziz) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  // The kernel shows the same inode number in a process's fd links, so our own pid must come back.
  // The descriptor has to stay open until the lookup is done.
  const auto bulunan = sahipleri_bul({static_cast<std::uint64_t>(st.st_ino), 1u});
  ::close(fd);
  ASSERT_TRUE(bulunan.contains(st.st_ino));
  EXPECT_EQ(bulunan.at(st.st_ino), static_cast<std::uint32_t>(::getpid()));
  EXPECT_FALSE(bulunan.contains(1u));
  EXPECT_TRUE(sahipleri_bul({}).empty());
  // A folder that does not exist gives an empty answer, not an exception.
  EXPECT_TRUE(sahipleri_bul({5}, "/yok/boyle/bir/klasor").empty());
}

}  // namespace
}  // namespace norvasta::platform::nfq
