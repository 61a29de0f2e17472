#pragma once
// The schedule controller: once a second it tells for every rule whether its time ranges hold
// now and reports each crossing of a range border once. It decides and never applies, and
// never changes the user's rule. UI thread only; no lock. The ranges themselves and the test
// of a moment against them live in norvasta/cekirdek/zamanlama.h.

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "norvasta/cekirdek/zamanlama.h"
#include "norvasta/kurallar.h"

namespace norvasta::zamanlama {

// One change of a rule's validity.
struct Degisim {
  std::string anahtar;
  std::optional<std::string> yol;  // none for a process without a readable path
  std::string ad;
  bool etkin = true;  // the new state: inside one of its ranges (or without ranges)
  friend bool operator==(const Degisim&, const Degisim&) = default;
};

class Denetleyici {
 public:
  // The clock (read when no time is given, and for local time) must outlive the controller.
  explicit Denetleyici(const cekirdek::zamanlama::DuvarSaati& saat = cekirdek::zamanlama::sistem_saati());

  // The validity of the last pass; true for a key never evaluated.
  bool etkin_mi(const std::string& anahtar) const;
  // Drops a deleted rule's stored validity; a missing key is no error.
  void unut(const std::string& anahtar);

  // One pass at simdi (seconds since the epoch; now when absent): the rules whose validity
  // differs from the stored one, in the order of kurallar. Keys never evaluated count as
  // valid, so the first pass reports only the rules outside their ranges.
  std::vector<Degisim> degerlendir(const kurallar::KuralHaritasi& kurallar,
                                   std::optional<double> simdi = std::nullopt);
  // The same pass over these rules only, in their order: a rule left out must have no ranges
  // and a stored validity of in force (or none), so that the full pass would not report it.
  std::vector<Degisim> listeyi_degerlendir(std::span<const kurallar::KuralHaritasi::value_type* const> kurallar,
                                           std::optional<double> simdi = std::nullopt);

 private:
  const cekirdek::zamanlama::DuvarSaati* saat_;
  std::unordered_map<std::string, bool> durum_;
};

}  // namespace norvasta::zamanlama
