#pragma once
// The identity of one executable as the flow tracker attributes packets to it: built once,
// never changed afterwards (a value with read-only fields).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norvasta::cekirdek::uygulama {

class Uygulama {
 public:
  // anahtar: the application key of yol when yol is non-empty, else "<" + ad in lower case + ">".
  Uygulama(std::optional<std::string> yol, std::string ad);

  const std::optional<std::string>& yol() const noexcept { return yol_; }
  const std::string& ad() const noexcept { return ad_; }
  const std::string& anahtar() const noexcept { return anahtar_; }

  bool operator==(const Uygulama&) const = default;

 private:
  std::optional<std::string> yol_;
  std::string ad_;
  std::string anahtar_;
};

// Hash for maps keyed by application key that are searched with a std::string_view, so a
// lookup on the packet path builds no string.
struct AnahtarOzeti {
  using is_transparent = void;
  std::size_t operator()(std::string_view anahtar) const noexcept { return std::hash<std::string_view>{}(anahtar); }
};

}  // namespace norvasta::cekirdek::uygulama
