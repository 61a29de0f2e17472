#include "norvasta/yollar.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "norvasta/kimlik.h"
#include "norvasta/platform/harf.h"
#include "norvasta/platform/ortam.h"
#include "norvasta/platform/yol.h"

namespace norvasta::yollar {
namespace {

struct Yollar {
  std::filesystem::path veri, kurallar, ayarlar, gunluk, cokme, kullanim, profiller;
};

const Yollar& yollar() {
  static const Yollar y = [] {
    Yollar s;
    // Present but empty counts as present (the folder becomes the bare relative name).
    const auto pd = platform::ortam::oku("ProgramData");
    const std::string kok = pd ? *pd : platform::ortam::varsayilan_program_verisi();
    s.veri = platform::yol::yerel_birlestir(platform::yol::utf8_yol(kok), UYGULAMA_ADI);
    s.kurallar = platform::yol::yerel_birlestir(s.veri, "kurallar.json");
    s.ayarlar = platform::yol::yerel_birlestir(s.veri, "ayarlar.json");
    s.gunluk = platform::yol::yerel_birlestir(s.veri, "norvasta.log");
    s.cokme = platform::yol::yerel_birlestir(s.veri, "cokme.log");
    s.kullanim = platform::yol::yerel_birlestir(s.veri, "kullanim.json");
    s.profiller = platform::yol::yerel_birlestir(s.veri, "profiller.json");
    return s;
  }();
  return y;
}

std::mutex kanca_kilidi;
std::function<void(YazmaAdimi)> yazma_kancasi;

void adim(YazmaAdimi a) {
  std::function<void(YazmaAdimi)> k;
  {
    std::lock_guard kilit(kanca_kilidi);
    k = yazma_kancasi;
  }
  if (k) k(a);
}

std::filesystem::path ekli(const std::filesystem::path& p, std::string_view ek) {
  auto s = p;
  s += std::string(ek);
  return s;
}

void yaz_ortak(const std::filesystem::path& hedef, std::string_view icerik, std::string_view ek, bool diske,
               std::uintmax_t sinir) {
  if (icerik.size() > sinir) throw DosyaCokBuyuk(icerik.size(), sinir);
  adim(YazmaAdimi::klasor);
  veri_dizinini_hazirla();
  const auto gecici = ekli(hedef, ek);
  adim(YazmaAdimi::ac);
  std::optional<platform::dosya::YazmaDosyasi> dosya(std::in_place, gecici);
  try {
    adim(YazmaAdimi::yaz);
    dosya->yaz(icerik);
    if (diske) {
      adim(YazmaAdimi::diske);
      diske_yaz(*dosya);
    }
    adim(YazmaAdimi::kapat);
    dosya->kapat();
    adim(YazmaAdimi::tasi);
    platform::dosya::yerine_koy(gecici, hedef);
  } catch (...) {
    // A partial file would hold on to the space a full disk lacks until the next write.
    dosya.reset();
    std::error_code ec;
    std::filesystem::remove(gecici, ec);
    throw;
  }
}

}  // namespace

const std::filesystem::path& veri_dizini() { return yollar().veri; }
const std::filesystem::path& kurallar_dosyasi() { return yollar().kurallar; }
const std::filesystem::path& ayarlar_dosyasi() { return yollar().ayarlar; }
const std::filesystem::path& gunluk_dosyasi() { return yollar().gunluk; }
const std::filesystem::path& cokme_dosyasi() { return yollar().cokme; }
const std::filesystem::path& kullanim_dosyasi() { return yollar().kullanim; }
const std::filesystem::path& profiller_dosyasi() { return yollar().profiller; }

GuvensizVeriDizini::GuvensizVeriDizini(platform::dosya::KlasorGuveni neden)
    : std::system_error(EPERM, std::generic_category(), "veri dizini"), neden_(neden) {}

void veri_dizinini_denetle() {
  // Whoever may change a parent can swap the folder between this check and each open.
  auto guven = platform::dosya::ust_klasor_guveni(veri_dizini());
  if (guven == platform::dosya::KlasorGuveni::guvenli) guven = platform::dosya::klasor_guveni(veri_dizini());
  // A folder an installer or an older copy made, open to others only through what it inherits,
  // becomes ours; one that cannot be taken over is refused like any other.
  if (guven == platform::dosya::KlasorGuveni::devralinabilir) {
    bool devralindi = false;
    try {
      devralindi = platform::dosya::klasoru_devral(veri_dizini());
    } catch (const std::system_error&) {
    }
    guven = devralindi ? platform::dosya::klasor_guveni(veri_dizini()) : platform::dosya::KlasorGuveni::baskasinin;
    if (guven == platform::dosya::KlasorGuveni::devralinabilir) guven = platform::dosya::KlasorGuveni::baskalari_yazabilir;
  }
  if (guven != platform::dosya::KlasorGuveni::yok && guven != platform::dosya::KlasorGuveni::guvenli) {
    throw GuvensizVeriDizini(guven);
  }
}

void veri_dizinini_hazirla() {
  veri_dizinini_denetle();
  platform::dosya::klasor_olustur(veri_dizini());
  veri_dizinini_denetle();
  // The desktop user may read what is in it ("Open log folder"); only we may change it.
  platform::dosya::herkese_okunur(veri_dizini());
}

void diske_yaz(platform::dosya::YazmaDosyasi& dosya) { dosya.diske_yaz(); }

DosyaCokBuyuk::DosyaCokBuyuk(std::uintmax_t boyut, std::uintmax_t sinir)
    : std::system_error(EFBIG, std::generic_category(), "boyut siniri"), boyut_(boyut), sinir_(sinir) {}

void guvenli_yaz(const std::filesystem::path& hedef, std::string_view icerik, std::uintmax_t sinir) {
  yaz_ortak(hedef, icerik, ".tmp", true, sinir);
}

void yeni_uzerinden_yaz(const std::filesystem::path& hedef, std::string_view icerik, std::uintmax_t sinir) {
  yaz_ortak(hedef, icerik, ".yeni", false, sinir);
}

std::optional<std::filesystem::path> kenara_koy(const std::filesystem::path& dosya, std::error_code& hata) {
  // Far more copies than any user keeps: past them the file stays where it is.
  constexpr int EN_COK_KOPYA = 1000;
  hata.clear();
  for (int i = 1; i <= EN_COK_KOPYA; ++i) {
    auto kopya = ekli(dosya, ".bozuk");
    if (i > 1) kopya += "." + std::to_string(i);
    try {
      adim(YazmaAdimi::kenara);
      if (platform::dosya::bos_yere_tasi(dosya, kopya)) return kopya;
    } catch (const std::system_error& e) {
      hata = e.code();
      return std::nullopt;
    }
  }
  hata = std::make_error_code(std::errc::file_exists);
  return std::nullopt;
}

std::string kenar_eki(const std::filesystem::path& dosya, const std::filesystem::path& kopya) {
  const auto ad = platform::yol::utf8_metni(dosya.filename());
  const auto kopya_adi = platform::yol::utf8_metni(kopya.filename());
  return kopya_adi.starts_with(ad) ? kopya_adi.substr(ad.size()) : std::string();
}

void yazma_kancasi_ayarla(std::function<void(YazmaAdimi)> kanca) {
  std::lock_guard kilit(kanca_kilidi);
  yazma_kancasi = std::move(kanca);
}

namespace {

// The forms of the key: today's for each OS, and the earlier ones stored files may still hold.
enum class Bicim {
  windows,       // NTFS's case folding, the \\?\ prefixes removed
  linux,         // letter case kept, a "\" of a name a character of its own
  eski_katli,    // before both: invariant lower case, prefixes kept (Windows, and Linux at first)
  eski_linux,    // letter case kept, a "\" of a name read as a separator
};

constexpr char16_t TERS_BOLU = 0xEF5C;  // a name's "\" in a Linux key

// Windows path normalisation on UTF-16 with every separator already "\".
std::u16string normallestir(const std::u16string& p) {
  std::u16string surucu, kok, kalan;
  const auto n = p.size();
  if (n >= 2 && p[0] == u'\\' && p[1] == u'\\') {
    std::size_t bas = 2;
    if (n >= 8 && p[2] == u'?' && p[3] == u'\\' && (p[4] | 0x20) == u'u' && (p[5] | 0x20) == u'n' &&
        (p[6] | 0x20) == u'c' && p[7] == u'\\') {
      bas = 8;
    }
    const auto i1 = p.find(u'\\', bas);
    const auto i2 = i1 == std::u16string::npos ? std::u16string::npos : p.find(u'\\', i1 + 1);
    if (i2 == std::u16string::npos) {
      surucu = p;
    } else {
      surucu = p.substr(0, i2);
      kok = u"\\";
      kalan = p.substr(i2 + 1);
    }
  } else if (!p.empty() && p[0] == u'\\') {
    kok = u"\\";
    kalan = p.substr(1);
  } else if (n >= 2 && p[1] == u':') {
    surucu = p.substr(0, 2);
    if (n >= 3 && p[2] == u'\\') {
      kok = u"\\";
      kalan = p.substr(3);
    } else {
      kalan = p.substr(2);
    }
  } else {
    kalan = p;
  }

  std::vector<std::u16string> parcalar;
  std::size_t bas = 0;
  while (bas <= kalan.size()) {
    auto son = kalan.find(u'\\', bas);
    if (son == std::u16string::npos) son = kalan.size();
    std::u16string parca = kalan.substr(bas, son - bas);
    bas = son + 1;
    if (parca.empty() || parca == u".") continue;
    if (parca == u"..") {
      if (!parcalar.empty() && parcalar.back() != u"..") {
        parcalar.pop_back();
      } else if (kok.empty()) {
        parcalar.push_back(parca);
      }
      continue;
    }
    parcalar.push_back(std::move(parca));
  }

  std::u16string sonuc = surucu + kok;
  for (std::size_t i = 0; i < parcalar.size(); ++i) {
    if (i > 0) sonuc += u'\\';
    sonuc += parcalar[i];
  }
  if (sonuc.empty()) sonuc = u".";
  return sonuc;
}

bool onekli(const std::u16string& p, std::u16string_view onek) {
  if (p.size() < onek.size()) return false;
  for (std::size_t i = 0; i < onek.size(); ++i) {
    const char16_t a = p[i] >= u'a' && p[i] <= u'z' ? static_cast<char16_t>(p[i] - 0x20) : p[i];
    if (a != onek[i]) return false;
  }
  return true;
}

// One file, one key: \\?\UNC\srv\share\x is \\srv\share\x, and \\?\C:\x is C:\x.
void onekleri_kaldir(std::u16string& p) {
  if (onekli(p, u"\\\\?\\UNC\\")) {
    p.erase(2, 6);
  } else if (onekli(p, u"\\\\?\\") && p.size() >= 6 && p[5] == u':' &&
             ((p[4] | 0x20) >= u'a' && (p[4] | 0x20) <= u'z')) {
    p.erase(0, 4);
  }
}

std::string anahtar(std::string_view exe_yolu, Bicim bicim) {
  // Bytes that are not UTF-8 (a Linux file name) keep their identity in the key, each its own
  // character, never one shared U+FFFD.
  std::string metin;
  if (!platform::harf::gecerli_utf8(exe_yolu)) {
    metin = platform::yol::yol_metni(exe_yolu);
    exe_yolu = metin;
  }
  std::u16string p = platform::harf::utf16(exe_yolu);
  if (p.empty()) return ".";
  if (bicim == Bicim::linux && p.front() == u'/') {
    // In a Linux path (absolute, as the system reports every program's) a "\" is part of a name,
    // not a separator: it gets a character of its own, so /x/back\slash and /x/back/slash stay
    // two programs. That character, where a name holds it, is written as its three bytes, as a
    // name's bytes that are not UTF-8 are.
    std::u16string kacisli;
    kacisli.reserve(p.size());
    for (const char16_t c : p) {
      if (c == u'\\') {
        kacisli += TERS_BOLU;
      } else if (c == TERS_BOLU) {
        kacisli += u"\uEFEE\uEFBD\uEF9C";
      } else {
        kacisli += c;
      }
    }
    p = std::move(kacisli);
  }
  for (auto& c : p) {
    if (c == u'/') c = u'\\';
  }
  if (bicim == Bicim::windows) onekleri_kaldir(p);
  std::u16string sonuc = normallestir(p);
  switch (bicim) {
    case Bicim::windows: sonuc = platform::harf::ntfs_kucuk(sonuc); break;
    case Bicim::eski_katli: sonuc = platform::harf::degismez_kucuk(sonuc); break;
    case Bicim::linux:
    case Bicim::eski_linux: break;
  }
  return platform::harf::utf8(sonuc);
}

}  // namespace

std::string yol_anahtari(std::string_view exe_yolu, HarfKurali kural) {
  return anahtar(exe_yolu, kural == HarfKurali::katla ? Bicim::windows : Bicim::linux);
}

std::string yol_anahtari(std::string_view exe_yolu) { return yol_anahtari(exe_yolu, YEREL_HARF_KURALI); }

std::optional<std::string> linux_anahtar_yolu(std::string_view anahtar) {
  if (anahtar.empty() || anahtar.front() != '\\') return std::nullopt;
  // The character a name's "\" became (U+EF5C), and the three escapes a U+EF5C of the name became
  // (its bytes as the key writes them): in a key neither stands for anything else.
  constexpr std::string_view TERS_BOLU_UTF8 = "\xEE\xBD\x9C";
  constexpr std::string_view KACISLI = "\xEE\xBF\xAE\xEE\xBE\xBD\xEE\xBE\x9C";
  std::string yol;
  yol.reserve(anahtar.size());
  for (std::size_t i = 0; i < anahtar.size(); ++i) {
    const char c = anahtar[i];
    if (c == '\0') return std::nullopt;
    if (c == '\\') {
      yol += '/';
    } else if (anahtar.substr(i, KACISLI.size()) == KACISLI) {
      yol += TERS_BOLU_UTF8;
      i += KACISLI.size() - 1;
    } else if (anahtar.substr(i, TERS_BOLU_UTF8.size()) == TERS_BOLU_UTF8) {
      yol += '\\';
      i += TERS_BOLU_UTF8.size() - 1;
    } else {
      yol += c;
    }
  }
  return yol;
}

std::vector<std::string> eski_anahtarlar(std::string_view yol) {
  std::vector<std::string> sonuc{anahtar(yol, Bicim::eski_katli)};
  if constexpr (YEREL_HARF_KURALI == HarfKurali::koru) sonuc.push_back(anahtar(yol, Bicim::eski_linux));
  return sonuc;
}

std::optional<std::string> guncel_anahtar(std::string_view anahtar_, std::string_view yol) {
  std::string guncel = yol_anahtari(platform::yol::uzun_yol(yol));
  if (guncel == anahtar_) return std::nullopt;
  // Only a key this program made for the path moves: any other stays where it is.
  bool bizim = yol_anahtari(yol) == anahtar_;
  for (const auto& eski : eski_anahtarlar(yol)) bizim = bizim || eski == anahtar_;
  if (!bizim) return std::nullopt;
  return guncel;
}

std::optional<std::string> ayrilan_yol(std::string_view anahtar_, std::string_view yol) {
  // The path's own key, or one of a short name's, was never shared by another spelling.
  if (yol_anahtari(yol) == anahtar_) return std::nullopt;
  const auto eski = eski_anahtarlar(yol);
  if (std::find(eski.begin(), eski.end(), anahtar_) == eski.end()) return std::nullopt;
  // The key is a path of the other spelling: on Windows as it is (NTFS finds a name whatever the
  // case of the letters it folds), on Linux with its separators turned back.
  std::string aday(anahtar_);
  if constexpr (YEREL_HARF_KURALI == HarfKurali::koru) {
    if (aday.empty() || aday.front() != '\\') return std::nullopt;
    std::replace(aday.begin(), aday.end(), '\\', '/');
  }
  if (yol_anahtari(aday) != anahtar_) return std::nullopt;
  std::error_code hata;
  if (!std::filesystem::is_regular_file(platform::yol::utf8_yol(aday), hata)) return std::nullopt;
  return aday;
}

}  // namespace norvasta::yollar
