/*
 * Looks up environment variables, falling back to a match that ignores ASCII case, and gives the
 * fixed default program and data directories. oku asks getenv first and walks environ, comparing
 * names through ayni_ad, only when that finds nothing.
 */
#include "norvasta/platform/ortam.h"

#include <cstring>

extern char** environ;

namespace norvasta::platform::ortam {
namespace {

bool ayni_ad(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto k = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (k(a[i]) != k(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> oku(std::string_view ad) {
  if (ad.empty()) return std::nullopt;
  // An exact match wins, as it would be the only one on Windows.
  if (const char* tam = std::getenv(std::string(ad).c_str())) return std::string(tam);
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view kayit(*e);
    auto esit = kayit.find('=');
    if (esit == std::string_view::npos) continue;
    // Only the first '=' ends the name: "Path=a=b" asked for as "PATH" gives "a=b". With several
    // spellings present, the earliest entry in environ wins.
    if (ayni_ad(kayit.substr(0, esit), ad)) return std::string(kayit.substr(esit + 1));
  }
  return std::nullopt;
}

}  // namespace norvasta::platform::ortam

namespace norvasta::platform::ortam {

std::string varsayilan_program_dosyalari() { return "/usr/bin"; }

std::string varsayilan_program_verisi() { return "/var/lib"; }

}  // namespace norvasta::platform::ortam
