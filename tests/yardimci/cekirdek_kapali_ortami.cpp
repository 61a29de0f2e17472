// Linked into tests that look at the packet backend's netfilter path (its rules, its queues): the
// backend's kernel programs are turned off for the whole process and the programs it starts.
#include <cstdlib>

#include "norvasta/platform/linux/nfq/cekirdek/cekirdek_programi.h"

namespace {

namespace cp = norvasta::platform::nfq::cekirdek_programi;

[[maybe_unused]] const bool kapali = [] {
  ::setenv(cp::KAPALI_DEGISKENI, "1", 1);
  cp::kapali_zorla(true);
  return true;
}();

}  // namespace
