#pragma once
// Test support: an application row of the table as the main window hands it over, with the
// five keys it adds set to "no schedule, no quota".

#include "norvasta/arayuz/tablo_modeli.h"

namespace norvasta::test {

inline void etkisiz_anahtarlar(arayuz::tablo_modeli::UygulamaSatiri& s) {
  s.zamanlama_disi = false;
  s.kota_engelli = false;
  s.kota_yavas = false;
  s.kota_metin = QString();
  s.kota_yuzde = -1.0;
}

inline arayuz::tablo_modeli::UygulamaSatiri tablo_satiri(const QString& anahtar, const QString& ad) {
  arayuz::tablo_modeli::UygulamaSatiri s;
  s.anahtar = anahtar;
  s.ad = ad;
  etkisiz_anahtarlar(s);
  return s;
}

}  // namespace norvasta::test
