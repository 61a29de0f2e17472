// The system firewall's body: rules written through netsh. The firewall is the store: nothing is
// kept in memory.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/sistem/arac_calistir.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/guvenlik_duvari_ic.h"

namespace norvasta::sistem::guvenlik_duvari::netsh {

using ceviri::D;

namespace {

arac_calistir::Cikti calistir(const std::vector<std::string>& argumanlar,
                              platform::arac::Kodlama kodlama = platform::arac::Kodlama::sistem) {
  std::vector<std::string> tam = {"advfirewall", "firewall"};
  tam.insert(tam.end(), argumanlar.begin(), argumanlar.end());
  return arac_calistir::calistir("netsh", "fw", argumanlar.front(), tam, true, kodlama);
}

std::string ad_argumani(const std::string& ad) { return "name=" + ad; }

enum class Varlik { var, yok, calismadi };

struct VarlikSonucu {
  Varlik varlik;
  QString hata;  // the runner's message when the tool did not run
};

VarlikSonucu varlik(std::string_view exe_yolu) {
  const auto c = calistir({"show", "rule", ad_argumani(kural_adi(exe_yolu))});
  if (!c.calisti) return {Varlik::calismadi, c.metin};
  return {c.kod == 0 ? Varlik::var : Varlik::yok, {}};
}

// Splits at every line break the tool's text may hold.
std::vector<QString> satirlar(const QString& metin) {
  std::vector<QString> sonuc;
  QString satir;
  for (qsizetype i = 0; i < metin.size(); ++i) {
    const char16_t c = metin[i].unicode();
    const bool kirilma = c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x1C || c == 0x1D || c == 0x1E ||
                         c == 0x85 || c == 0x2028 || c == 0x2029;
    if (!kirilma) {
      satir += metin[i];
      continue;
    }
    if (c == u'\r' && i + 1 < metin.size() && metin[i + 1] == u'\n') ++i;
    sonuc.push_back(satir);
    satir.clear();
  }
  if (!satir.isEmpty()) sonuc.push_back(satir);
  return sonuc;
}

struct Liste {
  std::vector<std::string> adlar;
  std::optional<QString> hata;  // set when the tool did not run
};

Liste listele() {
  // In UTF-8: in the console's code page a name with letters outside it comes back altered, and
  // a rule of a program no longer known could then never be named to delete it.
  const auto c = calistir({"show", "rule", "name=all"}, platform::arac::Kodlama::utf8);
  if (!c.calisti) return {{}, c.metin};
  if (c.kod != 0) return {};
  const QString onek = QString::fromStdString(ayarlar::firewall_onek());
  std::vector<std::string> adlar;
  for (const QString& satir : satirlar(c.metin)) {
    if (!satir.contains(onek) || !satir.contains(u':')) continue;
    const QString aday = satir.mid(satir.indexOf(u':') + 1).trimmed();
    if (!aday.startsWith(onek)) continue;
    std::string ad = aday.toStdString();
    if (std::find(adlar.begin(), adlar.end(), ad) == adlar.end()) adlar.push_back(std::move(ad));
  }
  return {std::move(adlar), std::nullopt};
}

}  // namespace

bool engelli_mi(std::string_view exe_yolu) {
  if (!arac_calistir::yol_guvenli_mi(exe_yolu)) return false;
  return varlik(exe_yolu).varlik == Varlik::var;
}

Sonuc engelle(std::string_view exe_yolu, bool etkin) {
  // A path that could change what the tool's command line says is refused before any run.
  if (!arac_calistir::yol_guvenli_mi(exe_yolu) || !ic::duzenli_dosya_mi(exe_yolu)) return ic::dosya_yok(exe_yolu);
  if (engelli_mi(exe_yolu)) return {true, D("fw.engellendi")};
  const std::string ad = kural_adi(exe_yolu);
  // The direction word is part of the message: it is translated with it.
  for (const auto& [yon, kelime] : {std::pair{"out", "fw.yon.giden"}, std::pair{"in", "fw.yon.gelen"}}) {
    const auto c = calistir({"add", "rule", ad_argumani(ad), std::string("dir=") + yon, "action=block",
                          "program=" + std::string(exe_yolu), etkin ? "enable=yes" : "enable=no"});
    if (c.kod != 0) {
      kaldir(exe_yolu);
      return {false, D("fw.eklenemedi", {{"yon", D(kelime)}, {"ayrinti", c.metin.trimmed()}})};
    }
  }
  return {true, D("fw.engellendi")};
}

Sonuc kaldir(std::string_view exe_yolu) {
  if (!arac_calistir::yol_guvenli_mi(exe_yolu)) return ic::dosya_yok(exe_yolu);
  const VarlikSonucu v = varlik(exe_yolu);
  // A test that did not run says nothing about the rule: reporting "no block" would claim an
  // unblock that never happened.
  if (v.varlik == Varlik::calismadi) return {false, D("fw.silinemedi", {{"ayrinti", v.hata.trimmed()}})};
  if (v.varlik == Varlik::yok) return {true, D("fw.engel_yok")};
  const auto c = calistir({"delete", "rule", ad_argumani(kural_adi(exe_yolu))});
  if (c.kod != 0) return {false, D("fw.silinemedi", {{"ayrinti", c.metin.trimmed()}})};
  return {true, D("fw.acildi")};
}

std::vector<std::string> bizim_kurallarimiz() { return listele().adlar; }

namespace {

// A listed name and a program's exact name are one rule when they are equal, or when the
// listing changed letters between the prefix and the same digest.
bool ayni_kural(const std::string& listelenen, const std::string& tam) {
  if (listelenen == tam) return true;
  const std::string ozet = ad_ozeti(tam);
  return !ozet.empty() && ad_ozeti(listelenen) == ozet;
}

// The names to act on: each listed rule by the exact name a known program gives it, else as
// listed; once each.
std::vector<std::string> tam_adlar(const std::vector<std::string>& listelenen,
                                   const std::vector<std::string>& bilinen_yollar) {
  // A program whose key changed form keeps rules under the name the earlier key gave it.
  std::vector<std::string> bilinen;
  bilinen.reserve(bilinen_yollar.size());
  for (const std::string& yol : bilinen_yollar) {
    bilinen.push_back(kural_adi(yol));
    for (std::string& eski : eski_kural_adlari(yol)) bilinen.push_back(std::move(eski));
  }
  std::vector<std::string> sonuc;
  for (const std::string& ad : listelenen) {
    auto bulunan = std::find(bilinen.begin(), bilinen.end(), ad);
    if (bulunan == bilinen.end()) {
      bulunan = std::find_if(bilinen.begin(), bilinen.end(), [&ad](const std::string& b) { return ayni_kural(ad, b); });
    }
    std::string tam = bulunan != bilinen.end() ? *bulunan : ad;
    if (std::find(sonuc.begin(), sonuc.end(), tam) == sonuc.end()) sonuc.push_back(std::move(tam));
  }
  return sonuc;
}

}  // namespace

std::vector<std::string> kurali_olanlar(const std::vector<std::string>& exe_yollari) {
  const Liste liste = listele();
  if (liste.hata) return exe_yollari;
  std::vector<std::string> olanlar;
  for (const std::string& yol : exe_yollari) {
    const std::string ad = kural_adi(yol);
    if (std::any_of(liste.adlar.begin(), liste.adlar.end(), [&ad](const std::string& l) { return ayni_kural(l, ad); }))
      olanlar.push_back(yol);
  }
  return olanlar;
}

std::pair<int, std::optional<QString>> hepsini_etkinlestir(bool etkin, const std::vector<std::string>& bilinen_yollar) {
  const Liste liste = listele();
  // A listing that did not run switched nothing: that is no success.
  if (liste.hata) return {0, liste.hata->trimmed()};
  int sayi = 0;
  for (const std::string& ad : tam_adlar(liste.adlar, bilinen_yollar)) {
    const auto c = calistir({"set", "rule", ad_argumani(ad), "new", etkin ? "enable=yes" : "enable=no"});
    if (c.kod != 0) return {sayi, c.metin.trimmed()};
    ++sayi;
  }
  return {sayi, std::nullopt};
}

int hepsini_temizle(const std::vector<std::string>& bilinen_yollar) {
  int sayi = 0;
  for (const std::string& ad : tam_adlar(listele().adlar, bilinen_yollar)) {
    if (calistir({"delete", "rule", ad_argumani(ad)}).kod == 0) ++sayi;
  }
  return sayi;
}

Temizlik istenmeyenleri_kaldir(const std::vector<std::string>& istenen_yollar,
                               const std::vector<std::string>& bilinen_yollar) {
  const Liste liste = listele();
  if (liste.hata) return {0, {D("fw.silinemedi", {{"ayrinti", liste.hata->trimmed()}})}};
  std::vector<std::string> istenen;
  istenen.reserve(istenen_yollar.size());
  for (const std::string& yol : istenen_yollar) istenen.push_back(kural_adi(yol));
  std::vector<std::string> kalanlar;
  for (const std::string& ad : liste.adlar) {
    // A name with the prefix but without the digest is not one this program made.
    if (ad_ozeti(ad).empty()) continue;
    if (std::any_of(istenen.begin(), istenen.end(), [&ad](const std::string& i) { return ayni_kural(ad, i); }))
      continue;
    kalanlar.push_back(ad);
  }
  Temizlik sonuc;
  for (const std::string& ad : tam_adlar(kalanlar, bilinen_yollar)) {
    const auto c = calistir({"delete", "rule", ad_argumani(ad)});
    if (c.kod != 0) {
      sonuc.hatalar.push_back(D("fw.silinemedi", {{"ayrinti", c.metin.trimmed()}}));
      continue;
    }
    ++sonuc.silinen;
  }
  return sonuc;
}

}  // namespace norvasta::sistem::guvenlik_duvari::netsh
