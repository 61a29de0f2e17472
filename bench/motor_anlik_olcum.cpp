// The snapshot runs on the UI thread once a second: 1,000 counted applications, 500 stored rules
// (half of them also counted) and 300 running programs (a third of them also counted).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "norvasta/json_dosyasi.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"

namespace {

namespace sb = norvasta::platform::surec_bilgisi;
using norvasta::kurallar::Kural;

std::string yol(int i) { return "C:\\Program Files\\Uretici " + std::to_string(i) + "\\bin\\uygulama" + std::to_string(i) + ".exe"; }

// A fixed process table, so each run measures the same rows. It reports no sockets or services,
// which leaves connections out of the measured snapshot.
class Surecler final : public sb::SurecBilgisi {
 public:
  std::vector<sb::Surec> surecler() override {
    std::vector<sb::Surec> s;
    // 900..999 are counted too; of 1100..1299, those below 1250 have a rule.
    for (int i = 0; i < 300; ++i) {
      // The jump leaves a gap: i = 99 gives program 999, i = 100 gives 1100, and the last is 1299.
      const int n = i < 100 ? 900 + i : 1000 + i;
      s.push_back({static_cast<std::uint32_t>(100 + i), "uygulama" + std::to_string(n) + ".exe", yol(n)});
    }
    return s;
  }
  std::optional<sb::Surec> surec(std::uint32_t) override { return std::nullopt; }
  std::vector<sb::Soket> soketler() override { return {}; }
  std::vector<sb::Hizmet> hizmetler() override { return {}; }
  std::vector<std::uint32_t> hizmet_pidleri(const sb::Hizmet&) override { return {}; }
};

std::filesystem::path kural_dosyasi() {
  const auto klasor = std::filesystem::temp_directory_path() / ("norvasta_olcum_" + std::to_string(::getpid()));
  std::filesystem::create_directories(klasor);
  // Rules for programs 750..1249: 250 counted, 250 rule-only.
  norvasta::json_dosyasi::Json hepsi = norvasta::json_dosyasi::Json::object();
  for (int i = 750; i < 1250; ++i) {
    const std::string y = yol(i);
    // The key is derived from the same path that the counter and the process table use, which is
    // what lets one program's three sources meet in one row.
    hepsi[norvasta::yollar::yol_anahtari(y)] = Kural(norvasta::yollar::yol_anahtari(y), y, {}, i % 3 == 0, 1000 * i, 0).sozluk();
  }
  const auto dosya = klasor / "kurallar.json";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the caller opens it as a store.
  std::ofstream(dosya, std::ios::binary) << norvasta::json_dosyasi::metne_cevir(hepsi);
  return dosya;
}

// Times the snapshot alone; the store, the scan and the counters are filled before the loop.
// Counted programs are 0..999, rules add 1000..1249 and running programs add 1250..1299, so the
// three sources name 1,300 distinct programs. The library may call this function several times
// while it settles the iteration count, so each call builds its own rules file and removes it at
// the end.
void BM_AnlikDurum(benchmark::State& durum) {
  const auto dosya = kural_dosyasi();
  norvasta::kurallar::KuralDeposu depo(dosya);
  norvasta::sistem::motor::Motor::Secenekler s;
  s.surucu = std::make_shared<norvasta::platform::sanal_surucu::SanalSurucu>();
  s.bilgi = std::make_shared<Surecler>();
  s.tarama_sn = 3600;
  norvasta::sistem::motor::Motor motor(depo, std::move(s));
  // One forced scan by hand, so the running programs are known before timing starts.
  motor.surecler().tara(true);
  for (int i = 0; i < 1000; ++i) {
    motor.sayac().ekle(norvasta::cekirdek::uygulama::Uygulama(yol(i), "uygulama" + std::to_string(i) + ".exe"), i % 2 == 0,
                       1500);
  }
  std::size_t satir = 0;
  for (auto _ : durum) {
    // The result is built and freed within each iteration, so both costs are in the figure.
    auto satirlar = motor.anlik_durum();
    satir = satirlar.size();
    benchmark::DoNotOptimize(satirlar.data());
  }
  durum.counters["satir"] = static_cast<double>(satir);
  // The engine is stopped before the folder holding its rules file is deleted.
  motor.durdur();
  std::filesystem::remove_all(dosya.parent_path());
}
BENCHMARK(BM_AnlikDurum)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The log and every data path stay in a temporary folder, never the machine's own.
  const auto kok = std::filesystem::temp_directory_path() / ("norvasta_olcum_veri_" + std::to_string(::getpid()));
  // The process id in the name keeps two runs at the same time from sharing a folder, or deleting
  // each other's at the end.
  std::filesystem::create_directories(kok);
  ::setenv("ProgramData", kok.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kok);
  return 0;
}
