#include "norvasta/cekirdek/sekillendirici.h"

#include <cmath>

namespace norvasta::cekirdek::sekillendirici {

Kova::Kova(double hiz_bayt_sn, std::shared_ptr<const monoton_saat::Saat> saat)
    : hiz_(hiz_bayt_sn), burst_sn_(ayarlar::KOVA_BURST_SN), sonraki_(0.0), saat_(std::move(saat)) {
  if (!(hiz_ > 0) || !std::isfinite(hiz_)) throw std::invalid_argument("Kova: hiz pozitif olmali");
  if (!saat_) throw std::invalid_argument("Kova: saat yok");
  sonraki_ = saat_->simdi();
}

double Kova::zamanla(std::int64_t boyut) { return zamanla(boyut, saat_->simdi()); }

double Kova::zamanla(std::int64_t boyut, double simdi) {
  const double en_erken = simdi - burst_sn_;
  // An idle bucket keeps at most burst_sn of credit.
  if (sonraki_ < en_erken) sonraki_ = en_erken;
  const double gonderim = sonraki_;
  sonraki_ += static_cast<double>(boyut) / hiz_;
  son_ = {gonderim, sonraki_, boyut};
  return gonderim;
}

void Kova::geri_al(std::int64_t boyut) {
  // No clamp: the next zamanla raises the clock again, so a refund never exceeds the burst credit.
  // The packet timed last gets its exact starting point back: adding and subtracting the same
  // quotient can be off by a rounding step, and the clock would drift with every refund.
  if (son_.boyut == boyut && son_.sonra == sonraki_) {
    sonraki_ = son_.once;
    son_ = {};
    return;
  }
  sonraki_ -= static_cast<double>(boyut) / hiz_;
}

}  // namespace norvasta::cekirdek::sekillendirici
