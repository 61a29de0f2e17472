#include "norvasta/platform/yol.h"

namespace norvasta::platform::yol {

std::string windows_birlestir(std::string_view bas, std::string_view son) {
  std::string sonuc(bas);
  const bool ayiraci_var = !bas.empty() && (bas.back() == '\\' || bas.back() == '/');
  const bool ciplak_surucu = bas.size() == 2 && bas[1] == ':';
  if (!bas.empty() && !ayiraci_var && !ciplak_surucu) sonuc += '\\';
  sonuc += son;
  return sonuc;
}

std::filesystem::path yerel_birlestir(const std::filesystem::path& bas, std::string_view son) {
  if (bas.empty()) return std::filesystem::path(std::string(son));
  return bas / std::filesystem::path(std::string(son));
}

}  // namespace norvasta::platform::yol
