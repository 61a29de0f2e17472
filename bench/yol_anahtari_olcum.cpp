// The application key is computed for every process the scanner sees.
#include <benchmark/benchmark.h>

#include "norvasta/yollar.h"

static void BM_YolAnahtari(benchmark::State& durum) {
  const std::string yol = "C:\\Program Files\\Some Vendor\\Application\\bin\\..\\app.EXE";
  for (auto _ : durum) benchmark::DoNotOptimize(norvasta::yollar::yol_anahtari(yol));
}
BENCHMARK(BM_YolAnahtari);

BENCHMARK_MAIN();
