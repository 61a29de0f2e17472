#pragma once
// The usage store: owns the one current usage book and its file "kullanim.json". Loads it
// tolerantly (a damaged file gives an empty book and a warning, and is kept under a name of its
// own, "kullanim.json.bozuk" or ".bozuk.2" and on, when the first save comes), saves it through the write
// discipline at most once a minute unless forced, and never throws for a disk error.
// Called from the UI thread only; the lock covers taking the stored form and replacing the book.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "norvasta/cekirdek/kullanim.h"
#include "norvasta/cekirdek/monoton_saat.h"
#include "norvasta/json_dosyasi.h"

namespace norvasta::kullanim_deposu {

// Shortest interval between two saves that are not forced.
inline constexpr double YAZMA_ARALIGI_SN = 60.0;
// The usage file's one figure: the most its load reads and the most a save writes.
inline constexpr std::uintmax_t EN_BUYUK_DOSYA = json_dosyasi::EN_BUYUK_VERI;

class KullanimDeposu {
 public:
  // An empty path means the data folder's "kullanim.json". The save interval runs on the
  // monotonic clock (none: the steady clock), so setting the wall clock back cannot pause the
  // saves. The wall clock goes to the book (period keys); it must outlive the store.
  explicit KullanimDeposu(std::filesystem::path dosya = {},
                          std::shared_ptr<const cekirdek::monoton_saat::Saat> saat = nullptr,
                          const cekirdek::zamanlama::DuvarSaati& duvar = cekirdek::zamanlama::sistem_saati(),
                          std::uintmax_t sinir = EN_BUYUK_DOSYA);  // test seam: another figure
  KullanimDeposu(const KullanimDeposu&) = delete;
  KullanimDeposu& operator=(const KullanimDeposu&) = delete;

  const std::filesystem::path& dosya() const { return dosya_; }

  // The current book. Fetch it each time: donem_tipi_ayarla puts a new book in its place.
  cekirdek::kullanim::Kullanim& kullanim() { return kullanim_; }
  const cekirdek::kullanim::Kullanim& kullanim() const { return kullanim_; }

  // Writes the file when its content changed and, unless forced, when a minute has passed
  // since the last write or unchanged save; simdi is a reading of the store's clock. True only
  // when the file was written; a write error is logged (errno) and answered with false.
  bool kaydet(bool zorla = false, std::optional<double> simdi = std::nullopt);

  // Moves records to the keys the rule store moved its rules to (Kullanim::anahtarlari_tasi).
  void anahtarlari_tasi(const std::map<std::string, std::string>& eski_yeni, const std::set<std::string>& kalan = {});

  // Replaces the book by an empty one of the given type (unless it already has that type) and
  // forces a save so the file shows the reset.
  void donem_tipi_ayarla(std::string_view tip);

 private:
  cekirdek::kullanim::Kullanim yukle();
  void yazma_hatasi(const std::string& kod, double simdi);

  std::filesystem::path dosya_;
  std::uintmax_t sinir_;
  std::shared_ptr<const cekirdek::monoton_saat::Saat> saat_;
  const cekirdek::zamanlama::DuvarSaati* duvar_;
  std::mutex kilit_;
  std::optional<double> son_yazma_;  // none until the first write or unchanged save
  std::optional<json_dosyasi::Json> son_veri_;
  // The file was there but unreadable: it is set aside as "<dosya>.bozuk" before the first write.
  bool kenara_konacak_ = false;
  cekirdek::kullanim::Kullanim kullanim_;
  // The last write error logged and when: the same error is logged at most once a minute.
  std::optional<std::string> son_hata_;
  double son_hata_zamani_ = 0.0;
};

}  // namespace norvasta::kullanim_deposu
