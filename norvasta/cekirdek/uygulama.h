#pragma once
// The identity of one executable as the flow tracker attributes packets to it: built once,
// never changed afterwards (a value with read-only fields).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvasta::cekirdek::uygulama {

// Hash of an application key. Fast on the packet path; keys are local executable paths, so
// there is no flood of chosen keys to guard against. The value may differ between builds.
std::size_t anahtar_ozeti(std::string_view anahtar) noexcept;

class Uygulama {
 public:
  // anahtar: the application key of yol when yol is non-empty, else "<" + ad in lower case + ">".
  Uygulama(std::optional<std::string> yol, std::string ad);

  const std::optional<std::string>& yol() const noexcept { return yol_; }
  const std::string& ad() const noexcept { return ad_; }
  const std::string& anahtar() const noexcept { return anahtar_; }
  // anahtar_ozeti(anahtar()), computed once.
  std::size_t ozet() const noexcept { return ozet_; }

  bool operator==(const Uygulama&) const = default;

 private:
  std::optional<std::string> yol_;
  std::string ad_;
  std::string anahtar_;
  std::size_t ozet_;
};

// An application key with its hash, for map lookups that neither build a string nor hash a
// record's key again. Views the text it was made from: it must outlive the view.
class AnahtarGorunumu {
 public:
  AnahtarGorunumu(std::string_view metin) noexcept : metin_(metin), ozet_(anahtar_ozeti(metin)) {}
  AnahtarGorunumu(const std::string& metin) noexcept : AnahtarGorunumu(std::string_view(metin)) {}
  AnahtarGorunumu(const char* metin) noexcept : AnahtarGorunumu(std::string_view(metin)) {}
  AnahtarGorunumu(const Uygulama& uygulama) noexcept : metin_(uygulama.anahtar()), ozet_(uygulama.ozet()) {}

  std::string_view metin() const noexcept { return metin_; }
  std::size_t ozet() const noexcept { return ozet_; }

 private:
  std::string_view metin_;
  std::size_t ozet_;
};

// Hash and equality for maps keyed by application key (std::string), searched with a
// std::string_view or an AnahtarGorunumu.
struct AnahtarOzeti {
  using is_transparent = void;
  // Deliberately not noexcept: then the standard library keeps each key's hash in its node, and a
  // lookup never hashes stored keys again while it walks a bucket.
  std::size_t operator()(const std::string& anahtar) const { return anahtar_ozeti(anahtar); }
  std::size_t operator()(std::string_view anahtar) const noexcept { return anahtar_ozeti(anahtar); }
  std::size_t operator()(const AnahtarGorunumu& anahtar) const noexcept { return anahtar.ozet(); }
};
struct AnahtarEsitligi {
  using is_transparent = void;
  bool operator()(const std::string& a, const std::string& b) const noexcept { return a == b; }
  bool operator()(std::string_view a, const std::string& b) const noexcept { return a == b; }
  bool operator()(const std::string& a, std::string_view b) const noexcept { return a == b; }
  bool operator()(const AnahtarGorunumu& a, const std::string& b) const noexcept { return a.metin() == b; }
  bool operator()(const std::string& a, const AnahtarGorunumu& b) const noexcept { return a == b.metin(); }
};

}  // namespace norvasta::cekirdek::uygulama
