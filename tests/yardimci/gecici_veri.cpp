#include "tests/yardimci/gecici_veri.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#include <random>
#include <stdlib.h>

#include "norvasta/platform/harf.h"
#else
#include <unistd.h>
#endif

namespace norvasta::test {
namespace {

#ifdef _WIN32
std::filesystem::path olustur() {
  std::random_device r;
  for (int deneme = 0; deneme < 100; ++deneme) {
    auto p = std::filesystem::temp_directory_path() / ("norvasta-test-" + std::to_string(r()));
    if (std::filesystem::create_directory(p)) return p;
  }
  throw std::runtime_error("gecici klasor");
}
int surec_no() { return ::_getpid(); }
void ortam_ayarla(const std::filesystem::path& kok) { ::_wputenv_s(L"ProgramData", kok.c_str()); }
#else
std::filesystem::path olustur() {
  std::string sablon = (std::filesystem::temp_directory_path() / "norvasta-test-XXXXXX").string();
  if (::mkdtemp(sablon.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return sablon;
}
int surec_no() { return ::getpid(); }
void ortam_ayarla(const std::filesystem::path& kok) { ::setenv("ProgramData", kok.c_str(), 1); }
#endif

struct GeciciVeri {
  std::filesystem::path kok;
  int sahip;
  GeciciVeri() : kok(olustur()), sahip(surec_no()) {
    ortam_ayarla(kok);
#ifndef _WIN32
    // Tests run as root, perhaps under sudo: no test may reach the home of the user who called
    // it. Those that need a desktop user make one of their own.
    ::unsetenv("SUDO_UID");
    ::unsetenv("PKEXEC_UID");
#endif
  }
  ~GeciciVeri() {
    // Child processes of a test must not remove their parent's folder.
    if (surec_no() != sahip) return;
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

#ifdef _WIN32
namespace {
std::wstring genis(const std::string& s) {
  const auto u = platform::harf::utf16(s);
  return std::wstring(u.begin(), u.end());
}
}  // namespace
void ortam_ayarla(const std::string& ad, const std::string& deger) {
  ::SetEnvironmentVariableW(genis(ad).c_str(), genis(deger).c_str());
}
void ortam_sil(const std::string& ad) { ::SetEnvironmentVariableW(genis(ad).c_str(), nullptr); }
#else
void ortam_ayarla(const std::string& ad, const std::string& deger) { ::setenv(ad.c_str(), deger.c_str(), 1); }
void ortam_sil(const std::string& ad) { ::unsetenv(ad.c_str()); }
#endif

std::string dosya_oku(const std::filesystem::path& yol) {
  std::ifstream f(yol, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void dosya_yaz(const std::filesystem::path& yol, const std::string& icerik) {
  std::ofstream f(yol, std::ios::binary | std::ios::trunc);
  f << icerik;
}

std::string son_satirlar(const std::string& metin, int n) {
  auto yer = metin.size();
  while (n-- > 0 && yer > 0) {
    const auto onceki = metin.rfind('\n', yer - 1);
    if (onceki == std::string::npos) return metin;
    yer = onceki;
  }
  return metin.substr(yer == metin.size() ? yer : yer + 1);
}

#ifndef _WIN32
std::vector<std::string> ozel_run_ile(const std::filesystem::path& calisma, const std::vector<std::string>& argv,
                                      bool kendi_agi) {
  std::vector<std::string> sonuc{"/usr/bin/unshare", "--mount", "--propagation", "private"};
  if (kendi_agi) sonuc.emplace_back("--net");
  sonuc.insert(sonuc.end(), {"--", "/bin/sh", "-c",
                             // Owner-only, as the program keeps the folder of its lock.
                             "chmod 0700 \"$0\" && mount -t tmpfs -o mode=0755 tmpfs /run && mkdir -m 0700 /run/Norvasta && "
                             "mount --bind \"$0\" /run/Norvasta && exec \"$@\"",
                             calisma.string()});
  sonuc.insert(sonuc.end(), argv.begin(), argv.end());
  return sonuc;
}
#endif

}  // namespace norvasta::test
