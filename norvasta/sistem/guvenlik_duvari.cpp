#include "norvasta/sistem/guvenlik_duvari.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include <QByteArray>
#include <QCryptographicHash>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/platform/ortam.h"
#ifndef _WIN32
#include "norvasta/platform/linux/surec_linux.h"
#endif
#include "norvasta/platform/yol.h"
#include "norvasta/sistem/guvenlik_duvari_ic.h"
#include "norvasta/yollar.h"

namespace norvasta::sistem::guvenlik_duvari {

using ceviri::D;

namespace {

// Linux has no system firewall for per-program rules: the program keeps its own.
#ifdef NORVASTA_KENDI_ENGEL_TABLOSU
constexpr Depo VARSAYILAN_DEPO = Depo::tablo;
#else
constexpr Depo VARSAYILAN_DEPO = Depo::netsh;
#endif

std::atomic<Depo> depo_{VARSAYILAN_DEPO};

bool tablo_mu() { return depo_.load() == Depo::tablo; }

}  // namespace

void depo_ayarla(std::optional<Depo> depo) { depo_.store(depo.value_or(VARSAYILAN_DEPO)); }

namespace ic {

std::string dosya_adi(std::string_view yol) { return platform::yol::dosya_adi(yol); }

Sonuc dosya_yok(std::string_view exe_yolu) {
  return {false, D("fw.dosya_yok", {{"yol", platform::yol::gorunen_yol(exe_yolu)}})};
}

bool duzenli_dosya_mi(std::string_view yol) {
  std::error_code h;
  return std::filesystem::is_regular_file(platform::yol::utf8_yol(yol), h);
}

}  // namespace ic

namespace {

std::string anahtarli_ad(std::string_view exe_yolu, const std::string& anahtar) {
  const QByteArray ozet = QCryptographicHash::hash(QByteArray(anahtar.data(), static_cast<qsizetype>(anahtar.size())),
                                                   QCryptographicHash::Sha1)
                              .toHex()
                              .left(8);
  return ayarlar::firewall_onek() + " " + ic::dosya_adi(exe_yolu) + " [" + ozet.toStdString() + "]";
}

}  // namespace

std::string kural_adi(std::string_view exe_yolu) { return anahtarli_ad(exe_yolu, yollar::yol_anahtari(exe_yolu)); }

std::vector<std::string> eski_kural_adlari(std::string_view exe_yolu) {
  const std::string bugun = kural_adi(exe_yolu);
  std::vector<std::string> adlar;
  for (const auto& anahtar : yollar::eski_anahtarlar(exe_yolu)) {
    std::string ad = anahtarli_ad(exe_yolu, anahtar);
    if (ad != bugun && std::find(adlar.begin(), adlar.end(), ad) == adlar.end()) adlar.push_back(std::move(ad));
  }
  return adlar;
}

std::string ad_ozeti(std::string_view ad) {
  constexpr std::size_t BOY = 8;
  // " [" + 8 hex digits + "]"
  if (ad.size() < BOY + 3 || ad.back() != ']' || ad.substr(ad.size() - BOY - 3, 2) != " [") return {};
  const std::string_view ozet = ad.substr(ad.size() - BOY - 1, BOY);
  for (const char c : ozet) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
  }
  return std::string(ozet);
}

bool sistem_dosyasi_mi(std::string_view exe_yolu) {
  const std::string windows = platform::ortam::oku("SystemRoot").value_or("C:\\Windows");
  // Windows paths ignore letter case on every OS.
  constexpr auto katla = yollar::HarfKurali::katla;
  if (yollar::yol_anahtari(exe_yolu, katla).starts_with(yollar::yol_anahtari(windows, katla) + "\\")) return true;
#ifdef _WIN32
  return false;
#else
  // Linux's system programs carry the machine's connectivity as the Windows folder's do.
  return platform::surec::sistem_programi_mi(exe_yolu);
#endif
}

std::vector<Sonuc> toplu_uygula(const std::vector<Istek>& istekler, bool etkin) {
  if (tablo_mu()) return tablo::toplu_uygula(istekler, etkin);
  std::vector<Sonuc> sonuc;
  sonuc.reserve(istekler.size());
  for (const Istek& i : istekler) sonuc.push_back(i.engelle ? netsh::engelle(i.yol, etkin) : netsh::kaldir(i.yol));
  return sonuc;
}

bool engelli_mi(std::string_view exe_yolu) {
  return tablo_mu() ? tablo::engelli_mi(exe_yolu) : netsh::engelli_mi(exe_yolu);
}

Sonuc engelle(std::string_view exe_yolu, bool etkin) {
  return tablo_mu() ? tablo::engelle(exe_yolu, etkin) : netsh::engelle(exe_yolu, etkin);
}

Sonuc kaldir(std::string_view exe_yolu) { return tablo_mu() ? tablo::kaldir(exe_yolu) : netsh::kaldir(exe_yolu); }

std::vector<std::string> bizim_kurallarimiz() {
  return tablo_mu() ? tablo::bizim_kurallarimiz() : netsh::bizim_kurallarimiz();
}

std::vector<std::string> kurali_olanlar(const std::vector<std::string>& exe_yollari) {
  return tablo_mu() ? tablo::kurali_olanlar(exe_yollari) : netsh::kurali_olanlar(exe_yollari);
}

std::pair<int, std::optional<QString>> hepsini_etkinlestir(bool etkin, const std::vector<std::string>& bilinen_yollar) {
  // The own table keeps names exactly: it needs no known programs.
  return tablo_mu() ? tablo::hepsini_etkinlestir(etkin) : netsh::hepsini_etkinlestir(etkin, bilinen_yollar);
}

int hepsini_temizle(const std::vector<std::string>& bilinen_yollar) {
  return tablo_mu() ? tablo::hepsini_temizle() : netsh::hepsini_temizle(bilinen_yollar);
}

Temizlik istenmeyenleri_kaldir(const std::vector<std::string>& istenen_yollar,
                               const std::vector<std::string>& bilinen_yollar) {
  return tablo_mu() ? tablo::istenmeyenleri_kaldir(istenen_yollar)
                    : netsh::istenmeyenleri_kaldir(istenen_yollar, bilinen_yollar);
}

}  // namespace norvasta::sistem::guvenlik_duvari
