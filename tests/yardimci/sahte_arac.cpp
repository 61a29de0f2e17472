// A stand-in for netsh and schtasks in tests. Installed under those names in a folder; keeps the
// firewall rules and the logon task in "durum.json" beside itself, appends its arguments to
// "kayit.jsonl", and follows "senaryo.json" to fail, print raw bytes or hang. Like the real
// tools it writes its rule listing in its console's code page (its locale's here), and reads a task from a
// definition file in UTF-16 LE with its byte-order mark ("/xml"), keeping the file's text and
// path.
//
// senaryo.json: a list of steps, the first matching one applies:
//   {"arac": "netsh", "alt": "add", "iceren": "dir=in", "kez": 1,
//    "kod": 5, "cikti": "text", "hata": "text", "cikti_hex": "ff00", "bekle_ms": 60000}
// "alt" is the sub-command ("add", "/create", ...), "iceren" an argument that must be present,
// "kez" how many times the step applies (missing: always). A step with "kod" answers instead of
// the tool; "bekle_ms" sleeps first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#ifdef _WIN32
// windows.h first: shellapi.h builds on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

fs::path klasor;

Json oku(const std::string& ad, Json varsayilan) {
  std::ifstream f(klasor / ad, std::ios::binary);
  if (!f) return varsayilan;
  return Json::parse(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
}

void yaz(const std::string& ad, const Json& deger) {
  std::ofstream f(klasor / ad, std::ios::binary | std::ios::trunc);
  f << deger.dump(2);
}

std::string onalti_coz(const std::string& hex) {
  std::string sonuc;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    sonuc += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return sonuc;
}

// "name=x" among the arguments: its value.
std::string deger(const std::vector<std::string>& a, const std::string& anahtar) {
  for (const std::string& s : a) {
    if (s.rfind(anahtar + "=", 0) == 0) return s.substr(anahtar.size() + 1);
  }
  return {};
}

bool var_mi(const std::vector<std::string>& a, const std::string& s) {
  for (const std::string& x : a) {
    if (x == s) return true;
  }
  return false;
}

std::string sonraki(const std::vector<std::string>& a, const std::string& s) {
  for (std::size_t i = 0; i + 1 < a.size(); ++i) {
    if (a[i] == s) return a[i + 1];
  }
  return {};
}

// A step of the script for this run, consumed when it has a count.
bool senaryo(const std::string& arac, const std::string& alt, const std::vector<std::string>& a) {
  Json adimlar = oku("senaryo.json", Json::array());
  for (Json& adim : adimlar) {
    if (adim.value("arac", arac) != arac || adim.value("alt", alt) != alt) continue;
    if (adim.contains("iceren") && !var_mi(a, adim["iceren"].get<std::string>())) continue;
    if (adim.contains("kez")) {
      if (adim["kez"].get<int>() <= 0) continue;
      adim["kez"] = adim["kez"].get<int>() - 1;
      yaz("senaryo.json", adimlar);
    }
    if (adim.contains("bekle_ms")) std::this_thread::sleep_for(std::chrono::milliseconds(adim["bekle_ms"].get<int>()));
    if (!adim.contains("kod")) return false;
    std::string cikti = adim.value("cikti", "") + onalti_coz(adim.value("cikti_hex", ""));
    std::fwrite(cikti.data(), 1, cikti.size(), stdout);
    const std::string hata = adim.value("hata", "");
    std::fwrite(hata.data(), 1, hata.size(), stderr);
    std::fflush(nullptr);
    std::exit(adim["kod"].get<int>());
  }
  return false;
}

constexpr const char* ESLESME_YOK = "\r\nNo rules match the specified criteria.\r\n";

// Text as the real tool writes it to a pipe: in its console's output code page (on Windows), or
// in its locale's character set, a letter outside it replaced by a look-alike or "?". Elsewhere
// (no code pages) every non-ASCII letter becomes "?" unless the locale is a UTF-8 one.
std::string konsol_metni(const std::string& utf8) {
#ifdef _WIN32
  if (utf8.empty()) return utf8;
  UINT sayfa = ::GetConsoleOutputCP();
  if (sayfa == 0) sayfa = CP_OEMCP;
  if (sayfa == CP_UTF8) return utf8;
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring g(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), g.data(), n);
  const int m = ::WideCharToMultiByte(sayfa, 0, g.data(), n, nullptr, 0, nullptr, nullptr);
  std::string sonuc(static_cast<std::size_t>(m), '\0');
  ::WideCharToMultiByte(sayfa, 0, g.data(), n, sonuc.data(), m, nullptr, nullptr);
  return sonuc;
#else
  const char* yerel = std::getenv("LC_ALL");
  if (yerel == nullptr || *yerel == '\0') yerel = std::getenv("LC_CTYPE");
  if (yerel == nullptr || *yerel == '\0') yerel = std::getenv("LANG");
  const std::string y = yerel != nullptr ? yerel : "";
  if (y.find("UTF-8") != std::string::npos || y.find("utf8") != std::string::npos) return utf8;
  std::string sonuc;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      sonuc += utf8[i];
    } else if ((b & 0xC0) != 0x80) {
      sonuc += '?';  // the first byte of a letter; its continuation bytes are dropped
    }
  }
  return sonuc;
#endif
}

void kurali_yaz(const Json& k) {
  std::cout << "\r\nRule Name:                            " << konsol_metni(k["name"].get<std::string>()) << "\r\n"
            << "----------------------------------------------------------------------\r\n"
            << "Enabled:                              " << (k["enable"] == "yes" ? "Yes" : "No") << "\r\n"
            << "Direction:                            " << (k["dir"] == "out" ? "Out" : "In") << "\r\n"
            << "Program:                              " << konsol_metni(k["program"].get<std::string>()) << "\r\n"
            << "Action:                               Block\r\n";
}

int netsh(const std::vector<std::string>& a) {
  if (a.size() < 3 || a[0] != "advfirewall" || a[1] != "firewall") {
    std::cout << "The following command was not found.\r\n";
    return 1;
  }
  const std::string alt = a[2];
  if (senaryo("netsh", alt, a)) return 0;
  Json durum = oku("durum.json", Json::object());
  Json& kurallar = durum["kurallar"];
  if (kurallar.is_null()) kurallar = Json::array();
  const std::string ad = deger(a, "name");
  if (alt == "show") {
    int n = 0;
    for (const Json& k : kurallar) {
      if (ad == "all" || k["name"] == ad) {
        kurali_yaz(k);
        ++n;
      }
    }
    if (n == 0) {
      std::cout << ESLESME_YOK;
      return 1;
    }
    std::cout << "Ok.\r\n";
    return 0;
  }
  if (alt == "add") {
    kurallar.push_back({{"name", ad},
                        {"dir", deger(a, "dir")},
                        {"action", deger(a, "action")},
                        {"program", deger(a, "program")},
                        {"enable", deger(a, "enable")}});
    yaz("durum.json", durum);
    std::cout << "Ok.\r\n\r\n";
    return 0;
  }
  if (alt == "delete" || alt == "set") {
    Json kalan = Json::array();
    int n = 0;
    for (Json& k : kurallar) {
      if (k["name"] != ad) {
        kalan.push_back(k);
        continue;
      }
      ++n;
      if (alt == "set") {
        k["enable"] = deger(a, "enable");
        kalan.push_back(k);
      }
    }
    if (n == 0) {
      std::cout << ESLESME_YOK;
      return 1;
    }
    kurallar = kalan;
    yaz("durum.json", durum);
    std::cout << (alt == "set" ? "\r\nUpdated " : "\r\nDeleted ") << n << " rule(s).\r\nOk.\r\n\r\n";
    return 0;
  }
  std::cout << "The following command was not found.\r\n";
  return 1;
}

// A task definition file as UTF-8; empty when it is missing or not UTF-16 LE with its mark.
std::string tanim_oku(const std::string& yol) {
  std::ifstream f(fs::u8path(yol), std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < 2 || b.size() % 2 != 0 || b.compare(0, 2, "\xFF\xFE") != 0) return {};
  std::string sonuc;
  for (std::size_t i = 2; i < b.size(); i += 2) {
    char32_t c = static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < b.size()) {
      const char32_t d = static_cast<unsigned char>(b[i + 2]) | (static_cast<unsigned char>(b[i + 3]) << 8);
      c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
      i += 2;
    }
    if (c < 0x80) {
      sonuc += static_cast<char>(c);
    } else if (c < 0x800) {
      sonuc += static_cast<char>(0xC0 | (c >> 6));
      sonuc += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      sonuc += static_cast<char>(0xE0 | (c >> 12));
      sonuc += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      sonuc += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      sonuc += static_cast<char>(0xF0 | (c >> 18));
      sonuc += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      sonuc += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      sonuc += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return sonuc;
}

int schtasks(const std::vector<std::string>& a) {
  if (a.empty()) return 1;
  const std::string alt = a[0];
  if (senaryo("schtasks", alt, a)) return 0;
  Json durum = oku("durum.json", Json::object());
  const std::string ad = sonraki(a, "/tn");
  const bool var = durum.contains("gorev") && durum["gorev"]["tn"] == ad;
  if (alt == "/query") {
    if (!var) {
      std::cerr << "ERROR: The system cannot find the file specified.\r\n";
      return 1;
    }
    std::cout << "\r\nFolder: \\\r\nTaskName                                 Next Run Time          Status\r\n"
              << ad << "\r\n";
    return 0;
  }
  if (alt == "/create") {
    if (var && !var_mi(a, "/f")) {
      std::cerr << "ERROR: Cannot create a file when that file already exists.\r\n";
      return 1;
    }
    Json gorev = {{"tn", ad}};
    if (var_mi(a, "/xml")) {
      // The definition as the real tool takes it: UTF-16 LE after its byte-order mark.
      const std::string dosya = sonraki(a, "/xml");
      const std::string xml = tanim_oku(dosya);
      if (xml.empty()) {
        std::cerr << "ERROR: The task XML is malformed.\r\n";
        return 1;
      }
      gorev["xml"] = xml;
      gorev["xml_dosyasi"] = dosya;
    } else {
      gorev["tr"] = sonraki(a, "/tr");
      gorev["sc"] = sonraki(a, "/sc");
      gorev["rl"] = sonraki(a, "/rl");
    }
    durum["gorev"] = gorev;
    yaz("durum.json", durum);
    std::cout << "SUCCESS: The scheduled task \"" << ad << "\" has successfully been created.\r\n";
    return 0;
  }
  if (alt == "/delete") {
    if (!var) {
      std::cerr << "ERROR: The system cannot find the file specified.\r\n";
      return 1;
    }
    durum.erase("gorev");
    yaz("durum.json", durum);
    std::cout << "SUCCESS: The scheduled task \"" << ad << "\" was successfully deleted.\r\n";
    return 0;
  }
  std::cerr << "ERROR: Invalid argument/option.\r\n";
  return 1;
}

}  // namespace

#ifdef _WIN32
namespace {

// The arguments as the C runtime splits the UTF-16 command line, in UTF-8: argv holds them in the
// ANSI code page, which loses letters outside it.
std::vector<std::string> sahte_arac_argumanlari() {
  int n = 0;
  wchar_t** w = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  std::vector<std::string> sonuc;
  for (int i = 0; w != nullptr && i < n; ++i) {
    const int boyut = ::WideCharToMultiByte(CP_UTF8, 0, w[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(boyut > 0 ? boyut - 1 : 0), '\0');
    if (boyut > 1) ::WideCharToMultiByte(CP_UTF8, 0, w[i], -1, s.data(), boyut, nullptr, nullptr);
    sonuc.push_back(std::move(s));
  }
  ::LocalFree(w);
  return sonuc;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  // The tools' own line ends and raw bytes, untranslated.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  const std::vector<std::string> tum = sahte_arac_argumanlari();
  const fs::path kendisi = fs::u8path(tum.at(0));
#else
  const std::vector<std::string> tum(argv, argv + argc);
  const fs::path kendisi = argv[0];
#endif
  klasor = kendisi.parent_path();
  std::vector<std::string> a(tum.begin() + 1, tum.end());
  // Started without arguments, as a console's stand-by: it waits for its input to end, and is
  // no run of the tool.
  if (a.empty()) {
    std::string girdi;
    while (std::getline(std::cin, girdi)) {
    }
    return 0;
  }
  // Installed as netsh.exe and schtasks.exe on Windows.
  const std::string ad = kendisi.stem().string();
  {
    std::vector<std::string> satir = {ad};
    satir.insert(satir.end(), a.begin(), a.end());
    std::ofstream kayit(klasor / "kayit.jsonl", std::ios::binary | std::ios::app);
    kayit << Json(satir).dump() << "\n";
  }
  if (ad == "netsh") return netsh(a);
  if (ad == "schtasks") return schtasks(a);
  return 2;
}
