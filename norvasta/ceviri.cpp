#include "norvasta/ceviri.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QLocale>
#include <QStringList>

#include "norvasta/json_dosyasi.h"
#include "norvasta/konum.h"
#include "norvasta/platform/yol.h"

namespace norvasta::ceviri {

namespace {

// Key to text. Never changed once built, so it is read without a lock.
using Tablo = std::map<std::string, QString, std::less<>>;
using TabloPtr = std::shared_ptr<const Tablo>;

// What a lookup needs, swapped as one piece: the active code and its table, and English.
struct Secim {
  std::string aktif{YEDEK};
  TabloPtr sozluk = std::make_shared<const Tablo>();
  TabloPtr yedek_sozluk = std::make_shared<const Tablo>();
};

struct Katalog {
  std::mutex kilit;  // guards everything below; held only to copy or swap pointers
  std::filesystem::path dizin;
  std::map<std::string, TabloPtr, std::less<>> onbellek;
  std::shared_ptr<const Secim> secim = std::make_shared<const Secim>();
  bool hazir = false;
};

Katalog& katalog() {
  static Katalog k;
  return k;
}

bool sunuluyor_mu(std::string_view kod) { return std::find(KODLAR.begin(), KODLAR.end(), kod) != KODLAR.end(); }

// The table of one language file; an unreadable file reports once and gives an empty table.
// On Linux a key's Linux form stands in for its text: the file's own form, else English's (the
// file's Windows text must not win over a Linux form English has).
TabloPtr dosyadan_oku(const std::filesystem::path& dizin, std::string_view kod, const Tablo* ingilizce) {
  const auto okunan =
      json_dosyasi::oku(dizin / platform::yol::utf8_yol(std::string(kod) + ".json"), json_dosyasi::EN_BUYUK_KUCUK);
  std::string hata;
  switch (okunan.durum) {
    case json_dosyasi::Durum::tamam:
      if (!okunan.deger.is_object()) hata = "JSON nesnesi degil";
      break;
    case json_dosyasi::Durum::yok:
      hata = "dosya yok";
      break;
    case json_dosyasi::Durum::okunamadi:
      hata = "okuma hatasi errno=" + std::to_string(okunan.hata_kodu);
      break;
    case json_dosyasi::Durum::bozuk:
      hata = "gecersiz JSON ya da UTF-8";
      break;
    case json_dosyasi::Durum::cok_buyuk:
      hata = "boyut siniri asildi";
      break;
  }
  auto tablo = std::make_shared<Tablo>();
  if (!hata.empty()) {
    std::fprintf(stderr, "Dil dosyasi okunamadi (%.*s): %s\n", static_cast<int>(kod.size()), kod.data(), hata.c_str());
    std::fflush(stderr);
  } else {
    // Entries that are not text (null included) count as absent.
    for (const auto& [anahtar, deger] : okunan.deger.items()) {
      if (deger.is_string()) tablo->emplace(anahtar, QString::fromStdString(deger.get_ref<const std::string&>()));
    }
  }
  if (ISLETIM == "linux") {
    const auto linux_bicimleri = [&tablo](const Tablo& kaynak) {
      for (const auto& [anahtar, metin] : kaynak) {
        if (anahtar.size() <= LINUX_EKI.size() || !anahtar.ends_with(LINUX_EKI)) continue;
        if (&kaynak != tablo.get() && tablo->contains(anahtar)) continue;  // the file's own form holds
        tablo->insert_or_assign(anahtar.substr(0, anahtar.size() - LINUX_EKI.size()), metin);
      }
    };
    if (ingilizce != nullptr) linux_bicimleri(*ingilizce);
    linux_bicimleri(*tablo);
  }
  return tablo;
}

// Under the lock: the cached table of kod, loading it the first time (English before any other,
// whose Linux forms it lends).
TabloPtr oku(Katalog& k, std::string_view kod) {
  if (auto it = k.onbellek.find(kod); it != k.onbellek.end()) return it->second;
  const TabloPtr ingilizce = kod == YEDEK ? nullptr : oku(k, YEDEK);
  auto tablo = dosyadan_oku(k.dizin, kod, ingilizce.get());
  k.onbellek.emplace(std::string(kod), tablo);
  return tablo;
}

// Under the lock.
std::string ayarla(Katalog& k, std::string_view kod) {
  const std::string_view secilen = sunuluyor_mu(kod) ? kod : YEDEK;
  auto yeni = std::make_shared<Secim>();
  yeni->aktif = std::string(secilen);
  yeni->sozluk = oku(k, secilen);
  yeni->yedek_sozluk = oku(k, YEDEK);
  k.secim = std::move(yeni);
  return std::string(secilen);
}

// Under the lock: the module's start, English loaded from the default folder.
void hazirla(Katalog& k) {
  if (k.hazir) return;
  k.hazir = true;
  k.dizin = varsayilan_dizin();
  ayarla(k, YEDEK);
}

std::shared_ptr<const Secim> simdiki() {
  auto& k = katalog();
  std::lock_guard kilit(k.kilit);
  hazirla(k);
  return k.secim;
}

const QString* bul(const TabloPtr& tablo, std::string_view anahtar) {
  const auto it = tablo->find(anahtar);
  return it == tablo->end() ? nullptr : &it->second;
}

const QString* deger_bul(Degerler degerler, QStringView ad) {
  for (const auto& [isim, deger] : degerler) {
    if (QString::fromUtf8(isim.data(), static_cast<qsizetype>(isim.size())) == ad) return &deger.metin();
  }
  return nullptr;
}

// Fills "{name}" fields and undoubles "{{"/"}}"; nullopt when the text cannot be filled.
std::optional<QString> doldur(const QString& metin, Degerler degerler) {
  QString sonuc;
  sonuc.reserve(metin.size());
  const qsizetype n = metin.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = metin[i];
    if (c == u'}') {
      if (i + 1 < n && metin[i + 1] == u'}') {
        sonuc += u'}';
        ++i;
        continue;
      }
      return std::nullopt;  // lone closing brace
    }
    if (c != u'{') {
      sonuc += c;
      continue;
    }
    if (i + 1 < n && metin[i + 1] == u'{') {
      sonuc += u'{';
      ++i;
      continue;
    }
    const qsizetype son = metin.indexOf(u'}', i + 1);
    if (son < 0) return std::nullopt;  // unmatched opening brace
    const QStringView ad = QStringView(metin).sliced(i + 1, son - i - 1);
    // Only plain names: no "{}", no "{0}", no conversion, format or field access.
    if (ad.isEmpty() || ad.front().isDigit()) return std::nullopt;
    for (const QChar h : ad) {
      if (h == u'{' || h == u':' || h == u'!' || h == u'.' || h == u'[') return std::nullopt;
    }
    const QString* deger = deger_bul(degerler, ad);
    if (deger == nullptr) return std::nullopt;
    sonuc += *deger;
    i = son;
  }
  return sonuc;
}

}  // namespace

QString isletime_gore(const QString& sayfa, std::string_view isletim) {
  const QString bu = QStringLiteral("::: ") + QString::fromUtf8(isletim.data(), static_cast<qsizetype>(isletim.size()));
  QStringList kalan;
  bool icinde = false, tutulur = true;
  for (const QString& satir : sayfa.split(u'\n')) {
    const QString kirpik = satir.trimmed();
    if (!icinde && kirpik.startsWith(QStringLiteral("::: "))) {
      icinde = true;
      tutulur = kirpik == bu;
      continue;
    }
    if (icinde && kirpik == QStringLiteral(":::")) {
      icinde = false;
      tutulur = true;
      continue;
    }
    if (tutulur) kalan.push_back(satir);
  }
  return kalan.join(u'\n');
}

namespace {

// The active language's locale, built from its name: the worker fills texts too, and the default
// QLocale may only be read on the thread that sets it.
QLocale sayi_yereli() {
  QLocale yerel(QString::fromStdString(yerel_ayar()));
  yerel.setNumberOptions(yerel.numberOptions() | QLocale::OmitGroupSeparator);
  return yerel;
}

}  // namespace

QString yonler_gorunur(const QString& metin) {
  const auto denetim = [](char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  };
  if (std::none_of(metin.begin(), metin.end(), [&](QChar c) { return denetim(c.unicode()); })) return metin;
  QString sonuc;
  sonuc.reserve(metin.size() + 16);
  for (const QChar c : metin) {
    if (denetim(c.unicode())) {
      sonuc += QStringLiteral("[U+%1]").arg(static_cast<unsigned>(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
    } else {
      sonuc += c;
    }
  }
  return sonuc;
}

QString yalitilmis(const QString& metin) {
  if (metin.isEmpty()) return metin;
  return QChar(0x2068) + yonler_gorunur(metin) + QChar(0x2069);  // FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE
}

Deger::Deger(long long n) : metin_(sayi_yereli().toString(n)) {}
Deger::Deger(unsigned long long n) : metin_(sayi_yereli().toString(n)) {}
Deger::Deger(double d) : metin_(sayi_yereli().toString(d, 'g', QLocale::FloatingPointShortest)) {}

std::string dili_ayarla(std::string_view kod) {
  auto& k = katalog();
  std::lock_guard kilit(k.kilit);
  hazirla(k);
  return ayarla(k, kod);
}

std::string aktif_dil() { return simdiki()->aktif; }

std::string yerel_ayar(std::string_view kod) {
  const std::string aktif = kod.empty() ? aktif_dil() : std::string();
  const std::string_view aranan = kod.empty() ? std::string_view(aktif) : kod;
  for (const Dil& dil : DILLER) {
    if (dil.kod == aranan) return std::string(dil.yerel);
  }
  return "en_US";
}

bool sagdan_sola(std::string_view kod) {
  const std::string aktif = kod.empty() ? aktif_dil() : std::string();
  const std::string_view aranan = kod.empty() ? std::string_view(aktif) : kod;
  return std::find(SAGDAN_SOLA.begin(), SAGDAN_SOLA.end(), aranan) != SAGDAN_SOLA.end();
}

std::string yerel_adindan_dil(std::string_view yerel_adi) {
  const std::string_view dil = yerel_adi.substr(0, yerel_adi.find('_'));
  return std::string(sunuluyor_mu(dil) ? dil : YEDEK);
}

std::string sistem_dili() {
  try {
    return yerel_adindan_dil(QLocale::system().name().toStdString());
  } catch (const std::exception&) {
    return std::string(YEDEK);
  }
}

std::filesystem::path varsayilan_dizin() {
  return konum::exe_klasoru() / "norvasta" / "diller";
}

void dizin_ayarla(const std::filesystem::path& dizin) {
  auto& k = katalog();
  std::lock_guard kilit(k.kilit);
  k.hazir = true;
  k.dizin = dizin;
  k.onbellek.clear();
  ayarla(k, YEDEK);
}

QString D(std::string_view anahtar) {
  const auto secim = simdiki();
  if (const QString* metin = bul(secim->sozluk, anahtar)) return *metin;
  if (const QString* metin = bul(secim->yedek_sozluk, anahtar)) return *metin;
  return QString::fromUtf8(anahtar.data(), static_cast<qsizetype>(anahtar.size()));
}

QString D(std::string_view anahtar, Degerler degerler) {
  QString metin = D(anahtar);
  if (degerler.size() == 0) return metin;
  auto dolu = doldur(metin, degerler);
  return dolu ? std::move(*dolu) : metin;
}

bool _tekil_mi(std::string_view kod, long long sayi) {
  // The languages whose count-neutral texts serve every count have no singular form here.
  if (kod == "en" || kod == "de" || kod == "es") return sayi == 1;
  if (kod == "fr" || kod == "pt" || kod == "hi") return sayi == 0 || sayi == 1;
  return false;
}

QString D_sayili(std::string_view anahtar, long long sayi, Degerler degerler) {
  const auto secim = simdiki();
  if (_tekil_mi(secim->aktif, sayi)) {
    const std::string tekil = std::string(anahtar) + std::string(TEKIL_EKI);
    // Only the active file's own form: English's would put an English text in its place.
    if (secim->sozluk->contains(tekil)) return D(tekil, degerler);
  }
  return D(anahtar, degerler);
}

}  // namespace norvasta::ceviri
