/*
 * Turns stored JSON into Kural values and back, and keeps them in an ordered map. On load the text
 * is parsed, old keys are moved to their current form and each record is checked strictly; only a
 * fully valid result reaches the store, while a bad file is set aside and reported by an
 * exception. A change builds the whole document, writes it and only then touches the map. The map,
 * its position index and the shared snapshot sit behind one lock, so a change to the map must keep
 * the index right and drop the snapshot.
 */
#include "norvasta/kurallar.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "norvasta/gunluk.h"
#include "norvasta/platform/yol.h"
#include "norvasta/yollar.h"

namespace norvasta::kurallar {
namespace {

namespace zm = cekirdek::zamanlama;

// Tab to carriage return are five neighbouring codes; unlike std::isspace the answer does not
// depend on the locale.
bool bosluk_mu(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a decimal whole number with an optional sign and white space around it: " -12 " gives -12,
// while "1.5", a sign alone or white space alone throws DegerHatasi.
std::int64_t metinden(std::string_view metin) {
  while (!metin.empty() && bosluk_mu(metin.front())) metin.remove_prefix(1);
  while (!metin.empty() && bosluk_mu(metin.back())) metin.remove_suffix(1);
  bool eksi = false;
  if (!metin.empty() && (metin.front() == '+' || metin.front() == '-')) {
    eksi = metin.front() == '-';
    metin.remove_prefix(1);
  }
  if (metin.empty()) throw DegerHatasi("sayi alani tam sayi degil");
  // Accumulated toward the sign so that the most negative value needs no overflow.
  std::int64_t sonuc = 0;
  constexpr auto en_kucuk = std::numeric_limits<std::int64_t>::min();
  constexpr auto en_buyuk = std::numeric_limits<std::int64_t>::max();
  for (char c : metin) {
    if (c < '0' || c > '9') throw DegerHatasi("sayi alani tam sayi degil");
    const int rakam = c - '0';
    if (eksi) {
      // Tests before multiplying. At -922337203685477580 the digit 8 still fits and gives the
      // smallest value; for 9 the bound becomes -922337203685477579 and the text is refused.
      if (sonuc < (en_kucuk + rakam) / 10) throw DegerHatasi("sayi alani 64 bite sigmiyor");
      sonuc = sonuc * 10 - rakam;
    } else {
      if (sonuc > (en_buyuk - rakam) / 10) throw DegerHatasi("sayi alani 64 bite sigmiyor");
      sonuc = sonuc * 10 + rakam;
    }
  }
  return sonuc;
}


// An unknown word falls back to the first choice, which makes bir the default.
std::string secilen(std::string deger, const char* bir, const char* iki) {
  if (deger == bir || deger == iki) return deger;
  return bir;
}

// A missing or wrongly typed choice also takes the default; it does not make the file bad as a
// wrong yol does.
std::string metin_secimi(const Json& deger, const char* bir, const char* iki) {
  if (deger.is_string()) return secilen(deger.get<std::string>(), bir, iki);
  return bir;
}

// u8string gives UTF-8 on every platform, where string() on Windows would go through the code
// page.
std::string yol_metni(const std::filesystem::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

// += extends the file name itself ("a.json" to "a.json.bozuk"); the / operator would name a child
// of it.
std::filesystem::path ekli(const std::filesystem::path& p, const char* ek) {
  auto s = p;
  s += ek;
  return s;
}

// The first bad record throws, so one of them fails the whole file and no partial map comes out.
KuralHaritasi ayikla(const Json& belge) {
  if (!belge.is_object()) throw TurHatasi("kural dosyasi bir nesne degil");
  KuralHaritasi sonuc;
  sonuc.reserve(belge.size());
  for (const auto& [anahtar, deger] : belge.items()) {
    // A repeated member: the parser keeps the last value, so a key comes here once and needs
    // no search.
    sonuc.emplace_back(anahtar, Kural::sozlukten(anahtar, deger));
  }
  return sonuc;
}

}  // namespace

// Works in two passes: the first decides every move while the document is still whole, the second
// rebuilds it in the same order. A rule whose old key also stood for another program is split in
// two. The optional outputs receive the moves from old to new key and the old keys that stay in
// use; a split key appears in both.
AnahtarGuncelleme anahtarlari_guncelle(Json& kurallar, AnahtarTasimalari* tasinan, std::set<std::string>* ayrilan) {
  AnahtarGuncelleme sonuc_sayilari;
  if (!kurallar.is_object()) return sonuc_sayilari;
  std::unordered_set<std::string> anahtarlar;
  // All present keys go in before the first decision, so a move onto a key that comes later in the
  // file is caught too.
  for (const auto& [anahtar, kural] : kurallar.items()) anahtarlar.insert(anahtar);
  struct Guncel {
    std::optional<std::string> yeni;
    std::optional<std::string> kalan_yol;  // the other program's path, its copy under the old key
  };
  std::vector<Guncel> guncel;
  for (const auto& [anahtar, kural] : kurallar.items()) {
    Guncel g;
    const auto yol = kural.is_object() ? kural.find("yol") : kural.end();
    if (yol != kural.end() && yol->is_string()) {
      const std::string& y = yol->get_ref<const std::string&>();
      g.yeni = yollar::guncel_anahtar(anahtar, y);
      // Insertion both tests and reserves the target: if two rules want the same new key, the
      // first gets it and the second keeps its old key and counts as cakisan.
      if (g.yeni && !anahtarlar.insert(*g.yeni).second) {
        g.yeni.reset();
        ++sonuc_sayilari.cakisan;
      }
      // The old key stays taken: whatever else would move to it keeps its own.
      if (g.yeni) g.kalan_yol = yollar::ayrilan_yol(anahtar, y);
    }
    if (g.yeni) ++sonuc_sayilari.tasinan;
    if (g.kalan_yol) ++sonuc_sayilari.ayrilan;
    guncel.push_back(std::move(g));
  }
  // Splits occur only together with a move, so with no moves the document can stay untouched.
  if (sonuc_sayilari.tasinan == 0) return sonuc_sayilari;

  Json sonuc = Json::object();
  // Keys are distinct by now: appending skips the map's linear look-up, which a large file
  // would pay for every entry.
  auto& uyeler = sonuc.get_ref<Json::object_t&>();
  uyeler.reserve(kurallar.size() + static_cast<std::size_t>(sonuc_sayilari.ayrilan));
  // guncel holds one entry per member in document order, so i must advance on every turn,
  // whichever branch is taken.
  std::size_t i = 0;
  for (auto& [anahtar, kural] : kurallar.get_ref<Json::object_t&>()) {
    const Guncel& g = guncel[i++];
    if (g.yeni && tasinan != nullptr) tasinan->emplace(anahtar, *g.yeni);
    if (!g.kalan_yol) {
      uyeler.emplace_back(g.yeni ? *g.yeni : anahtar, std::move(kural));
      continue;
    }
    // The copy has to be taken before kural is moved away below. The moved rule keeps its own path
    // under the new key; the copy follows it under the old key with the other path.
    Json kopya = kural;
    kopya["yol"] = *g.kalan_yol;
    uyeler.emplace_back(*g.yeni, std::move(kural));
    uyeler.emplace_back(anahtar, std::move(kopya));
    if (ayrilan != nullptr) ayrilan->insert(anahtar);
  }
  kurallar = std::move(sonuc);
  return sonuc_sayilari;
}

// Lenient number reading: null, false, "" and empty lists count as 0, true as 1, and reals lose
// their fraction toward zero (2.9 gives 2, -2.9 gives -2). Texts go through metinden. A list or
// object with content throws TurHatasi, a number beyond 64 bits DegerHatasi.
std::int64_t tam_sayiya(const Json& deger) {
  if (!json_dosyasi::dogruluk(deger)) return 0;
  switch (deger.type()) {
    case Json::value_t::boolean: return 1;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      const auto n = json_dosyasi::tam_sayi(deger);
      if (!n) throw DegerHatasi("sayi alani 64 bite sigmiyor");
      return *n;
    }
    case Json::value_t::number_float: {
      const double kesik = std::trunc(deger.get<double>());
      // 2^63 is exact in a double; anything at or beyond it would wrap on the cast.
      if (!std::isfinite(kesik) || kesik < -9223372036854775808.0 || kesik >= 9223372036854775808.0) {
        throw DegerHatasi("sayi alani 64 bite sigmiyor");
      }
      return static_cast<std::int64_t>(kesik);
    }
    case Json::value_t::string: return metinden(deger.get_ref<const std::string&>());
    default: throw TurHatasi("sayi alani liste ya da nesne");
  }
}

Kural::Kural(std::string anahtar_, std::optional<std::string> yol_, std::string ad_, bool engelli_,
             std::int64_t indirme_, std::int64_t yukleme_, std::int64_t kota_bayt_, std::string kota_donem_,
             std::string kota_eylem_, std::int64_t kota_yavas_, std::int64_t kota_uyari_, const Json& zamanlama_)
    : anahtar(std::move(anahtar_)),
      yol(std::move(yol_)),
      ad(std::move(ad_)),
      engelli(engelli_),
      indirme(indirme_),
      yukleme(yukleme_),
      kota_bayt(kota_bayt_),
      kota_donem(secilen(std::move(kota_donem_), "gunluk", "aylik")),
      kota_eylem(secilen(std::move(kota_eylem_), "kes", "yavaslat")),
      kota_yavas(kota_yavas_),
      kota_uyari(kota_uyari_) {
  // Reads the members, since the parameters have been moved from by now. A rule without a name
  // shows its file name, or its key when there is no path.
  if (ad.empty()) ad = (yol && !yol->empty()) ? platform::yol::dosya_adi(*yol) : anahtar;
  try {
    zamanlama = zm::sozlukten(zamanlama_);
  } catch (const zm::TurHatasi& e) {
    // Changed into this namespace's type, which yukle catches to set the file aside.
    throw TurHatasi(e.what());
  }
}

Kural Kural::sozlukten(std::string anahtar, const Json& kayit) {
  if (!kayit.is_object()) throw TurHatasi("kural bir nesne degil");
  static const char* const alanlar[] = {"yol",       "ad",         "engelli",    "indirme",
                                        "yukleme",   "kota_bayt",  "kota_donem", "kota_eylem",
                                        "kota_yavas", "kota_uyari", "zamanlama"};
  // sozluk writes known fields only, so an unknown one let through here would vanish at the next
  // save; the record is refused instead.
  for (const auto& [ad, deger] : kayit.items()) {
    bool bilinen = false;
    for (const char* alan : alanlar) bilinen = bilinen || ad == alan;
    if (!bilinen) throw TurHatasi("kuralda bilinmeyen alan");
  }
  // A missing field reads as null, which below means no path, an empty name, false, 0 or the
  // default choice.
  const auto uye = [&kayit](const char* ad) {
    const auto it = kayit.find(ad);
    return it == kayit.end() ? Json() : *it;
  };

  const Json yol = uye("yol");
  std::optional<std::string> yol_degeri;
  if (yol.is_string()) {
    yol_degeri = yol.get<std::string>();
  } else if (!yol.is_null()) {
    throw TurHatasi("yol metin degil");
  }
  // Null, 0 or false passes as an empty name, which the constructor then fills in; only a non-text
  // value that counts as true is refused.
  const Json ad = uye("ad");
  std::string ad_degeri;
  if (ad.is_string()) {
    ad_degeri = ad.get<std::string>();
  } else if (json_dosyasi::dogruluk(ad)) {
    throw TurHatasi("ad metin degil");
  }

  return Kural(std::move(anahtar), std::move(yol_degeri), std::move(ad_degeri), json_dosyasi::dogruluk(uye("engelli")),
               tam_sayiya(uye("indirme")), tam_sayiya(uye("yukleme")), tam_sayiya(uye("kota_bayt")),
               metin_secimi(uye("kota_donem"), "gunluk", "aylik"), metin_secimi(uye("kota_eylem"), "kes", "yavaslat"),
               tam_sayiya(uye("kota_yavas")), tam_sayiya(uye("kota_uyari")), uye("zamanlama"));
}

// Schedule and quota fields are written only while in use. The period, action, speed and warning
// settings of a rule for which kotali_mi is false are therefore back at their defaults after a
// reload.
Json Kural::sozluk() const {
  Json s = Json::object();
  s["yol"] = yol ? Json(*yol) : Json();
  s["ad"] = ad;
  s["engelli"] = engelli;
  s["indirme"] = indirme;
  s["yukleme"] = yukleme;
  if (zamanli_mi()) s["zamanlama"] = zm::listeye(zamanlama);
  if (kotali_mi()) {
    s["kota_bayt"] = kota_bayt;
    s["kota_donem"] = kota_donem;
    s["kota_eylem"] = kota_eylem;
    s["kota_yavas"] = kota_yavas;
    s["kota_uyari"] = kota_uyari;
  }
  return s;
}

namespace {

// A blocked rule counts as engel alone, even if it also has limits or a quota; one that is not
// blocked can count under both limit and kota. kutu counts them all.
void say(Sayimlar& s, const Kural& k) {
  ++s.kutu;
  if (k.engelli) {
    ++s.engel;
    return;
  }
  if (k.indirme != 0 || k.yukleme != 0) ++s.limit;
  if (k.kotali_mi()) ++s.kota;
}

}  // namespace

Sayimlar sayimlar(std::span<const Kural> kurallar) {
  Sayimlar s;
  for (const auto& k : kurallar) say(s, k);
  return s;
}

// Counted in place: the refresh tick counts every second, a copy of each rule would be waste.
Sayimlar sayimlar(const KuralHaritasi& kurallar) {
  Sayimlar s;
  for (const auto& [anahtar, kural] : kurallar) say(s, kural);
  return s;
}

KuralDeposu::KuralDeposu(std::filesystem::path dosya)
    : dosya_(dosya.empty() ? yollar::kurallar_dosyasi() : std::move(dosya)) {
  // May throw KuralDosyasiBozuk, and then no store exists. If the file was moved aside,
  // constructing again finds none and starts without rules.
  yukle();
}

void KuralDeposu::yukle() {
  std::error_code ec;
  // Nothing there, or something other than a regular file, means an empty store and no error.
  if (!std::filesystem::is_regular_file(dosya_, ec)) return;

  auto okunan = json_dosyasi::oku(dosya_, EN_BUYUK_DOSYA);
  std::string neden;
  // Stands for the two exceptions caught below, which set only the text.
  auto tur = KuralDosyasiBozuk::Neden::kural_degil;
  KuralHaritasi yeni;
  AnahtarTasimalari tasinan;
  std::set<std::string> ayrilan;
  AnahtarGuncelleme guncelleme;
  switch (okunan.durum) {
    case json_dosyasi::Durum::yok: return;  // gone between the two looks
    case json_dosyasi::Durum::okunamadi:
      neden = std::error_code(okunan.hata_kodu, std::generic_category()).message();
      tur = KuralDosyasiBozuk::Neden::okunamadi;
      break;
    case json_dosyasi::Durum::bozuk:
      neden = "gecerli UTF-8 JSON degil";
      tur = KuralDosyasiBozuk::Neden::json_degil;
      break;
    case json_dosyasi::Durum::cok_buyuk:
      neden = "dosya boyut sinirini asiyor";
      tur = KuralDosyasiBozuk::Neden::cok_buyuk;
      break;
    case json_dosyasi::Durum::tamam:
      // A file that parses but holds no rules is set aside like an unreadable one: failing
      // here on every start would keep the program from starting until the file is edited.
      try {
        // Must come before ayikla, which copies the key into each Kural and appends without
        // checking for duplicates.
        guncelleme = anahtarlari_guncelle(okunan.deger, &tasinan, &ayrilan);
        yeni = ayikla(okunan.deger);
      } catch (const TurHatasi& e) {
        neden = e.what();
      } catch (const DegerHatasi& e) {
        neden = e.what();
      }
      break;
  }

  // The text doubles as the failure flag, so every failing case has to leave it non-empty.
  if (!neden.empty()) {
    // A copy of its own: an earlier one, with the rules of an earlier failure, stays.
    std::error_code hata;
    const auto kopya = yollar::kenara_koy(dosya_, hata);
    if (!kopya) gunluk::g().hata("kurallar yedeklenemedi istisna=%s", "system_error");
    // Without a copy this is merely a name for the message; the exception's flag tells the catcher
    // whether the move took place.
    const auto yedek = kopya ? *kopya : ekli(dosya_, ".bozuk");
    // A move that failed is not reported as done: the file is still where it was.
    const std::string ne_oldu = kopya ? " olarak saklandi: " : " olarak saklanamadi: ";
    throw KuralDosyasiBozuk("Kural dosyasi okunamadi, " + yol_metni(yedek) + ne_oldu + neden, yedek, tur,
                            kopya.has_value(), okunan.hata_kodu, yollar::kenar_eki(dosya_, yedek));
  }

  // Nothing of it is lost: the file keeps the old keys until the next save.
  if (guncelleme.tasinan > 0) gunluk::g().bilgi("kurallar anahtar tasindi sayi=%d", guncelleme.tasinan);
  if (guncelleme.cakisan > 0) gunluk::g().uyari("kurallar anahtar birlesti eski_anahtarda=%d", guncelleme.cakisan);
  if (guncelleme.ayrilan > 0) gunluk::g().uyari("kurallar anahtar ayrildi iki_programa=%d", guncelleme.ayrilan);
  std::lock_guard kilit(kilit_);
  kurallar_ = std::move(yeni);
  tasinan_ = std::move(tasinan);
  ayrilan_ = std::move(ayrilan);
  dizini_kur();
}

// The caller holds the lock, or nobody else can see the store yet. Needed whenever positions
// shift, and it drops the snapshot as well.
void KuralDeposu::dizini_kur() {
  anlik_.reset();
  dizin_.clear();
  dizin_.reserve(kurallar_.size());
  // begin()[i] goes by position, while the map's own operator[] looks up a key.
  for (std::size_t i = 0; i < kurallar_.size(); ++i) dizin_.emplace(kurallar_.begin()[i].first, i);
}

// No key and no clearing: the map is written as it stands, which is also how keys moved at load
// reach the file.
void KuralDeposu::kaydet() { degistir(nullptr, nullptr, false); }

// Carries every single change: a key with a rule puts it, a key with null deletes it, hepsi
// empties the store, and neither only saves. yeni without anahtar is not allowed, since the key is
// dereferenced.
void KuralDeposu::degistir(const std::string* anahtar, const Kural* yeni, bool hepsi) {
  // The file first, memory after: a write that fails leaves both as they were. Every change
  // comes from the one worker thread, so the map cannot change between the two steps.
  Json belge = Json::object();
  {
    std::lock_guard kilit(kilit_);
    if (!hepsi) {
      // A replaced rule keeps its place and a new one goes to the end, the same order the map gets
      // below, so file and memory agree.
      bool yerinde = false;
      for (const auto& [k, kural] : kurallar_) {
        if (anahtar != nullptr && k == *anahtar) {
          yerinde = true;
          if (yeni != nullptr) json_dosyasi::uye_ekle(belge, k, yeni->sozluk());
          continue;
        }
        json_dosyasi::uye_ekle(belge, k, kural.sozluk());
      }
      if (!yerinde && yeni != nullptr) json_dosyasi::uye_ekle(belge, *anahtar, yeni->sozluk());
    }
  }
  // The lock is free during the write, so readers do not wait for the disk; they see the old rules
  // until it succeeds.
  yollar::guvenli_yaz(dosya_, json_dosyasi::metne_cevir(belge), EN_BUYUK_DOSYA);
  if (anahtar == nullptr && !hepsi) return;

  std::lock_guard kilit(kilit_);
  if (hepsi) {
    if (kurallar_.empty()) return;
    kurallar_.clear();
    dizini_kur();
  } else if (yeni == nullptr) {
    // Erasing shifts every later rule down by one, so the index is rebuilt; a key that was not
    // there changes nothing.
    if (kurallar_.erase(*anahtar) != 0) dizini_kur();
  } else if (auto it = dizin_.find(*anahtar); it != dizin_.end()) {
    kurallar_.begin()[it->second].second = *yeni;
    // The position is unchanged, so the index stays valid and only the snapshot is stale.
    anlik_.reset();
  } else {
    anlik_.reset();
    // The size before appending is the new rule's position, so this line must precede
    // emplace_back.
    dizin_.emplace(*anahtar, kurallar_.size());
    kurallar_.emplace_back(*anahtar, *yeni);
  }
}

// Hands out a copy, because a reference into the map would not be protected once the lock is
// released.
std::optional<Kural> KuralDeposu::al(const std::string& anahtar) const {
  std::lock_guard kilit(kilit_);
  const auto it = dizin_.find(anahtar);
  if (it == dizin_.end()) return std::nullopt;
  return kurallar_.begin()[it->second].second;
}

KuralHaritasi KuralDeposu::hepsi() const {
  std::lock_guard kilit(kilit_);
  return kurallar_;
}

std::shared_ptr<const KuralHaritasi> KuralDeposu::anlik() const {
  std::lock_guard kilit(kilit_);
  // Copied at the first request after a change and then shared. A later change only drops the
  // store's pointer, so a holder keeps reading its old, unchanged map.
  if (!anlik_) anlik_ = std::make_shared<const KuralHaritasi>(kurallar_);
  return anlik_;
}

bool KuralDeposu::bos() const {
  std::lock_guard kilit(kilit_);
  return kurallar_.empty();
}

Sayimlar KuralDeposu::sayimlar() const {
  std::lock_guard kilit(kilit_);
  // Qualified because the member of the same name hides the free function here.
  return kurallar::sayimlar(kurallar_);
}

// An empty rule is represented by its absence, so writing one deletes the key.
void KuralDeposu::yaz(const Kural& kural) {
  // A rule the file cannot hold throws while the text is built, before the file or the map is
  // touched.
  degistir(&kural.anahtar, kural.bos_mu() ? nullptr : &kural, false);
}

void KuralDeposu::sil(const std::string& anahtar) { degistir(&anahtar, nullptr, false); }

void KuralDeposu::hepsini_sil() { degistir(nullptr, nullptr, true); }

// Applies many changes with a single file write, working on a copy: deletions first, then writes.
// With A, B, C stored, deleting A and writing A and B gives B, C, A. The lock is not held between
// copy and replacement, so this relies on changes coming from one thread.
void KuralDeposu::toplu_degistir(std::span<const std::string> silinecek, std::span<const Kural> yazilacak) {
  KuralHaritasi yeni = hepsi();
  // Positions by key, kept up to date as the copy changes: the ordered map searches linearly.
  std::unordered_map<std::string, std::size_t> yer;
  const auto yerleri_kur = [&] {
    yer.clear();
    for (std::size_t i = 0; i < yeni.size(); ++i) yer.emplace(yeni.begin()[i].first, i);
  };
  std::unordered_set<std::string> silinen(silinecek.begin(), silinecek.end());
  for (const Kural& k : yazilacak) {
    if (k.bos_mu()) silinen.insert(k.anahtar);
  }
  if (!silinen.empty()) {
    // Built by appending the survivors, since erasing them one by one would shift the rest each
    // time.
    KuralHaritasi kalan;
    kalan.reserve(yeni.size());
    for (auto& [anahtar, kural] : yeni) {
      if (!silinen.contains(anahtar)) kalan.emplace_back(anahtar, std::move(kural));
    }
    yeni = std::move(kalan);
  }
  // Only now are the positions final for the survivors; an index made before the removal would
  // point at wrong rules.
  yerleri_kur();
  for (const Kural& k : yazilacak) {
    if (k.bos_mu()) continue;
    if (const auto it = yer.find(k.anahtar); it != yer.end()) {
      yeni.begin()[it->second].second = k;
    } else {
      // Recorded at once, so a key that comes twice in yazilacak overwrites its first entry: the
      // last one wins.
      yer.emplace(k.anahtar, yeni.size());
      yeni.emplace_back(k.anahtar, k);
    }
  }
  hepsini_koy(std::move(yeni));
}

// The keys of yeni must be distinct, because uye_ekle does not look for an existing member. If the
// write throws, the map still holds the old rules.
void KuralDeposu::hepsini_koy(KuralHaritasi yeni) {
  Json belge = Json::object();
  for (const auto& [anahtar, kural] : yeni) json_dosyasi::uye_ekle(belge, anahtar, kural.sozluk());
  // The whole text is built before the file is touched: a rule it cannot hold changes nothing.
  yollar::guvenli_yaz(dosya_, json_dosyasi::metne_cevir(belge), EN_BUYUK_DOSYA);
  std::lock_guard kilit(kilit_);
  kurallar_ = std::move(yeni);
  dizini_kur();
}

}  // namespace norvasta::kurallar
