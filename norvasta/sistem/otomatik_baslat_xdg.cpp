// The Linux body: an autostart entry (the desktop's own way to start a program at sign-in) in the
// autostart folder of the desktop user who started the program. Its command, a shell, starts this
// executable through pkexec, with the signing-in session's display and authority file handed on
// through env (pkexec clears the environment). The entry is the user's file, written with the
// user's rights only. Turning it on where nothing can raise the program says what is missing.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/gunluk.h"
#include "norvasta/platform/harf.h"
#include "norvasta/platform/linux/kullanici_dosyasi.h"
#include "norvasta/platform/ortam.h"
#include "norvasta/platform/yol.h"
#include "norvasta/sistem/otomatik_baslat_ic.h"

namespace norvasta::sistem::otomatik_baslat::ic::xdg {

using ceviri::D;
using platform::kullanici_dosyasi::Yer;

namespace {

// An entry is a few lines; anything larger in its place is not ours.
constexpr std::size_t GIRDI_SINIRI = 64 * 1024;

// A line of an entry holds neither line ends nor other control characters. Bytes that are not
// UTF-8 are spelled out for the shell, so any other byte may stand in a path.
bool yazilabilir(std::string_view s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

std::vector<std::string> parcalar(std::string_view yol) {
  std::vector<std::string> p;
  for (std::size_t bas = 0; bas <= yol.size();) {
    const auto son = std::min(yol.find('/', bas), yol.size());
    if (son > bas) p.emplace_back(yol.substr(bas, son - bas));
    bas = son + 1;
  }
  return p;
}

// The configuration folder below the home: XDG_CONFIG_HOME when it names a folder inside that
// user's home (the variable reaches us from whoever started the program, and one outside the home
// is not that user's), else ".config".
std::vector<std::string> ayar_klasoru(const std::string& ev) {
  const auto deger = platform::ortam::oku("XDG_CONFIG_HOME");
  if (deger && deger->starts_with('/')) {
    const auto ev_p = parcalar(ev);
    auto p = parcalar(*deger);
    bool gecerli = p.size() > ev_p.size() && std::equal(ev_p.begin(), ev_p.end(), p.begin());
    for (const auto& ad : p) gecerli = gecerli && ad != "." && ad != "..";
    if (gecerli) return {p.begin() + static_cast<std::ptrdiff_t>(ev_p.size()), p.end()};
  }
  return {".config"};
}

std::optional<Yer> yer() {
  auto kullanici = platform::surec::acan_kullanici();
  if (!kullanici) return std::nullopt;
  Yer y;
  y.klasorler = ayar_klasoru(kullanici->ev);
  y.klasorler.emplace_back("autostart");
  y.ad = dosya_adi();
  y.kullanici = std::move(*kullanici);
  return y;
}

void uyar(const char* alt, const std::error_code& hata) {
  gunluk::g().uyari("gorev alt=%s istisna=%s win=%s errno=%s", alt, "system_error", "-", hata.value());
}

bool adi_mi(std::string_view arguman, std::string_view ad) {
  return arguman == ad || (arguman.size() > ad.size() && arguman.ends_with(ad) &&
                           arguman[arguman.size() - ad.size() - 1] == '/');
}

// The Exec value of the entry's main group, as written (nothing when there is none).
std::optional<std::string> exec_degeri(std::string_view girdi) {
  bool grupta = false;
  std::optional<std::string> deger;
  for (std::size_t bas = 0; bas < girdi.size();) {
    const auto son = std::min(girdi.find('\n', bas), girdi.size());
    std::string_view satir = girdi.substr(bas, son - bas);
    bas = son + 1;
    if (satir.ends_with('\r')) satir.remove_suffix(1);
    if (satir.starts_with('[')) {
      grupta = satir == "[Desktop Entry]";
      continue;
    }
    const auto esit = satir.find('=');
    if (!grupta || esit == std::string_view::npos) continue;
    std::string_view anahtar = satir.substr(0, esit);
    while (anahtar.ends_with(' ')) anahtar.remove_suffix(1);
    if (anahtar != "Exec") continue;
    std::string_view d = satir.substr(esit + 1);
    while (d.starts_with(' ')) d.remove_prefix(1);
    deger = std::string(d);
  }
  return deger;
}

enum class Durum { yok, bizim, baska, okunamadi };

Durum durum(const Yer& y, std::error_code& hata) {
  const auto o = platform::kullanici_dosyasi::oku(y, GIRDI_SINIRI);
  if (o.hata) {
    hata = o.hata;
    return Durum::okunamadi;
  }
  if (!o.icerik) return Durum::yok;
  return exe_adiyla_mi(*o.icerik, exe()) ? Durum::bizim : Durum::baska;
}

QString kullanici_yok() { return D("baslangic.kullanici_yok"); }

}  // namespace

std::string dosya_adi() { return std::string(ayarlar::UYGULAMA_ADI) + ".desktop"; }

std::string exec_argumani(std::string_view arguman) {
  static constexpr std::string_view AYRILMIS = " \t\n\"'\\><~|&;$*?#()`";
  std::string tirnakli;
  if (arguman.empty() || arguman.find_first_of(AYRILMIS) != std::string_view::npos) {
    tirnakli += '"';
    for (const char c : arguman) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') tirnakli += '\\';
      tirnakli += c;
    }
    tirnakli += '"';
  } else {
    tirnakli = arguman;
  }
  // A percent would start a field code; then every backslash is escaped once more, as in any
  // string value of an entry.
  std::string sonuc;
  for (const char c : tirnakli) {
    if (c == '%') sonuc += '%';
    if (c == '\\') sonuc += '\\';
    sonuc += c;
  }
  return sonuc;
}

std::optional<std::vector<std::string>> exec_argumanlari(std::string_view deger) {
  std::string acik;
  for (std::size_t i = 0; i < deger.size(); ++i) {
    if (deger[i] == '\\' && i + 1 < deger.size()) {
      const char s = deger[++i];
      acik += s == 's' ? ' ' : s == 'n' ? '\n' : s == 't' ? '\t' : s == 'r' ? '\r' : s;
      if (s != 's' && s != 'n' && s != 't' && s != 'r' && s != '\\') acik.insert(acik.size() - 1, 1, '\\');
    } else {
      acik += deger[i];
    }
  }
  std::vector<std::string> argumanlar;
  std::string simdiki;
  bool var = false;
  bool tirnakta = false;
  for (std::size_t i = 0; i < acik.size(); ++i) {
    const char c = acik[i];
    // A doubled percent is a percent, inside quotes too.
    if (c == '%' && i + 1 < acik.size() && acik[i + 1] == '%') {
      simdiki += acik[++i];
      var = true;
    } else if (tirnakta) {
      if (c == '\\' && i + 1 < acik.size() && std::string_view("\"`$\\").find(acik[i + 1]) != std::string_view::npos) {
        simdiki += acik[++i];
      } else if (c == '"') {
        tirnakta = false;
      } else {
        simdiki += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (var) argumanlar.push_back(std::move(simdiki));
      simdiki.clear();
      var = false;
    } else if (c == '"') {
      tirnakta = var = true;
    } else {
      simdiki += c;
      var = true;
    }
  }
  if (tirnakta) return std::nullopt;
  if (var) argumanlar.push_back(std::move(simdiki));
  return argumanlar;
}

namespace {

std::mutex yukseltici_kilidi;
std::optional<std::string> pkexec_yerine;
std::optional<std::string> polkitd_yerine;

std::string pkexec() {
  std::lock_guard kilit(yukseltici_kilidi);
  return pkexec_yerine.value_or(PKEXEC);
}

// One shell word standing for these bytes exactly.
std::string kabuk_kelimesi(std::string_view bayt) {
  if (platform::harf::gecerli_utf8(bayt)) {
    std::string k = "'";
    for (const char c : bayt) k += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return k + "'";
  }
  // Bytes that are not UTF-8 come from printf's octal escapes; the rest as it is, its own
  // escapes doubled.
  std::string bicim;
  for (std::size_t i = 0; i < bayt.size();) {
    std::size_t n = 1;
    const auto b = static_cast<unsigned char>(bayt[i]);
    if (b >= 0x80) {
      n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (i + n > bayt.size() || !platform::harf::gecerli_utf8(bayt.substr(i, n))) n = 0;
    }
    if (n == 0) {
      char sekiz[5];
      std::snprintf(sekiz, sizeof sekiz, "\\%03o", b);
      bicim += sekiz;
      ++i;
      continue;
    }
    for (std::size_t k = 0; k < n; ++k, ++i) {
      const char c = bayt[i];
      if (c == '\'') {
        bicim += "'\\''";
      } else if (c == '\\') {
        bicim += "\\\\";
      } else if (c == '%') {
        bicim += "%%";
      } else {
        bicim += c;
      }
    }
  }
  return "\"$(printf '" + bicim + "')\"";
}

}  // namespace

std::string betik(std::string_view exe) {
  return "exec " + pkexec() + " " + ENV +
         " ${DISPLAY:+\"DISPLAY=$DISPLAY\"} \"XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}\""
         " ${WAYLAND_DISPLAY:+\"WAYLAND_DISPLAY=$WAYLAND_DISPLAY\"} ${XDG_RUNTIME_DIR:+\"XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR\"} " +
         kabuk_kelimesi(platform::yol::yol_baytlari(exe));
}

std::optional<QString> eksik() {
  std::string program;
  std::optional<std::string> hizmet;
  {
    std::lock_guard kilit(yukseltici_kilidi);
    program = pkexec_yerine.value_or(PKEXEC);
    hizmet = polkitd_yerine;
  }
  struct stat st {};
  // pkexec raises only as a set-user-ID program of root's.
  if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & S_ISUID) == 0) {
    return D("baslangic.pkexec_yok", {{"yol", program}});
  }
  bool var = false;
  if (hizmet) {
    var = ::stat(hizmet->c_str(), &st) == 0 && S_ISREG(st.st_mode);
  } else {
    for (const char* yol : POLKITD) var = var || (::stat(yol, &st) == 0 && S_ISREG(st.st_mode));
  }
  if (!var) return D("baslangic.polkit_yok");
  return std::nullopt;
}

void yukseltici_ayarla(std::optional<std::string> pkexec, std::optional<std::string> polkitd) {
  std::lock_guard kilit(yukseltici_kilidi);
  pkexec_yerine = std::move(pkexec);
  polkitd_yerine = std::move(polkitd);
}

bool exe_adiyla_mi(std::string_view girdi, std::string_view exe) {
  const auto deger = exec_degeri(girdi);
  if (!deger) return false;
  const auto a = exec_argumanlari(*deger);
  if (!a || a->empty()) return false;
  if (a->size() == 3 && adi_mi((*a)[0], "sh") && (*a)[1] == "-c") return (*a)[2] == betik(exe);
  // The forms written before: pkexec, env with the display, then the executable.
  std::size_t i = 0;
  if (adi_mi((*a)[i], "pkexec")) ++i;
  if (i < a->size() && adi_mi((*a)[i], "env")) {
    for (++i; i < a->size() && !(*a)[i].starts_with('/') && (*a)[i].find('=') != std::string::npos;) ++i;
  }
  return i + 1 == a->size() && (*a)[i] == exe;
}

std::string girdi_metni(std::string_view exe) {
  return "[Desktop Entry]\nType=Application\nName=" + std::string(ayarlar::UYGULAMA_ADI) + "\nExec=" +
         exec_argumani(SH) + " -c " + exec_argumani(betik(exe)) + "\n";
}

bool acik_mi() {
  const auto y = yer();
  if (!y) return false;
  std::error_code hata;
  const Durum d = durum(*y, hata);
  if (d == Durum::okunamadi) uyar("oku", hata);
  return d == Durum::bizim;
}

Sonuc ac() {
  const auto y = yer();
  if (!y) return {false, D("baslangic.olusturulamadi", {{"ayrinti", kullanici_yok()}})};
  // Nothing could raise the program at sign-in: the entry would fail there without a word.
  if (auto neden = eksik()) return {false, D("baslangic.olusturulamadi", {{"ayrinti", *neden}})};
  const std::string yol = exe();
  if (!yazilabilir(platform::yol::yol_baytlari(yol))) {
    return {false, D("baslangic.olusturulamadi", {{"ayrinti", "invalid character in the executable path"}})};
  }
  if (const auto hata = platform::kullanici_dosyasi::yaz(*y, girdi_metni(yol))) {
    uyar("yaz", hata);
    return {false, D("baslangic.olusturulamadi", {{"ayrinti", QString::fromStdString(hata.message())}})};
  }
  return {true, D("baslangic.acildi")};
}

Sonuc kapat() {
  const auto y = yer();
  if (!y) return {false, D("baslangic.silinemedi", {{"ayrinti", kullanici_yok()}})};
  std::error_code hata;
  switch (durum(*y, hata)) {
    case Durum::okunamadi:
      uyar("oku", hata);
      return {false, D("baslangic.silinemedi", {{"ayrinti", QString::fromStdString(hata.message())}})};
    // An entry for another executable is someone else's: it stays.
    case Durum::yok:
    case Durum::baska: return {true, D("baslangic.zaten_kapali")};
    case Durum::bizim: break;
  }
  if (const auto h = platform::kullanici_dosyasi::sil(*y)) {
    uyar("sil", h);
    return {false, D("baslangic.silinemedi", {{"ayrinti", QString::fromStdString(h.message())}})};
  }
  return {true, D("baslangic.kapatildi")};
}

}  // namespace norvasta::sistem::otomatik_baslat::ic::xdg
