#include "tests/yardimci/deneme_cgroup.h"

#include <atomic>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "norvasta/platform/linux/nfq/cekirdek/cekirdek_programi.h"

namespace norvasta::test {

namespace {

namespace fs = std::filesystem;

// The process's own group in the v2 tree ("0::/path" in /proc/self/cgroup).
fs::path kendi_grubu(const fs::path& kok) {
  std::ifstream f("/proc/self/cgroup");
  for (std::string satir; std::getline(f, satir);) {
    if (satir.rfind("0::", 0) == 0) return kok / fs::path(satir.substr(3)).relative_path();
  }
  return kok;
}

bool tasi(const fs::path& grup) {
  std::ofstream f(grup / "cgroup.procs");
  f << ::getpid() << '\n';
  f.flush();
  return static_cast<bool>(f);
}

}  // namespace

std::optional<std::string> DenemeCgroup::kurulamaz_mi() {
  if (::geteuid() != 0) return "needs root";
  if (platform::nfq::cekirdek_programi::cgroup2_koku().empty()) return "no cgroup v2 tree";
  return std::nullopt;
}

DenemeCgroup::DenemeCgroup() {
  const fs::path kok = platform::nfq::cekirdek_programi::cgroup2_koku();
  if (kok.empty()) throw std::runtime_error("no cgroup v2 tree");
  onceki_ = kendi_grubu(kok);
  static std::atomic<int> sira{0};
  // Beside the process's own group: a group with processes may have no child groups with
  // controllers, and the root's children are seen by every helper alike.
  yol_ = kok / ("norvasta-deneme-" + std::to_string(::getpid()) + "-" + std::to_string(sira++));
  std::error_code hata;
  fs::create_directory(yol_, hata);
  if (hata) throw std::runtime_error("cgroup could not be made");
  if (!tasi(yol_)) {
    fs::remove(yol_, hata);
    throw std::runtime_error("the test could not be moved into its cgroup");
  }
}

DenemeCgroup::~DenemeCgroup() {
  tasi(onceki_);
  // Children still alive keep it busy for a moment.
  for (int i = 0; i < 100; ++i) {
    if (::rmdir(yol_.c_str()) == 0) return;
    ::usleep(20'000);
  }
}

}  // namespace norvasta::test
