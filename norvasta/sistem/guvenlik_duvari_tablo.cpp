// The own table's body: the rules the system firewall would hold (name, direction, program,
// enabled), kept in "engeller.json" of the data folder and handed to the enforcer after every
// change. A table that cannot be read is written over only by clearing every rule: it may hold
// blocks the user set.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/json_dosyasi.h"
#include "norvasta/platform/yol.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/guvenlik_duvari_ic.h"
#include "norvasta/yollar.h"

namespace norvasta::sistem::guvenlik_duvari {

using ceviri::D;
using json_dosyasi::Json;

namespace {

struct Kural {
  std::string ad;
  std::string yon;  // "out" or "in"
  std::string program;
  bool etkin = true;
};

// The table's one figure: the most its read takes and the most a change writes (a test may set
// another).
std::atomic<std::uintmax_t> tablo_siniri{json_dosyasi::EN_BUYUK_VERI};

std::mutex kilit_;
std::shared_ptr<platform::engel::Uygulayici> uygulayici_;  // under kilit_

// The rules in file order; std::nullopt when the file is there but cannot be read or is damaged.
std::optional<std::vector<Kural>> oku() {
  const auto okunan = json_dosyasi::oku(tablo::dosya(), tablo_siniri.load());
  if (okunan.durum == json_dosyasi::Durum::yok) return std::vector<Kural>{};
  if (okunan.durum != json_dosyasi::Durum::tamam || !okunan.deger.is_object()) return std::nullopt;
  const auto it = okunan.deger.find("kurallar");
  if (it == okunan.deger.end() || !it->is_array()) return std::nullopt;
  std::vector<Kural> sonuc;
  for (const Json& k : *it) {
    if (!k.is_object()) return std::nullopt;
    const auto ad = k.find("ad");
    const auto yon = k.find("yon");
    const auto program = k.find("program");
    const auto etkin = k.find("etkin");
    if (ad == k.end() || !ad->is_string() || yon == k.end() || !yon->is_string() || program == k.end() ||
        !program->is_string() || etkin == k.end() || !etkin->is_boolean()) {
      return std::nullopt;
    }
    Kural kural{ad->get<std::string>(), yon->get<std::string>(), program->get<std::string>(), etkin->get<bool>()};
    if (kural.yon != "out" && kural.yon != "in") return std::nullopt;
    sonuc.push_back(std::move(kural));
  }
  return sonuc;
}

// The failure's system text (never the file's path), or nullopt when written.
std::optional<QString> yaz(const std::vector<Kural>& kurallar) {
  Json liste = Json::array();
  for (const Kural& k : kurallar) {
    liste.push_back(Json{{"ad", k.ad}, {"yon", k.yon}, {"program", k.program}, {"etkin", k.etkin}});
  }
  Json belge = Json::object();
  belge["kurallar"] = std::move(liste);
  try {
    yollar::guvenli_yaz(tablo::dosya(), json_dosyasi::metne_cevir(belge), tablo_siniri.load());
  } catch (const std::system_error& e) {
    return QString::fromStdString(e.code().message());
  } catch (const std::exception&) {
    return D("fw.tablo_yazilamadi");
  }
  return std::nullopt;
}

// Hands the enabled rules to the enforcer: its failure's text, or nullopt.
std::optional<QString> uygula(const std::vector<Kural>& kurallar) {
  if (!uygulayici_) return std::nullopt;
  std::vector<platform::engel::Engel> engeller;
  for (const Kural& k : kurallar) {
    if (!k.etkin) continue;
    auto it = std::find_if(engeller.begin(), engeller.end(), [&](const auto& e) { return e.exe_yolu == k.program; });
    if (it == engeller.end()) it = engeller.insert(engeller.end(), {k.program, false, false});
    (k.yon == "out" ? it->giden : it->gelen) = true;
  }
  if (auto hata = uygulayici_->ayarla(engeller)) return QString::fromStdString(*hata);
  return std::nullopt;
}

// Writes the table and puts it in force: the first failure's text, or nullopt.
std::optional<QString> kaydet(const std::vector<Kural>& kurallar) {
  if (auto hata = yaz(kurallar)) return hata;
  return uygula(kurallar);
}

bool var_mi(const std::vector<Kural>& kurallar, const std::string& ad) {
  return std::any_of(kurallar.begin(), kurallar.end(), [&](const Kural& k) { return k.ad == ad; });
}

QString okunamadi() { return D("fw.tablo_bozuk"); }

bool bizim_mi(const Kural& k) { return k.ad.starts_with(ayarlar::firewall_onek()); }

}  // namespace

void uygulayici_ayarla(std::shared_ptr<platform::engel::Uygulayici> uygulayici) {
  std::lock_guard<std::mutex> l(kilit_);
  uygulayici_ = std::move(uygulayici);
  if (!uygulayici_) return;
  const auto kurallar = oku();
  uygula(kurallar.value_or(std::vector<Kural>{}));
}

namespace tablo {

std::filesystem::path dosya() { return platform::yol::yerel_birlestir(yollar::veri_dizini(), "engeller.json"); }

void sinir_ayarla(std::optional<std::uintmax_t> sinir) { tablo_siniri.store(sinir.value_or(json_dosyasi::EN_BUYUK_VERI)); }

std::vector<Sonuc> toplu_uygula(const std::vector<Istek>& istekler, bool etkin) {
  std::lock_guard<std::mutex> l(kilit_);
  std::vector<Sonuc> sonuc(istekler.size());
  auto kurallar = oku();
  const auto eklenemedi = [](const QString& ayrinti) {
    return Sonuc{false, D("fw.eklenemedi", {{"yon", D("fw.yon.giden")}, {"ayrinti", ayrinti}})};
  };
  const auto silinemedi = [](const QString& ayrinti) { return Sonuc{false, D("fw.silinemedi", {{"ayrinti", ayrinti}})}; };
  if (!kurallar) {
    for (std::size_t i = 0; i < istekler.size(); ++i) {
      sonuc[i] = istekler[i].engelle ? eklenemedi(okunamadi()) : silinemedi(okunamadi());
    }
    return sonuc;
  }
  const auto once = *kurallar;
  std::vector<std::size_t> degisen;
  for (std::size_t i = 0; i < istekler.size(); ++i) {
    const Istek& istek = istekler[i];
    const std::string ad = kural_adi(istek.yol);
    if (istek.engelle) {
      if (!ic::duzenli_dosya_mi(istek.yol)) {
        sonuc[i] = ic::dosya_yok(istek.yol);
        continue;
      }
      sonuc[i] = {true, D("fw.engellendi")};
      if (var_mi(*kurallar, ad)) continue;
      for (const char* yon : {"out", "in"}) kurallar->push_back({ad, yon, istek.yol, etkin});
    } else {
      if (!var_mi(*kurallar, ad)) {
        sonuc[i] = {true, D("fw.engel_yok")};
        continue;
      }
      std::erase_if(*kurallar, [&](const Kural& k) { return k.ad == ad; });
      sonuc[i] = {true, D("fw.acildi")};
    }
    degisen.push_back(i);
  }
  if (degisen.empty()) return sonuc;
  std::optional<QString> hata = yaz(*kurallar);
  if (!hata) {
    hata = uygula(*kurallar);
    // Not in force: the table goes back to what holds.
    if (hata) {
      yaz(once);
      uygula(once);
    }
  }
  if (hata) {
    for (const std::size_t i : degisen) {
      sonuc[i] = istekler[i].engelle ? eklenemedi(hata->trimmed()) : silinemedi(hata->trimmed());
    }
  }
  return sonuc;
}

bool engelli_mi(std::string_view exe_yolu) {
  std::lock_guard<std::mutex> l(kilit_);
  const auto kurallar = oku();
  return kurallar && var_mi(*kurallar, kural_adi(exe_yolu));
}

Sonuc engelle(std::string_view exe_yolu, bool etkin) {
  std::lock_guard<std::mutex> l(kilit_);
  if (!ic::duzenli_dosya_mi(exe_yolu)) return ic::dosya_yok(exe_yolu);
  auto kurallar = oku();
  const auto eklenemedi = [](const QString& ayrinti) {
    return Sonuc{false, D("fw.eklenemedi", {{"yon", D("fw.yon.giden")}, {"ayrinti", ayrinti}})};
  };
  if (!kurallar) return eklenemedi(okunamadi());
  const std::string ad = kural_adi(exe_yolu);
  // As with the system firewall, rules of the name are left as they are.
  if (var_mi(*kurallar, ad)) return {true, D("fw.engellendi")};
  const auto once = *kurallar;
  for (const char* yon : {"out", "in"}) kurallar->push_back({ad, yon, std::string(exe_yolu), etkin});
  if (auto hata = yaz(*kurallar)) return eklenemedi(hata->trimmed());
  if (auto hata = uygula(*kurallar)) {
    // Not in force: the rules go again, so the table says what holds.
    yaz(once);
    uygula(once);
    return eklenemedi(hata->trimmed());
  }
  return {true, D("fw.engellendi")};
}

Sonuc kaldir(std::string_view exe_yolu) {
  std::lock_guard<std::mutex> l(kilit_);
  auto kurallar = oku();
  if (!kurallar) return {false, D("fw.silinemedi", {{"ayrinti", okunamadi()}})};
  const std::string ad = kural_adi(exe_yolu);
  if (!var_mi(*kurallar, ad)) return {true, D("fw.engel_yok")};
  std::erase_if(*kurallar, [&](const Kural& k) { return k.ad == ad; });
  if (auto hata = yaz(*kurallar)) return {false, D("fw.silinemedi", {{"ayrinti", hata->trimmed()}})};
  // The table no longer holds the rule, so the answer is that it is gone; an enforcer that could
  // not take its part down is handed the table again at the next change or start.
  uygula(*kurallar);
  return {true, D("fw.acildi")};
}

std::vector<std::string> bizim_kurallarimiz() {
  std::lock_guard<std::mutex> l(kilit_);
  std::vector<std::string> adlar;
  for (const Kural& k : oku().value_or(std::vector<Kural>{})) {
    if (bizim_mi(k) && std::find(adlar.begin(), adlar.end(), k.ad) == adlar.end()) adlar.push_back(k.ad);
  }
  return adlar;
}

std::vector<std::string> kurali_olanlar(const std::vector<std::string>& exe_yollari) {
  std::lock_guard<std::mutex> l(kilit_);
  const auto kurallar = oku();
  // A table that cannot be read may hold any of them, as a listing that did not run.
  if (!kurallar) return exe_yollari;
  std::vector<std::string> olanlar;
  for (const std::string& yol : exe_yollari) {
    if (var_mi(*kurallar, kural_adi(yol))) olanlar.push_back(yol);
  }
  return olanlar;
}

std::pair<int, std::optional<QString>> hepsini_etkinlestir(bool etkin) {
  std::lock_guard<std::mutex> l(kilit_);
  auto kurallar = oku();
  if (!kurallar) return {0, okunamadi()};
  std::vector<std::string> adlar;
  for (Kural& k : *kurallar) {
    if (!bizim_mi(k)) continue;
    k.etkin = etkin;
    if (std::find(adlar.begin(), adlar.end(), k.ad) == adlar.end()) adlar.push_back(k.ad);
  }
  if (adlar.empty()) return {0, std::nullopt};
  if (auto hata = kaydet(*kurallar)) return {0, hata->trimmed()};
  return {static_cast<int>(adlar.size()), std::nullopt};
}

int hepsini_temizle() {
  std::lock_guard<std::mutex> l(kilit_);
  const auto kurallar = oku();
  // A damaged table is cleared too: it can only have held blocks of ours.
  std::vector<Kural> kalan;
  std::vector<std::string> adlar;
  for (const Kural& k : kurallar.value_or(std::vector<Kural>{})) {
    if (!bizim_mi(k)) {
      kalan.push_back(k);
    } else if (std::find(adlar.begin(), adlar.end(), k.ad) == adlar.end()) {
      adlar.push_back(k.ad);
    }
  }
  if (kurallar && adlar.empty()) return 0;
  if (yaz(kalan)) return 0;
  uygula(kalan);
  return static_cast<int>(adlar.size());
}

Temizlik istenmeyenleri_kaldir(const std::vector<std::string>& istenen_yollar) {
  std::lock_guard<std::mutex> l(kilit_);
  auto kurallar = oku();
  // A table that cannot be read may hold the user's blocks: it is left as it is.
  if (!kurallar) return {0, {D("fw.silinemedi", {{"ayrinti", okunamadi()}})}};
  std::vector<std::string> istenen;
  istenen.reserve(istenen_yollar.size());
  for (const std::string& yol : istenen_yollar) istenen.push_back(kural_adi(yol));
  std::vector<std::string> silinen;
  std::erase_if(*kurallar, [&](const Kural& k) {
    if (!bizim_mi(k) || ad_ozeti(k.ad).empty()) return false;
    if (std::find(istenen.begin(), istenen.end(), k.ad) != istenen.end()) return false;
    if (std::find(silinen.begin(), silinen.end(), k.ad) == silinen.end()) silinen.push_back(k.ad);
    return true;
  });
  if (silinen.empty()) return {};
  if (auto hata = yaz(*kurallar)) return {0, {D("fw.silinemedi", {{"ayrinti", hata->trimmed()}})}};
  uygula(*kurallar);
  return {static_cast<int>(silinen.size()), {}};
}

}  // namespace tablo
}  // namespace norvasta::sistem::guvenlik_duvari
