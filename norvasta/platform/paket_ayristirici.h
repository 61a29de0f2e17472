#pragma once
// The one reader of packet headers: what the engine needs of a received NETWORK packet. The bytes
// come from the network, so every read is checked against the received length; a packet that is
// cut short or malformed simply carries no TCP or UDP header.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::platform::paket_ayristirici {

inline constexpr std::uint8_t TCP = 6;
inline constexpr std::uint8_t UDP = 17;

struct PaketBilgisi {
  bool giden = false;         // outbound, from the address
  std::uint8_t protokol = 0;  // TCP, UDP, or 0 when the packet carries neither header
  std::uint16_t kaynak_port = 0;
  std::uint16_t hedef_port = 0;
  std::size_t uzunluk = 0;  // the packet's length, IP header included: the IP header's figure
                            // (a copy may hold only the headers), else the bytes received

  bool tasima_var_mi() const noexcept { return protokol != 0; }
  // The port on this machine: the source of an outbound packet, the destination of an inbound one.
  std::uint16_t yerel_port() const noexcept { return giden ? kaynak_port : hedef_port; }
};

// IPv4: the protocol field; a later fragment carries no transport header. The transport header
// must lie within the bytes given and within the length the IP header states. IPv6: the next header
// after the extension headers (hop-by-hop, routing, fragment, destination options, authentication,
// mobility, HIP, shim6). TCP needs its whole fixed header, UDP its 8 bytes. Never throws.
PaketBilgisi ayristir(std::span<const std::uint8_t> paket, const paket_surucusu::Adres& adres) noexcept;

// The flow of a packet's headers (giden: its source is the local end); none for other packets,
// later fragments and IPv6 with extension headers. Never throws.
std::optional<paket_surucusu::AkisUclari> uclar(std::span<const std::uint8_t> paket, bool giden) noexcept;

}  // namespace norvasta::platform::paket_ayristirici
