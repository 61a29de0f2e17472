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

// program_ has to be initialised before ag_alani_, which calls through it. The first read falls
// due one whole interval after construction.
CekirdekSayimlari::CekirdekSayimlari(std::shared_ptr<cekirdek_programi::CekirdekProgrami> program, bool sinirli_haric)
    : program_(std::move(program)),
      ag_alani_(program_->ag_alanina_bagla()),
      ag_cerezi_(cekirdek_programi::ag_cerezi()),
      sinirli_haric_(sinirli_haric),
      sonraki_(Saat::now() + SAYIM_ARALIGI) {
  program_->okunacak(ag_cerezi_);
  ProgramYollari::ortak().gerekli();
}

int CekirdekSayimlari::kalan_ms() const {
  // Rounded up so that a wait does not end just before the read is due: 0.4 ms left gives 1. An
  // overdue read gives 0.
  const auto kalan = std::chrono::ceil<std::chrono::milliseconds>(sonraki_ - Saat::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(kalan, 0, SAYIM_ARALIGI.count()));
}

// Says whether teslim has a record to hand out. The kernel is read again only once the previous
// batch is used up and the interval has passed, so clearing the records here loses none.
bool CekirdekSayimlari::oku_zamani() {
  if (bekleyen_var()) return true;
  const auto simdi = Saat::now();
  if (simdi < sonraki_) return false;
  // Counted from now, not from the missed deadline, so a late caller does one read instead of
  // several in a row to catch up.
  sonraki_ = simdi + SAYIM_ARALIGI;
  okunan_.clear();
  kayitlar_.clear();
  konum_ = 0;
  program_->oku(okunan_, ag_cerezi_);
  ProgramYollari& yollar = ProgramYollari::ortak();
  for (const auto& s : okunan_) {
    // A program whose process started before the events were read: named from that process.
    if (s.tgid != 0 && (s.program.aygit != 0 || s.program.dugum != 0) && s.program != son_bilinmeyen_ &&
        !yollar.bilinir_mi(s.program)) {
      // Remembered even if the lookup fails, so a run of counts from one program that cannot be
      // named asks for its process once.
      son_bilinmeyen_ = s.program;
      yollar.surec(s.tgid);
    }
    // With sinirli_haric_ set, the limited bytes are taken out: 1000 sent, 300 of them limited,
    // leaves 700. A direction left with nothing yields no record, so an entry gives zero, one or
    // two.
    const std::int64_t giden = s.giden - (sinirli_haric_ ? s.giden_sinirli : 0);
    const std::int64_t gelen = s.gelen - (sinirli_haric_ ? s.gelen_sinirli : 0);
    if (giden > 0) kayitlar_.push_back({s.uclar, true, giden, s.tgid, s.program});
    if (gelen > 0) kayitlar_.push_back({s.uclar, false, gelen, s.tgid, s.program});
  }
  return bekleyen_var();
}

// Call only after oku_zamani returned true: konum_ is not checked against the end here. The buffer
// gets just a header made from the endpoints; the byte count travels in adres.sayim.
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

// Learns the path of the program a process runs, keyed by the file's identity. The process may be
// gone by now, in which case nothing is stored. The lookups come before the lock, so other threads
// do not wait on them.
void ProgramYollari::surec(std::uint32_t pid) {
  // The file the process runs now, and its path: a program started since shows as another file.
  const auto program = cekirdek_programi::program("/proc/" + std::to_string(pid) + "/exe");
  if (!program) return;
  const auto yol = SahipDizini::ortak().exe(pid);
  if (!yol || yol->empty()) return;
  std::string metin = platform::yol::yol_metni(*yol);
  std::lock_guard<std::mutex> l(kilit_);
  // A known program is updated before the size check, so a renamed file does not empty a full
  // table.
  if (auto it = yollar_.find(*program); it != yollar_.end()) {
    if (it->second != metin) it->second = std::move(metin);
    return;
  }
  if (yollar_.size() >= EN_COK) yollar_.clear();  // a storm of programs: learnt again from the next events
  yollar_.emplace(*program, std::move(metin));
}

bool ProgramYollari::bilinir_mi(const cekirdek_programi::Program& program) const {
  std::lock_guard<std::mutex> l(kilit_);
  return yollar_.count(program) != 0;
}

// Returns a copy, since another thread may change or clear the table once the lock is released.
std::optional<std::string> ProgramYollari::yol(const cekirdek_programi::Program& program) const {
  std::lock_guard<std::mutex> l(kilit_);
  const auto it = yollar_.find(program);
  if (it == yollar_.end()) return std::nullopt;
  return it->second;
}

// Resolves symbolic links so that the result can match the executable paths YolDurumlari compares
// it with. A path that cannot be resolved, such as one that does not exist, is returned as given.
std::string program_yolu(const std::string& yol) {
  std::error_code hata;
  const auto dosya = platform::yol::utf8_yol(yol);
  auto gercek = std::filesystem::canonical(dosya, hata);
  return hata ? dosya.native() : gercek.native();
}

YolDurumlari& YolDurumlari::ortak() {
  static YolDurumlari durumlar;
  return durumlar;
}

// Replaces everything one source had set and leaves the other sources alone; an empty map
// withdraws it. A path with no file yet gets no state here but stays in k.yollar, so calistirdi
// can match it when it is run.
void YolDurumlari::ayarla(cekirdek_programi::CekirdekProgrami& program, std::uint32_t kaynak_bitleri,
                          const std::map<std::string, std::uint32_t>& yollar) {
  std::lock_guard<std::mutex> l(kilit_);
  Kaynak& k = kaynaklar_[kaynak_bitleri];
  k.yollar = yollar;
  k.durumlar.clear();
  for (const auto& [yol, bitler] : yollar) {
    // Bits are merged because two paths can lead to the same file: hard links carrying 1 and 2
    // give it 3.
    if (const auto p = cekirdek_programi::program(yol)) k.durumlar[*p] |= bitler;
  }
  if (!yollar.empty()) {
    // A process whose file was replaced or removed since it started runs a file the path no
    // longer leads to; the kernel names the one it runs.
    SahipDizini& dizin = SahipDizini::ortak();
    for (const std::uint32_t pid : dizin.surecler()) {
      const auto exe = dizin.exe(pid);
      const auto it = exe ? yollar.find(*exe) : yollar.end();
      if (it == yollar.end()) continue;
      if (const auto p = cekirdek_programi::program("/proc/" + std::to_string(pid) + "/exe")) {
        k.durumlar[*p] |= it->second;
      }
    }
  }
  program.durumlari_ayarla(kaynak_bitleri, k.durumlar);
  yerleri_yaz(program);
  // True only when no source has a path left, which lets calistirdi return without taking the
  // lock.
  bool bos = true;
  for (const auto& [_, kaynak] : kaynaklar_) bos = bos && kaynak.yollar.empty();
  bos_.store(bos, std::memory_order_release);
}

// The caller holds kilit_. The paths of all sources are merged, then written as two maps: place to
// id, and id to bits. A path keeps its id between calls for as long as some source names it.
void YolDurumlari::yerleri_yaz(cekirdek_programi::CekirdekProgrami& program) {
  std::map<std::string, std::uint32_t> birlesik;
  for (const auto& [_, k] : kaynaklar_) {
    for (const auto& [yol, bitler] : k.yollar) birlesik[yol] |= bitler;
  }
  for (auto it = kimlikler_.begin(); it != kimlikler_.end();) {
    it = birlesik.count(it->first) == 0 ? kimlikler_.erase(it) : std::next(it);
  }
  std::map<cekirdek_programi::Yer, std::uint32_t> yerler;
  std::map<std::uint32_t, std::uint32_t> durumlar;
  for (const auto& [yol, bitler] : birlesik) {
    const auto y = cekirdek_programi::yer(yol);
    // A path whose place cannot be found is left out of both maps; a later call tries it again.
    if (!y) continue;
    auto [it, yeni] = kimlikler_.try_emplace(yol, sonraki_kimlik_);
    // The counter goes from UINT32_MAX to 1, so wrapping does not hand out 0.
    if (yeni) sonraki_kimlik_ = sonraki_kimlik_ == UINT32_MAX ? 1 : sonraki_kimlik_ + 1;
    yerler[*y] = it->second;
    durumlar[it->second] = bitler;
  }
  program.yerleri_ayarla(yerler, durumlar);
}

// Called for a process that has run a program, to catch a file that appeared or was replaced after
// ayarla looked. It only adds bits; taking them away is left to the next ayarla for that source.
void YolDurumlari::calistirdi(cekirdek_programi::CekirdekProgrami& program, std::uint32_t pid) {
  if (bos_.load(std::memory_order_acquire)) return;
  const auto exe = SahipDizini::ortak().exe(pid);
  if (!exe) return;
  std::optional<cekirdek_programi::Program> p;
  std::lock_guard<std::mutex> l(kilit_);
  for (auto& [bitler, k] : kaynaklar_) {
    const auto it = k.yollar.find(*exe);
    if (it == k.yollar.end()) continue;
    // Looked up only after a path matched, and once for all sources.
    if (!p) p = cekirdek_programi::program("/proc/" + std::to_string(pid) + "/exe");
    if (!p) return;
    std::uint32_t& durum = k.durumlar[*p];
    // The kernel is written only when a bit is new: a state of 1 with 1 added stays 1 and is
    // skipped, with 2 added it becomes 3 and is sent.
    if ((durum | it->second) == durum) continue;
    durum |= it->second;
    program.durumlari_ayarla(bitler, k.durumlar);
  }
}

// The list replaces the previous one, so an empty list lifts the limit from every program. Paths
// that resolve to the same file fall together into one entry.
void sinirlilari_ayarla(cekirdek_programi::CekirdekProgrami& program, const std::vector<std::string>& yollar) {
  std::map<std::string, std::uint32_t> durumlar;
  for (const auto& yol : yollar) durumlar[program_yolu(yol)] = cekirdek_programi::SINIRLI;
  YolDurumlari::ortak().ayarla(program, cekirdek_programi::SINIRLI, durumlar);
}

namespace {

// A receive-only handle: al hands out count records one at a time and sleeps between kernel reads.
// The false passed to sayimlar_ keeps limited bytes in its counts.
class CekirdekDinlemeArka final : public paket_surucusu::TutamakArka {
 public:
  // Each count names its socket's program: no flow's owner is looked for (the flow handle leaves
  // the tracker's new-connection events unread).
  CekirdekDinlemeArka(std::shared_ptr<cekirdek_programi::CekirdekProgrami> program, std::shared_ptr<Olcum> olcum)
      : sayimlar_(std::move(program), false), olcum_(std::move(olcum)) {
    olcum_->grup = 0;
  }
  void bitir() noexcept override {}

  // Parameters are accepted without effect; only a closed handle is reported.
  void parametre_ayarla(paket_surucusu::Parametre, std::uint64_t) override {
    if (u_.kapali()) throw KapaliTutamakHatasi();
  }

  std::size_t al(std::span<std::uint8_t> tampon, Adres& adres) override {
    for (;;) {
      // Checked before the records, so a closed handle throws even if some are still waiting.
      if (u_.kapali()) throw KapaliTutamakHatasi();
      if (sayimlar_.oku_zamani()) return sayimlar_.teslim(tampon, adres);
      // With no descriptor to watch, the wait ends at the next due read or when kapat wakes it.
      // The floor of 1 ms avoids a poll that returns at once.
      u_.bekle(-1, std::max(1, sayimlar_.kalan_ms()));
    }
  }

  void gonder(std::span<const std::uint8_t>, const Adres&) override {
    // A closed handle is reported as closed first; an open one refuses with EPERM.
    if (u_.kapali()) throw KapaliTutamakHatasi();
    throw PaketSurucusuHatasi("A sniffing handle cannot send packets.", EPERM);
  }

  void kapat() override { u_.kapat(); }

 private:
  Uyandirici u_;
  CekirdekSayimlari sayimlar_;
  std::shared_ptr<Olcum> olcum_;
};

}  // namespace

std::unique_ptr<TutamakArka> cekirdek_dinleme_ac(std::shared_ptr<cekirdek_programi::CekirdekProgrami> program,
                                                 std::shared_ptr<Olcum> olcum) {
  return std::make_unique<CekirdekDinlemeArka>(std::move(program), std::move(olcum));
}

}  // namespace norvasta::platform::nfq::ic
