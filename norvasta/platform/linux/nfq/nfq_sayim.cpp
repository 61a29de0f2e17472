// The kernel programs' counts as the packet path's count records, and the sniff handle that is
// nothing but them: no rule, no copy of any packet.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "norvasta/platform/linux/nfq/nfq_ic.h"
#include "norvasta/platform/linux/nfq/nfq_soket_tablosu.h"
#include "norvasta/platform/yol.h"

namespace norvasta::platform::nfq::ic {

using paket_surucusu::Adres;
using paket_surucusu::KapaliTutamakHatasi;
using paket_surucusu::PaketSurucusuHatasi;
using Saat = std::chrono::steady_clock;

CekirdekSayimlari::CekirdekSayimlari(std::shared_ptr<cekirdek_programi::CekirdekProgrami> program, bool sinirli_haric)
    : program_(std::move(program)),
      ag_alani_(program_->ag_alanina_bagla()),
      ag_cerezi_(cekirdek_programi::ag_cerezi()),
      sinirli_haric_(sinirli_haric),
      sonraki_(Saat::now() + SAYIM_ARALIGI) {
  ProgramYollari::ortak().gerekli();
}

int CekirdekSayimlari::kalan_ms() const {
  const auto kalan = std::chrono::ceil<std::chrono::milliseconds>(sonraki_ - Saat::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(kalan, 0, SAYIM_ARALIGI.count()));
}

bool CekirdekSayimlari::oku_zamani() {
  if (bekleyen_var()) return true;
  const auto simdi = Saat::now();
  if (simdi < sonraki_) return false;
  sonraki_ = simdi + SAYIM_ARALIGI;
  okunan_.clear();
  kayitlar_.clear();
  konum_ = 0;
  program_->oku(okunan_, ag_cerezi_);
  for (const auto& s : okunan_) {
    const std::int64_t giden = s.giden - (sinirli_haric_ ? s.giden_sinirli : 0);
    const std::int64_t gelen = s.gelen - (sinirli_haric_ ? s.gelen_sinirli : 0);
    if (giden > 0) kayitlar_.push_back({s.uclar, true, giden, s.tgid, s.program});
    if (gelen > 0) kayitlar_.push_back({s.uclar, false, gelen, s.tgid, s.program});
  }
  return bekleyen_var();
}

std::size_t CekirdekSayimlari::teslim(std::span<std::uint8_t> tampon, Adres& adres) {
  const Kayit& k = kayitlar_[konum_++];
  adres = Adres{};
  adres.giden = k.giden;
  adres.ipv6 = k.uclar.ipv6;
  adres.sayim = k.bayt;
  adres.pid = k.tgid;
  adres.program = {k.program.aygit, k.program.dugum};
  return sayim_basligi(k.uclar, k.giden, tampon);
}

ProgramYollari& ProgramYollari::ortak() {
  static ProgramYollari yollar;
  return yollar;
}

void ProgramYollari::surec(std::uint32_t pid) {
  // The file the process runs now, and its path: a program started since shows as another file.
  const auto program = cekirdek_programi::program("/proc/" + std::to_string(pid) + "/exe");
  if (!program) return;
  const auto yol = SahipDizini::ortak().exe(pid);
  if (!yol || yol->empty()) return;
  std::string metin = platform::yol::yol_metni(*yol);
  std::lock_guard<std::mutex> l(kilit_);
  if (auto it = yollar_.find(*program); it != yollar_.end()) {
    if (it->second != metin) it->second = std::move(metin);
    return;
  }
  if (yollar_.size() >= EN_COK) yollar_.clear();  // a storm of programs: learnt again from the next events
  yollar_.emplace(*program, std::move(metin));
}

std::optional<std::string> ProgramYollari::yol(const cekirdek_programi::Program& program) const {
  std::lock_guard<std::mutex> l(kilit_);
  const auto it = yollar_.find(program);
  if (it == yollar_.end()) return std::nullopt;
  return it->second;
}

void sinirlilari_ayarla(cekirdek_programi::CekirdekProgrami& program, const std::vector<std::string>& yollar) {
  std::map<cekirdek_programi::Program, std::uint32_t> durumlar;
  for (const auto& yol : yollar) {
    // The program the path leads to (links followed), as the kernel names a running one's file.
    if (const auto p = cekirdek_programi::program(platform::yol::utf8_yol(yol).native())) {
      durumlar[*p] = cekirdek_programi::SINIRLI;
    }
  }
  program.durumlari_ayarla(cekirdek_programi::SINIRLI, durumlar);
}

namespace {

class CekirdekDinlemeArka final : public paket_surucusu::TutamakArka {
 public:
  CekirdekDinlemeArka(std::shared_ptr<cekirdek_programi::CekirdekProgrami> program, std::shared_ptr<Olcum> olcum,
                      std::shared_ptr<YeniBaglantilar> yeni)
      : sayimlar_(std::move(program), false), olcum_(std::move(olcum)) {
    // A flow's owner is found from the tracker's new-connection events, which the flow handle
    // reads while a handle relies on them: no packet of the flow comes here to ask for it.
    if (yeni->dinleyen.load(std::memory_order_acquire) > 0) {
      yeni_ = std::move(yeni);
      yeni_->bekleyen.fetch_add(1, std::memory_order_acq_rel);
    }
    olcum_->grup = 0;
  }
  ~CekirdekDinlemeArka() override { birak(); }
  void bitir() noexcept override { birak(); }

  void parametre_ayarla(paket_surucusu::Parametre, std::uint64_t) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
  }

  std::size_t al(std::span<std::uint8_t> tampon, Adres& adres) override {
    for (;;) {
      if (u_.kapali()) throw KapaliTutamakHatasi();
      if (sayimlar_.oku_zamani()) return sayimlar_.teslim(tampon, adres);
      u_.bekle(-1, std::max(1, sayimlar_.kalan_ms()));
    }
  }

  void gonder(std::span<const std::uint8_t>, const Adres&) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
    throw PaketSurucusuHatasi("A sniffing handle cannot send packets.", EPERM);
  }

  void kapat() override { u_.kapat(); }

 private:
  void birak() noexcept {
    if (yeni_) yeni_->bekleyen.fetch_sub(1, std::memory_order_acq_rel);
    yeni_.reset();
  }

  Uyandirici u_;
  CekirdekSayimlari sayimlar_;
  std::shared_ptr<Olcum> olcum_;
  std::shared_ptr<YeniBaglantilar> yeni_;  // set while this handle relies on the flow handle's events
};

}  // namespace

std::unique_ptr<TutamakArka> cekirdek_dinleme_ac(std::shared_ptr<cekirdek_programi::CekirdekProgrami> program,
                                                 std::shared_ptr<Olcum> olcum, std::shared_ptr<YeniBaglantilar> yeni) {
  return std::make_unique<CekirdekDinlemeArka>(std::move(program), std::move(olcum), std::move(yeni));
}

}  // namespace norvasta::platform::nfq::ic
