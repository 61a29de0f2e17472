#pragma once
// The kernel packet driver's user-mode library, loaded at run time by absolute path. Our own
// function types: open (filter, layer, priority, flags), receive, send, set and get parameter,
// close; shutdown only as the mark of a 2.x library (a 1.x one lacks it and is never opened).

#include <filesystem>
#include <memory>

#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::platform::win {

// The library's file beside the running executable.
std::filesystem::path surucu_kutuphanesi();

// Loads the library at `kutuphane` and looks up every operation. Throws PaketSurucusuHatasi
// naming the library's file or the missing operation; never loads from the search path. A 1.x
// library loads, declares no FLOW layer and refuses every open without calling it.
std::shared_ptr<paket_surucusu::PaketSurucusu> kutuphaneden_yukle(const std::filesystem::path& kutuphane);

}  // namespace norvasta::platform::win
