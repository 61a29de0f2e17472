#pragma once
// One application's rule (Kural), the rule counts, and the rule store on "kurallar.json".
// Records are values: the store hands out copies and keeps what yaz gives it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include <nlohmann/ordered_map.hpp>

#include "norvasta/cekirdek/zamanlama.h"
#include "norvasta/json_dosyasi.h"

namespace norvasta::kurallar {

using Json = json_dosyasi::Json;
using Araliklar = cekirdek::zamanlama::Araliklar;

// A stored value of a kind its field cannot take: not an object, an unknown member (anahtar
// included), a non-empty list or object in a number field, a schedule that is true or a
// non-zero number, a path or name that is not text. The engine skips a profile entry on it.
class TurHatasi : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A number field holding text that is not a whole number, or a number outside 64 bits.
class DegerHatasi : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The integer rule of the number fields: null, false, 0, "" and empty containers give 0, true
// gives 1, a real is cut toward zero, decimal text gives its integer. Throws TurHatasi or
// DegerHatasi as above; never wraps.
std::int64_t tam_sayiya(const Json& deger);

struct Kural {
  std::string anahtar;
  std::optional<std::string> yol;
  std::string ad;
  bool engelli = false;
  std::int64_t indirme = 0;
  std::int64_t yukleme = 0;
  std::int64_t kota_bayt = 0;
  std::string kota_donem = "gunluk";
  std::string kota_eylem = "kes";
  std::int64_t kota_yavas = 0;
  std::int64_t kota_uyari = 0;
  Araliklar zamanlama;

  // The construction rules apply here only: an empty ad becomes the file name of yol (or the
  // key when yol is empty or absent); an unknown period or action becomes "gunluk" / "kes";
  // zamanlama is the stored form (a list of range objects), invalid ranges dropped. Throws
  // TurHatasi when zamanlama is true or a non-zero number.
  explicit Kural(std::string anahtar, std::optional<std::string> yol = std::nullopt, std::string ad = {},
                 bool engelli = false, std::int64_t indirme = 0, std::int64_t yukleme = 0,
                 std::int64_t kota_bayt = 0, std::string kota_donem = "gunluk", std::string kota_eylem = "kes",
                 std::int64_t kota_yavas = 0, std::int64_t kota_uyari = 0, const Json& zamanlama = Json());

  // From a stored rule object, each member taken as the field of its name (a missing one
  // takes its default). Throws TurHatasi or DegerHatasi.
  static Kural sozlukten(std::string anahtar, const Json& kayit);

  bool kotali_mi() const noexcept { return kota_bayt > 0; }
  bool zamanli_mi() const noexcept { return !zamanlama.empty(); }
  // No block, no limit, no quota; ranges do not count.
  bool bos_mu() const noexcept { return !engelli && indirme == 0 && yukleme == 0 && !kotali_mi(); }

  // The stored form: "yol", "ad", "engelli", "indirme", "yukleme", then "zamanlama" when
  // scheduled, then the five quota members when kotali_mi.
  Json sozluk() const;

  friend bool operator==(const Kural&, const Kural&) = default;
};

// Key to rule, in the order keys were first stored.
using KuralHaritasi = nlohmann::ordered_map<std::string, Kural>;

// Old key to the key it was read under (see yollar::guncel_anahtar).
using AnahtarTasimalari = std::map<std::string, std::string>;

// What a re-keying did: entries moved to their key of today; entries left under their old key
// because another entry holds the new one (two stored entries that are now one program's: both
// settings are kept); and entries whose old key stood for two programs, kept for both.
struct AnahtarGuncelleme {
  int tasinan = 0;
  int cakisan = 0;
  int ayrilan = 0;
};

// Moves each entry of a stored rule map (key to rule object, as in the rules file and in a
// profile) that an older file holds under a key of an earlier form of its path to its key of
// today (yollar::guncel_anahtar), keeping its place. A key already in use keeps its own entry, and
// the other stays under its old key. Where the old key was also another existing program's
// (yollar::ayrilan_yol), a copy of the entry stays under it for that program, with that
// program's path, right after the moved one. Each move is added to tasinan when given, and each
// old key kept so to ayrilan.
AnahtarGuncelleme anahtarlari_guncelle(Json& kurallar, AnahtarTasimalari* tasinan = nullptr,
                                       std::set<std::string>* ayrilan = nullptr);

struct Sayimlar {
  std::int64_t kutu = 0;   // every record
  std::int64_t engel = 0;  // blocked
  std::int64_t limit = 0;  // not blocked, a download or upload limit
  std::int64_t kota = 0;   // not blocked, a quota
  friend bool operator==(const Sayimlar&, const Sayimlar&) = default;
};
Sayimlar sayimlar(std::span<const Kural> kurallar);
Sayimlar sayimlar(const KuralHaritasi& kurallar);

// The rules file's one figure: the most its load reads and the most a save writes (a save
// that would pass it is refused before anything changes), far above any machine's programs
// (100,000 rules take about 20 MB).
inline constexpr std::uintmax_t EN_BUYUK_DOSYA = json_dosyasi::EN_BUYUK_VERI;

// The rules file could not be read or does not hold rules. It has been set aside under a name
// of its own when that was possible (yedeklendi says whether it was). what() is the store's own
// text; the box that tells the user is built from the fields, in the user's language.
class KuralDosyasiBozuk : public std::runtime_error {
 public:
  enum class Neden { okunamadi, cok_buyuk, json_degil, kural_degil };
  KuralDosyasiBozuk(const std::string& mesaj, std::filesystem::path yedek, Neden neden, bool yedeklendi,
                    int hata_kodu = 0, std::string ek = ".bozuk")
      : std::runtime_error(mesaj), yedek_(std::move(yedek)), neden_(neden), yedeklendi_(yedeklendi),
        hata_kodu_(hata_kodu), ek_(std::move(ek)) {}

  // The copy ("<dosya>.bozuk", ".bozuk.2", ...), or where it would have gone.
  const std::filesystem::path& yedek() const noexcept { return yedek_; }
  Neden neden() const noexcept { return neden_; }
  bool yedeklendi() const noexcept { return yedeklendi_; }
  int hata_kodu() const noexcept { return hata_kodu_; }  // errno when the file could not be read
  // What the copy's name adds to the file's (".bozuk.2"): no path, so the log may hold it.
  const std::string& ek() const noexcept { return ek_; }

 private:
  std::filesystem::path yedek_;
  Neden neden_;
  bool yedeklendi_;
  int hata_kodu_;
  std::string ek_;
};

// Every application's rule, mirrored whole in the rules file. The lock guards the map only
// and is never held while the file is written. Saves are not serialised against each other:
// all changes come from the engine's one worker thread. Reads are safe from any thread.
class KuralDeposu {
 public:
  // An empty path selects the data folder's "kurallar.json". Loads the file; throws
  // KuralDosyasiBozuk for a file that cannot be read or does not hold rules.
  explicit KuralDeposu(std::filesystem::path dosya = {});
  KuralDeposu(const KuralDeposu&) = delete;
  KuralDeposu& operator=(const KuralDeposu&) = delete;

  const std::filesystem::path& dosya() const noexcept { return dosya_; }

  // Writes the whole set (temporary file, forced to disk, replaced in one step). Throws
  // std::system_error on I/O errors (the old file stays intact) and nlohmann's type_error for
  // text that is not UTF-8.
  void kaydet();
  // The changes below write the changed set first and change memory (and the shared copy) only
  // once the file holds it: when they throw, the store and its file are as they were.

  // A copy of the rule stored under the key.
  std::optional<Kural> al(const std::string& anahtar) const;
  // A copy of every rule, in the store's order.
  KuralHaritasi hepsi() const;
  // The same as a shared, unchangeable copy: made once after each change and then handed to
  // every reader, so a once-a-second reader of many rules copies none of them.
  std::shared_ptr<const KuralHaritasi> anlik() const;
  // Whether no rule is stored, without copying them.
  bool bos() const;
  // The counts of the stored rules, without copying them.
  Sayimlar sayimlar() const;
  // Stores the rule under its key (an empty rule removes the key), then saves. A rule the file
  // cannot hold (text that is not UTF-8) throws nlohmann's type_error first: the map is
  // unchanged and nothing is written.
  void yaz(const Kural& kural);
  // Removes the key if present, then saves (the file is rewritten in either case).
  void sil(const std::string& anahtar);
  // Removes every rule with one save.
  void hepsini_sil();
  // Many changes in one save: the keys of `silinecek` removed, then each rule of `yazilacak`
  // stored as yaz would store it (an empty one removes its key). The file holds the old set or
  // the whole new one, never a part; when it throws, store and file are as they were.
  void toplu_degistir(std::span<const std::string> silinecek, std::span<const Kural> yazilacak);

  // The rules that the load found under a key of an older form and moved to their key of
  // today; the usage store moves its records by it. Not written back until the next save.
  const AnahtarTasimalari& tasinan_anahtarlar() const noexcept { return tasinan_; }
  // The old keys among them that stayed in use too, for a second program (anahtarlari_guncelle).
  const std::set<std::string>& ayrilan_anahtarlar() const noexcept { return ayrilan_; }

 private:
  void yukle();
  void dizini_kur();
  // Writes the set with the change applied, then applies it: yeni stored under anahtar, or the
  // key removed when yeni is null; every rule removed when hepsi; none (null anahtar): a save.
  void degistir(const std::string* anahtar, const Kural* yeni, bool hepsi);
  // Writes yeni as the whole set, then puts it in place.
  void hepsini_koy(KuralHaritasi yeni);

  std::filesystem::path dosya_;
  mutable std::mutex kilit_;
  KuralHaritasi kurallar_;
  AnahtarTasimalari tasinan_;  // set by the constructor only
  std::set<std::string> ayrilan_;  // likewise
  // Key to position in kurallar_: the ordered map's own look-up is a linear search.
  std::unordered_map<std::string, std::size_t> dizin_;
  mutable std::shared_ptr<const KuralHaritasi> anlik_;  // none: not made since the last change
};

}  // namespace norvasta::kurallar
