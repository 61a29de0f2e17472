// The packet benchmark's shaping tables: a download limit and an upload limit through the engine,
// each next to the kernel's token bucket filter (tc tbf, burst = rate/4, latency 500 ms) at the
// same rates, the two taking turns within each rate. Counted outside the program from the
// interface counters of the namespaces (Ethernet headers taken off), with the retransmissions and
// retransmission time-outs of the sending side's TCP, whose congestion control the table names.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/nfq_olcum.h"
#include "norvasta/ayarlar.h"
#include "tests/yardimci/ag_deneyi.h"

namespace norvasta::olcum {

namespace {

using test::AgAlani;

constexpr int SEKIL_SN = 10;
constexpr int ISINMA_SN = 2;
constexpr int SEKIL_TURU = 3;
constexpr std::int64_t HIZLAR[] = {20 * 1024, 200 * 1024, 2 * 1024 * 1024, 20 * 1024 * 1024};

// The download's packets in the client's namespace past every rule of the engine (the filter
// table's INPUT comes after the mangle table's, where the engine queues): what the shaper let
// through, counted by the kernel. Put in and taken out around each download.
const std::vector<std::string> GECEN_KURALI{"INPUT", "-p", "tcp", "--sport", test::SUNUCU_PORTU};

std::int64_t gecen_ip_bayt(const AgAlani& ag) {
  std::string cikti;
  ag.komut(ag.istemci(), {"iptables", "-t", "filter", "-L", "INPUT", "-v", "-x", "-n"}, &cikti);
  const auto yer = cikti.find(std::string("spt:") + test::SUNUCU_PORTU);
  if (yer == std::string::npos) return -1;
  const auto bas = cikti.rfind('\n', yer);
  long long paket = 0, bayt = 0;
  if (bas == std::string::npos || std::sscanf(cikti.c_str() + bas + 1, "%lld %lld", &paket, &bayt) != 2) return -1;
  return bayt;
}

// One transfer over SEKIL_SN s after ISINMA_SN s of warm-up. Download: the IP bytes per second the
// server put on the wire and those that passed the shaper into the client. Upload: the IP bytes
// per second the server received, which is what passed the shaper (or tbf) at the sender. A
// packet the engine drops on a download was on the wire: the server counts it, and counts it
// again when it sends it anew; a qdisc on the server drops before its counter.
struct Aktarim {
  double hiz = 0;
  double gecen = 0;
  double yeniden = 0;
  double rto = 0;
};

// An upload's socket outlives its client with what it still holds (closed, it goes on sending
// from FIN-WAIT-1), and drains that into the next run past any limit there (its owner is gone):
// the client aborts it, and whatever a client cut short left is ended, and waited for, before the
// next transfer. A download's ends with its client.
void yuklemeyi_bitir(const AgAlani& ag) {
  const std::vector<std::string> suzgec{"state", "connected", "exclude", "bucket",
                                        "dport", "=", std::string(":") + test::SUNUCU_PORTU};
  std::vector<std::string> bitir{"ss", "-K", "-t", "-n", "-H"};
  bitir.insert(bitir.end(), suzgec.begin(), suzgec.end());
  std::vector<std::string> bak{"ss", "-t", "-n", "-H"};
  bak.insert(bak.end(), suzgec.begin(), suzgec.end());
  const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (std::string cikti;; cikti.clear()) {
    ag.komut(ag.istemci(), bitir, &cikti);
    cikti.clear();
    if (ag.komut(ag.istemci(), bak, &cikti) != 0 || cikti.find_first_not_of(" \n") == std::string::npos ||
        std::chrono::steady_clock::now() >= son) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

Aktarim aktar(const AgAlani& ag, bool indirme) {
  std::vector<std::string> ekle{"iptables", "-t", "filter", "-I"};
  ekle.insert(ekle.end(), GECEN_KURALI.begin(), GECEN_KURALI.end());
  std::vector<std::string> sil{"iptables", "-t", "filter", "-D"};
  sil.insert(sil.end(), GECEN_KURALI.begin(), GECEN_KURALI.end());
  if (indirme) ag.komut(ag.istemci(), ekle);
  auto istemci = test::istemci_baslat(ag, indirme ? "indir" : "yukle", ISINMA_SN + SEKIL_SN + 1);
  struct Okuma {
    test::AlanSayaclari sunucu;  // the server's interface (and its TCP's counters)
    test::AlanSayaclari gonderen;  // the sending TCP's counters
    std::int64_t gecen = 0;
  };
  const auto oku = [&] {
    Okuma o{test::alan_sayaclari(ag.sunucu(), ag.sunucu_arayuzu()), {}, indirme ? gecen_ip_bayt(ag) : 0};
    o.gonderen = indirme ? o.sunucu : test::alan_sayaclari(ag.istemci(), ag.istemci_arayuzu());
    return o;
  };
  Okuma bas, son;
  Aktarim a;
  if (test::aralikta_oku(istemci, ISINMA_SN * 1000, (ISINMA_SN + SEKIL_SN) * 1000,
                         [&](bool sonda) { (sonda ? son : bas) = oku(); })) {
    const double sn = std::chrono::duration<double>(son.sunucu.an - bas.sunucu.an).count();
    const auto bayt = [&](const test::AlanSayaclari& s) { return indirme ? s.giden_ip : s.alinan_ip; };
    a.hiz = static_cast<double>(bayt(son.sunucu) - bayt(bas.sunucu)) / sn;
    a.gecen = static_cast<double>(son.gecen - bas.gecen) / sn;
    a.yeniden = static_cast<double>(son.gonderen.yeniden - bas.gonderen.yeniden);
    a.rto = static_cast<double>(son.gonderen.rto - bas.gonderen.rto);
  }
  test::akisi_oku(istemci);
  if (indirme) {
    ag.komut(ag.istemci(), sil);
  } else {
    yuklemeyi_bitir(ag);
  }
  return a;
}

// The medians of the runs; the time-outs are summed: one in any run is one too many.
Aktarim ortanca(const std::vector<Aktarim>& olcumler) {
  const auto orta = [&](double Aktarim::*alan) {
    std::vector<double> v;
    for (const auto& o : olcumler) v.push_back(o.*alan);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double rto = 0;
  for (const auto& o : olcumler) rto += o.rto;
  return {orta(&Aktarim::hiz), orta(&Aktarim::gecen), orta(&Aktarim::yeniden), rto};
}

double yuk() {
  std::ifstream f("/proc/loadavg");
  double bir = -1;
  f >> bir;
  return bir;
}

// One table: for each rate, the engine and tbf take turns SEKIL_TURU times; each figure is the
// median of its runs.
void tablo(const AgAlani& ag, const std::string& anahtar, std::optional<test::Surec>& sunucu, bool indirme) {
  if (indirme) {
    std::printf("== download limit through the engine next to tc tbf on the server's egress (burst = rate/4,\n"
                "   latency 500 ms): IP bytes the server put on the wire over %d s after %d s of warm-up, and\n"
                "   those that passed the shaper into the client; median of %d, the two in turns. The engine\n"
                "   drops after the server's counter (a dropped segment is counted there twice, with its\n"
                "   resend), tbf before it\n",
                SEKIL_SN, ISINMA_SN, SEKIL_TURU);
  } else {
    std::printf("== upload limit through the engine next to tc tbf on the client's egress (burst = rate/4,\n"
                "   latency 500 ms): IP bytes the server received over %d s after %d s of warm-up; median of\n"
                "   %d, the two in turns\n",
                SEKIL_SN, ISINMA_SN, SEKIL_TURU);
  }
  const std::string denetim = test::tikanma_denetimi(ag, indirme ? ag.sunucu() : ag.istemci());
  std::printf("   resent, RTO: the sending TCP's (congestion control %s) retransmitted segments in the window, median,\n"
              "   and its retransmission time-outs in the windows of all %d runs; longest hold: the engine's own (send\n"
              "   time less entry), then receive to verdict; load: 1-min average\n",
              denetim.c_str(), SEKIL_TURU);
  std::printf("%-14s %14s %8s %8s %6s %4s %14s %8s %8s %6s %4s %20s %8s %5s\n", "limit",
              indirme ? "engine sent" : "engine recv", "error", indirme ? "passed" : "", "resent", "RTO",
              indirme ? "tc tbf sent" : "tc tbf recv", "error", indirme ? "passed" : "", "resent", "RTO",
              "longest hold", "dropped", "load");
  for (const std::int64_t limit : HIZLAR) {
    std::int64_t en_uzun = 0;
    double en_uzun_tutma = 0;
    std::uint64_t dusen = 0;
    // Six transfers of 13 s: a fresh server for each limit.
    sunucu.reset();
    sunucu.emplace(test::sunucu_baslat(ag));
    const std::string& tbf_alani = indirme ? ag.sunucu() : ag.istemci();
    const std::string tbf_arayuzu = indirme ? ag.sunucu_arayuzu() : ag.istemci_arayuzu();
    const std::string hiz = std::to_string(limit * 8) + "bit";
    const std::string burst = std::to_string(limit / 4);
    std::vector<Aktarim> bizim, tbf;
    for (int tur = 0; tur < SEKIL_TURU; ++tur) {
      {
        MotorYolu e("s");
        e.m->limit_ayarla(anahtar, indirme ? limit : 0, indirme ? 0 : limit);
        e.m->basla();
        e.bekle(true);
        bizim.push_back(aktar(ag, indirme));
        en_uzun = std::max(en_uzun, e.surucu->olcum().en_uzun_bekleme_us.load());
        en_uzun_tutma = std::max(en_uzun_tutma, e.m->sekillendirici().kuyruk.en_uzun_tutma_sn());
        dusen += e.m->saglik().dusurulen;
      }
      ag.komut(tbf_alani, {"tc", "qdisc", "add", "dev", tbf_arayuzu, "root", "tbf", "rate", hiz, "burst", burst,
                           "latency", "500ms"});
      tbf.push_back(aktar(ag, indirme));
      ag.komut(tbf_alani, {"tc", "qdisc", "del", "dev", tbf_arayuzu, "root"});
    }
    const Aktarim b = ortanca(bizim);
    const Aktarim t = ortanca(tbf);
    const double l = static_cast<double>(limit);
    const auto hata = [l](double h) { return (h - l) * 100 / l; };
    const auto gecen = [&](const Aktarim& a) {
      char metin[16];
      std::snprintf(metin, sizeof metin, "%+7.1f%%", hata(a.gecen));
      return indirme ? std::string(metin) : std::string();
    };
    std::printf("%9lld B/s %10.0f B/s %+7.1f%% %8s %6.0f %4.0f %10.0f B/s %+7.1f%% %8s %6.0f %4.0f %6.1f / %6.1f ms %8llu "
                "%5.1f\n",
                static_cast<long long>(limit), b.hiz, hata(b.hiz), gecen(b).c_str(), b.yeniden, b.rto, t.hiz,
                hata(t.hiz), gecen(t).c_str(), t.yeniden, t.rto, en_uzun_tutma * 1000.0,
                static_cast<double>(en_uzun) / 1000.0, static_cast<unsigned long long>(dusen), yuk());
    std::fflush(stdout);
  }
}

}  // namespace

void sekil_tablolari(const AgAlani& ag, const std::string& anahtar, std::optional<test::Surec>& sunucu, bool indirme,
                     bool yukleme) {
  if (indirme) tablo(ag, anahtar, sunucu, true);
  if (yukleme) tablo(ag, anahtar, sunucu, false);
}

}  // namespace norvasta::olcum
