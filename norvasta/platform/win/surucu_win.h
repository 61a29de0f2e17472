#pragma once
// The kernel packet driver's user-mode library, loaded at run time by absolute path. Our own
// function types: open (filter, layer, priority, flags), receive, send, set and get parameter,
// close, shutdown (a 1.x library lacks it and is never opened). A close shuts the handle for
// receiving and wakes its receive; the take-down (bitir) sends back what the driver still held
// for it, then closes it. A FLOW handle also answers the owner questions of flows that brought no
// event (older than the handle, or met before their event) from the IP Helper tables.

#include <filesystem>
#include <memory>

#include "norvasta/platform/paket_surucusu.h"
#include "norvasta/platform/win/surec_bilgisi_win.h"

namespace norvasta::platform::win {

// The library's file beside the running executable.
std::filesystem::path surucu_kutuphanesi();

// Loads the library at `kutuphane` and looks up every operation. Throws PaketSurucusuHatasi
// naming the library's file or the missing operation; never loads from the search path. A 1.x
// library loads, declares no FLOW layer and refuses every open without calling it.
// `tablolar`: where the FLOW handles read the socket tables (the system's by default).
std::shared_ptr<paket_surucusu::PaketSurucusu> kutuphaneden_yukle(const std::filesystem::path& kutuphane,
                                                                 TabloSorgusu tablolar = sistem_tablo_sorgusu);

}  // namespace norvasta::platform::win
