#include "tests/yardimci/masaustu.h"

#include <csignal>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

extern char** environ;

namespace norvasta::test {
namespace {

using namespace std::chrono_literals;

std::string onaltilik(XPencere p) {
  std::ostringstream ss;
  ss << "0x" << std::hex << p;
  return ss.str();
}

// The window lines of "xwininfo -tree"/"-children", e.g.
//   0x400006 "Norvasta": ("norvasta" "Norvasta")  400x300+0+0  +0+0
std::vector<XPencereBilgisi> pencereleri_ayristir(const std::string& cikti) {
  static const std::regex satir(
      R"re(^\s*(0x[0-9a-fA-F]+) (?:"(.*)"|\(has no name\)): \((?:"([^"]*)" "([^"]*)")?\)\s+(\d+)x(\d+))re");
  std::vector<XPencereBilgisi> hepsi;
  std::istringstream ss(cikti);
  std::string s;
  std::smatch m;
  while (std::getline(ss, s)) {
    if (!std::regex_search(s, m, satir)) continue;
    XPencereBilgisi b;
    b.kimlik = std::stoul(m[1].str(), nullptr, 16);
    b.ad = m[2].str();
    b.sinif = m[4].str();
    b.genislik = std::stoi(m[5].str());
    b.yukseklik = std::stoi(m[6].str());
    hepsi.push_back(std::move(b));
  }
  return hepsi;
}

}  // namespace

std::optional<std::string> Masaustu::kurulamaz_mi() {
  if (QGuiApplication::platformName() != QStringLiteral("xcb") || std::getenv("DISPLAY") == nullptr)
    return "needs an X display (run under the screenshot wrapper)";
  for (const char* arac : {"trayer", "xdotool", "xwininfo"}) {
    if (platform::nfq::arac_yolu(arac).empty())
      return std::string(arac) + " is not installed (scripts/kur.sh installs it)";
  }
  return std::nullopt;
}

Masaustu::Masaustu() : ekran_(std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "") {
  // A panel at the bottom right, large enough for a few icons; its own window is not the tray
  // itself but holds the embedded icons.
  std::vector<std::string> argv{platform::nfq::arac_yolu("trayer"),
                                "--edge",
                                "bottom",
                                "--align",
                                "right",
                                "--widthtype",
                                "pixel",
                                "--width",
                                "200",
                                "--heighttype",
                                "pixel",
                                "--height",
                                "32"};
  std::vector<char*> dizi;
  for (auto& a : argv) dizi.push_back(a.data());
  dizi.push_back(nullptr);
  posix_spawn_file_actions_t eylemler;
  posix_spawn_file_actions_init(&eylemler);
  posix_spawn_file_actions_addopen(&eylemler, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&eylemler, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&eylemler, 2, "/dev/null", O_WRONLY, 0);
  const int rc = ::posix_spawn(&tepsi_pid_, argv.front().c_str(), &eylemler, nullptr, dizi.data(), environ);
  posix_spawn_file_actions_destroy(&eylemler);
  if (rc != 0) {
    tepsi_pid_ = -1;
    throw std::runtime_error("the tray host did not start: posix_spawn " + std::to_string(rc));
  }
  const auto panel = bekle(10s, [&]() -> std::optional<XPencere> {
    for (const auto& p : pencereleri_ayristir(arac({"xwininfo", "-root", "-children"}).cikti))
      if (p.ad == "panel" && p.sinif == "trayer") return p.kimlik;
    return std::nullopt;
  });
  if (!panel) {
    durdur();
    throw std::runtime_error("the tray host's panel did not appear within 10 s on " + ekran_);
  }
  panel_ = *panel;
  // The program asks for the tray once, at start: the host must hold the tray by then.
  if (!bekle(10s, [] { return QSystemTrayIcon::isSystemTrayAvailable(); })) {
    durdur();
    throw std::runtime_error("the tray host did not offer a tray within 10 s on " + ekran_);
  }
}

Masaustu::~Masaustu() { durdur(); }

void Masaustu::durdur() noexcept {
  if (tepsi_pid_ <= 0) return;
  ::kill(tepsi_pid_, SIGTERM);
  int durum = 0;
  while (::waitpid(tepsi_pid_, &durum, 0) < 0 && errno == EINTR) {
  }
  tepsi_pid_ = -1;
}

platform::nfq::KomutSonucu Masaustu::arac(std::vector<std::string> argv) const {
  // The display reaches the tool through this process's environment (the wrapper set it).
  return platform::nfq::calistir(argv, 10000);
}

std::vector<XPencereBilgisi> Masaustu::gorunenler() const {
  auto hepsi = pencereleri_ayristir(arac({"xwininfo", "-root", "-children"}).cikti);
  std::erase_if(hepsi, [&](const XPencereBilgisi& p) {
    return arac({"xwininfo", "-id", onaltilik(p.kimlik)}).cikti.find("Map State: IsViewable") == std::string::npos;
  });
  return hepsi;
}

std::optional<XPencereBilgisi> Masaustu::gorunen_pencere(const std::string& baslik) const {
  for (auto& p : gorunenler())
    if (p.ad == baslik) return p;
  return std::nullopt;
}

std::vector<XPencereBilgisi> Masaustu::tepsidekiler() const {
  auto hepsi = pencereleri_ayristir(arac({"xwininfo", "-tree", "-id", onaltilik(panel_)}).cikti);
  // The first line is the panel itself.
  std::erase_if(hepsi, [&](const XPencereBilgisi& p) { return p.kimlik == panel_; });
  return hepsi;
}

std::string Masaustu::sinif(XPencere pencere) const {
  for (const auto& p : pencereleri_ayristir(arac({"xwininfo", "-root", "-children"}).cikti))
    if (p.kimlik == pencere) return p.sinif;
  return {};
}

bool Masaustu::tuslar(XPencere pencere, const std::vector<std::string>& t) const {
  if (arac({"xdotool", "windowfocus", "--sync", onaltilik(pencere)}).kod != 0) return false;
  return tuslar(t);
}

bool Masaustu::tuslar(const std::vector<std::string>& t) const {
  std::vector<std::string> argv{"xdotool", "key", "--clearmodifiers"};
  argv.insert(argv.end(), t.begin(), t.end());
  return arac(argv).kod == 0;
}

bool Masaustu::sag_tikla(XPencere pencere) const {
  return arac({"xdotool", "mousemove", "--sync", "--window", onaltilik(pencere), "8", "8", "click", "3"}).kod == 0;
}

QImage Masaustu::goruntu(XPencere pencere) const {
  QScreen* ekran = QGuiApplication::primaryScreen();
  if (ekran == nullptr) return {};
  return ekran->grabWindow(static_cast<WId>(pencere)).toImage();
}

}  // namespace norvasta::test
