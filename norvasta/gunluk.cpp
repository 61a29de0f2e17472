#include "norvasta/gunluk.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "norvasta/platform/dosya.h"
#include "norvasta/platform/saat.h"
#include "norvasta/platform/surec.h"
#include "norvasta/yollar.h"

namespace norvasta::gunluk {
namespace {

char harf(Seviye s) {
  switch (s) {
    case Seviye::hata_ayiklama: return 'D';
    case Seviye::bilgi: return 'I';
    case Seviye::uyari: return 'W';
    case Seviye::hata: return 'E';
    case Seviye::kritik: return 'C';
  }
  return '?';
}

// Characters of a line as the rotation counts them: code points, each line end as one.
std::int64_t karakter_sayisi(std::string_view s) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    ++n;
  }
  return n;
}

// A link in the log's place is never followed (the program runs elevated); the user hears of it
// once, on standard error, instead of a log that goes silent without a word.
int ac(const std::filesystem::path& p, bool& bildirildi) {
  const int fd = platform::dosya::ekleme_ac(p);
  if (fd < 0 && errno == ELOOP && !bildirildi) {
    bildirildi = true;
    static constexpr char METIN[] =
        "Norvasta: the log file is a symbolic link, which is not followed: nothing is logged\n";
    std::fwrite(METIN, 1, sizeof METIN - 1, stderr);
    std::fflush(stderr);
  }
  return fd;
}

}  // namespace

Arguman::Arguman(double d) {
  char tampon[64];
  std::snprintf(tampon, sizeof tampon, "%.17g", d);
  // Shortest text that reads back the same, as the ordinary text form of a real number.
  for (int hassasiyet = 1; hassasiyet <= 17; ++hassasiyet) {
    char deneme[64];
    std::snprintf(deneme, sizeof deneme, "%.*g", hassasiyet, d);
    if (std::strtod(deneme, nullptr) == d) {
      std::snprintf(tampon, sizeof tampon, "%s", deneme);
      break;
    }
  }
  metin = tampon;
  if (metin.find_first_of(".eE") == std::string::npos && metin.find_first_of("ni") == std::string::npos) {
    metin += ".0";
  }
}

std::string bicimle(std::string_view bicim, const std::vector<Arguman>& argumanlar) {
  std::string sonuc;
  sonuc.reserve(bicim.size() + 16 * argumanlar.size());
  std::size_t sira = 0;
  for (std::size_t i = 0; i < bicim.size(); ++i) {
    const char c = bicim[i];
    if (c == '%' && i + 1 < bicim.size()) {
      const char t = bicim[i + 1];
      if (t == '%') {
        sonuc += '%';
        ++i;
        continue;
      }
      if ((t == 's' || t == 'd') && sira < argumanlar.size()) {
        const auto& a = argumanlar[sira++];
        if (t == 'd' && !a.tam_sayi) {
          // "%d" of a real keeps its whole part.
          const auto nokta = a.metin.find('.');
          sonuc += nokta == std::string::npos ? a.metin : a.metin.substr(0, nokta);
        } else {
          sonuc += a.metin;
        }
        ++i;
        continue;
      }
    }
    sonuc += c;
  }
  return sonuc;
}

Gunluk::Gunluk(std::filesystem::path dosya, std::int64_t boyut_siniri)
    : dosya_(std::move(dosya)), sinir_(boyut_siniri) {
  if (!dosya_.empty()) fd_ = ac(dosya_, bag_bildirildi_);
  // A file that cannot be opened now makes this a discarding log for the whole run.
  if (fd_ < 0) dosya_.clear();
}

Gunluk::~Gunluk() {
  platform::dosya::kapat(fd_);
}

bool Gunluk::dondur() {
  std::error_code ec;
  const auto tur = std::filesystem::status(dosya_, ec).type();
  if (!ec && tur != std::filesystem::file_type::regular) return true;
  auto bir = dosya_;
  bir += ".1";
  auto iki = dosya_;
  iki += ".2";
  platform::dosya::kapat(fd_);
  fd_ = -1;
  // The replace helper, since Windows renames over nothing that exists. A failed step stops the
  // rotation: the record is lost and the next one tries again, so the live file never grows past
  // its limit.
  bool tamam = true;
  try {
    if (std::filesystem::exists(bir, ec)) platform::dosya::yerine_koy(bir, iki);
    platform::dosya::yerine_koy(dosya_, bir);
  } catch (const std::system_error&) {
    tamam = false;
  }
  fd_ = ac(dosya_, bag_bildirildi_);
  return tamam;
}

void Gunluk::kaydet(Seviye seviye, std::string_view bicim, const std::vector<Arguman>& argumanlar) {
  if (seviye == Seviye::hata_ayiklama) return;
  std::lock_guard kilit(kilit_);
  if (dosya_.empty()) return;

  const std::string mesaj = bicimle(bicim, argumanlar);
  char zaman[32];
  const std::time_t simdi = std::time(nullptr);
  std::tm yerel{};
  platform::saat::yerel(simdi, yerel);
  std::strftime(zaman, sizeof zaman, "%Y-%m-%d %H:%M:%S", &yerel);

  std::string satir;
  satir.reserve(mesaj.size() + 32);
  satir += zaman;
  satir += ' ';
  satir += harf(seviye);
  satir += ' ';
  for (std::size_t i = 0; i < mesaj.size(); ++i) {
    const char c = mesaj[i];
    if (c == '\r' && i + 1 < mesaj.size() && mesaj[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r') {
      satir += "\r\n";
    } else {
      satir += c;
    }
  }
  satir += "\r\n";

  // A record that cannot be written is lost; the next one tries again (the rotation included).
  if (fd_ < 0) fd_ = ac(dosya_, bag_bildirildi_);
  if (fd_ < 0) return;
  const auto boy = platform::dosya::boyut(fd_);
  if (boy && *boy > 0 && *boy + karakter_sayisi(satir) >= sinir_) {
    if (!dondur() || fd_ < 0) return;
  }
  platform::dosya::ekle(fd_, satir);
}

Gunluk& kur() {
  static Gunluk gunluk = [] {
    try {
      yollar::veri_dizinini_hazirla();
    } catch (const std::exception&) {
      return Gunluk(std::filesystem::path());
    }
    return Gunluk(yollar::gunluk_dosyasi());
  }();
  return gunluk;
}

Gunluk& g() { return kur(); }

bool klasoru_ac() {
  try {
    yollar::veri_dizinini_hazirla();
  } catch (const std::exception&) {
    return false;
  }
  return platform::surec::klasoru_ac(yollar::veri_dizini());
}

}  // namespace norvasta::gunluk
