#include "tests/yardimci/ag_deneyi.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "norvasta/platform/linux/nfq_komut.h"
#include "tests/yardimci/derleme_yollari.h"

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

Surec sunucu_baslat(const AgAlani& ag) { return sunucu_baslat(ag, ag.sunucu(), AgAlani::SUNUCU_ADRES); }

Surec sunucu_baslat(const AgAlani& ag, const std::string& alan, const std::string& adres) {
  Surec s = ag.baslat(alan, {NFQ_TRAFIK, "sunucu", adres, SUNUCU_PORTU, "110"});
  const auto hazir = s.satir(10s);
  if (hazir.value_or("") != "hazir") throw std::runtime_error("the traffic server did not start");
  return s;
}

void AgDeneyi::SetUp() {
  if (auto neden = AgAlani::kurulamaz_mi()) GTEST_SKIP() << "namespace tests skipped: " << *neden;
  ag = std::make_unique<AgAlani>(duzen());
  sunucu_.emplace(sunucu_baslat(*ag));
  icinde_ = std::make_unique<AgAlani::Icinde>(ag->izlenen());
}

void AgDeneyi::TearDown() {
  icinde_.reset();
  sunucu_.reset();
  ag.reset();
}

Surec istemci_baslat(const AgAlani& ag, const std::string& mod, int n) {
  return ag.baslat(ag.istemci(), {NFQ_TRAFIK, "istemci", AgAlani::SUNUCU_ADRES, SUNUCU_PORTU, mod, std::to_string(n)});
}

AkisOlcumu AgDeneyi::akisi_oku(Surec& istemci, int aktarim) {
  auto olcum = test::akisi_oku(istemci, aktarim);
  EXPECT_EQ(olcum.kod, 0) << "the traffic client did not end cleanly";
  return olcum;
}

AkisOlcumu akisi_oku(Surec& istemci, int aktarim) {
  AkisOlcumu olcum;
  olcum.kalan_aktarim = aktarim;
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
      if (tur == "son") {
        // Several transfers (the short-connection mode) add up.
        olcum.toplam += bayt;
        if (--olcum.kalan_aktarim <= 0) break;
      }
    } else if (tur == "udp") {
      ss >> olcum.udp_gonderilen >> olcum.udp_alinan >> olcum.udp_en_uzun_aralik_us;
      break;
    } else if (tur == "yanki") {
      // rounds, mean, median and 99th percentile in microseconds
      long long tur_sayisi = 0;
      double ort = 0, p50 = 0, p99 = 0;
      ss >> tur_sayisi >> ort >> p50 >> p99;
      olcum.yanki_us = {ort, p50, p99};
      break;
    }
  }
  olcum.kod = istemci.bekle(10s).value_or(-1);
  return olcum;
}

std::string kural_listesi() {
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
