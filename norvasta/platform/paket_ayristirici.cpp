#include "norvasta/platform/paket_ayristirici.h"

#include <algorithm>
#include <cstring>

namespace norvasta::platform::paket_ayristirici {

namespace {

std::uint16_t oku16(std::span<const std::uint8_t> p, std::size_t i) {
  return static_cast<std::uint16_t>((p[i] << 8) | p[i + 1]);
}

// Fills the ports when a whole TCP or UDP header starts at `bas` within `son`.
void tasima_oku(std::span<const std::uint8_t> p, std::size_t bas, std::size_t son, std::uint8_t protokol,
                PaketBilgisi& b) {
  if (protokol == TCP) {
    if (son < bas || son - bas < 20) return;
    const std::size_t veri_ofseti = static_cast<std::size_t>(p[bas + 12] >> 4) * 4;
    if (veri_ofseti < 20 || veri_ofseti > son - bas) return;
  } else if (protokol == UDP) {
    if (son < bas || son - bas < 8) return;
  } else {
    return;
  }
  b.protokol = protokol;
  b.kaynak_port = oku16(p, bas);
  b.hedef_port = oku16(p, bas + 2);
}

// A copy may hold only the headers: the packet's length is the IP header's, and the transport
// header must lie within both that length and the bytes copied.
void ipv4(std::span<const std::uint8_t> p, PaketBilgisi& b) {
  if (p.size() < 20) return;
  const std::size_t baslik = static_cast<std::size_t>(p[0] & 0x0F) * 4;
  std::size_t toplam = oku16(p, 2);
  // 0: a large aggregated packet whose length the header cannot hold; the copy is all we know.
  if (toplam == 0) toplam = p.size();
  if (baslik < 20 || toplam < baslik || baslik > p.size()) return;
  b.uzunluk = toplam;
  const std::uint16_t parca = oku16(p, 6) & 0x1FFF;
  if (parca != 0) return;  // only the first fragment holds the transport header
  tasima_oku(p, baslik, std::min(toplam, p.size()), p[9], b);
}

// Hop-by-hop, routing, fragment, authentication, destination options, mobility, HIP, shim6.
bool uzanti_mi(std::uint8_t sonraki) {
  switch (sonraki) {
    case 0:
    case 43:
    case 44:
    case 51:
    case 60:
    case 135:
    case 139:
    case 140:
      return true;
    default:
      return false;
  }
}

void ipv6(std::span<const std::uint8_t> p, PaketBilgisi& b) {
  if (p.size() < 40) return;
  const std::size_t yuk = oku16(p, 4);
  // A payload length of 0 means a jumbogram: the copied bytes are all we know of it.
  b.uzunluk = yuk == 0 ? p.size() : 40 + yuk;
  const std::size_t son = std::min(b.uzunluk, p.size());
  std::uint8_t sonraki = p[6];
  std::size_t i = 40;
  // Each extension header is at least 8 bytes long, so the walk ends within the packet.
  while (uzanti_mi(sonraki)) {
    if (son - i < 8) return;
    std::size_t boy = 8;
    if (sonraki == 44) {
      if ((oku16(p, i + 2) & 0xFFF8) != 0) return;  // a later fragment
    } else if (sonraki == 51) {
      boy = (static_cast<std::size_t>(p[i + 1]) + 2) * 4;  // authentication: 4-byte units
    } else {
      boy = (static_cast<std::size_t>(p[i + 1]) + 1) * 8;
    }
    if (boy > son - i) return;
    sonraki = p[i];
    i += boy;
  }
  tasima_oku(p, i, son, sonraki, b);
}

}  // namespace

PaketBilgisi ayristir(std::span<const std::uint8_t> paket, const paket_surucusu::Adres& adres) noexcept {
  PaketBilgisi b;
  b.giden = adres.giden;
  b.uzunluk = paket.size();
  if (paket.empty()) return b;
  switch (paket[0] >> 4) {
    case 4:
      ipv4(paket, b);
      break;
    case 6:
      ipv6(paket, b);
      break;
    default:
      break;
  }
  return b;
}

std::optional<paket_surucusu::AkisUclari> uclar(std::span<const std::uint8_t> p, bool giden) noexcept {
  paket_surucusu::AkisUclari a;
  std::size_t tasima = 0;
  const std::uint8_t* kaynak = nullptr;
  const std::uint8_t* hedef = nullptr;
  std::size_t adres_boyu = 0;
  if (p.size() >= 20 && (p[0] >> 4) == 4) {
    tasima = static_cast<std::size_t>(p[0] & 0x0F) * 4;
    if (tasima < 20 || (oku16(p, 6) & 0x1FFF) != 0) return std::nullopt;
    a.protokol = p[9];
    kaynak = &p[12];
    hedef = &p[16];
    adres_boyu = 4;
  } else if (p.size() >= 40 && (p[0] >> 4) == 6) {
    tasima = 40;
    a.ipv6 = true;
    a.protokol = p[6];
    kaynak = &p[8];
    hedef = &p[24];
    adres_boyu = 16;
  } else {
    return std::nullopt;
  }
  if ((a.protokol != TCP && a.protokol != UDP) || p.size() < tasima + 4) return std::nullopt;
  std::memcpy((giden ? a.yerel : a.uzak).data(), kaynak, adres_boyu);
  std::memcpy((giden ? a.uzak : a.yerel).data(), hedef, adres_boyu);
  a.yerel_port = oku16(p, tasima + (giden ? 0 : 2));
  a.uzak_port = oku16(p, tasima + (giden ? 2 : 0));
  return a;
}

}  // namespace norvasta::platform::paket_ayristirici
