/*
 * Turns stored JSON into schedule ranges and decides whether a moment falls inside one of them.
 * Loading keeps the list items whose three fields pass the range checks. The decision takes one
 * local time from the clock, reduces it to weekday and minute, and stops at the first range that
 * contains it.
 */
#include "norvasta/cekirdek/zamanlama.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "norvasta/platform/saat.h"

namespace norvasta::cekirdek::zamanlama {
namespace {

// A JSON integer, booleans included (true 1, false 0); reals, texts and null are not.
std::optional<std::int64_t> tamsayi_mi(const Json& deger) {
  if (deger.is_boolean()) return deger.get<bool>() ? 1 : 0;
  return json_dosyasi::tam_sayi(deger);
}

class SistemDuvarSaati final : public DuvarSaati {
 public:
  double simdi() const override {
    const auto su_an = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(su_an).count();
  }

  std::tm yerel(double zaman) const override {
    // Rounds down, not towards zero, so instants before the epoch stay in their own second: -0.5
    // becomes -1.
    const double taban = std::floor(zaman);
    // Checked before the cast: a value outside time_t would be undefined behaviour.
    if (!std::isfinite(taban) || taban < -9.0e15 || taban > 9.0e15) {
      throw std::invalid_argument("zaman yerel saate cevrilemez");
    }
    const auto saniye = static_cast<std::time_t>(taban);
    std::tm sonuc{};
    if (!platform::saat::yerel(saniye, sonuc)) {
      throw std::invalid_argument("zaman yerel saate cevrilemez");
    }
    return sonuc;
  }
};

}  // namespace

bool Aralik::sarmali_mi() const noexcept { return bitis_ <= baslangic_; }

// From 22:00 to 06:00 is 1320 to 360, so 1440 - 1320 + 360 = 480 minutes; equal ends give 1440.
int Aralik::uzunluk_dk() const noexcept {
  return sarmali_mi() ? GUNDE_DAKIKA - baslangic_ + bitis_ : bitis_ - baslangic_;
}

bool Aralik::gun_var_mi(int gun) const noexcept {
  // The % operator keeps the sign, so -1 stays -1; adding 7 and reducing again gives 6.
  const int d = ((gun % GUN_SAYISI) + GUN_SAYISI) % GUN_SAYISI;
  return ((gunler_ >> d) & 1) != 0;
}

Json Aralik::sozluk() const {
  Json s = Json::object();
  s["gunler"] = gunler_;
  s["baslangic"] = baslangic_;
  s["bitis"] = bitis_;
  return s;
}

bool _gecerli(const Json& gunler, const Json& baslangic, const Json& bitis) {
  const auto g = tamsayi_mi(gunler);
  // An empty mask is refused. These bounds also let sozlukten dereference the results and narrow
  // them to int without loss.
  if (!g || *g <= 0 || *g > HER_GUN) return false;
  const auto b = tamsayi_mi(baslangic);
  if (!b || *b < 0 || *b >= GUNDE_DAKIKA) return false;
  const auto s = tamsayi_mi(bitis);
  return s && *s > 0 && *s <= GUNDE_DAKIKA;
}

bool _icinde(const Aralik& aralik, int gun, int dakika) noexcept {
  if (!aralik.sarmali_mi()) {
    return aralik.gun_var_mi(gun) && aralik.baslangic() <= dakika && dakika < aralik.bitis();
  }
  // The morning part belongs to the day before, whether or not this day is in the mask.
  if (aralik.gun_var_mi(gun) && dakika >= aralik.baslangic()) return true;
  // With a Monday-only mask and 1320 to 360, Tuesday 02:00 is day 1, minute 120: day 0 is in the
  // mask and 120 < 360, so it matches. On Monday, gun - 1 is -1, which gun_var_mi wraps to Sunday.
  return aralik.gun_var_mi(gun - 1) && dakika < aralik.bitis();
}

Araliklar sozlukten(const Json& ham) {
  Araliklar sonuc;
  // Must come before the type check, so that false and 0 give an empty list instead of throwing.
  if (!json_dosyasi::dogruluk(ham)) return sonuc;
  if (ham.is_boolean() || ham.is_number()) throw TurHatasi("zamanlama bir liste degil");
  // A text or an object holds no range objects: nothing to take.
  if (!ham.is_array()) return sonuc;
  for (const auto& oge : ham) {
    if (!oge.is_object()) continue;
    const auto deger = [&oge](const char* ad) {
      const auto it = oge.find(ad);
      return it == oge.end() ? Json() : *it;
    };
    const Json g = deger("gunler");
    const Json b = deger("baslangic");
    const Json s = deger("bitis");
    if (!_gecerli(g, b, s)) continue;
    sonuc.emplace_back(static_cast<int>(*tamsayi_mi(g)), static_cast<int>(*tamsayi_mi(b)),
                       static_cast<int>(*tamsayi_mi(s)));
  }
  return sonuc;
}

Json listeye(const Araliklar& araliklar) {
  Json liste = Json::array();
  for (const auto& a : araliklar) liste.push_back(a.sozluk());
  return liste;
}

const DuvarSaati& sistem_saati() {
  static const SistemDuvarSaati saat;
  return saat;
}

bool etkin_mi(const Araliklar& araliklar, std::optional<double> zaman, const DuvarSaati& saat) {
  if (araliklar.empty()) return true;
  // Weekday and minute both come from this single conversion, so they cannot fall on different
  // sides of midnight.
  const std::tm yerel = saat.yerel(zaman ? *zaman : saat.simdi());
  // tm_wday counts from Sunday 0; ours from Monday 0.
  const int gun = (yerel.tm_wday + 6) % GUN_SAYISI;
  const int dakika = yerel.tm_hour * 60 + yerel.tm_min;
  for (const auto& a : araliklar) {
    if (_icinde(a, gun, dakika)) return true;
  }
  return false;
}

bool kisa_aralik_var_mi(const Araliklar& araliklar) noexcept {
  for (const auto& a : araliklar) {
    // Wrapped ranges are measured across midnight: 1438 to 2 is 4 minutes and counts as short,
    // while exactly 5 does not.
    if (a.uzunluk_dk() < EN_KISA_ARALIK_DK) return true;
  }
  return false;
}

}  // namespace norvasta::cekirdek::zamanlama
