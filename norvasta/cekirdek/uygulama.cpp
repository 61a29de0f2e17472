/*
 * Derives an executable's key from its path, or from its lower-cased name when the path is absent
 * or empty, and hashes that key once so later lookups can reuse the value.
 */
#include "norvasta/cekirdek/uygulama.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "norvasta/platform/harf.h"
#include "norvasta/yollar.h"

namespace norvasta::cekirdek::uygulama {

namespace {

std::string anahtar_hesapla(const std::optional<std::string>& yol, const std::string& ad) {
  if (yol && !yol->empty()) return yollar::yol_anahtari(*yol);
  namespace harf = platform::harf;
  return "<" + harf::utf8(harf::degismez_kucuk(harf::utf16(ad))) + ">";
}

}  // namespace

std::size_t anahtar_ozeti(std::string_view anahtar) noexcept {
  // Eight bytes a step, multiply and fold: a few nanoseconds for a typical path.
  constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;
  // The length goes into the seed because the tail below is padded with zeros: without it, "a" and
  // "a" followed by a zero byte would hash alike.
  std::uint64_t h = (anahtar.size() + 1) * K;
  const char* p = anahtar.data();
  std::size_t kalan = anahtar.size();
  auto karistir = [&h](std::uint64_t w) {
    h = (h ^ w) * K;
    h ^= h >> 32;
  };
  for (; kalan >= 8; p += 8, kalan -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    karistir(w);
  }
  if (kalan) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, kalan);
    karistir(w);
  }
  return static_cast<std::size_t>(h ^ (h >> 29));
}

// Relies on the members' declaration order: the key reads yol_ and ad_ after they are moved in,
// and the hash reads the finished key.
Uygulama::Uygulama(std::optional<std::string> yol, std::string ad)
    : yol_(std::move(yol)), ad_(std::move(ad)), anahtar_(anahtar_hesapla(yol_, ad_)),
      ozet_(anahtar_ozeti(anahtar_)) {}

}  // namespace norvasta::cekirdek::uygulama
