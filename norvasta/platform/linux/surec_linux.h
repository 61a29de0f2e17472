#pragma once
// Linux only: the file manager's program, the desktop user the outside openers run as, and the
// environment of the tools we start. The program runs as root, so the opener is started by its
// absolute path, never looked up through the search path, and never as root. The test seam is
// surec::dosya_yoneticisi_ayarla (empty: this path again).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "norvasta/platform/surec.h"

namespace norvasta::platform::surec {

inline constexpr const char* DOSYA_YONETICISI = "/usr/bin/xdg-open";

// The search path of everything we start.
inline constexpr char SABIT_YOL[] = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The whole environment of a system tool: the fixed search path and the C locale, nothing of the
// starter's (a variable of whoever started the program could change what a tool does as root).
char* const* arac_ortami();
// The same with the C locale's UTF-8 form: a tool then writes every letter as it is.
char* const* arac_ortami_utf8();

// Who an opener runs as: the user who started the program through sudo or pkexec, with that
// user's groups, home folder and only what a desktop opener needs of the environment.
struct MasaustuKullanicisi {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> gruplar;
  std::string ev;
  std::vector<std::string> ortam;  // "AD=deger"
};

// Reads an environment variable; std::nullopt when unset.
using OrtamOkuyucu = std::optional<std::string> (*)(const char* ad);

// As root: the user named by SUDO_UID, else PKEXEC_UID (decimal, not root, known to the system);
// started as plain root, the user of the seat's active session (systemd-logind's record), else the
// owner of the display's authority file (XAUTHORITY); std::nullopt when there is none. Without
// root: the running user. Of the environment it keeps
// DISPLAY, WAYLAND_DISPLAY, that user's own XDG_RUNTIME_DIR ("/run/user/<uid>", a folder of that
// user), DBUS_SESSION_BUS_ADDRESS when it points into that folder, the locale (LANG, LANGUAGE,
// LC_*), and sets the fixed search path, HOME, USER and LOGNAME.
std::optional<MasaustuKullanicisi> masaustu_kullanicisi(OrtamOkuyucu oku = nullptr);

// Test seam: the seat's record (empty: "/run/systemd/seats/seat0").
void koltuk_dosyasi_ayarla(std::filesystem::path dosya);

// Test seam: who the openers run as (empty: masaustu_kullanicisi). An answer naming the running
// user starts the opener without a change of identity.
void masaustu_kancasi_ayarla(std::function<std::optional<MasaustuKullanicisi>()> kanca);

// The desktop user everything done on that user's behalf is done as: the seam's answer when one
// is set, else masaustu_kullanicisi().
std::optional<MasaustuKullanicisi> acan_kullanici();

// A system program: one that lies under /usr/sbin, /sbin, /usr/lib, /lib or /usr/libexec, as
// written or once its links are resolved, or whose file a process of a system service runs (a
// unit of systemd's system.slice). Blocking one can cut the machine off: the resolver, the network
// manager, the DHCP client. `yol` is a path's text (platform::yol::yol_metni).
bool sistem_programi_mi(std::string_view yol);

// Opens a web or mail address with the desktop's opener as the desktop user; does not wait. False
// when no desktop user is known (nothing is opened) or the opener cannot start. The caller has
// checked the address.
bool adresi_ac(const std::string& adres);

}  // namespace norvasta::platform::surec
