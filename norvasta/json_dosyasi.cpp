#include "norvasta/json_dosyasi.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "norvasta/platform/harf.h"

namespace norvasta::json_dosyasi {

std::string metne_cevir(const Json& deger) {
  const std::string duz = deger.dump(2, ' ', false, Json::error_handler_t::strict);
  std::string sonuc;
  sonuc.reserve(duz.size() + duz.size() / 16);
  // Raw line breaks only ever stand between members: text values escape theirs.
  for (char c : duz) {
    if (c == '\n') sonuc += '\r';
    sonuc += c;
  }
  return sonuc;
}

namespace {

// Counted on the raw text, before the parser builds anything recursive to free.
bool cok_derin(std::string_view metin) {
  int derinlik = 0;
  bool metinde = false;
  for (std::size_t i = 0; i < metin.size(); ++i) {
    const char c = metin[i];
    if (metinde) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        metinde = false;
      }
    } else if (c == '"') {
      metinde = true;
    } else if (c == '[' || c == '{') {
      if (++derinlik > en_derin) return true;
    } else if (c == ']' || c == '}') {
      --derinlik;
    }
  }
  return false;
}

}  // namespace

std::optional<Json> ayristir(std::string_view metin) {
  if (metin.size() >= 3 && static_cast<unsigned char>(metin[0]) == 0xEF &&
      static_cast<unsigned char>(metin[1]) == 0xBB && static_cast<unsigned char>(metin[2]) == 0xBF) {
    return std::nullopt;
  }
  if (!platform::harf::gecerli_utf8(metin)) return std::nullopt;
  if (cok_derin(metin)) return std::nullopt;
  Json deger = Json::parse(metin.begin(), metin.end(), nullptr, false);
  if (deger.is_discarded()) return std::nullopt;
  return deger;
}

OkumaSonucu oku(const std::filesystem::path& yol) {
  OkumaSonucu sonuc;
  std::error_code ec;
  const auto tur = std::filesystem::status(yol, ec);
  if (ec || !std::filesystem::exists(tur)) {
    sonuc.durum = (ec && ec != std::errc::no_such_file_or_directory) ? Durum::okunamadi : Durum::yok;
    sonuc.hata_kodu = ec ? ec.value() : ENOENT;
    return sonuc;
  }
  if (std::filesystem::is_directory(tur)) {
    sonuc.durum = Durum::okunamadi;
    sonuc.hata_kodu = EISDIR;
    return sonuc;
  }
  std::ifstream girdi(yol, std::ios::binary);
  if (!girdi) {
    sonuc.durum = Durum::okunamadi;
    sonuc.hata_kodu = errno != 0 ? errno : EIO;
    return sonuc;
  }
  std::string metin((std::istreambuf_iterator<char>(girdi)), std::istreambuf_iterator<char>());
  if (girdi.bad()) {
    sonuc.durum = Durum::okunamadi;
    sonuc.hata_kodu = EIO;
    return sonuc;
  }
  auto deger = ayristir(metin);
  if (!deger) {
    sonuc.durum = Durum::bozuk;
    return sonuc;
  }
  sonuc.durum = Durum::tamam;
  sonuc.deger = std::move(*deger);
  return sonuc;
}

bool dogruluk(const Json& deger) {
  switch (deger.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return deger.get<bool>();
    case Json::value_t::number_integer: return deger.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return deger.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return deger.get<double>() != 0.0;
    case Json::value_t::string: return !deger.get_ref<const std::string&>().empty();
    case Json::value_t::array:
    case Json::value_t::object: return !deger.empty();
    default: return true;
  }
}

std::optional<std::int64_t> tam_sayi(const Json& deger) {
  if (deger.is_number_integer() && !deger.is_number_unsigned()) return deger.get<std::int64_t>();
  if (deger.is_number_unsigned()) {
    const auto u = deger.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

}  // namespace norvasta::json_dosyasi
