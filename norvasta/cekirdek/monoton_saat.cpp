#include "norvasta/cekirdek/monoton_saat.h"

#include <chrono>

namespace norvasta::cekirdek::monoton_saat {

namespace {

class SistemSaati final : public Saat {
 public:
  double simdi() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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
