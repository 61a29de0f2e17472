#include "tests/yardimci/derleme_yollari.h"

#include <filesystem>
#include <stdexcept>

#include "norvasta/platform/surec.h"

namespace norvasta::test {

std::string derleme_yolu(const char* goreli) {
  int kod = 0;
  const auto exe = platform::surec::calisan_dosya(&kod);
  if (!exe) throw std::runtime_error("derleme_yolu: the test binary's path is unknown");
  // Test binaries lie in testler/, bin/ or olcumler/ of the build folder.
  const auto kok = std::filesystem::path(*exe).parent_path().parent_path();
  return (kok / goreli).lexically_normal().string();
}

}  // namespace norvasta::test
