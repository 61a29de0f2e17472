// The packet benchmark's bulk table: downloads of a program with no rule, 1 and 4 streams at once,
// with no program running, with the program in sniff mode (no rule anywhere) and with the program
// in divert mode because another program is limited (none of the client's packets queued). Each
// program state in a process of its own, so the rows with no program have nothing of ours in the
// kernel; the states interleaved, rounds of each, the median taken.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/ayri_surec.h"
#include "bench/nfq_olcum.h"
#include "tests/yardimci/ag_deneyi.h"

namespace norvasta::olcum {
namespace {

constexpr int TUR = 5;
constexpr int AKISLAR[] = {1, 4};
constexpr std::int64_t OTEKI_LIMIT = 100 * 1024;

enum class Durum { program_yok, dinleme, yonlendirme };
constexpr Durum DURUMLAR[] = {Durum::program_yok, Durum::dinleme, Durum::yonlendirme};

const char* durum_adi(Durum d) {
  switch (d) {
    case Durum::program_yok: return "no program";
    case Durum::dinleme: return "sniff (no rule)";
    case Durum::yonlendirme: return "divert (other limited)";
  }
  return "";
}

std::unique_ptr<AyriSurec> program_baslat(Durum d) {
  if (d == Durum::program_yok) return nullptr;
  return std::make_unique<AyriSurec>([d] {
    auto e = std::make_shared<MotorYolu>("t");
    const bool divert = d == Durum::yonlendirme;
    if (divert) e->m->limit_ayarla("baska-bir-program", OTEKI_LIMIT, OTEKI_LIMIT);
    e->m->basla();
    e->bekle(divert);
    std::this_thread::sleep_for(KURULMA_SURESI);
    return std::shared_ptr<void>(e);
  });
}

struct Sonuc {
  double bayt_sn = 0;
  double cpu_sn_gbit = 0;  // the program's CPU seconds per gigabit carried
};

Sonuc indir(const test::AgAlani& ag, const AyriSurec* p, int akis, int sure) {
  const double cpu_once = p != nullptr ? p->cpu_sn() : 0;
  std::vector<test::Surec> istemciler;
  for (int i = 0; i < akis; ++i) istemciler.push_back(test::istemci_baslat(ag, "indir", sure));
  Sonuc r;
  long long toplam = 0;
  for (auto& s : istemciler) {
    const auto o = test::akisi_oku(s);
    r.bayt_sn += o.hiz(500, sure * 1000 - 100);
    toplam += o.toplam;
  }
  if (p != nullptr && toplam > 0) r.cpu_sn_gbit = (p->cpu_sn() - cpu_once) / (static_cast<double>(toplam) * 8 / 1e9);
  return r;
}

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

void toplu_tablosu(const test::AgAlani& ag, std::optional<test::Surec>& sunucu, int sure) {
  std::printf("== unlimited downloads (%d s each), 1 and %d streams at once, states interleaved, median of %d\n", sure,
              AKISLAR[1], TUR);
  std::vector<Sonuc> sonuclar[3][2];
  for (int tur = 0; tur < TUR; ++tur) {
    // The server lives at most two minutes.
    sunucu.reset();
    sunucu.emplace(test::sunucu_baslat(ag));
    for (const Durum d : DURUMLAR) {
      const auto p = program_baslat(d);
      for (int i = 0; i < 2; ++i) sonuclar[static_cast<int>(d)][i].push_back(indir(ag, p.get(), AKISLAR[i], sure));
    }
  }
  for (int i = 0; i < 2; ++i) {
    std::vector<double> taban;
    for (const Sonuc& s : sonuclar[0][i]) taban.push_back(s.bayt_sn);
    const double t = ortanca(taban);
    for (const Durum d : DURUMLAR) {
      std::vector<double> hiz, oran, cpu;
      const auto& v = sonuclar[static_cast<int>(d)][i];
      for (std::size_t k = 0; k < v.size(); ++k) {
        hiz.push_back(v[k].bayt_sn);
        // Each round beside the round's own run with no program, and the median of those.
        oran.push_back(v[k].bayt_sn / sonuclar[0][i][k].bayt_sn);
        cpu.push_back(v[k].cpu_sn_gbit);
      }
      std::printf("%d stream%s %-24s %9.1f Mbit/s", AKISLAR[i], AKISLAR[i] == 1 ? " " : "s", durum_adi(d),
                  ortanca(hiz) * 8 / 1e6);
      if (d != Durum::program_yok) {
        std::printf(" (x%.2f of the median; x%.2f median of the rounds' own)  program CPU %.4f s/Gbit",
                    ortanca(hiz) / t, ortanca(oran), ortanca(cpu));
      }
      std::printf("\n");
    }
  }
}

}  // namespace norvasta::olcum
