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

std::filesystem::path utf8_yol(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_metni(const std::filesystem::path& yol) {
  const auto u8 = yol.u8string();
  return std::string(u8.begin(), u8.end());
}

std::filesystem::path yerel_birlestir(const std::filesystem::path& bas, std::string_view son) {
  if (bas.empty()) return utf8_yol(son);
  return bas / utf8_yol(son);
}

}  // namespace norvasta::platform::yol
