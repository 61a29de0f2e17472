#include "tests/yardimci/gecici_veri.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace norvasta::test {
namespace {

std::filesystem::path olustur() {
  std::string sablon = (std::filesystem::temp_directory_path() / "norvasta-test-XXXXXX").string();
  if (::mkdtemp(sablon.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return sablon;
}

struct GeciciVeri {
  std::filesystem::path kok;
  pid_t sahip;
  GeciciVeri() : kok(olustur()), sahip(::getpid()) {
    ::setenv("ProgramData", kok.c_str(), 1);
  }
  ~GeciciVeri() {
    // Child processes of a test must not remove their parent's folder.
    if (::getpid() != sahip) return;
    std::error_code ec;
    std::filesystem::remove_all(kok, ec);
  }
};

GeciciVeri& veri() {
  static GeciciVeri v;
  return v;
}

// Runs before main, so ProgramData is set before any code reads it.
const bool hazir = (veri(), true);

}  // namespace

const std::filesystem::path& gecici_kok() { return veri().kok; }

std::filesystem::path yeni_klasor(const std::string& ad) {
  static std::atomic<int> sayac{0};
  auto p = gecici_kok() / (ad + "-" + std::to_string(sayac++));
  std::filesystem::create_directories(p);
  return p;
}

std::string dosya_oku(const std::filesystem::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void dosya_yaz(const std::filesystem::path& yol, const std::string& icerik) {
  std::ofstream f(yol, std::ios::binary | std::ios::trunc);
  f << icerik;
}

}  // namespace norvasta::test
