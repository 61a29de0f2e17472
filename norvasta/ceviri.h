#pragma once
// Translation catalogue: every user-visible text is looked up by key in the language files
// beside the executable. A lookup never fails; it may run on the UI thread and the worker.
// Only the UI thread changes the language; a lookup running meanwhile sees either the old or
// the new tables, each of them whole (tables are immutable and swapped under a short lock).

#include <array>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <QString>

namespace norvasta::ceviri {

// One offered language: its code, its name in its own language and its Qt locale name.
struct Dil {
  std::string_view kod;
  std::string_view ad;
  std::string_view yerel;
};

// The offered languages in menu order.
inline constexpr std::array<Dil, 10> DILLER{{
    {"tr", "Türkçe", "tr_TR"},
    {"en", "English", "en_US"},
    {"zh", "中文（简体）", "zh_CN"},
    {"es", "Español", "es_ES"},
    {"ar", "العربية", "ar_SA"},
    {"pt", "Português (Brasil)", "pt_BR"},
    {"fr", "Français", "fr_FR"},
    {"ru", "Русский", "ru_RU"},
    {"de", "Deutsch", "de_DE"},
    {"hi", "हिन्दी", "hi_IN"},
}};

// The codes of DILLER, in the same order.
inline constexpr std::array<std::string_view, DILLER.size()> KODLAR = [] {
  std::array<std::string_view, DILLER.size()> kodlar{};
  for (std::size_t i = 0; i < DILLER.size(); ++i) kodlar[i] = DILLER[i].kod;
  return kodlar;
}();

// Right-to-left languages.
inline constexpr std::array<std::string_view, 1> SAGDAN_SOLA{"ar"};

// The fallback language: its file is loaded first and fills every gap of the others.
inline constexpr std::string_view YEDEK = "en";

// The OS this build shows its texts for, as the Linux forms and help paragraphs name it.
#ifdef _WIN32
inline constexpr std::string_view ISLETIM = "windows";
#else
inline constexpr std::string_view ISLETIM = "linux";
#endif

// A text that names Windows (its firewall, its sign-in, its appearance) has a Linux form under
// the key followed by this suffix in the same file; on Linux that form is the key's text.
inline constexpr std::string_view LINUX_EKI = ".linux";

// A help page's text for one OS: a paragraph between the lines "::: linux" (or "::: windows")
// and ":::" stays only for that OS, and the fence lines go. Unfenced text is kept for both.
QString isletime_gore(const QString& sayfa, std::string_view isletim = ISLETIM);

// Makes kod the active language and returns the code actually set: a code that is not one of
// KODLAR (compared exactly, so case matters) becomes YEDEK. Reads at most one file: that of a
// language not loaded before in this run. UI thread.
std::string dili_ayarla(std::string_view kod);

// The active language code ("en" until dili_ayarla chooses another).
std::string aktif_dil();

// The Qt locale name of kod, or of the active language when kod is empty; "en_US" for a code
// that is not offered.
std::string yerel_ayar(std::string_view kod = {});

// True when kod (or the active language when kod is empty) is written right to left.
bool sagdan_sola(std::string_view kod = {});

// The language of the system locale when it is offered (de_AT gives "de"), else "en".
std::string sistem_dili();
// The same for a given locale name such as "pt_PT" (what sistem_dili does with Qt's answer).
std::string yerel_adindan_dil(std::string_view yerel_adi);

// Where the language files are read from: the folder "norvasta/diller" beside the running executable.
std::filesystem::path varsayilan_dizin();

// Points the catalogue at another folder of language files and starts afresh: every loaded
// table is dropped and English is loaded again from there and made active. A seam for tests
// and tools; the program itself never calls it.
void dizin_ayarla(const std::filesystem::path& dizin);

// One named value for a "{name}" placeholder, in its ordinary text form.
class Deger {
 public:
  Deger(const QString& s) : metin_(s) {}                              // NOLINT(google-explicit-constructor)
  Deger(const char* s) : metin_(QString::fromUtf8(s)) {}              // NOLINT(google-explicit-constructor)
  Deger(std::string_view s) : metin_(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))) {}  // NOLINT
  Deger(const std::string& s) : Deger(std::string_view(s)) {}         // NOLINT(google-explicit-constructor)
  // Numbers in the digits of the active language (its locale), without group marks, so a text
  // never mixes two forms of digits.
  Deger(int n) : Deger(static_cast<long long>(n)) {}                  // NOLINT(google-explicit-constructor)
  Deger(long n) : Deger(static_cast<long long>(n)) {}                 // NOLINT(google-explicit-constructor)
  Deger(long long n);                                                 // NOLINT(google-explicit-constructor)
  Deger(unsigned n) : Deger(static_cast<unsigned long long>(n)) {}    // NOLINT(google-explicit-constructor)
  Deger(unsigned long n) : Deger(static_cast<unsigned long long>(n)) {}  // NOLINT(google-explicit-constructor)
  Deger(unsigned long long n);                                        // NOLINT(google-explicit-constructor)
  Deger(double d);                                                    // NOLINT(google-explicit-constructor)

  const QString& metin() const { return metin_; }

 private:
  QString metin_;
};

using Degerler = std::initializer_list<std::pair<std::string_view, Deger>>;

// Outside text (a program's name, a profile's name) as the window shows it: every
// bidirectional control in it made visible as "[U+202E]" and the whole isolated (FSI ... PDI),
// so it neither reorders itself nor the text around it. Empty stays empty. Only for showing.
QString yalitilmis(const QString& metin);
// The same without the isolate, for text that is isolated as a whole elsewhere (a path).
QString yonler_gorunur(const QString& metin);

// The text of a key: active language, else English, else the key itself. Without values the
// text comes back exactly as found; with values each "{name}" is filled ("{{"/"}}" are single
// braces); a text that cannot be filled (a name without a value, "{}", "{0}", anything after
// the name inside the braces, a lone brace) comes back unformatted.
QString D(std::string_view anahtar);
QString D(std::string_view anahtar, Degerler degerler);

// A text that shows a count: where the active language writes that count with the singular (1 in
// English, 0 and 1 in French), the key's form under TEKIL_EKI ("1 entry"), else the key's own
// text ("2 entries"). Languages whose texts are worded for any count have no singular form.
inline constexpr std::string_view TEKIL_EKI = ".bir";
QString D_sayili(std::string_view anahtar, long long sayi, Degerler degerler);
// Whether the language kod writes the count sayi with the singular form (exposed for tests).
bool _tekil_mi(std::string_view kod, long long sayi);

}  // namespace norvasta::ceviri
