#include "norvasta/platform/arac.h"

#include <mutex>

#include "norvasta/platform/harf.h"

namespace norvasta::platform::arac {

// The folder the real tools live in on this OS.
std::filesystem::path sistem_klasoru();
// Bytes in the system's code page as UTF-8, undecodable ones as U+FFFD.
std::string sistem_kod_sayfasindan(std::string_view bayt);

namespace {

std::mutex klasor_kilidi;
std::optional<std::filesystem::path> ayarli_klasor;

}  // namespace

std::filesystem::path yol(std::string_view ad) {
  std::lock_guard kilit(klasor_kilidi);
  const std::filesystem::path klasor = ayarli_klasor ? *ayarli_klasor : sistem_klasoru();
  return klasor / std::filesystem::path(std::string(ad));
}

void klasor_ayarla(std::optional<std::filesystem::path> klasor) {
  std::lock_guard kilit(klasor_kilidi);
  ayarli_klasor = std::move(klasor);
}

std::string komut_satiri(const std::vector<std::string>& argumanlar) {
  std::string satir;
  for (const std::string& arg : argumanlar) {
    if (!satir.empty()) satir += ' ';
    const bool tirnak = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    if (tirnak) satir += '"';
    std::size_t ters = 0;  // backslashes seen and not yet written
    for (const char c : arg) {
      if (c == '\\') {
        ++ters;
      } else if (c == '"') {
        // Backslashes before a quote are doubled, then the quote itself is escaped.
        satir.append(ters * 2 + 1, '\\');
        satir += '"';
        ters = 0;
      } else {
        satir.append(ters, '\\');
        ters = 0;
        satir += c;
      }
    }
    // Before the closing quote backslashes must be doubled; elsewhere they are literal.
    satir.append(tirnak ? ters * 2 : ters, '\\');
    if (tirnak) satir += '"';
  }
  return satir;
}

std::string metne_coz(std::string_view bayt, Kodlama kodlama) {
  const std::string metin = kodlama == Kodlama::utf8 ? harf::utf8(harf::utf16(bayt)) : sistem_kod_sayfasindan(bayt);
  std::string sonuc;
  sonuc.reserve(metin.size());
  for (std::size_t i = 0; i < metin.size(); ++i) {
    if (metin[i] == '\r') {
      sonuc += '\n';
      if (i + 1 < metin.size() && metin[i + 1] == '\n') ++i;
    } else {
      sonuc += metin[i];
    }
  }
  return sonuc;
}

std::string_view tur_adi(HataTuru tur) {
  switch (tur) {
    case HataTuru::yok:
      return "-";
    case HataTuru::baslatilamadi:
      return "AracBaslatilamadi";
    case HataTuru::zaman_asimi:
      return "ZamanAsimi";
    case HataTuru::sistem:
      return "SistemHatasi";
  }
  return "-";
}

}  // namespace norvasta::platform::arac
