#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::platform::paket_surucusu {

// No backend for this system is built in yet: loading the binding fails with a clear text, so the
// readiness check reports it instead of the engine failing later.
std::shared_ptr<PaketSurucusu> sistem_surucusu() {
  throw PaketSurucusuHatasi("No packet driver backend is available on this system.", 2);
}

}  // namespace norvasta::platform::paket_surucusu
