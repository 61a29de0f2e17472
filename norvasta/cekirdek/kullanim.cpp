/*
 * Turns ever-growing byte counters into totals per local day or month, and judges such a total
 * against a quota. Both updating entry points end in _guncelle, which adds the growth since a
 * key's base to its record. The reading methods only compare period keys, so a turned period reads
 * as 0 before any update has reset it. kayitlar_ holds the records and sira_ their order; whatever
 * adds, renames or removes a key must change both. Only the period and its bytes are stored, so
 * the first update after loading sets a base and counts nothing.
 */
#include "norvasta/cekirdek/kullanim.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace norvasta::cekirdek::kullanim {
namespace {

using Json = json_dosyasi::Json;

constexpr std::int64_t EN_BUYUK = std::numeric_limits<std::int64_t>::max();

// An unsigned 128-bit product, so quota comparisons stay exact for any 64-bit byte count
// without a compiler extension.
struct Carpim {
  std::uint64_t yuksek = 0;
  std::uint64_t dusuk = 0;
  // Members compare in declaration order, so yuksek must stay above dusuk for this to be numeric
  // order.
  auto operator<=>(const Carpim&) const = default;
};

// Long multiplication on 32-bit halves. orta adds three values below 2^32, so it cannot overflow,
// and its upper half is the carry into yuksek. For a = b = 2^32 only p11 is non-zero, giving {1,
// 0}, which is 2^64.
Carpim carp(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t orta = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (orta >> 32), (p00 & 0xFFFFFFFFu) | (orta << 32)};
}

// a * b >= c * d for non-negative operands.
bool carpim_buyuk_esit(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
  // A negative operand would become at least 2^63 here, so callers rule negatives out first.
  return carp(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b)) >=
         carp(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(d));
}

bool gecerli_tip(std::string_view tip) {
  return std::find(std::begin(DONEM_TIPLERI), std::end(DONEM_TIPLERI), tip) != std::end(DONEM_TIPLERI);
}

std::string iki_hane(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

std::string dort_hane(int n) {
  std::string s = std::to_string(n < 0 ? -n : n);
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return n < 0 ? "-" + s : s;
}

}  // namespace

std::int64_t Karar::kalan() const {
  if (sinir == 0) return 0;
  // Negative use counts as 0; otherwise a limit of 100 with -20 used would leave 120.
  return kullanilan >= sinir ? 0 : sinir - std::max<std::int64_t>(kullanilan, 0);
}

int Karar::yuzde() const {
  if (sinir <= 0 || kullanilan <= 0) return 0;
  if (kullanilan >= sinir) return 100;
  // The largest n below 100 with n * sinir <= kullanilan * 100: the truncated percentage.
  int alt = 0, ust = 99;
  // Binary search; orta rounds up so that alt = orta always makes progress, where rounding down
  // would loop forever once ust is alt + 1. With sinir 3 and kullanilan 2 it tries 50, 75, 62, 68,
  // 65, 66, 67 and ends at 66.
  while (alt < ust) {
    const int orta = (alt + ust + 1) / 2;
    if (carpim_buyuk_esit(kullanilan, 100, sinir, orta)) {
      alt = orta;
    } else {
      ust = orta - 1;
    }
  }
  return alt;
}

// At most one flag is set: reaching the limit exactly is already asildi and ends the warning. With
// sinir 1000 and uyari_yuzde 80, uyari holds from 800 to 999 bytes. A percentage outside 1 to 99
// gives no warning, and a negative limit is stored as 0, the value Karar::kalan tests for.
Karar kota_karari(std::int64_t sinir, std::int64_t uyari_yuzde, std::int64_t kullanilan) {
  if (sinir <= 0) return Karar{kullanilan, 0, false, false};
  const bool asildi = kullanilan >= sinir;
  const bool uyari = !asildi && uyari_yuzde > 0 && uyari_yuzde < 100 && kullanilan > 0 &&
                     carpim_buyuk_esit(kullanilan, 100, sinir, uyari_yuzde);
  return Karar{kullanilan, sinir, asildi, uyari};
}

std::string donem_anahtari(std::string_view tip, double zaman, const zamanlama::DuvarSaati& saat) {
  if (!gecerli_tip(tip)) throw std::invalid_argument("bilinmeyen donem tipi: " + std::string(tip));
  const std::tm yerel = saat.yerel(zaman);
  std::string anahtar = dort_hane(yerel.tm_year + 1900) + "-" + iki_hane(yerel.tm_mon + 1);
  // Daily and monthly keys never compare equal, so a key whose type changes starts again from
  // zero.
  if (tip == GUNLUK) anahtar += "-" + iki_hane(yerel.tm_mday);
  return anahtar;
}

Kullanim::Kullanim(std::string tip, const zamanlama::DuvarSaati& saat) : tip_(std::move(tip)), saat_(&saat) {}

// The result may point into the record or the book, so it must be used before either changes;
// guncelle builds the period key from it before _guncelle can overwrite the record's type.
std::string_view Kullanim::tip_sec(const Kayit* kayit, std::optional<std::string_view> donem_tipi) const {
  if (donem_tipi) return *donem_tipi;
  if (kayit != nullptr && !kayit->tip.empty()) return kayit->tip;
  return tip_;
}

std::int64_t Kullanim::guncelle(const std::string& uygulama, std::int64_t kumulatif, std::optional<double> simdi,
                                std::optional<std::string_view> donem_tipi) {
  const double an = simdi ? *simdi : saat_->simdi();
  const auto bul = kayitlar_.find(uygulama);
  const std::string_view tip = tip_sec(bul == kayitlar_.end() ? nullptr : &bul->second, donem_tipi);
  // The caller's donem_tipi is passed on, not the resolved tip, so a fallback type is not
  // remembered as the key's own. An unknown type throws here, before any record is touched.
  return _guncelle(uygulama, kumulatif, donem_anahtari(tip, an, *saat_), donem_tipi);
}

std::int64_t Kullanim::donemde_guncelle(const std::string& uygulama, std::int64_t kumulatif,
                                        std::string_view donem_tipi, std::string donem) {
  return _guncelle(uygulama, kumulatif, std::move(donem), donem_tipi);
}

// Counter readings 500, 700, 50, 80 within one period return 0, 200, 200, 230: the first only sets
// the base, and the drop to 50 moves the base without losing the 200.
std::int64_t Kullanim::_guncelle(const std::string& uygulama, std::int64_t kumulatif, std::string donem,
                                 std::optional<std::string_view> donem_tipi) {
  const auto bul = kayitlar_.find(uygulama);
  if (bul == kayitlar_.end()) {
    sira_.push_back(uygulama);
    kayitlar_.emplace(uygulama, Kayit{std::move(donem), 0, kumulatif, true, std::string(donem_tipi.value_or(""))});
    return 0;
  }
  Kayit& k = bul->second;
  if (donem_tipi) k.tip = *donem_tipi;
  if (k.donem != donem) {
    // The base stays: the traffic since the last update belongs to the new period.
    k.donem = std::move(donem);
    k.bayt = 0;
  }
  // Comes after the period check, so a restarted counter or a freshly loaded record still drops an
  // old period's bytes. In the same period, a loaded total is kept and grows from the next update
  // on.
  if (!k.taban_var || kumulatif < k.taban) {
    k.taban = kumulatif;
    k.taban_var = true;
    return k.bayt;
  }
  // Exact in unsigned arithmetic; saturates instead of wrapping on absurd counts.
  const std::uint64_t artis = static_cast<std::uint64_t>(kumulatif) - static_cast<std::uint64_t>(k.taban);
  // bayt starts at 0 or at a loaded value checked to be non-negative, and only grows within a
  // period, so this subtraction cannot overflow.
  const auto bosluk = static_cast<std::uint64_t>(EN_BUYUK - k.bayt);
  k.bayt = artis > bosluk ? EN_BUYUK : k.bayt + static_cast<std::int64_t>(artis);
  k.taban = kumulatif;
  return k.bayt;
}

std::int64_t Kullanim::toplam(const std::string& uygulama, std::optional<double> simdi,
                              std::optional<std::string_view> donem_tipi) const {
  const auto bul = kayitlar_.find(uygulama);
  if (bul == kayitlar_.end()) return 0;
  const double an = simdi ? *simdi : saat_->simdi();
  if (bul->second.donem != donem_anahtari(tip_sec(&bul->second, donem_tipi), an, *saat_)) return 0;
  return bul->second.bayt;
}

std::int64_t Kullanim::donemde_toplam(const std::string& uygulama, const std::string& donem) const {
  const auto bul = kayitlar_.find(uygulama);
  if (bul == kayitlar_.end() || bul->second.donem != donem) return 0;
  return bul->second.bayt;
}

void Kullanim::sifirla(std::optional<std::string_view> uygulama) {
  if (!uygulama) {
    sira_.clear();
    kayitlar_.clear();
    return;
  }
  const std::string anahtar(*uygulama);
  if (kayitlar_.erase(anahtar) == 0) return;
  // The search must succeed, since a key with a record is also in sira_; erasing end() would be
  // undefined.
  sira_.erase(std::find(sira_.begin(), sira_.end(), anahtar));
}

std::pair<int, int> Kullanim::anahtarlari_tasi(const std::map<std::string, std::string>& eski_yeni,
                                               const std::set<std::string>& kalan) {
  std::pair<int, int> sayi{0, 0};
  if (eski_yeni.empty()) return sayi;
  std::vector<std::string> sira;
  sira.reserve(sira_.size());
  // Keys are handled in stored order and each move is visible to the next. With a and b both
  // mapped to c, a becomes c, b finds c taken and stays, and the result is {1, 1}.
  for (auto& anahtar : sira_) {
    const auto tasima = eski_yeni.find(anahtar);
    if (tasima == eski_yeni.end()) {
      sira.push_back(std::move(anahtar));
      continue;
    }
    if (kayitlar_.count(tasima->second) != 0) {
      ++sayi.second;
      sira.push_back(std::move(anahtar));
      continue;
    }
    ++sayi.first;
    if (kalan.count(anahtar) != 0) {
      // Both programs keep what the one key counted for them.
      Kayit kopya = kayitlar_.at(anahtar);
      kayitlar_.emplace(tasima->second, std::move(kopya));
      sira.push_back(tasima->second);
      sira.push_back(std::move(anahtar));
      continue;
    }
    // Re-keying the extracted node keeps the whole record, base and period type included, so
    // counting goes on without a gap. The insert cannot collide, because a taken new key was
    // handled above.
    auto kayit = kayitlar_.extract(anahtar);
    kayit.key() = tasima->second;
    kayitlar_.insert(std::move(kayit));
    sira.push_back(tasima->second);
  }
  sira_ = std::move(sira);
  return sayi;
}

Json Kullanim::sozluk() const {
  Json kayitlar = Json::object();
  // Walks sira_ because the hash map has no dependable order.
  for (const auto& anahtar : sira_) {
    const Kayit& k = kayitlar_.at(anahtar);
    Json kayit = Json::object();
    kayit["donem"] = k.donem;
    kayit["bayt"] = k.bayt;
    json_dosyasi::uye_ekle(kayitlar, anahtar, std::move(kayit));
  }
  Json veri = Json::object();
  veri["tip"] = tip_;
  veri["kayitlar"] = std::move(kayitlar);
  return veri;
}

Kullanim Kullanim::sozlukten(const Json& veri, const zamanlama::DuvarSaati& saat) {
  // A missing or unknown stored type falls back to daily; kept as it was, it would make
  // donem_anahtari throw on each update that relies on the book's type.
  std::string tip(GUNLUK);
  if (veri.is_object()) {
    const auto t = veri.find("tip");
    if (t != veri.end() && t->is_string() && gecerli_tip(t->get_ref<const std::string&>())) {
      tip = t->get<std::string>();
    }
  }
  Kullanim kitap(tip, saat);
  if (!veri.is_object()) return kitap;
  const auto kayitlar = veri.find("kayitlar");
  if (kayitlar == veri.end() || !kayitlar->is_object()) return kitap;
  for (const auto& [anahtar, deger] : kayitlar->items()) {
    if (!deger.is_object()) continue;
    const auto donem = deger.find("donem");
    const auto bayt = deger.find("bayt");
    if (donem == deger.end() || !donem->is_string() || bayt == deger.end()) continue;
    const auto sayi = json_dosyasi::tam_sayi(*bayt);
    if (!sayi || *sayi < 0) continue;
    kitap.sira_.push_back(anahtar);
    // No base and no type of its own: until a caller names a type for the key, the book's type
    // decides which period its total is compared with.
    kitap.kayitlar_.emplace(anahtar, Kayit{donem->get<std::string>(), *sayi, 0, false, {}});
  }
  return kitap;
}

}  // namespace norvasta::cekirdek::kullanim
