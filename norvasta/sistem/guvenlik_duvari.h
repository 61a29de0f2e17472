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

// True when the file lies under the Windows folder ("SystemRoot", else "C:\Windows").
bool sistem_dosyasi_mi(std::string_view exe_yolu);

// A rule of the program's name exists (either direction, enabled or not).
bool engelli_mi(std::string_view exe_yolu);

// Adds the outbound and inbound block rules (written disabled when etkin is false).
Sonuc engelle(std::string_view exe_yolu, bool etkin = true);

// Deletes every rule of the program's name. A tool that could not run is a failure.
Sonuc kaldir(std::string_view exe_yolu);

// Names of the system's own rules, first appearance first, without repeats.
std::vector<std::string> bizim_kurallarimiz();

// Of the given programs, those that have a rule of their name: one listing for all. A listing
// that could not run gives them all, as one look-up each would have to assume.
std::vector<std::string> kurali_olanlar(const std::vector<std::string>& exe_yollari);

// Switches every own rule on or off: (names switched, the failing run's trimmed output).
std::pair<int, std::optional<QString>> hepsini_etkinlestir(bool etkin);

// Deletes every own rule; the number of names deleted.
int hepsini_temizle();

// Where the rules are kept: the system firewall, or the program's own table.
enum class Depo { netsh, tablo };
// Test seam: std::nullopt restores this system's store.
void depo_ayarla(std::optional<Depo> depo);

// The own table's enforcer (the packet backend's, while the program runs; none: the table is
// only kept). Setting one hands it the table's enabled rules at once; a table that cannot be read
// hands it nothing. Not on the UI thread while the worker runs.
void uygulayici_ayarla(std::shared_ptr<platform::engel::Uygulayici> uygulayici);

}  // namespace norvasta::sistem::guvenlik_duvari
