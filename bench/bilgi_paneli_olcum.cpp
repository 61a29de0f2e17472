// The activity view's widgets once a second: the info panel with 5,000 connections and one
// paint of the speed graph.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <QImage>
#include <QSignalSpy>

#include "norvasta/arayuz/bilgi_paneli.h"
#include "norvasta/arayuz/hiz_grafigi.h"

namespace {

using namespace norvasta::arayuz;
using bilgi_paneli::BaglantiUclusu;

std::vector<BaglantiUclusu> baglantilar(int adet) {
  std::vector<BaglantiUclusu> v;
  v.reserve(static_cast<std::size_t>(adet));
  for (int i = 0; i < adet; ++i) {
    v.push_back({i % 4 == 0 ? "UDP" : "TCP", "10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".7:443",
                 i % 3 == 0 ? "TIME_WAIT" : "ESTABLISHED"});
  }
  // The scanner's order is the socket table's, not sorted.
  std::shuffle(v.begin(), v.end(), std::mt19937(7));
  return v;
}

tablo_modeli::UygulamaSatiri satir() {
  tablo_modeli::UygulamaSatiri s;
  s.anahtar = QStringLiteral("c:\\windows\\system32\\svchost.exe");
  s.ad = QStringLiteral("svchost.exe");
  s.yol = QStringLiteral("C:\\Windows\\System32\\svchost.exe");
  s.indirme_hiz = 123456;
  s.yukleme_hiz = 789;
  s.toplam_indirme = 1LL << 33;
  s.indirme_limiti = 100000;
  s.durum = QStringLiteral("limitli");
  return s;
}

// Unchanged connections (range 0) or a changed list at every call (range 1).
void BM_panel_guncelle(benchmark::State& durum) {
  bilgi_paneli::BilgiPaneli panel;
  panel.resize(300, 800);
  panel.show();
  QSignalSpy sifirlama(panel.baglanti_modeli, &QAbstractItemModel::modelReset);
  const auto a = baglantilar(5000);
  auto b = a;
  b.back().durum = "CLOSE_WAIT";
  const bool degisen = durum.range(0) != 0;
  const std::vector<std::string> hizmetler = {"DNS Client", "Network Location Awareness", "Windows Event Log"};
  const QIcon ikon;
  const auto s = satir();
  panel.guncelle(s, ikon, hizmetler, a);
  sifirlama.clear();
  bool sira = false;
  for (auto _ : durum) {
    // The engine hands over a fresh list each second; making it is not the panel's cost.
    std::vector<BaglantiUclusu> liste = degisen && (sira = !sira) ? b : a;
    const auto bas = std::chrono::steady_clock::now();
    panel.guncelle(s, ikon, hizmetler, std::move(liste));
    durum.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - bas).count());
  }
  durum.counters["sifirlama_cagri_basina"] =
      benchmark::Counter(static_cast<double>(sifirlama.count()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_panel_guncelle)->ArgName("degisen")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One paint of an 880 x 220 graph into an image, by sample count and shape: range(1) 0 is a
// traffic-like series (slow swings with a burst now and then), 1 a new random value at every
// sample across the whole scale, the worst case for the antialiased 1.8 px stroke.
void BM_grafik_boya(benchmark::State& durum) {
  hiz_grafigi::HizGrafigi grafik;
  grafik.resize(880, 220);
  const auto n = static_cast<std::size_t>(durum.range(0));
  const bool rastgele = durum.range(1) != 0;
  std::vector<hiz_grafigi::HizCifti> veri(n);
  std::mt19937 r(3);
  std::uniform_real_distribution<double> d(0, 200000);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) * 60.0 / static_cast<double>(n);
    const double deger = rastgele ? d(r) : 60000 + 40000 * std::sin(t / 5) + (i % 17 == 0 ? 80000 : 0);
    veri[i] = {deger, rastgele ? d(r) / 4 : deger / 5};
  }
  grafik.veri_ayarla(veri, QStringLiteral("svchost.exe"));
  QImage resim(880, 220, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : durum) {
    resim.fill(Qt::white);
    grafik.render(&resim);
  }
  durum.SetComplexityN(static_cast<benchmark::IterationCount>(n));
}
BENCHMARK(BM_grafik_boya)
    ->ArgNames({"ornek", "rastgele"})
    ->ArgsProduct({{60, 1000, 10000}, {0}})
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_grafik_boya)->ArgNames({"ornek", "rastgele"})->Args({60, 1})->Args({1000, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
