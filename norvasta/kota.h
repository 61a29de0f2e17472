#pragma once
// The quota controller: once a second it feeds the usage book with the engine's cumulative
// counts, judges every quota rule and reports only the effects that changed (cut off, slow
// down, lifted) and the warnings due. It decides and never applies: no engine, firewall or UI
// call, no file write, and the user's rule is never changed. UI thread only; no lock.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "norvasta/cekirdek/kullanim.h"
#include "norvasta/cekirdek/zamanlama.h"
#include "norvasta/kullanim_deposu.h"
#include "norvasta/kurallar.h"

namespace norvasta::kota {

using cekirdek::kullanim::Karar;

// What a used-up quota does to an application, kept apart from the user's rule.
struct Etki {
  bool engelle = false;      // cut off through the firewall
  std::int64_t indirme = 0;  // download cap in bytes per second; 0: no cap
  std::int64_t yukleme = 0;  // upload cap in bytes per second; 0: no cap

  bool bos_mu() const noexcept { return !engelle && indirme == 0 && yukleme == 0; }
  friend bool operator==(const Etki&, const Etki&) = default;
};

// No quota effect: the effect of a key that has none, and the target of every lift.
inline constexpr Etki ETKISIZ{};

// One change the engine must be given.
struct Degisim {
  std::string anahtar;
  std::optional<std::string> yol;  // none: no firewall block can be written
  std::string ad;
  Etki onceki;
  Etki yeni;

  // The firewall must change (slow: run it on the worker).
  bool engel_degisti() const noexcept { return onceki.engelle != yeni.engelle; }
  bool limit_degisti() const noexcept { return onceki.indirme != yeni.indirme || onceki.yukleme != yeni.yukleme; }
  friend bool operator==(const Degisim&, const Degisim&) = default;
};

// The effect of a decision on a rule: none unless used up; "kes" blocks; otherwise each
// direction is capped at the slow-down speed (at least 1 B/s), never above the rule's own limit.
Etki _etki_hesapla(const kurallar::Kural& kural, const Karar& karar);

// Key to the application's cumulative bytes (download plus upload) since the engine started.
using Sayaclar = std::unordered_map<std::string, std::int64_t>;
// Keys of the rules inside their schedule ranges now, viewing keys that outlive the pass (the
// rules' own): a tick over many quota rules builds it without copying a key.
using EtkinKurallar = std::unordered_set<std::string_view>;

struct Sonuc {
  std::vector<Degisim> degisimler;
  std::vector<std::pair<std::string, Karar>> uyarilar;
};

class Denetleyici {
 public:
  // Keeps the store (which must outlive the controller) and reads its book on every pass.
  explicit Denetleyici(kullanim_deposu::KullanimDeposu& depo,
                       const cekirdek::zamanlama::DuvarSaati& saat = cekirdek::zamanlama::sistem_saati());

  // The effect last reported for the key; ETKISIZ when none.
  Etki etki(const std::string& anahtar) const;
  // The decision last computed for a key with a quota; none for one without or never measured.
  std::optional<Karar> karar(const std::string& anahtar) const;
  // Forgets a deleted rule's effect and decision (its usage record and warnings stay).
  void unut(const std::string& anahtar);

  // One pass at simdi (wall-clock seconds; now when absent), in the order of kurallar. Each
  // rule is measured in its own period (kota_donem). etkin_kurallar absent: every rule is in
  // its ranges. Errors of the usage book reach the caller.
  Sonuc degerlendir(const kurallar::KuralHaritasi& kurallar, const Sayaclar& sayaclar,
                    std::optional<double> simdi = std::nullopt,
                    const std::optional<EtkinKurallar>& etkin_kurallar = std::nullopt);
  // The same pass over these rules only, in their order: a rule left out must have no quota,
  // no effect and no decision, so that the full pass would change nothing for it.
  Sonuc listeyi_degerlendir(std::span<const kurallar::KuralHaritasi::value_type* const> kurallar,
                            const Sayaclar& sayaclar, std::optional<double> simdi = std::nullopt,
                            const std::optional<EtkinKurallar>& etkin_kurallar = std::nullopt);

 private:
  // Feeds the book and refreshes the decisions; returns the pass's time.
  double _olc(std::span<const kurallar::KuralHaritasi::value_type* const> kurallar, const Sayaclar& sayaclar,
              std::optional<double> simdi);

  kullanim_deposu::KullanimDeposu& depo_;
  const cekirdek::zamanlama::DuvarSaati* saat_;
  std::unordered_map<std::string, Etki> etkiler_;
  std::unordered_map<std::string, Karar> kararlar_;
  std::set<std::pair<std::string, std::string>> uyarilan_;  // (key, period key), never pruned
};

}  // namespace norvasta::kota
