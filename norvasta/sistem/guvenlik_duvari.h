#pragma once
// Per-program block rules. On Windows they are Windows Firewall rules written through netsh (the
// firewall is the store: nothing is kept in memory); on Linux the program keeps them itself, by
// the same names and directions, in a file of the data folder, and the packet backend enforces
// them in the kernel while the program runs. Functions that change or read rules block (up to
// 20 s per tool run) and must run on the background worker, one at a time (the check-then-act
// steps are not atomic). Paths are UTF-8 text exactly as the caller stores them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>

#include "norvasta/platform/engel.h"

#include "norvasta/sistem/sonuc.h"

namespace norvasta::sistem::guvenlik_duvari {

// The rule name of a program: prefix, file name as passed, and 8 hex digits of the SHA-1 of its
// application key. No tool run, no file access.
std::string kural_adi(std::string_view exe_yolu);

// The names earlier forms of the application key gave the program's rules (yollar::eski_anahtarlar),
// where they differ from kural_adi's: the sweeps find a re-keyed program's old rules by them.
std::vector<std::string> eski_kural_adlari(std::string_view exe_yolu);

// True when the file lies under the Windows folder ("SystemRoot", else "C:\Windows"), and on Linux
// for a system program (platform::surec::sistem_programi_mi, which reads the disk and /proc).
bool sistem_dosyasi_mi(std::string_view exe_yolu);

// One block or unblock of a batch.
struct Istek {
  std::string yol;
  bool engelle = true;
};
// Blocks and unblocks many programs, each as engelle or kaldir would; one answer per request, in
// order. The program's own table is read and written once for the whole batch (all or nothing:
// a write that fails fails every request that would have changed it); the system firewall takes
// them one at a time.
std::vector<Sonuc> toplu_uygula(const std::vector<Istek>& istekler, bool etkin = true);

// A rule of the program's name exists (either direction, enabled or not).
bool engelli_mi(std::string_view exe_yolu);

// Adds the outbound and inbound block rules (written disabled when etkin is false).
Sonuc engelle(std::string_view exe_yolu, bool etkin = true);

// Deletes every rule of the program's name. A tool that could not run is a failure.
Sonuc kaldir(std::string_view exe_yolu);

// The 8 hex digits of a rule name's " [xxxxxxxx]" end, or "" when it has none. The system
// firewall's tool writes its listing in the console's code page, where letters of a name outside
// it come back changed; the prefix and this end are ASCII and survive every code page, so the
// listing is matched by them and never by the letters between.
std::string ad_ozeti(std::string_view ad);

// Names of the system's own rules as the listing shows them, first appearance first, without
// repeats (letters outside the console's code page may have come back changed).
std::vector<std::string> bizim_kurallarimiz();

// Of the given programs, those that have a rule of their name (matched by prefix and digest):
// one listing for all. A listing that could not run gives them all, as one look-up each would
// have to assume.
std::vector<std::string> kurali_olanlar(const std::vector<std::string>& exe_yollari);

// The sweeps act on every own rule of the listing. Each acts by the exact name that one of
// `bilinen_yollar` (the programs the caller keeps rules for) gives the listed digest, else by
// the name as listed, which holds whenever its letters survived the listing.

// Switches every own rule on or off: (names switched, the failing run's trimmed output).
std::pair<int, std::optional<QString>> hepsini_etkinlestir(bool etkin,
                                                           const std::vector<std::string>& bilinen_yollar = {});

// Deletes every own rule; the number of names deleted.
int hepsini_temizle(const std::vector<std::string>& bilinen_yollar = {});

// What the sweep below did: names deleted, and one failure text per name that could not be
// deleted (or one for a listing or table that could not be read, when nothing was deleted).
struct Temizlik {
  int silinen = 0;
  std::vector<QString> hatalar;
};

// Deletes every own rule that is not of one of `istenen_yollar`. Only names of the system's own
// shape (the prefix and the digest's end) count as its own: other rules are never touched.
Temizlik istenmeyenleri_kaldir(const std::vector<std::string>& istenen_yollar,
                               const std::vector<std::string>& bilinen_yollar = {});

// Where the rules are kept: the system firewall, or the program's own table.
enum class Depo { netsh, tablo };
// Test seam: std::nullopt restores this system's store.
void depo_ayarla(std::optional<Depo> depo);

// The own table's enforcer (the packet backend's, while the program runs; none: the table is
// only kept). Setting one hands it the table's enabled rules at once; a table that cannot be read
// hands it nothing. Not on the UI thread while the worker runs.
void uygulayici_ayarla(std::shared_ptr<platform::engel::Uygulayici> uygulayici);

}  // namespace norvasta::sistem::guvenlik_duvari
