// The application table once a second: 1,000 applications and the total row through the model
// and its proxy, and the info panel's connection model with an unchanged 5,000-entry list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include <QSignalSpy>

#include "norvasta/arayuz/bilgi_paneli.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "tests/yardimci/tablo_satiri.h"

namespace {

using namespace norvasta::arayuz::tablo_modeli;
using norvasta::arayuz::bilgi_paneli::BaglantiModeli;
using norvasta::arayuz::bilgi_paneli::BaglantiUclusu;

constexpr int UYGULAMA = 1000;

UygulamaSatiri uygulama(int i, double hiz) {
  UygulamaSatiri s = norvasta::test::tablo_satiri(QStringLiteral("c:\\program files\\uretici %1\\uygulama%1.exe").arg(i),
                                                   QStringLiteral("Uygulama%1.exe").arg(i));
  s.yol = QStringLiteral("C:\\Program Files\\Uretici %1\\Uygulama%1.exe").arg(i);
  s.indirme_hiz = hiz * (i % 97);
  s.yukleme_hiz = hiz * (i % 13);
  s.toplam_indirme = 1000LL * i;
  s.sessiz_sn = i % 3 == 0 ? 100.0 : 0.5;
  s.kurali_var = i % 10 == 0;
  s.indirme_limiti = i % 10 == 0 ? 50000 : 0;
  return s;
}

// The total row first, then the applications of [bas, bas + adet).
std::vector<UygulamaSatiri> anlik(int bas, int adet, double hiz) {
  std::vector<UygulamaSatiri> v;
  v.reserve(static_cast<std::size_t>(adet) + 1);
  UygulamaSatiri t;
  t.anahtar = TOPLAM_ANAHTAR;
  t.ad = QStringLiteral("BILGISAYAR");
  t.sessiz_sn = 0.0;
  v.push_back(t);
  for (int i = bas; i < bas + adet; ++i) v.push_back(uygulama(i, hiz));
  return v;
}

QIcon bos_ikon(const std::optional<QString>&) { return QIcon(); }

// Times only the call: the input copy each call consumes is made outside the measured span.
template <typename F>
void olc(benchmark::State& durum, F&& cagri) {
  using Saat = std::chrono::steady_clock;
  const auto bas = Saat::now();
  cagri();
  durum.SetIterationTime(std::chrono::duration<double>(Saat::now() - bas).count());
}

struct Tablo {
  UygulamaModeli model{bos_ikon};
  FiltreModeli filtre;
  QSignalSpy sifirlama{&model, &QAbstractItemModel::modelReset};
  Tablo() {
    filtre.setSourceModel(&model);
    filtre.setDynamicSortFilter(false);
    model.guncelle(anlik(0, UYGULAMA, 1.0));
  }
};

// Range 0: every value changes, no key comes or goes (one dataChanged per row).
// Range 1: ten applications leave and ten arrive at every update.
void BM_guncelle(benchmark::State& durum) {
  Tablo t;
  const bool yapisal = durum.range(0) != 0;
  const std::vector<UygulamaSatiri> a = anlik(0, UYGULAMA, 1.0);
  const std::vector<UygulamaSatiri> b = yapisal ? anlik(10, UYGULAMA, 1.0) : anlik(0, UYGULAMA, 2.0);
  bool sira = false;
  for (auto _ : durum) {
    std::vector<UygulamaSatiri> yeni = (sira = !sira) ? b : a;
    olc(durum, [&] { t.model.guncelle(std::move(yeni)); });
  }
  durum.counters["satir"] = t.model.rowCount();
  durum.counters["sifirlama"] = static_cast<double>(t.sifirlama.count());
}
BENCHMARK(BM_guncelle)->ArgName("yapisal")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The once-a-second re-filter and re-sort, after the values changed.
void BM_yeniden_uygula(benchmark::State& durum) {
  Tablo t;
  const int kolon = static_cast<int>(durum.range(0));
  t.filtre.sort(kolon, Qt::DescendingOrder);
  const std::vector<UygulamaSatiri> a = anlik(0, UYGULAMA, 1.0);
  const std::vector<UygulamaSatiri> b = anlik(0, UYGULAMA, 3.0);
  bool sira = false;
  for (auto _ : durum) {
    t.model.guncelle((sira = !sira) ? b : a);
    olc(durum, [&] { t.filtre.yeniden_uygula(); });
  }
  durum.counters["gorunen"] = t.filtre.rowCount();
}
BENCHMARK(BM_yeniden_uygula)->ArgName("kolon")->Arg(K_IND)->Arg(K_AD)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One keystroke in the search box.
void BM_arama_ayarla(benchmark::State& durum) {
  Tablo t;
  t.filtre.sort(K_IND, Qt::DescendingOrder);
  const QString metinler[] = {QStringLiteral("uyg"), QStringLiteral("uygu"), QStringLiteral("uygulama1"),
                              QStringLiteral("uygulama1"), QStringLiteral("uygu")};
  std::size_t i = 0;
  for (auto _ : durum) t.filtre.arama_ayarla(metinler[i++ % std::size(metinler)]);
  durum.counters["gorunen"] = t.filtre.rowCount();
}
BENCHMARK(BM_arama_ayarla)->Unit(benchmark::kMicrosecond);

std::vector<BaglantiUclusu> baglantilar(int adet) {
  std::vector<BaglantiUclusu> v;
  v.reserve(static_cast<std::size_t>(adet));
  for (int i = 0; i < adet; ++i) {
    v.push_back({i % 4 == 0 ? "UDP" : "TCP", "10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".7:443",
                 "ESTABLISHED"});
  }
  return v;
}

// An equal list: one comparison, no reset.
void BM_baglanti_esit(benchmark::State& durum) {
  BaglantiModeli model;
  QSignalSpy sifirlama(&model, &QAbstractItemModel::modelReset);
  const auto liste = baglantilar(5000);
  model.guncelle(liste);
  sifirlama.clear();
  for (auto _ : durum) {
    std::vector<BaglantiUclusu> kopya = liste;
    olc(durum, [&] { model.guncelle(std::move(kopya)); });
  }
  durum.counters["sifirlama"] = static_cast<double>(sifirlama.count());
}
BENCHMARK(BM_baglanti_esit)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
