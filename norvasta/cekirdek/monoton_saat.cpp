#include "norvasta/cekirdek/monoton_saat.h"

#include <chrono>

namespace norvasta::cekirdek::monoton_saat {

namespace {

class SistemSaati final : public Saat {
 public:
  double simdi() const override {
    // A multiply, not the division a duration<double> cast costs: this runs twice per shaped packet.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<double>(ns.count()) * 1e-9;
  }
};

}  // namespace

void Saat::bekle(std::unique_lock<std::mutex>& kilit, std::condition_variable& kosul, double sn) const {
  if (!(sn > 0)) return;
  kosul.wait_for(kilit, std::chrono::duration<double>(sn));
}

std::shared_ptr<const Saat> sistem() {
  static const std::shared_ptr<const Saat> saat = std::make_shared<SistemSaati>();
  return saat;
}

}  // namespace norvasta::cekirdek::monoton_saat
