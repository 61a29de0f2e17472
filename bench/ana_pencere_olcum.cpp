// The main window's refresh tick on the UI thread (offscreen), on the real engine with the
// virtual driver: 1,000 counted applications, 500 stored rules (100 with a quota, 50 with a
// schedule; half of them also counted) and 300 running programs, about 1,300 rows; one row
// selected, its 200 connections in the info panel. The same with 100,000 rules (every one with a
// limit, a fifth with a quota), about 101,000 rows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <unistd.h>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/json_dosyasi.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"

namespace {

namespace sb = norvasta::platform::surec_bilgisi;
using norvasta::arayuz::ana_pencere::AnaPencere;
using norvasta::kurallar::Kural;

std::string yol(int i) {
  return "C:\\Program Files\\Uretici " + std::to_string(i) + "\\bin\\uygulama" + std::to_string(i) + ".exe";
}

// Program 900 (pid 100) holds the 200 connections of the selected row.
class Surecler final : public sb::SurecBilgisi {
 public:
  std::vector<sb::Surec> surecler() override {
    std::vector<sb::Surec> s;
    for (int i = 0; i < 300; ++i) {
      const int n = i < 100 ? 900 + i : 1000 + i;
      s.push_back({static_cast<std::uint32_t>(100 + i), "uygulama" + std::to_string(n) + ".exe", yol(n)});
    }
    return s;
  }
  std::optional<sb::Surec> surec(std::uint32_t) override { return std::nullopt; }
  std::vector<sb::Soket> soketler() override {
    std::vector<sb::Soket> v;
    for (int i = 0; i < 200; ++i) {
      sb::Soket s;
      s.yerel = {"10.0.0.2", static_cast<std::uint16_t>(40000 + i)};
      s.uzak = sb::Uc{"93.184.216." + std::to_string(i % 250), 443};
      s.durum = i % 3 == 0 ? "TIME_WAIT" : "ESTABLISHED";
      s.sahip = 100;
      v.push_back(s);
    }
    return v;
  }
  std::vector<sb::Hizmet> hizmetler() override { return {}; }
  std::vector<std::uint32_t> hizmet_pidleri(const sb::Hizmet&) override { return {}; }
};

std::filesystem::path kural_dosyasi(int kural_sayisi) {
  const auto klasor = norvasta::yollar::veri_dizini() / "olcum";
  std::filesystem::create_directories(klasor);
  // Rules for programs 750..749+n: 250 counted, the rest rule-only; a fifth with a quota, a tenth
  // with a schedule.
  norvasta::json_dosyasi::Json hepsi = norvasta::json_dosyasi::Json::object();
  for (int i = 750; i < 750 + kural_sayisi; ++i) {
    const std::string y = yol(i);
    const std::string anahtar = norvasta::yollar::yol_anahtari(y);
    norvasta::json_dosyasi::Json zamanlama;
    if (i % 10 == 1) {
      zamanlama = norvasta::json_dosyasi::Json::array();
      zamanlama.push_back({{"gunler", 31}, {"baslangic", 480}, {"bitis", 1080}});
    }
    const std::int64_t kota = i % 5 == 0 ? 1000000000LL : 0;
    // Keys are new: no search of the ordered object for each of them.
    norvasta::json_dosyasi::uye_ekle(
        hepsi, anahtar,
        Kural(anahtar, y, {}, i % 3 == 0, 1000 * i, 0, kota, "gunluk", "yavas", 50000, 80, zamanlama).sozluk());
  }
  const auto dosya = klasor / "kurallar.json";
  std::ofstream(dosya, std::ios::binary) << norvasta::json_dosyasi::metne_cevir(hepsi);
  return dosya;
}

struct Kurulum {
  explicit Kurulum(int kural_sayisi = 500) : depo(kural_dosyasi(kural_sayisi)) {
    norvasta::sistem::motor::Motor::Secenekler s;
    s.surucu = std::make_shared<norvasta::platform::sanal_surucu::SanalSurucu>();
    s.bilgi = std::make_shared<Surecler>();
    s.tarama_sn = 3600;
    motor = std::make_unique<norvasta::sistem::motor::Motor>(depo, std::move(s));
    for (int i = 0; i < 1000; ++i) {
      motor->sayac().ekle(norvasta::cekirdek::uygulama::Uygulama(yol(i), "uygulama" + std::to_string(i) + ".exe"),
                          i % 2 == 0, 1500);
    }
    norvasta::ayarlar::ayar_yaz("karsilama_gosterildi", true);
    pencere = std::make_unique<AnaPencere>(*motor);
    pencere->zamanlayici->stop();  // the benchmark runs the tick
    pencere->yalniz_etkin->setChecked(false);
    pencere->resize(1180, 700);
    pencere->show();
    pencere->isci->bekle(10000);
    QCoreApplication::processEvents();
    motor->surecler().tara(true);  // processes and, with the panel on, their connections
    pencere->tazele(true);
    const QString secili = QString::fromStdString(norvasta::yollar::yol_anahtari(yol(900)));
    for (int r = 0; r < pencere->filtre->rowCount(); ++r) {
      if (pencere->filtre->index(r, 0).data(norvasta::arayuz::tablo_modeli::ANAHTAR_ROLU).toString() == secili) {
        pencere->tablo->selectRow(r);
      }
    }
    pencere->tazele(true);
  }
  ~Kurulum() {
    pencere.reset();
    motor->durdur();
  }
  norvasta::kurallar::KuralDeposu depo;
  std::unique_ptr<norvasta::sistem::motor::Motor> motor;
  std::unique_ptr<AnaPencere> pencere;
};

long yerlesik_kb() {
  std::ifstream f("/proc/self/status");
  std::string s;
  while (f >> s) {
    if (s == "VmRSS:") {
      long kb = 0;
      f >> kb;
      return kb;
    }
  }
  return 0;
}

// range(0): 0 a steady tick, 1 a forced (structural) one; range(1): 0 the activity page, 1 the
// rules page; range(2): the number of stored rules.
void BM_tazele(benchmark::State& durum) {
  Kurulum k(static_cast<int>(durum.range(2)));
  auto& p = *k.pencere;
  if (durum.range(1) != 0) p.gezinme->setCurrentRow(1);
  const bool zorla = durum.range(0) != 0;
  QSignalSpy sifirlama(p.model.get(), &QAbstractItemModel::modelReset);
  QSignalSpy ekleme(p.model.get(), &QAbstractItemModel::rowsInserted);
  QSignalSpy silme(p.model.get(), &QAbstractItemModel::rowsRemoved);
  p.tazele(zorla);
  const long bellek_once = yerlesik_kb();
  for (auto _ : durum) {
    const auto bas = std::chrono::steady_clock::now();
    p.tazele(zorla);
    durum.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count());
  }
  durum.counters["satir"] = static_cast<double>(p.model->rowCount());
  durum.counters["baglanti"] =
      static_cast<double>(k.motor->baglantilar(norvasta::yollar::yol_anahtari(yol(900))).size());
  durum.counters["sifirlama"] = static_cast<double>(sifirlama.count());
  durum.counters["ekleme_silme"] = static_cast<double>(ekleme.count() + silme.count());
  durum.counters["bellek_artisi_kb"] = static_cast<double>(yerlesik_kb() - bellek_once);
}
BENCHMARK(BM_tazele)
    ->ArgNames({"zorla", "kurallar", "kural"})
    ->ArgsProduct({{0, 1}, {0, 1}, {500, 100000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The schedule and quota turn alone, on the rows the tick makes: range(0) 0 with every quota far
// off, 1 with every counted quota overrun (its slowdown in force); range(1) the number of rules.
void BM_kota_turu(benchmark::State& durum) {
  Kurulum k(static_cast<int>(durum.range(1)));
  auto& p = *k.pencere;
  std::vector<norvasta::arayuz::tablo_modeli::UygulamaSatiri> satirlar;
  for (const auto& m : k.motor->anlik_durum()) satirlar.push_back(norvasta::arayuz::tablo_modeli::satira_cevir(m));
  p._kotayi_denetle(satirlar);
  if (durum.range(0) != 0) {
    for (auto& s : satirlar) s.toplam_indirme += 2000000000LL;
    p._kotayi_denetle(satirlar);
  }
  int kotali = 0;
  int etkili = 0;
  for (const auto& [anahtar, kural] : k.motor->kurallar().hepsi()) {
    if (!kural.kotali_mi()) continue;
    ++kotali;
    if (!p.kota->etki(anahtar).bos_mu()) ++etkili;
  }
  for (auto _ : durum) {
    p._kotayi_denetle(satirlar);
    benchmark::DoNotOptimize(satirlar.data());
  }
  durum.counters["kural"] = static_cast<double>(k.motor->kurallar().hepsi().size());
  durum.counters["satir"] = static_cast<double>(satirlar.size());
  durum.counters["kotali"] = kotali;
  durum.counters["etkili"] = etkili;
}
BENCHMARK(BM_kota_turu)
    ->ArgNames({"asildi", "kural"})
    ->ArgsProduct({{0, 1}, {500, 100000}})
    ->Unit(benchmark::kMicrosecond);

// Flat memory: 10,000 steady ticks, resident size before and after.
void BM_bellek_10000(benchmark::State& durum) {
  Kurulum k;
  for (auto _ : durum) {
    for (int i = 0; i < 200; ++i) k.pencere->tazele();
    const long once = yerlesik_kb();
    for (int i = 0; i < 10000; ++i) k.pencere->tazele();
    durum.counters["bellek_artisi_kb"] = static_cast<double>(yerlesik_kb() - once);
  }
}
BENCHMARK(BM_bellek_10000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // The log and every data path stay in a temporary folder, never the machine's own.
  const auto kok = std::filesystem::temp_directory_path() / ("norvasta_olcum_veri_" + std::to_string(::getpid()));
  std::filesystem::create_directories(kok);
  ::setenv("ProgramData", kok.c_str(), 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication uygulama(argc, argv);
  norvasta::yollar::veri_dizinini_hazirla();
  // The icons and language files the build copied beside the program, not beside this tool.
  norvasta::arayuz::telmirex_tema::simgeler::dizin_ayarla(QString::fromUtf8(NORVASTA_SIMGELER_DIZINI));
  norvasta::ceviri::dizin_ayarla(NORVASTA_DILLER_DIZINI);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kok);
  return 0;
}
