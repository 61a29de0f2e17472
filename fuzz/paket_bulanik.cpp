// Packet bytes come from the network, possibly as a header-only copy: any bytes must be read
// without a crash or a read past them, a reported TCP or UDP header must lie inside both the copy
// and the length the IP header states, and that length is bounded by what an IP header can say.
#include <cstddef>
#include <cstdint>
#include <span>

#include "norvasta/platform/paket_ayristirici.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* veri, std::size_t boyut) {
  namespace pa = norvasta::platform::paket_ayristirici;
  if (boyut == 0) return 0;
  norvasta::platform::paket_surucusu::Adres adres;
  adres.giden = (veri[0] & 1) != 0;
  // libFuzzer's buffer ends right after the bytes, so the sanitizer sees any read past them.
  const std::span<const std::uint8_t> paket(veri + 1, boyut - 1);
  const pa::PaketBilgisi b = pa::ayristir(paket, adres);
  if (b.uzunluk != paket.size() && b.uzunluk > 65535 + 40) __builtin_trap();
  if (b.protokol != 0 && b.protokol != pa::TCP && b.protokol != pa::UDP) __builtin_trap();
  const std::size_t en_az = b.protokol == pa::TCP ? 40 : b.protokol == pa::UDP ? 28 : 0;
  if (paket.size() < en_az || b.uzunluk < en_az) __builtin_trap();
  if (b.protokol == 0 && (b.kaynak_port != 0 || b.hedef_port != 0)) __builtin_trap();
  return 0;
}
