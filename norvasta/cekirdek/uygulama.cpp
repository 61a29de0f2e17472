#include "norvasta/cekirdek/uygulama.h"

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

Uygulama::Uygulama(std::optional<std::string> yol, std::string ad)
    : yol_(std::move(yol)), ad_(std::move(ad)), anahtar_(anahtar_hesapla(yol_, ad_)) {}

}  // namespace norvasta::cekirdek::uygulama
