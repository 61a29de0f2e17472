#pragma once
// The kernel's socket diagnostics over netlink (as `ss` asks them): a dump of a family's sockets,
// or the one socket of a flow by its two ends. Shared by the process information and the packet
// backend, which read the answers each in their own way.

#include <cstdint>
#include <functional>
#include <span>

#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::platform::soket_tanilama {

// How one dump of the socket diagnostics ended: at its end (tamam), or with the system's error
// number when the question could not be sent, its answer not read, or the kernel refused it.
struct DiagSonucu {
  enum class Durum { tamam, gonderilemedi, alinamadi, reddedildi };
  Durum durum = Durum::tamam;
  int hata = 0;
};

// One dump of a family's sockets of a protocol in the states given (a bit per state), on the
// netlink socket fd; port non-zero: only those with that local port (the kernel filters). Each
// answer's body (an inet_diag_msg and its attributes) goes to her_biri; sira tells this dump's
// answers from late ones to an earlier question; tampon takes one datagram at a time.
DiagSonucu diag_dok(int fd, std::uint8_t aile, std::uint8_t protokol, std::uint32_t durumlar, std::uint16_t port,
                    std::uint32_t sira, std::span<char> tampon,
                    const std::function<void(std::span<const std::uint8_t>)>& her_biri);

// The one socket of this flow, found as the kernel finds the socket of an arriving packet (its hash
// look-up: a connected socket, else a listening or unconnected one on the local port); no table is
// walked. Its answer's body goes to her_biri; a flow with no socket ends reddedildi with ENOENT.
DiagSonucu diag_bul(int fd, const paket_surucusu::AkisUclari& uclar, std::uint32_t sira, std::span<char> tampon,
                    const std::function<void(std::span<const std::uint8_t>)>& her_biri);

// As diag_bul for many flows with one send: the questions go together and the answers are read
// as they come; each answer's body goes to her_biri with the index of its flow. A flow with no
// socket has no answer. Ends as diag_bul does for the first failure that is not ENOENT.
DiagSonucu diag_bul_toplu(int fd, std::span<const paket_surucusu::AkisUclari> uclar, std::uint32_t sira,
                          std::span<char> tampon,
                          const std::function<void(std::size_t, std::span<const std::uint8_t>)>& her_biri);

}  // namespace norvasta::platform::soket_tanilama
