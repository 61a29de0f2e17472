#pragma once
// The packet driver the program uses when it runs for real on this system (the tests that need
// no real traffic use the in-memory driver instead).

#include <filesystem>
#include <memory>

#include "norvasta/platform/engel.h"
#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::platform {

// A new binding of this system's packet backend. Opening handles fails later, with the system's
// text, where the backend cannot work (no rights, no queue support). Never throws.
std::shared_ptr<paket_surucusu::PaketSurucusu> gercek_surucu();

// Where the backend keeps what it changed on the host while it runs (the data folder), so that a
// start after an unclean end puts it back, which this call does at once. Never throws.
void durum_klasoru_ayarla(const std::filesystem::path& klasor) noexcept;

// Whether the process may divert and capture packets: root, or both CAP_NET_ADMIN and
// CAP_NET_RAW in its effective set. Never throws.
bool ag_yetkisi_var_mi();

// What enforces blocks kept by the program itself on this system, or none where the system
// firewall holds them. Creating it takes down what a run that ended uncleanly left. Never throws.
std::shared_ptr<engel::Uygulayici> gercek_engel_uygulayici();

}  // namespace norvasta::platform
