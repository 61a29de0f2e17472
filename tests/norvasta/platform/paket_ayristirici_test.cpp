/*
 * Checks how protocol, ports and length are read from raw IPv4 and IPv6 bytes. Packets come from
 * the virtual driver's builders, small helpers alter or cut them, and paket_oku parses them for a
 * given direction. A table covers whole, shortened and malformed packets, where an unreadable
 * transport header must show up as protocol 0; two more tests cover trailing bytes and each prefix
 * of one packet.
 */
#include "norvasta/platform/paket_ayristirici.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "norvasta/platform/sanal_surucu.h"

namespace {

using norvasta::platform::paket_ayristirici::ayristir;
using norvasta::platform::paket_ayristirici::PaketBilgisi;
using norvasta::platform::paket_surucusu::Adres;
using namespace norvasta::platform::sanal_surucu;

PaketBilgisi paket_oku(const Bayt& b, bool giden) {
  // Direction is the only address field set here. It decides which port is local: the source when
  // outbound, the destination when inbound.
  Adres a;
  a.giden = giden;
  return ayristir(b, a);
}

struct Ornek {
  std::string ad;
  Bayt paket;
  bool giden;
  std::uint8_t protokol;  // 0: neither TCP nor UDP
  std::uint16_t yerel_port;
  std::size_t uzunluk = 0;  // the length read; 0: the bytes given
};

// Works on a copy, so one template such as tcp4 can serve many rows. An index outside the packet
// throws.
Bayt degistir(Bayt b, std::size_t i, std::uint8_t deger) {
  b.at(i) = deger;
  return b;
}

// Header fields stay as they were, so the packet still claims its full length, as a header-only
// copy does.
Bayt kes(Bayt b, std::size_t boy) {
  b.resize(boy);
  return b;
}

TEST(PaketAyristirici, ProtocolDirectionAndLocalPort) {
  const Bayt icmp = ipv4_paket(1, 0, 0, 8);
  const Bayt tcp4 = ipv4_paket(6, 50000, 443, 100);
  const std::vector<Ornek> ornekler = {
      {"ipv4 tcp outbound: the source port", tcp4, true, 6, 50000},
      {"ipv4 udp inbound: the destination port", ipv4_paket(17, 53, 40000), false, 17, 40000},
      {"icmp carries no transport header", icmp, true, 0, 0},
      {"ipv6 tcp", ipv6_paket(6, 443, 51000, 10), false, 6, 51000},
      {"ipv6 udp after hop-by-hop, routing, fragment, destination options, auth",
       ipv6_paket(17, 5353, 5353, 0, {0, 43, 44, 60, 51}), true, 17, 5353},
      {"ipv6 icmp after an extension header", ipv6_paket(58, 0, 0, 8, {60}), true, 0, 0},
      {"ipv6 esp: encrypted, nothing readable", ipv6_paket(50, 1, 2, 16), true, 0, 0},
      {"ipv4 with options",
       [] {
         // 0x46 means version 4 and six 4-byte words, a 24-byte header, so the ports must be read
         // from byte 24. Only the low byte of the total length is rewritten, so the packet must
         // stay under 256 bytes.
         Bayt b = ipv4_paket(6, 1000, 2000);
         b.insert(b.begin() + 20, 4, 0x01);  // four NOP option bytes
         b[0] = 0x46;
         b[3] = static_cast<std::uint8_t>(b.size());
         return b;
       }(),
       true, 6, 1000},
      {"ipv4 later fragment", degistir(tcp4, 7, 0x10), true, 0, 0},
      {"ipv4 header length below 20", degistir(tcp4, 0, 0x44), true, 0, 0},
      {"ipv4 header length past the packet", degistir(tcp4, 0, 0x4F), true, 0, 0},
      // A header-only copy: the IP header gives the length, the copy holds the ports.
      {"ipv4 total length past the copied bytes", degistir(tcp4, 2, 0x7F), true, 6, 50000,
       std::size_t{0x7F00} + tcp4[3]},
      {"ipv4 header-only copy of a large packet", kes(degistir(degistir(tcp4, 2, 0x05), 3, 0xDC), 40), true, 6, 50000,
       1500},
      {"ipv4 total length 0 (aggregated): the copy's size", degistir(degistir(tcp4, 2, 0), 3, 0), true, 6, 50000},
      {"ipv4 total length inside the header: malformed, the bytes given", degistir(degistir(tcp4, 2, 0), 3, 10), true,
       0, 0},
      {"ipv4 total length ends inside the tcp header", degistir(tcp4, 3, 30), true, 0, 0, 30},
      {"ipv6 header-only copy", kes(ipv6_paket(6, 443, 51000, 1400), 60), false, 6, 51000, 40 + 20 + 1400},
      {"tcp header cut short",
       [] {
         // The total length is lowered to 39 too; otherwise this would be a short copy of a good
         // packet, not a packet whose TCP header lacks its last byte.
         Bayt b = kes(ipv4_paket(6, 1, 2), 20 + 19);
         b[3] = static_cast<std::uint8_t>(b.size());
         return b;
       }(),
       true, 0, 0},
      {"tcp data offset below 5 words", degistir(tcp4, 20 + 12, 0x40), true, 0, 0},
      {"udp header cut short",
       [] {
         // Leaves seven of the eight UDP header bytes, again with a matching total length.
         Bayt b = kes(ipv4_paket(17, 1, 2), 20 + 7);
         b[3] = static_cast<std::uint8_t>(b.size());
         return b;
       }(),
       true, 0, 0},
      {"ipv6 cut inside the fixed header", kes(ipv6_paket(6, 1, 2), 39), true, 0, 0},
      {"ipv6 extension header past the payload",
       [] {
         // The length byte counts 8-byte units after the first one, so 200 reads as (200 + 1) * 8.
         Bayt b = ipv6_paket(6, 1, 2, 0, {60});
         b[40 + 1] = 200;  // claims 1608 bytes
         return b;
       }(),
       true, 0, 0},
      {"ipv6 later fragment",
       [] {
         // The offset fills the top 13 bits of bytes 2 and 3, so 0x08 is one 8-byte unit. Such a
         // fragment does not begin with the TCP header.
         Bayt b = ipv6_paket(6, 1, 2, 0, {44});
         b[40 + 3] = 0x08;  // fragment offset 1
         return b;
       }(),
       true, 0, 0},
      {"not IP at all", Bayt{0x12, 0x34, 0x56}, true, 0, 0},
      {"empty", Bayt{}, true, 0, 0},
  };
  for (const auto& o : ornekler) {
    SCOPED_TRACE(o.ad);
    const PaketBilgisi b = paket_oku(o.paket, o.giden);
    EXPECT_EQ(b.protokol, o.protokol);
    EXPECT_EQ(b.tasima_var_mi(), o.protokol != 0);
    EXPECT_EQ(b.giden, o.giden);
    EXPECT_EQ(b.uzunluk, o.uzunluk != 0 ? o.uzunluk : o.paket.size());
    // Without a transport header there is no local port to compare.
    if (o.protokol != 0) {
      EXPECT_EQ(b.yerel_port(), o.yerel_port);
    }
  }
}

TEST(PaketAyristirici, PortsOfBothEndsAndTheIpLengthWithTrailingBytes) {
  Bayt b = ipv4_paket(17, 1234, 5678, 4);
  const std::size_t ip_boyu = b.size();
  b.resize(ip_boyu + 6, 0);  // link padding after the IP packet is not part of it
  const PaketBilgisi i = paket_oku(b, false);
  EXPECT_EQ(i.protokol, 17);
  EXPECT_EQ(i.kaynak_port, 1234);
  EXPECT_EQ(i.hedef_port, 5678);
  EXPECT_EQ(i.uzunluk, ip_boyu);
}

TEST(PaketAyristirici, EveryPrefixOfAPacketIsReadSafely) {
  const Bayt b = ipv6_paket(6, 80, 8080, 32, {0, 60});
  for (std::size_t n = 0; n <= b.size(); ++n) {
    // A separate copy makes the size exactly n. The headers take 40 + 2 * 8 + 20 = 76 bytes, so
    // ports first appear at n = 76, while the length is known from n = 40, once the fixed header
    // is complete.
    const Bayt parca(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    const PaketBilgisi i = paket_oku(parca, true);
    // A prefix is a header-only copy: the ports are read once the whole TCP header is in it,
    // and the length is always the header's.
    EXPECT_EQ(i.protokol, n >= 40 + 16 + 20 ? 6 : 0) << n;
    if (n >= 40) {
      EXPECT_EQ(i.uzunluk, b.size()) << n;
    }
  }
}

}  // namespace
