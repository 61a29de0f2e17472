#include "tests/yardimci/ag_deneyi.h"

#include <chrono>
#include <filesystem>
#include <sstream>

#include "norvasta/platform/linux/nfq_komut.h"

#ifndef NFQ_TRAFIK
#error "NFQ_TRAFIK must name the traffic program"
#endif

namespace norvasta::test {

using namespace std::chrono_literals;

double AkisOlcumu::hiz(long long bas_ms, long long son_ms) const {
  const std::pair<long long, long long>* a = nullptr;
  const std::pair<long long, long long>* b = nullptr;
  for (const auto& o : ornekler) {
    if (a == nullptr && o.first >= bas_ms) a = &o;
    if (o.first <= son_ms) b = &o;
  }
  if (a == nullptr || b == nullptr || b->first <= a->first) return 0.0;
  return static_cast<double>(b->second - a->second) * 1000.0 / static_cast<double>(b->first - a->first);
}

std::string trafik_programi() {
  std::error_code h;
  const auto yol = std::filesystem::canonical(NFQ_TRAFIK, h);
  return h ? std::string(NFQ_TRAFIK) : yol.string();
}

void AgDeneyi::SetUp() {
  if (auto neden = AgAlani::kurulamaz_mi()) GTEST_SKIP() << "namespace tests skipped: " << *neden;
  ag = std::make_unique<AgAlani>();
  sunucu_.emplace(ag->baslat(ag->sunucu(), {NFQ_TRAFIK, "sunucu", AgAlani::SUNUCU_ADRES, SUNUCU_PORTU, "110"}));
  const auto hazir = sunucu_->satir(10s);
  ASSERT_EQ(hazir.value_or("(nothing)"), "hazir");
  icinde_ = std::make_unique<AgAlani::Icinde>(ag->istemci());
}

void AgDeneyi::TearDown() {
  icinde_.reset();
  sunucu_.reset();
  ag.reset();
}

Surec AgDeneyi::istemci_baslat(const std::string& mod, int sure_sn) {
  return ag->baslat(ag->istemci(), {NFQ_TRAFIK, "istemci", AgAlani::SUNUCU_ADRES, SUNUCU_PORTU, mod, std::to_string(sure_sn)});
}

AkisOlcumu AgDeneyi::akisi_oku(Surec& istemci) {
  AkisOlcumu olcum;
  const auto son = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < son) {
    const auto satir = istemci.satir(1s);
    if (!satir) {
      if (istemci.bekle(0ms)) break;
      continue;
    }
    std::istringstream ss(*satir);
    std::string tur;
    ss >> tur;
    if (tur == "basla") {
      unsigned port = 0;
      ss >> port;
      olcum.yerel_port = static_cast<std::uint16_t>(port);
      std::error_code h;
      olcum.exe = std::filesystem::read_symlink("/proc/" + std::to_string(istemci.pid()) + "/exe", h).string();
    } else if (tur == "t" || tur == "son") {
      long long ms = 0, bayt = 0;
      ss >> ms >> bayt;
      olcum.ornekler.emplace_back(ms, bayt);
      olcum.toplam = bayt;
      if (tur == "son") break;
    }
  }
  const auto kod = istemci.bekle(10s);
  EXPECT_EQ(kod.value_or(-1), 0) << "the traffic client did not end cleanly";
  return olcum;
}

std::string AgDeneyi::kural_listesi() {
  std::string hepsi;
  for (const char* arac : {"iptables", "ip6tables"}) {
    for (const char* tablo : {"filter", "mangle", "raw"}) {
      const auto sonuc = platform::nfq::calistir({arac, "-w", "5", "-t", tablo, "-S"});
      hepsi += std::string(arac) + " " + tablo + " " + std::to_string(sonuc.kod) + "\n" + sonuc.cikti;
    }
  }
  return hepsi;
}

}  // namespace norvasta::test
