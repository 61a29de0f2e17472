#include "norvasta/platform/surec.h"

#include "norvasta/platform/linux/surec_linux.h"
#include "norvasta/platform/yol.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace norvasta::platform::surec {

std::optional<std::string> calisan_dosya(int* hata_kodu) {
  std::vector<char> tampon(32768);
  const ssize_t n = ::readlink("/proc/self/exe", tampon.data(), tampon.size() - 1);
  if (n <= 0) {
    if (hata_kodu != nullptr) *hata_kodu = errno;
    return std::nullopt;
  }
  return platform::yol::yol_metni(std::string_view(tampon.data(), static_cast<std::size_t>(n)));
}

bool yonetici_mi() { return ::geteuid() == 0; }

std::optional<std::string> kullanici_kimligi() { return std::to_string(::geteuid()); }

std::string isletim_sistemi_surumu() {
  struct utsname u {};
  if (::uname(&u) != 0) return "?";
  return std::string(u.sysname) + " " + u.release;
}

char* const* arac_ortami() {
  // exec never writes through these.
  static char* const ortam[] = {const_cast<char*>(SABIT_YOL), const_cast<char*>("LC_ALL=C"), nullptr};
  return ortam;
}

char* const* arac_ortami_utf8() {
  static char* const ortam[] = {const_cast<char*>(SABIT_YOL), const_cast<char*>("LC_ALL=C.UTF-8"), nullptr};
  return ortam;
}

namespace {

std::mutex yonetici_kilidi;
std::filesystem::path yonetici_exe;  // empty: DOSYA_YONETICISI

std::filesystem::path yonetici() {
  const std::lock_guard<std::mutex> kilit(yonetici_kilidi);
  return yonetici_exe.empty() ? std::filesystem::path(DOSYA_YONETICISI) : yonetici_exe;
}

std::optional<std::string> sistem_ortami(const char* ad) {
  const char* d = std::getenv(ad);
  if (d == nullptr) return std::nullopt;
  return std::string(d);
}

std::optional<uid_t> kullanici_no(const std::optional<std::string>& metin) {
  if (!metin || metin->empty() || metin->size() > 9) return std::nullopt;
  uid_t no = 0;
  for (char c : *metin) {
    if (c < '0' || c > '9') return std::nullopt;
    no = no * 10 + static_cast<uid_t>(c - '0');
  }
  return no;
}

bool yerel_ayar_mi(std::string_view ad) { return ad == "LANG" || ad == "LANGUAGE" || ad.rfind("LC_", 0) == 0; }

}  // namespace

namespace {

std::mutex koltuk_kilidi;
std::filesystem::path koltuk_yerine;

// The active session's user of the seat, from logind's record ("ACTIVE_UID=1000").
std::optional<uid_t> koltuk_kullanicisi() {
  std::filesystem::path dosya;
  {
    std::lock_guard kilit(koltuk_kilidi);
    dosya = koltuk_yerine.empty() ? std::filesystem::path("/run/systemd/seats/seat0") : koltuk_yerine;
  }
  std::ifstream girdi(dosya);
  for (std::string satir; std::getline(girdi, satir);) {
    if (satir.starts_with("ACTIVE_UID=")) return kullanici_no(satir.substr(11));
  }
  return std::nullopt;
}

}  // namespace

void koltuk_dosyasi_ayarla(std::filesystem::path dosya) {
  std::lock_guard kilit(koltuk_kilidi);
  koltuk_yerine = std::move(dosya);
}

std::optional<MasaustuKullanicisi> masaustu_kullanicisi(OrtamOkuyucu oku) {
  if (oku == nullptr) oku = sistem_ortami;
  std::optional<uid_t> uid;
  if (::geteuid() != 0) {
    uid = ::geteuid();
  } else {
    uid = kullanici_no(oku("SUDO_UID"));
    if (!uid) uid = kullanici_no(oku("PKEXEC_UID"));
    // Started as plain root (su, a root shell): the desktop's user is the one whose session owns
    // the seat, or whose display the program was given.
    if (!oku("SUDO_UID") && !oku("PKEXEC_UID")) {
      uid = koltuk_kullanicisi();
      struct stat st {};
      const auto yetki = oku("XAUTHORITY");
      if ((!uid || *uid == 0) && yetki && ::stat(yetki->c_str(), &st) == 0 && S_ISREG(st.st_mode)) uid = st.st_uid;
    }
    if (!uid || *uid == 0) return std::nullopt;
  }
  std::vector<char> tampon(16384);
  struct passwd kayit {};
  struct passwd* bulunan = nullptr;
  if (::getpwuid_r(*uid, &kayit, tampon.data(), tampon.size(), &bulunan) != 0 || bulunan == nullptr) {
    return std::nullopt;
  }
  MasaustuKullanicisi k;
  k.uid = *uid;
  k.gid = kayit.pw_gid;
  k.ev = kayit.pw_dir != nullptr ? kayit.pw_dir : "/";
  const std::string ad = kayit.pw_name != nullptr ? kayit.pw_name : "";
  int sayi = 64;
  k.gruplar.resize(static_cast<std::size_t>(sayi));
  if (::getgrouplist(ad.c_str(), k.gid, k.gruplar.data(), &sayi) < 0) {
    k.gruplar.resize(static_cast<std::size_t>(sayi));
    if (::getgrouplist(ad.c_str(), k.gid, k.gruplar.data(), &sayi) < 0) sayi = 0;
  }
  k.gruplar.resize(static_cast<std::size_t>(std::max(sayi, 0)));
  if (k.gruplar.empty()) k.gruplar.push_back(k.gid);

  k.ortam = {SABIT_YOL, "HOME=" + k.ev, "USER=" + ad, "LOGNAME=" + ad};
  for (const char* gorunum : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const auto d = oku(gorunum)) k.ortam.push_back(std::string(gorunum) + "=" + *d);
  }
  // The runtime folder is the user's own, whatever the starter's variable says.
  const std::string calisma = "/run/user/" + std::to_string(k.uid);
  struct stat st {};
  if (::lstat(calisma.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == k.uid) {
    k.ortam.push_back("XDG_RUNTIME_DIR=" + calisma);
    const auto veri_yolu = oku("DBUS_SESSION_BUS_ADDRESS");
    if (veri_yolu && veri_yolu->rfind("unix:path=" + calisma + "/", 0) == 0 &&
        veri_yolu->find("..") == std::string::npos) {
      k.ortam.push_back("DBUS_SESSION_BUS_ADDRESS=" + *veri_yolu);
    }
  }
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view satir(*e);
    const auto esit = satir.find('=');
    if (esit == std::string_view::npos || !yerel_ayar_mi(satir.substr(0, esit))) continue;
    if (const auto d = oku(std::string(satir.substr(0, esit)).c_str())) {
      k.ortam.push_back(std::string(satir.substr(0, esit)) + "=" + *d);
    }
  }
  return k;
}

namespace {

std::mutex kullanici_kilidi;
std::function<std::optional<MasaustuKullanicisi>()> kullanici_kancasi;

}  // namespace

std::optional<MasaustuKullanicisi> acan_kullanici() {
  std::function<std::optional<MasaustuKullanicisi>()> kanca;
  {
    std::lock_guard kilit(kullanici_kilidi);
    kanca = kullanici_kancasi;
  }
  return kanca ? kanca() : masaustu_kullanicisi();
}

namespace {

// Starts the opener on one argument as the desktop user and does not wait for it: true once it
// runs, false when there is no such user or it could not be started.
bool ac(const std::string& arguman) {
  const auto kullanici = acan_kullanici();
  if (!kullanici) return false;
  // By absolute path, never through the search path.
  std::string program = yonetici().string();
  std::string arg = arguman;
  char* argv[] = {program.data(), arg.data(), nullptr};
  std::vector<std::string> ortam_metni = kullanici->ortam;
  std::vector<char*> ortam;
  for (auto& o : ortam_metni) ortam.push_back(o.data());
  ortam.push_back(nullptr);
  const bool degistir = kullanici->uid != ::geteuid();
  // The child reports a failure before exec through this pipe; exec closes it.
  int boru[2];
  if (::pipe2(boru, O_CLOEXEC) != 0) return false;

  // fork, not posix_spawn: the child takes the user's identity before it runs anything, and only
  // async-signal-safe calls happen between the two.
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(boru[0]);
    ::close(boru[1]);
    return false;
  }
  if (pid == 0) {
    int hata = 0;
    if (degistir && (::setgroups(kullanici->gruplar.size(), kullanici->gruplar.data()) != 0 ||
                     ::setgid(kullanici->gid) != 0 || ::setuid(kullanici->uid) != 0)) {
      hata = errno;
    } else if (degistir && ::setuid(0) == 0) {
      hata = EPERM;  // root could be taken back: never run like that
    }
    if (hata == 0 && ::chdir(kullanici->ev.c_str()) != 0 && ::chdir("/") != 0) hata = errno;
    const int bos = hata == 0 ? ::open("/dev/null", O_RDWR) : -1;
    if (hata == 0 && bos < 0) hata = errno;
    if (hata == 0) {
      ::dup2(bos, 0);
      ::dup2(bos, 1);
      ::dup2(bos, 2);
      ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
      ::execve(program.c_str(), argv, ortam.data());
      hata = errno;
    }
    [[maybe_unused]] const ssize_t n = ::write(boru[1], &hata, sizeof hata);
    ::_exit(127);
  }
  ::close(boru[1]);
  int hata = 0;
  ssize_t n = 0;
  do {
    n = ::read(boru[0], &hata, sizeof hata);
  } while (n < 0 && errno == EINTR);
  ::close(boru[0]);
  // Not waited for by the caller; reap it in the background so no zombie is left.
  std::thread([pid] {
    int durum = 0;
    ::waitpid(pid, &durum, 0);
  }).detach();
  return n == 0;
}

}  // namespace

namespace {

bool sistem_klasorunde(std::string_view yol) {
  for (const std::string_view kok : {"/usr/sbin/", "/sbin/", "/usr/lib/", "/lib/", "/usr/libexec/"}) {
    if (yol.starts_with(kok)) return true;
  }
  return false;
}

// A cgroup line of a system service ("0::/system.slice/x.service", or a v1 hierarchy's).
bool hizmet_grubunda(const std::string& satir) {
  const auto iki_nokta = satir.find(':', satir.find(':') + 1);
  return iki_nokta != std::string::npos && satir.compare(iki_nokta + 1, 14, "/system.slice/") == 0 &&
         satir.find(".service", iki_nokta) != std::string::npos;
}

}  // namespace

bool sistem_programi_mi(std::string_view yol) {
  const std::string bayt = platform::yol::yol_baytlari(yol);
  if (sistem_klasorunde(bayt)) return true;
  std::error_code h;
  const auto gercek = std::filesystem::canonical(bayt, h);
  if (!h && sistem_klasorunde(gercek.native())) return true;
  const std::string aranan = h ? bayt : gercek.native();
  for (const auto& giris : std::filesystem::directory_iterator("/proc", h)) {
    const std::string pid = giris.path().filename().native();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::array<char, 4096> tampon{};
    const ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), tampon.data(), tampon.size() - 1);
    if (n <= 0 || std::string_view(tampon.data(), static_cast<std::size_t>(n)) != aranan) continue;
    std::ifstream grup("/proc/" + pid + "/cgroup");
    for (std::string satir; std::getline(grup, satir);) {
      if (hizmet_grubunda(satir)) return true;
    }
  }
  return false;
}

void masaustu_kancasi_ayarla(std::function<std::optional<MasaustuKullanicisi>()> kanca) {
  std::lock_guard kilit(kullanici_kilidi);
  kullanici_kancasi = std::move(kanca);
}

bool adresi_ac(const std::string& adres) { return ac(adres); }

bool klasoru_ac(const std::filesystem::path& klasor) { return ac(klasor.string()); }

// The file manager here has no common way to select a file: its folder is opened.
bool dosyayi_goster(const std::filesystem::path& dosya) { return ac(dosya.parent_path().string()); }

void dosya_yoneticisi_ayarla(const std::filesystem::path& exe) {
  std::lock_guard kilit(yonetici_kilidi);
  yonetici_exe = exe;
}

// The desktop groups windows by the executable and the window class here: nothing to set.
void uygulama_kimligini_ayarla(std::string_view) noexcept {}

void ust_konsola_baglan() noexcept {}

std::optional<std::string> uygulama_kimligi() { return std::nullopt; }

}  // namespace norvasta::platform::surec
