// The engine's per-packet path through the counter and the shaper: Sayac::ekle followed by
// Sekillendirici::isle, with 1,000 applications known (500 of them limited), on the real
// monotonic clock. One iteration is one packet, so the time per iteration is ns per packet. The
// engine hands isle the owner's Uygulama record, whose key hash is computed once.
// The "ayirma/paket" counter is the number of heap allocations per packet in the timed part.
// The limited cases take the packets of one receive as their argument: the engine reads the clock
// once per receive (PartiSaati), so 1 is a packet that came alone and 32 a full receive of the
// Linux queue.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "norvasta/cekirdek/monoton_saat.h"
#include "norvasta/cekirdek/sayac.h"
#include "norvasta/cekirdek/sekillendirici.h"
#include "norvasta/cekirdek/uygulama.h"

namespace {

std::atomic<bool> sayiyor{false};
std::atomic<std::int64_t> ayirma{0};

}  // namespace

// Counts allocations while a timed part runs.
void* operator new(std::size_t boyut) {
  if (sayiyor.load(std::memory_order_relaxed)) ayirma.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(boyut ? boyut : 1)) return p;
  throw std::bad_alloc();
}
// Kept out of line: inlined into the library's sized deletes, free() looks mismatched to the compiler.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using norvasta::cekirdek::sayac::Sayac;
using norvasta::cekirdek::sekillendirici::PartiSaati;
using norvasta::cekirdek::sekillendirici::Sekillendirici;
using norvasta::cekirdek::uygulama::Uygulama;

// A packet as the engine holds one: its bytes and an opaque address record.
struct Paket {
  std::vector<std::uint8_t> veri;
  std::uint64_t adres[4] = {};
};

constexpr int UYGULAMA_SAYISI = 1000;
constexpr std::int64_t BOYUT = 1500;

struct Ortam {
  std::vector<Uygulama> uygulamalar;
  Sayac sayac;
  Sekillendirici<Paket> sekillendirici{[](Paket&&) {}};
  Paket paket{std::vector<std::uint8_t>(BOYUT, 0x45)};

  Ortam() {
    for (int i = 0; i < UYGULAMA_SAYISI; ++i) {
      uygulamalar.emplace_back("C:\\Program Files\\Vendor " + std::to_string(i) + "\\bin\\application" +
                                   std::to_string(i) + ".exe",
                               "application" + std::to_string(i) + ".exe");
      // Every key has had its first packet: its entries exist.
      sayac.ekle(uygulamalar.back(), true, BOYUT);
      if (i % 2 == 0) sekillendirici.limit_ayarla(uygulamalar.back().anahtar(), 10'000'000, 5'000'000);
    }
  }
  const Uygulama& limitsiz(std::size_t n) const { return uygulamalar[(2 * n + 1) % UYGULAMA_SAYISI]; }
};

class Olcum {
 public:
  explicit Olcum(benchmark::State& durum) : durum_(durum) { devam(); }
  ~Olcum() {
    dur();
    durum_.counters["ayirma/paket"] = benchmark::Counter(static_cast<double>(ayirma_),
                                                         benchmark::Counter::kAvgIterations);
  }
  void dur() {
    sayiyor.store(false);
    ayirma_ += ayirma.exchange(0);
  }
  void devam() {
    ayirma.store(0);
    sayiyor.store(true);
  }

 private:
  benchmark::State& durum_;
  std::int64_t ayirma_ = 0;
};

void BM_BilinmeyenAnahtar(benchmark::State& durum) {
  Ortam o;
  Olcum olcum(durum);
  for (auto _ : durum) benchmark::DoNotOptimize(o.sekillendirici.isle(std::nullopt, true, BOYUT, o.paket));
}

void BM_LimitsizAnahtar(benchmark::State& durum) {
  Ortam o;
  std::size_t n = 0;
  Olcum olcum(durum);
  for (auto _ : durum) {
    const Uygulama& u = o.limitsiz(n++);
    o.sayac.ekle(u, true, BOYUT);
    benchmark::DoNotOptimize(o.sekillendirici.isle(u, true, BOYUT, o.paket));
  }
}

void BM_LimitliHemenGiden(benchmark::State& durum) {
  Ortam o;
  const Uygulama& u = o.uygulamalar[0];
  o.sekillendirici.limit_ayarla(u.anahtar(), 1'000'000'000'000'000, 1'000'000'000'000'000);
  const auto parti = durum.range(0);
  PartiSaati saat = o.sekillendirici.parti_saati();
  std::int64_t gecikmeli = 0;
  std::int64_t sira = 0;
  Olcum olcum(durum);
  for (auto _ : durum) {
    if (sira++ % parti == 0) saat.yenile();
    o.sayac.ekle(u, true, BOYUT);
    gecikmeli += !o.sekillendirici.isle(u, true, BOYUT, o.paket, saat);
  }
  olcum.dur();
  if (gecikmeli) durum.SkipWithError("a packet meant to go at once was delayed");
}

void BM_LimitliKuyruga(benchmark::State& durum) {
  Ortam o;
  const Uygulama& u = o.uygulamalar[0];
  // 100 MB/s: each 1500-byte packet is timed 15 us after the one before, far more than a pass
  // costs, so every packet after the first waits in the queue (at most 30 ms).
  constexpr std::int64_t HIZ = 100'000'000;
  o.sekillendirici.limit_ayarla(u.anahtar(), HIZ, HIZ);
  std::vector<Paket> paketler(norvasta::ayarlar::MAKS_KUYRUK_PAKET, Paket{std::vector<std::uint8_t>(BOYUT, 0x45)});
  // With the sender thread running, as in the engine: it sleeps until the earliest send time and
  // shares the queue's lock.
  const bool gonderici = durum.range(1) != 0;
  if (gonderici) o.sekillendirici.basla();
  const auto parti = durum.range(0);
  PartiSaati saat = o.sekillendirici.parti_saati();
  std::size_t i = 0;
  std::int64_t hemen = 0;
  Olcum olcum(durum);
  for (auto _ : durum) {
    if (i == paketler.size()) {
      // Untimed: give the packets back and start the bucket afresh, so delays stay below the
      // longest delay and the queue below its capacity.
      durum.PauseTiming();
      olcum.dur();
      o.sekillendirici.kuyruk.bosalt();
      o.sekillendirici.limit_ayarla(u.anahtar(), 0, 0);
      o.sekillendirici.limit_ayarla(u.anahtar(), HIZ, HIZ);
      for (Paket& p : paketler) p.veri.assign(BOYUT, 0x45);
      i = 0;
      olcum.devam();
      durum.ResumeTiming();
    }
    if (i % parti == 0) saat.yenile();
    o.sayac.ekle(u, true, BOYUT);
    hemen += o.sekillendirici.isle(u, true, BOYUT, paketler[i++], saat);
  }
  olcum.dur();
  if (gonderici) o.sekillendirici.durdur();
  durum.counters["hemen/paket"] = benchmark::Counter(static_cast<double>(hemen), benchmark::Counter::kAvgIterations);
  if (o.sekillendirici.kuyruk.dusurulen()) durum.SkipWithError("packets were dropped");
}

// One reading of the monotonic clock: a receive with a limited packet takes one (shared by the
// bucket and the delay of every packet in it).
void BM_SaatOkuma(benchmark::State& durum) {
  const auto saat = norvasta::cekirdek::monoton_saat::sistem();
  for (auto _ : durum) benchmark::DoNotOptimize(saat->simdi());
}

void ayarla(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_BilinmeyenAnahtar)->Apply(ayarla);
BENCHMARK(BM_LimitsizAnahtar)->Apply(ayarla);
BENCHMARK(BM_LimitliHemenGiden)->ArgName("alim")->Arg(1)->Arg(32)->Apply(ayarla);
BENCHMARK(BM_LimitliKuyruga)->ArgNames({"alim", "gonderici"})->ArgsProduct({{1, 32}, {0, 1}})->Apply(ayarla);
BENCHMARK(BM_SaatOkuma)->Apply(ayarla);

BENCHMARK_MAIN();
