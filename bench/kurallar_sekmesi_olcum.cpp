// One feed of the rules page as the main window's tick makes it once a second: every stored
// rule (in store order, not sorted) and the profile names. The counters show what a feed
// changed: model resets and selector refills per feed.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QStringList>

#include "norvasta/arayuz/kurallar_sekmesi.h"

namespace {

using norvasta::arayuz::kurallar_sekmesi::KurallarSekmesi;
using norvasta::arayuz::kurallar_sekmesi::KuralModeli;
using norvasta::kurallar::Kural;

std::vector<Kural> kurallar(int sayi) {
  std::vector<Kural> v;
  v.reserve(static_cast<std::size_t>(sayi));
  for (int i = 0; i < sayi; ++i) {
    const std::string ad = "Uygulama " + std::to_string((i * 7919) % sayi) + (i % 3 == 0 ? " Çalışma" : " tool");
    const std::string yol = "/opt/uygulamalar/" + std::to_string(i) + "/bin/uygulama-" + std::to_string(i);
    v.emplace_back(yol, yol, ad, i % 5 == 0, (i % 4) * 131072, (i % 7) * 65536);
  }
  return v;
}

QStringList profiller() {
  QStringList l;
  for (int i = 0; i < 20; ++i) l << QStringLiteral("Profil %1").arg(i);
  return l;
}

struct Sayfa {
  KurallarSekmesi s{nullptr};
  KuralModeli* model = s.findChild<KuralModeli*>(QStringLiteral("model"));
  QComboBox* secici = s.findChild<QComboBox*>(QStringLiteral("profil_secici"));
  std::int64_t sifirlama = 0;
  std::int64_t dolum = 0;

  Sayfa() {
    s.resize(1000, 600);
    s.show();
    QObject::connect(model, &QAbstractItemModel::modelReset, &s, [this] { ++sifirlama; });
    QObject::connect(secici->model(), &QAbstractItemModel::rowsInserted, &s, [this] { ++dolum; });
    QObject::connect(secici->model(), &QAbstractItemModel::rowsRemoved, &s, [this] { ++dolum; });
  }
  void sayaclar(benchmark::State& state) {
    const auto n = static_cast<double>(state.iterations());
    state.counters["sifirlama_besleme"] = static_cast<double>(sifirlama) / n;
    state.counters["secici_degisimi_besleme"] = static_cast<double>(dolum) / n;
  }
};

// Nothing changed: 2,000 rules, then 20 profile names.
void BM_DegismeyenBesleme(benchmark::State& state) {
  const auto k = kurallar(static_cast<int>(state.range(0)));
  const auto adlar = profiller();
  Sayfa p;
  p.s.guncelle(k);
  p.s.profilleri_ayarla(adlar);
  p.sifirlama = p.dolum = 0;
  for (auto _ : state) {
    p.s.guncelle(k, false);
    p.s.profilleri_ayarla(adlar);
  }
  p.sayaclar(state);
}
BENCHMARK(BM_DegismeyenBesleme)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same rules handed over in another order each time (a shuffled store): a sort, no reset.
void BM_BaskaSiraylaBesleme(benchmark::State& state) {
  const auto k = kurallar(static_cast<int>(state.range(0)));
  auto ters = k;
  std::reverse(ters.begin(), ters.end());
  const auto adlar = profiller();
  Sayfa p;
  p.s.guncelle(k);
  p.s.profilleri_ayarla(adlar);
  p.sifirlama = p.dolum = 0;
  bool cift = false;
  for (auto _ : state) {
    p.s.guncelle((cift = !cift) ? ters : k, false);
    p.s.profilleri_ayarla(adlar);
  }
  p.sayaclar(state);
}
BENCHMARK(BM_BaskaSiraylaBesleme)->Arg(2000)->Unit(benchmark::kMicrosecond);

// One rule's limit changes on every feed: one reset per feed, and its repaint is the view's.
void BM_BirKuralDegisir(benchmark::State& state) {
  auto k = kurallar(static_cast<int>(state.range(0)));
  const auto adlar = profiller();
  Sayfa p;
  p.s.guncelle(k);
  p.s.profilleri_ayarla(adlar);
  p.sifirlama = p.dolum = 0;
  std::mt19937 rastgele(7);
  for (auto _ : state) {
    k[rastgele() % k.size()].indirme += 1024;
    p.s.guncelle(k, false);
    p.s.profilleri_ayarla(adlar);
  }
  p.sayaclar(state);
}
BENCHMARK(BM_BirKuralDegisir)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication uygulama(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
