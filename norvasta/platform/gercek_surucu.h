#pragma once
// The packet driver the program uses when it runs for real on this system (the tests that need
// no real traffic use the in-memory driver instead).

#include <filesystem>
#include <memory>
#include <optional>

#include "norvasta/platform/engel.h"
#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::platform {

// A new binding of this system's packet backend. Opening handles fails later, with the system's
// text, where the backend cannot work (no rights, no queue support). Never throws.
std::shared_ptr<paket_surucusu::PaketSurucusu> gercek_surucu();

// Why the backend's kernel programs (Linux: socket owners, counts and blocks in the kernel) are
// not in use: an error number (0 when there is none), nullopt when they are in use or the system
// has no such thing. The backend then runs its netfilter path. Loads them at the first call.
// Never throws.
std::optional<int> cekirdek_programlari_kapali() noexcept;

// Where the backend keeps what it changed on the host while it runs, so that a start after an
// unclean end puts it back, which this call does at once: the machine's run folder of the
// single-instance lock, not a data folder, so every later start finds it. Never throws.
void durum_klasoru_ayarla(const std::filesystem::path& klasor) noexcept;

// Takes down everything of the backend that a run left in this network namespace, whatever
// layout that run used: every rule carrying our label in any chain of any table, every chain of
// our own, our bits of the connection marks; then puts the host's values back from klasor (as
// durum_klasoru_ayarla). For the clean-up flag: a running instance loses its rules. Never throws.
void kalintilari_temizle(const std::filesystem::path& klasor) noexcept;

// Whether the process may divert and capture packets: root, or both CAP_NET_ADMIN and
// CAP_NET_RAW in its effective set. Never throws.
bool ag_yetkisi_var_mi();

// What enforces blocks kept by the program itself on this system, or none where the system
// firewall holds them. Creating it takes down what a run that ended uncleanly left. Never throws.
std::shared_ptr<engel::Uygulayici> gercek_engel_uygulayici();

}  // namespace norvasta::platform
