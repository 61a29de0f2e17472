#pragma once
// Running a system tool (netsh, schtasks) as a child process: an argument list, never a shell;
// standard input from the null device; output and error captured apart; a time-out that ends
// the tool. Safe to call from several threads at once. Never throws for the tool.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvasta::platform::arac {

enum class HataTuru {
  yok,            // the tool ran and ended; its exit code is in cikis_kodu
  baslatilamadi,  // the tool could not be started (missing, not executable, no resources)
  zaman_asimi,    // the tool did not end in time and was killed
  sistem,         // another OS error while running or waiting for it
};

// The character set a tool writes its text in: its console's own (the OEM code page on Windows,
// the locale's elsewhere), which loses the letters outside it, or UTF-8, which loses none.
enum class Kodlama { sistem, utf8 };

struct Sonuc {
  int cikis_kodu = 0;
  std::string cikti;         // standard output, raw bytes
  std::string hata_ciktisi;  // standard error, raw bytes
  HataTuru hata = HataTuru::yok;
  std::optional<long> win_kodu;   // Windows error code of the failure, when it has one
  std::optional<int> errno_kodu;  // C runtime error number of the failure, when it has one
  std::string hata_metni;         // the failure's message (never a path); empty when it ran
  Kodlama kodlama = Kodlama::sistem;  // how the tool was set to write; decode with metne_coz

  bool calisti() const { return hata == HataTuru::yok; }
};

// Absolute path of a system tool ("netsh", "schtasks"): always inside one folder, never looked
// up through the search path (the program runs elevated and must not be hijacked).
std::filesystem::path yol(std::string_view ad);

// Test seam: the folder tools are taken from; std::nullopt restores the system folder.
void klasor_ayarla(std::optional<std::filesystem::path> klasor);

// Runs the tool `ad` with `argumanlar` (without the program name) and waits at most
// `zaman_asimi`; on time-out the tool and its process group are killed. With Kodlama::utf8 the
// tool is set to write UTF-8 (on Windows its console's output code page; elsewhere its locale);
// where that cannot be set up it runs as with Kodlama::sistem, and Sonuc::kodlama says so.
Sonuc calistir(std::string_view ad, const std::vector<std::string>& argumanlar, std::chrono::milliseconds zaman_asimi,
               Kodlama kodlama = Kodlama::sistem);

// The command line the Microsoft C runtime splits back into exactly these arguments:
// separated by one blank; an argument that is empty or holds a blank or tab is enclosed in
// double quotes; a double quote becomes \" with the backslashes before it doubled, and
// backslashes before a closing quote are doubled. Pure.
std::string komut_satiri(const std::vector<std::string>& argumanlar);

// Captured bytes as UTF-8 text, read in the system's code page or as UTF-8: undecodable bytes
// become U+FFFD, CR LF and a lone CR become LF. Never fails.
std::string metne_coz(std::string_view bayt, Kodlama kodlama = Kodlama::sistem);

// Name of a failure kind for the log ("-" for none).
std::string_view tur_adi(HataTuru tur);

}  // namespace norvasta::platform::arac
