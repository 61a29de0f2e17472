// The engine's whole per-packet path (receive, parse, tracker lookup, counter, shaper decision,
// re-inject) on one packet thread, through the in-memory driver, with 1,000 tracked flows and, in
// divert mode, 100 limited applications whose limits never delay a packet (so every packet takes
// the shaper's decision and goes back at once). Reports packets per second, ns per packet and the
// ratio to the design ceiling of 10,000 packets per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "norvasta/kurallar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"

namespace {

namespace ps = norvasta::platform::paket_surucusu;
namespace sv = norvasta::platform::sanal_surucu;
namespace sb = norvasta::platform::surec_bilgisi;
using norvasta::sistem::motor::Motor;

constexpr int AKIS = 1000;
constexpr int LIMITLI = 100;
constexpr std::uint64_t TUR = 200000;  // packets per timed round
constexpr double TASARIM_TAVANI = 10000.0;

// Every pid is a running program of its own.
class Surecler final : public sb::SurecBilgisi {
 public:
  std::vector<sb::Surec> surecler() override { return {}; }
  std::optional<sb::Surec> surec(std::uint32_t pid) override {
    return sb::Surec{pid, "uygulama" + std::to_string(pid) + ".exe", yol(pid)};
  }
  std::vector<sb::Soket> soketler() override { return {}; }
  std::vector<sb::Hizmet> hizmetler() override { return {}; }
  std::vector<std::uint32_t> hizmet_pidleri(const sb::Hizmet&) override { return {}; }

  static std::string yol(std::uint32_t pid) { return "C:\\Programlar\\uygulama" + std::to_string(pid) + ".exe"; }
};

std::filesystem::path gecici_klasor() {
  static const std::filesystem::path k = [] {
    std::string sablon = (std::filesystem::temp_directory_path() / "motor_olcum_XXXXXX").string();
    if (::mkdtemp(sablon.data()) == nullptr) std::abort();
    return std::filesystem::path(sablon);
  }();
  return k;
}

void olc(benchmark::State& durum, bool divert) {
  norvasta::kurallar::KuralDeposu depo(gecici_klasor() / "kurallar.json");
  auto surucu = std::make_shared<sv::SanalSurucu>();
  surucu->kayit_tut(false);
  Motor::Secenekler s;
  s.surucu = surucu;
  s.bilgi = std::make_shared<Surecler>();
  s.tarama_sn = 3600;
  Motor motor(depo, std::move(s));
  if (divert) {
    for (int i = 0; i < LIMITLI; ++i) {
      motor.sekillendirici().limit_ayarla(norvasta::yollar::yol_anahtari(Surecler::yol(1000 + i * (AKIS / LIMITLI))),
                                          1'000'000'000'000, 1'000'000'000'000);
    }
  }
  motor.basla();

  // 1,000 flows, each its own application; one packet per flow in the round's set, both
  // directions, sizes from a small ACK to a full frame.
  std::vector<std::pair<sv::Bayt, ps::Adres>> paketler;
  for (int i = 0; i < AKIS; ++i) {
    const auto port = static_cast<std::uint16_t>(20000 + i);
    surucu->akis_olayi_ekle(1, 6, port, static_cast<std::uint32_t>(1000 + i));
    ps::Adres a;
    a.giden = i % 2 == 0;
    const std::size_t yuk = static_cast<std::size_t>((i * 389) % 1460);
    paketler.emplace_back(a.giden ? sv::ipv4_paket(6, port, 443, yuk) : sv::ipv4_paket(6, 443, port, yuk), a);
  }
  if (!surucu->bekle([&] { return motor.izleyici().bilinen_uygulamalar().size() == AKIS; }, std::chrono::seconds(30)) ||
      !surucu->alici_bekle(ps::Katman::NETWORK, 1, std::chrono::seconds(30)) || motor.aktif_divert() != divert) {
    durum.SkipWithError("the engine did not come up");
    motor.durdur();
    return;
  }

  std::uint64_t toplam = 0;
  double sure = 0.0;
  for (auto _ : durum) {
    auto tur = paketler;
    const std::int64_t hedef = motor.islenen_paket() + static_cast<std::int64_t>(TUR);
    const auto bas = std::chrono::steady_clock::now();
    surucu->tekrarla(std::move(tur), TUR);
    while (motor.islenen_paket() < hedef) std::this_thread::sleep_for(std::chrono::microseconds(50));
    const double gecen = std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count();
    durum.SetIterationTime(gecen);
    sure += gecen;
    toplam += TUR;
  }
  motor.durdur();
  if (divert && surucu->gonderim_sayisi() < toplam) durum.SkipWithError("not every packet went back");
  const double pps = static_cast<double>(toplam) / sure;
  durum.SetItemsProcessed(static_cast<std::int64_t>(toplam));
  durum.counters["paket_sn"] = pps;
  durum.counters["ns_paket"] = 1e9 / pps;
  durum.counters["tavana_oran"] = pps / TASARIM_TAVANI;
}

void BM_MotorKoklama(benchmark::State& durum) { olc(durum, false); }
void BM_MotorYonlendirme(benchmark::State& durum) { olc(durum, true); }

BENCHMARK(BM_MotorKoklama)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotorYonlendirme)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The engine's log and data folder go to a temporary folder, never the machine's own.
  ::setenv("ProgramData", gecici_klasor().c_str(), 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(gecici_klasor());
  return 0;
}
