#include "norvasta/sistem/sonuc.h"

#include <system_error>

#include "norvasta/ceviri.h"

namespace norvasta::sistem {

Sonuc yazilamadi(std::string_view metin_anahtari, const std::exception& e) {
  const auto* sistem = dynamic_cast<const std::system_error*>(&e);
  const std::error_code kod = sistem != nullptr ? sistem->code() : std::make_error_code(std::errc::io_error);
  return {false, ceviri::D(metin_anahtari, {{"hata", QString::fromStdString(kod.message())}})};
}

}  // namespace norvasta::sistem
