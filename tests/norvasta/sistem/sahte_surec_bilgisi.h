#pragma once
// Test doubles of the engine's tests: a monotonic clock moved by hand, and the shared in-memory
// process facility under the name these tests use.

#include <atomic>

#include "norvasta/cekirdek/monoton_saat.h"
#include "tests/yardimci/sahte_surec_bilgisi.h"

namespace norvasta::test {

class ElSaati final : public cekirdek::monoton_saat::Saat {
 public:
  double simdi() const override { return t.load(); }
  std::atomic<double> t{1000.0};
};

using SahteBilgi = SahteSurecBilgisi;

}  // namespace norvasta::test
