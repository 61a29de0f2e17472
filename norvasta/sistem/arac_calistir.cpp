#include "norvasta/sistem/arac_calistir.h"

#include <atomic>

#include "norvasta/gunluk.h"
#include "norvasta/platform/arac.h"

namespace norvasta::sistem::arac_calistir {

namespace {

std::atomic<long long> ayarli_sure_ms{0};

std::string kod_metni(const std::optional<long>& kod) { return kod ? std::to_string(*kod) : "-"; }
std::string kod_metni(const std::optional<int>& kod) { return kod ? std::to_string(*kod) : "-"; }

}  // namespace

void zaman_asimi_ayarla(std::optional<std::chrono::milliseconds> sure) {
  ayarli_sure_ms.store(sure ? sure->count() : 0);
}

bool yol_guvenli_mi(std::string_view yol) {
  for (const char c : yol) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
    switch (c) {
      case '"':
      case '*':
      case '?':
      case '<':
      case '>':
      case '|':
        return false;
      default:
        break;
    }
  }
  return true;
}

Cikti calistir(std::string_view arac, std::string_view onek, std::string_view alt_komut,
               const std::vector<std::string>& argumanlar, bool kod_uyarisi, platform::arac::Kodlama kodlama) {
  const long long ayarli = ayarli_sure_ms.load();
  const auto sure = ayarli > 0 ? std::chrono::milliseconds(ayarli) : ZAMAN_ASIMI;
  const platform::arac::Sonuc s = platform::arac::calistir(arac, argumanlar, sure, kodlama);
  const std::string on(onek);
  if (!s.calisti()) {
    gunluk::g().uyari(on + " alt=%s istisna=%s win=%s errno=%s", alt_komut, platform::arac::tur_adi(s.hata),
                      kod_metni(s.win_kodu), kod_metni(s.errno_kodu));
    return {1, QString::fromStdString(s.hata_metni), false};
  }
  if (s.cikis_kodu != 0 && kod_uyarisi) gunluk::g().uyari(on + " alt=%s kod=%s", alt_komut, s.cikis_kodu);
  const std::string metin =
      platform::arac::metne_coz(s.cikti, s.kodlama) + platform::arac::metne_coz(s.hata_ciktisi, s.kodlama);
  return {s.cikis_kodu, QString::fromStdString(metin), true};
}

}  // namespace norvasta::sistem::arac_calistir
