#include "norvasta/json_dosyasi.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "norvasta/platform/dosya.h"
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

// Builds the value as nlohmann's own parser would (a repeated member keeps its first place and
// its last value), but finds a repeated name through a hash index instead of the ordered
// object's linear search, which made loading an object quadratic in its size.
class Kurucu {
 public:
  using Metin = Json::string_t;

  bool null() { return deger(Json(nullptr)); }
  bool boolean(bool b) { return deger(Json(b)); }
  bool number_integer(Json::number_integer_t n) { return deger(Json(n)); }
  bool number_unsigned(Json::number_unsigned_t n) { return deger(Json(n)); }
  bool number_float(Json::number_float_t x, const Metin&) { return deger(Json(x)); }
  bool string(Metin& s) { return deger(Json(std::move(s))); }
  bool binary(Json::binary_t&) { return false; }  // text has none
  bool start_object(std::size_t) {
    yigin_.emplace_back(true);
    return true;
  }
  bool key(Metin& s) {
    yigin_.back().anahtar = std::move(s);
    return true;
  }
  bool end_object() { return kapat(); }
  bool start_array(std::size_t) {
    yigin_.emplace_back(false);
    return true;
  }
  bool end_array() { return kapat(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

  Json sonuc;

 private:
  // Below this many members a scan is cheaper than the index.
  static constexpr std::size_t DIZIN_ESIGI = 16;

  // An open container. An object's members gather in a vector of their own (its keys are not
  // const, so growing it moves them) and move into the ordered object once, at its end: growing
  // the ordered object itself would copy every member whole.
  struct Cerceve {
    explicit Cerceve(bool nesne_mi) : nesne(nesne_mi) {}
    bool nesne;
    Json::array_t dizi;
    std::vector<std::pair<Metin, Json>> uyeler;
    Metin anahtar;
    std::unordered_map<Metin, std::size_t> dizin;
  };

  bool kapat() {
    Cerceve c = std::move(yigin_.back());
    yigin_.pop_back();
    if (!c.nesne) return deger(Json(std::move(c.dizi)));
    Json kap = Json::object();
    auto& nesne = kap.get_ref<Json::object_t&>();
    nesne.reserve(c.uyeler.size());
    for (auto& [ad, d] : c.uyeler) nesne.emplace_back(std::move(ad), std::move(d));
    return deger(std::move(kap));
  }

  bool deger(Json d) {
    if (yigin_.empty()) {
      sonuc = std::move(d);
      return true;
    }
    auto& c = yigin_.back();
    if (!c.nesne) {
      c.dizi.push_back(std::move(d));
      return true;
    }
    auto& uyeler = c.uyeler;
    if (c.dizin.empty() && uyeler.size() < DIZIN_ESIGI) {
      for (auto& [ad, eski] : uyeler) {
        if (ad == c.anahtar) {
          eski = std::move(d);
          return true;
        }
      }
    } else {
      if (c.dizin.empty()) {
        for (std::size_t i = 0; i < uyeler.size(); ++i) c.dizin.emplace(uyeler[i].first, i);
      }
      const auto [yer, yeni] = c.dizin.try_emplace(c.anahtar, uyeler.size());
      if (!yeni) {
        uyeler[yer->second].second = std::move(d);
        return true;
      }
    }
    uyeler.emplace_back(std::move(c.anahtar), std::move(d));
    return true;
  }

  std::vector<Cerceve> yigin_;
};

}  // namespace

void uye_ekle(Json& nesne, std::string ad, Json deger) {
  if (nesne.is_null()) nesne = Json::object();
  nesne.get_ref<Json::object_t&>().emplace_back(std::move(ad), std::move(deger));
}

Dizin::Dizin(const Json& nesne) {
  if (!nesne.is_object()) return;
  const auto& uyeler = nesne.get_ref<const Json::object_t&>();
  uyeler_.reserve(uyeler.size());
  for (const auto& [ad, deger] : uyeler) uyeler_.try_emplace(ad, &deger);
}

const Json* Dizin::bul(std::string_view ad) const {
  const auto yer = uyeler_.find(ad);
  return yer == uyeler_.end() ? nullptr : yer->second;
}

std::optional<Json> ayristir(std::string_view metin) {
  if (metin.size() >= 3 && static_cast<unsigned char>(metin[0]) == 0xEF &&
      static_cast<unsigned char>(metin[1]) == 0xBB && static_cast<unsigned char>(metin[2]) == 0xBF) {
    return std::nullopt;
  }
  if (!platform::harf::gecerli_utf8(metin)) return std::nullopt;
  if (cok_derin(metin)) return std::nullopt;
  Kurucu kurucu;
  if (!Json::sax_parse(metin.begin(), metin.end(), &kurucu)) return std::nullopt;
  return std::move(kurucu.sonuc);
}

MetinSonucu metin_oku(const std::filesystem::path& yol, std::uintmax_t sinir) {
  MetinSonucu sonuc;
  // Only a regular file is read: a FIFO, a device or a socket in its place is no file at all
  // (and would block or never end), so it counts as absent and is never set aside.
  int hata = 0;
  const int fd = platform::dosya::okuma_ac(yol, hata);
  if (fd < 0) {
    sonuc.durum = hata == ENOENT || hata == ENOTDIR ? Durum::yok : Durum::okunamadi;
    sonuc.hata_kodu = hata;
    return sonuc;
  }
  struct Kapat {
    int fd;
    ~Kapat() { platform::dosya::kapat(fd); }
  } const kapat{fd};
  // Read in pieces up to one byte past the cap: the size the file claims may change meanwhile.
  constexpr std::size_t PARCA = 1 << 16;
  if (const auto boy = platform::dosya::boyut(fd)) {
    if (static_cast<std::uintmax_t>(*boy) > sinir) {
      sonuc.durum = Durum::cok_buyuk;
      return sonuc;
    }
    sonuc.metin.reserve(static_cast<std::size_t>(*boy));
  }
  for (;;) {
    const std::size_t eski = sonuc.metin.size();
    if (eski > sinir) break;
    const std::size_t istenen = std::min<std::uintmax_t>(PARCA, sinir + 1 - eski);
    sonuc.metin.resize(eski + istenen);
    const long long n = platform::dosya::oku(fd, sonuc.metin.data() + eski, istenen);
    if (n < 0) {
      sonuc.durum = Durum::okunamadi;
      sonuc.hata_kodu = EIO;
      sonuc.metin.clear();
      return sonuc;
    }
    sonuc.metin.resize(eski + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  if (sonuc.metin.size() > sinir) {
    sonuc.durum = Durum::cok_buyuk;
    sonuc.metin.clear();
    return sonuc;
  }
  sonuc.durum = Durum::tamam;
  return sonuc;
}

OkumaSonucu oku(const std::filesystem::path& yol, std::uintmax_t sinir) {
  OkumaSonucu sonuc;
  auto metin = metin_oku(yol, sinir);
  sonuc.durum = metin.durum;
  sonuc.hata_kodu = metin.hata_kodu;
  if (metin.durum != Durum::tamam) return sonuc;
  auto deger = ayristir(metin.metin);
  if (!deger) {
    sonuc.durum = Durum::bozuk;
    return sonuc;
  }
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
