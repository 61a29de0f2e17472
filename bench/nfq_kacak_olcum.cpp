// The escape figures: downloads of a limited program, one after another, beside 8 CPU hogs while a
// storm of other programs' short connections runs and a block is in force. Each download's rate is
// taken from its start (its first byte) to its end, and from 1 s after its start; the count over
// x1.1 of the limit and the worst rate of each.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench/nfq_olcum.h"
#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/guvenlik_duvari_ic.h"
#include "tests/yardimci/ag_deneyi.h"

namespace norvasta::olcum {

namespace {

constexpr std::int64_t LIMIT = 2 << 20;
constexpr long long BAYT = 8'000'000;
constexpr int FIRTINA_HIZI = 400;
// Downloads per storm and server (each lives at most two minutes): about 4 s each.
constexpr int TUR_BASINA = 20;
constexpr int FIRTINA_SURESI_SN = 110;
constexpr int DOMUZ_SAYISI = 8;

void ozet(const char* ad, std::vector<double> hizlar) {
  const auto asan = std::count_if(hizlar.begin(), hizlar.end(), [](double h) { return h > LIMIT * 1.10; });
  std::sort(hizlar.begin(), hizlar.end());
  std::printf("%s: over x1.10 of the limit: %ld of %zu; worst %.0f B/s (x%.3f), median %.0f B/s (x%.3f)\n", ad,
              static_cast<long>(asan), hizlar.size(), hizlar.back(), hizlar.back() / static_cast<double>(LIMIT),
              hizlar[hizlar.size() / 2], hizlar[hizlar.size() / 2] / static_cast<double>(LIMIT));
}

std::string kopya(const std::filesystem::path& klasor, const char* ad) {
  const auto yol = klasor / ad;
  std::filesystem::create_directories(klasor);
  std::filesystem::copy_file(test::trafik_programi(), yol, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(yol, std::filesystem::perms::owner_all);
  return yol.string();
}

}  // namespace

void kacak_tablosu(const test::AgAlani& ag, const std::string& anahtar, std::optional<test::Surec>& sunucu,
                   int indirme_sayisi) {
  namespace gd = sistem::guvenlik_duvari;
  const auto klasor = std::filesystem::temp_directory_path() / ("nfq_olcum_kacak_" + std::to_string(::getpid()));
  const std::string engelli = kopya(klasor / "engelli", "nfq_trafik");
  const std::string firtina = kopya(klasor / "firtina", "nfq_trafik");
  gd::depo_ayarla(gd::Depo::tablo);
  std::filesystem::remove(gd::tablo::dosya());
  gd::uygulayici_ayarla(platform::gercek_engel_uygulayici());
  const bool engel = gd::engelle(engelli).tamam;

  std::printf("== %d downloads of %lld bytes at a %lld B/s limit, one after another, beside %d CPU hogs and %d "
              "new connections/s of another program%s\n",
              indirme_sayisi, BAYT, static_cast<long long>(LIMIT), DOMUZ_SAYISI, FIRTINA_HIZI,
              engel ? " and a block on a third" : " (the block could not be set)");
  std::vector<double> hizlar, bastan_hizlar;
  long long firtina_yapilan = 0, firtina_hata = 0;
  {
    const test::CpuYukleri domuzlar(DOMUZ_SAYISI);
    MotorYolu e("k");
    e.m->limit_ayarla(anahtar, LIMIT, 0);
    e.m->basla();
    e.bekle(true);
    while (static_cast<int>(hizlar.size()) < indirme_sayisi) {
      sunucu.reset();
      sunucu.emplace(test::sunucu_baslat(ag));
      auto f_sunucu = test::sunucu_baslat(ag, ag.sunucu(), test::AgAlani::SUNUCU_ADRES, test::FIRTINA_PORTU);
      const int bu_tur = std::min(TUR_BASINA, indirme_sayisi - static_cast<int>(hizlar.size()));
      auto f = test::firtina_baslat(ag, firtina, FIRTINA_HIZI, FIRTINA_SURESI_SN);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      for (int i = 0; i < bu_tur; ++i) {
        auto indir = test::istemci_baslat(ag, "bayt", static_cast<int>(BAYT));
        const auto o = test::akisi_oku(indir);
        hizlar.push_back(o.sona_kadar_hiz(1000));
        // Its bytes over its whole life: the first ones counted, not taken as the baseline.
        const auto& son = o.ornekler.empty() ? std::pair<long long, long long>{1, 0} : o.ornekler.back();
        bastan_hizlar.push_back(static_cast<double>(son.second) * 1000.0 / static_cast<double>(std::max(son.first, 1LL)));
        if (hizlar.back() <= LIMIT * 1.10 && bastan_hizlar.back() <= LIMIT * 1.10) continue;
        // Where it ran past the limit: its bytes every 100 ms.
        std::printf("over: download %zu on local port %u, %.0f B/s from its start, %.0f B/s from 1 s; ms:bytes",
                    hizlar.size(), o.yerel_port, bastan_hizlar.back(), hizlar.back());
        for (const auto& [ms, bayt] : o.ornekler) std::printf(" %lld:%lld", ms, bayt);
        std::printf("\n");
      }
      const auto [yapilan, hata] = test::firtina_sonu(f);
      firtina_yapilan += std::max(yapilan, 0LL);
      firtina_hata += std::max(hata, 0LL);
    }
  }
  gd::uygulayici_ayarla(nullptr);
  gd::depo_ayarla(std::nullopt);
  std::filesystem::remove_all(klasor);

  // From the start the bucket's idle credit (0.25 s of the limit) is in it: x1.07 of these downloads.
  ozet("from the first byte", std::move(bastan_hizlar));
  ozet("from 1 s after the start", std::move(hizlar));
  std::printf("storm connections counted by the storm: %lld made, %lld failed (ended with each round)\n",
              firtina_yapilan, firtina_hata);
}

}  // namespace norvasta::olcum
