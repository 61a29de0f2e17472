// Loading the rule, profile and usage files: their size grows with the programs a machine has
// seen, so a load must stay linear in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "norvasta/kullanim_deposu.h"
#include "norvasta/kurallar.h"
#include "norvasta/profiller.h"

namespace {

// The generated files are tens of megabytes: they go with the process.
struct GeciciKlasor {
  std::filesystem::path yol;
  GeciciKlasor() {
    // mkdtemp writes the unique name over the six X's in place, so the template must be a mutable
    // string, and yol is taken from it only afterwards.
    std::string sablon = (std::filesystem::temp_directory_path() / "norvasta-olcum-XXXXXX").string();
    if (::mkdtemp(sablon.data()) == nullptr) std::abort();
    yol = sablon;
  }
  ~GeciciKlasor() {
    // The error_code overload reports a failed removal through ec, where the other overload would
    // throw out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(yol, ec);
  }
};

// The folder is made on the first call and removed by the static's destructor at normal process
// exit, so every benchmark shares one folder.
const std::filesystem::path& klasor() {
  static const GeciciKlasor k;
  return k.yol;
}

std::string anahtar(int i) { return "/opt/uygulamalar/paket-" + std::to_string(i) + "/bin/program-" + std::to_string(i); }

std::string kural(int i) {
  return "{\r\n    \"yol\": \"" + anahtar(i) + "\",\r\n    \"ad\": \"program-" + std::to_string(i) +
         "\",\r\n    \"engelli\": false,\r\n    \"indirme\": " + std::to_string(1000 + i) +
         ",\r\n    \"yukleme\": 0\r\n  }";
}

// The files as the program writes them, built as text so that the writer is not measured.
std::filesystem::path dosya(const std::string& tur, int n) {
  const auto yol = klasor() / (tur + "-" + std::to_string(n) + ".json");
  // The library may call a benchmark function several times for one size while it settles the
  // iteration count; the file for a given tur and n is built once and reused.
  if (std::filesystem::exists(yol)) return yol;
  std::string metin = "{";
  if (tur == "kurallar") {
    // The comma goes before each entry but the first, so n = 0 still gives valid JSON.
    for (int i = 0; i < n; ++i) metin += (i ? ",\r\n  \"" : "\r\n  \"") + anahtar(i) + "\": " + kural(i);
  } else if (tur == "profiller") {
    metin += "\r\n  \"profiller\": {\r\n    \"Ev\": {";
    for (int i = 0; i < n; ++i) metin += (i ? ",\r\n      \"" : "\r\n      \"") + anahtar(i) + "\": " + kural(i);
    metin += "\r\n    }\r\n  }";
  } else {
    metin += "\r\n  \"tip\": \"aylik\",\r\n  \"kayitlar\": {";
    for (int i = 0; i < n; ++i) {
      // Entry i = 2 gets 2 * 4096 = 8192 bytes; the largest index used here, 99999, gives
      // 409595904, which still fits an int.
      metin += (i ? ",\r\n    \"" : "\r\n    \"") + anahtar(i) + "\": {\r\n      \"donem\": \"2026-12\",\r\n      \"bayt\": " +
               std::to_string(i * 4096) + "\r\n    }";
    }
    metin += "\r\n  }";
  }
  metin += "\r\n}";
  // Binary mode keeps each \r\n as written on every platform, and the temporary stream closes at
  // the end of the statement, before the path is returned.
  std::ofstream(yol, std::ios::binary) << metin;
  return yol;
}

void BM_KurallarYukle(benchmark::State& durum) {
  const auto yol = dosya("kurallar", static_cast<int>(durum.range(0)));
  for (auto _ : durum) {
    norvasta::kurallar::KuralDeposu depo(yol);
    // A loader that dropped entries would look fast, so a count other than n marks the run as
    // failed.
    if (depo.sayimlar().kutu != durum.range(0)) durum.SkipWithError("eksik kural");
  }
  // Reports entries per second: for a linear load this rate stays about level from 1000 to 100000
  // entries.
  durum.SetItemsProcessed(durum.iterations() * durum.range(0));
}

void BM_ProfillerYukle(benchmark::State& durum) {
  const auto yol = dosya("profiller", static_cast<int>(durum.range(0)));
  for (auto _ : durum) {
    norvasta::profiller::ProfilDeposu depo(yol);
    if (static_cast<std::int64_t>(depo.al("Ev").size()) != durum.range(0)) durum.SkipWithError("eksik profil");
  }
  durum.SetItemsProcessed(durum.iterations() * durum.range(0));
}

void BM_KullanimYukle(benchmark::State& durum) {
  const auto yol = dosya("kullanim", static_cast<int>(durum.range(0)));
  for (auto _ : durum) {
    norvasta::kullanim_deposu::KullanimDeposu depo(yol);
    // Reading a value from the loaded book and passing it to DoNotOptimize keeps that result from
    // being optimised away.
    benchmark::DoNotOptimize(depo.kullanim().tip());
  }
  durum.SetItemsProcessed(durum.iterations() * durum.range(0));
}

}  // namespace

BENCHMARK(BM_KurallarYukle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfillerYukle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KullanimYukle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
