// Figures of the Linux packet backend, report only: inside two network namespaces made for the
// run (traffic only between their own veth addresses), an unlimited download and an echo
// latency probe with no engine, through sniff mode, through a bare kernel-queue loop (receive and
// send back, nothing else: what this kernel path allows) and through divert mode (every packet
// through the queue), then through the engine with a limit on another program (the flow passes the queue
// once attributed) and with a limit on the client above what it can use; the process's CPU time
// per gigabit carried in each; then shaping accuracy of the divert path with the shaper next to
// the kernel's token bucket filter (tbf) at the same rates; the engine's mode switches under a
// stream (caller's wait, datagrams lost). Needs root; prints the reason and exits 0 where
// namespaces cannot be made.
//
//   nfq_olcum [SURE_SN] [gecis|sekil]    (duration of each unlimited transfer, default 5; a second
//                                         argument runs only the switches or only the shaping)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "norvasta/cekirdek/sekillendirici.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/linux/nfq_komut.h"
#include "norvasta/platform/linux/nfq_surucu.h"
#include "norvasta/sistem/motor.h"
#include "tests/yardimci/ag_alani.h"
#include "tests/yardimci/ag_deneyi.h"
#include "tests/yardimci/paket_dongusu.h"

namespace {

using namespace norvasta;
using platform::nfq::NfqSurucu;
using platform::paket_surucusu::Katman;
using platform::paket_surucusu::Parametre;
using platform::paket_surucusu::RECV_ONLY;
using platform::paket_surucusu::SNIFF;
using test::AgAlani;
using test::Atayici;
using Paket = Atayici::Paket;
using Sekil = cekirdek::sekillendirici::Sekillendirici<Paket>;

constexpr int YANKI_TURU = 5000;
constexpr int SEKIL_SN = 10;
constexpr int ISINMA_SN = 2;
constexpr int SEKIL_TURU = 3;
// Runs of the bare queue loop and of the engine on the queue path, for their median.
constexpr int KARSILASTIRMA_TURU = 5;

struct Yol {
  double bayt_sn = 0;
  std::array<double, 3> yanki{};
  double cpu_sn_gbit = 0;  // this process's CPU seconds per gigabit of the download
};

double cpu_sn() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

Yol olc(const AgAlani& ag, int sure) {
  Yol y;
  const double cpu_once = cpu_sn();
  auto indir = test::istemci_baslat(ag, "indir", sure);
  const auto olcum = test::akisi_oku(indir);
  const double cpu = cpu_sn() - cpu_once;
  y.bayt_sn = olcum.hiz(500, sure * 1000 - 100);
  if (olcum.toplam > 0) y.cpu_sn_gbit = cpu / (static_cast<double>(olcum.toplam) * 8 / 1e9);
  auto yanki = test::istemci_baslat(ag, "yanki", YANKI_TURU);
  y.yanki = test::akisi_oku(yanki).yanki_us;
  return y;
}

// The engine itself on this backend, as the program runs it.
struct MotorYolu {
  std::shared_ptr<NfqSurucu> surucu = std::make_shared<NfqSurucu>();
  kurallar::KuralDeposu depo;
  std::unique_ptr<sistem::motor::Motor> m;

  explicit MotorYolu(const std::string& ad)
      : depo(std::filesystem::temp_directory_path() / ("nfq_olcum_" + std::to_string(::getpid()) + ad) /
             "kurallar.json") {
    sistem::motor::Motor::Secenekler secenekler;
    secenekler.surucu = surucu;
    m = std::make_unique<sistem::motor::Motor>(depo, secenekler);
  }
  void bekle(bool divert) const {
    const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m->aktif_divert() != divert && std::chrono::steady_clock::now() < son) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~MotorYolu() { m->durdur(); }
};

// The kernel queue with nothing on top: every packet received is sent back at once, on one thread,
// as large as the kernel hands it over (as the engine's queue path does with a high limit).
struct CiplakKuyruk {
  NfqSurucu surucu;
  std::shared_ptr<platform::paket_surucusu::Tutamak> ag;
  std::thread is;

  CiplakKuyruk() {
    ag = surucu.ac("not loopback", Katman::NETWORK, 0);
    ag->parametre_ayarla(Parametre::QUEUE_LEN, ayarlar::KUYRUK_UZUNLUK);
    ag->parametre_ayarla(Parametre::QUEUE_TIME, ayarlar::KUYRUK_SURE_MS);
    ag->buyuk_paketler(true);
    is = std::thread([this] {
      std::vector<std::uint8_t> tampon(platform::paket_surucusu::AZAMI_PAKET);
      platform::paket_surucusu::Adres adres;
      try {
        for (;;) {
          const std::size_t n = ag->al(tampon, adres);
          ag->gonder({tampon.data(), n}, adres);
        }
      } catch (const std::exception&) {
      }
    });
  }
  ~CiplakKuyruk() {
    try {
      ag->kapat();
    } catch (const std::exception&) {
    }
    is.join();
    ag->bitir();
  }
};

// The run of median speed out of n.
Yol ortanca(int n, const std::function<Yol()>& olcum) {
  std::vector<Yol> yollar;
  for (int i = 0; i < n; ++i) yollar.push_back(olcum());
  std::sort(yollar.begin(), yollar.end(), [](const Yol& a, const Yol& b) { return a.bayt_sn < b.bayt_sn; });
  return yollar[yollar.size() / 2];
}

// The engine's divert pass: attribute, ask the shaper, send now or let it queue.
struct Yonlendirme {
  NfqSurucu surucu;
  std::shared_ptr<platform::paket_surucusu::Tutamak> ag, akis;
  std::unique_ptr<Sekil> sekil;
  std::unique_ptr<Atayici> dongu;

  Yonlendirme() {
    akis = surucu.ac("true", Katman::FLOW, SNIFF | RECV_ONLY);
    ag = surucu.ac("not loopback", Katman::NETWORK, 0);
    ag->parametre_ayarla(Parametre::QUEUE_LEN, ayarlar::KUYRUK_UZUNLUK);
    ag->parametre_ayarla(Parametre::QUEUE_TIME, ayarlar::KUYRUK_SURE_MS);
    ag->buyuk_paketler(true);
    auto gonderen = ag;
    sekil = std::make_unique<Sekil>([gonderen](Paket&& p) { gonderen->gonder(p.bayt, p.adres); });
    sekil->basla();
    dongu = std::make_unique<Atayici>(
        ag, akis, [this, gonderen](const std::optional<std::string>& anahtar, bool indirme_mi, Paket&& p) {
          std::optional<std::string_view> a;
          if (anahtar) a = *anahtar;
          if (sekil->isle(a, indirme_mi, p.boyut, p)) gonderen->gonder(p.bayt, p.adres);
        });
  }
  ~Yonlendirme() {
    sekil->durdur();
    dongu->durdur();
  }
};

void satir(const char* ad, const Yol& y, const Yol* taban) {
  std::printf("%-22s %10.1f Mbit/s", ad, y.bayt_sn * 8 / 1e6);
  if (taban != nullptr)
    std::printf(" (x%.2f)", y.bayt_sn / taban->bayt_sn);
  else
    std::printf("        ");
  std::printf("   echo RTT mean %7.1f us  p50 %7.1f us  p99 %7.1f us", y.yanki[0], y.yanki[1], y.yanki[2]);
  if (taban != nullptr) std::printf("  (%+.1f us mean)", y.yanki[0] - taban->yanki[0]);
  std::printf("   CPU %.3f s/Gbit\n", y.cpu_sn_gbit);
}

// The engine through mode switches under a steady datagram stream: how long the caller of
// limit_ayarla waits (it only raises the request; the packet thread does the rule work) and how
// many datagrams the switches and the stop lose.
void gecisler(const AgAlani& ag) {
  // The same stream with no engine first: the gap the machine itself makes (timers, load).
  auto ciplak = test::istemci_baslat(ag, "udp", 8);
  const auto ciplak_olcum = test::akisi_oku(ciplak);
  auto surucu = std::make_shared<NfqSurucu>();
  kurallar::KuralDeposu depo(std::filesystem::temp_directory_path() / ("nfq_olcum_" + std::to_string(::getpid())) /
                             "kurallar.json");
  sistem::motor::Motor::Secenekler secenekler;
  secenekler.surucu = surucu;
  sistem::motor::Motor m(depo, secenekler);
  m.basla();
  const auto mod_bekle = [&](bool divert) {
    const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m.aktif_divert() != divert && std::chrono::steady_clock::now() < son) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  mod_bekle(false);
  auto akis = test::istemci_baslat(ag, "udp", 8);
  std::vector<double> sureler;
  for (int i = 0; i < 20; ++i) {
    const bool divert = i % 2 == 0;
    const auto t = std::chrono::steady_clock::now();
    m.limit_ayarla("olcum", divert ? 100 * 1024 : 0, 0);
    sureler.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count());
    mod_bekle(divert);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  const auto t = std::chrono::steady_clock::now();
  m.durdur();
  const double durdurma_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  const auto olcum = test::akisi_oku(akis);
  std::sort(sureler.begin(), sureler.end());
  std::printf("== 20 mode switches and a stop under a 1,000 datagrams/s stream (engine on this backend)\n");
  std::printf("limit_ayarla across a switch: median %.1f us, longest %.1f us; durdur %.1f ms\n",
              sureler[sureler.size() / 2], sureler.back(), durdurma_ms);
  std::printf("datagrams sent %lld, received %lld, lost %lld (receiver with the default buffer)\n",
              olcum.udp_gonderilen, olcum.udp_alinan, olcum.udp_gonderilen - olcum.udp_alinan);
  std::printf("longest gap at the receiver: %.1f ms through the switches, %.1f ms with no engine (same run)\n",
              static_cast<double>(olcum.udp_en_uzun_aralik_us) / 1000.0,
              static_cast<double>(ciplak_olcum.udp_en_uzun_aralik_us) / 1000.0);
  const auto& o = surucu->olcum();
  std::printf("rule tool runs while a queue was fed and unread: %llu\n",
              static_cast<unsigned long long>(o.okunmazken_arac.load()));
  std::printf("queue: %llu received, %llu sent on, %llu drop batches, %llu let through at take-down\n",
              static_cast<unsigned long long>(o.alinan.load()), static_cast<unsigned long long>(o.kabul.load()),
              static_cast<unsigned long long>(o.sure_dolan.load()), static_cast<unsigned long long>(o.teslim.load()));
}

// IP bytes the server's side of the link has put on the wire, from its own counters in its
// namespace (the Ethernet headers taken off): outside the program, after any qdisc of the server.
std::int64_t sunucu_ip_bayt(const AgAlani& ag) {
  std::string cikti;
  ag.komut(ag.sunucu(), {"ip", "-s", "-o", "link", "show", "dev", ag.sunucu_arayuzu()}, &cikti);
  const auto tx = cikti.find("TX:");
  const auto sayilar = tx == std::string::npos ? std::string::npos : cikti.find('\\', tx);
  long long bayt = 0, paket = 0;
  if (sayilar == std::string::npos || std::sscanf(cikti.c_str() + sayilar + 1, "%lld %lld", &bayt, &paket) != 2) {
    return -1;
  }
  return bayt - 14 * paket;
}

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

// Segments the server's TCP sent again, from its namespace's counters.
std::int64_t sunucu_yeniden(const AgAlani& ag) {
  std::string cikti;
  ag.komut(ag.sunucu(), {"nstat", "-az", "TcpRetransSegs"}, &cikti);
  const auto yer = cikti.find("TcpRetransSegs");
  long long n = 0;
  if (yer == std::string::npos || std::sscanf(cikti.c_str() + yer + 14, "%lld", &n) != 1) return -1;
  return n;
}

// One download over SEKIL_SN s after ISINMA_SN s of warm-up: IP bytes per second the server put on
// the wire, IP bytes per second that passed the shaper into the client, and the server's
// retransmissions. A packet the engine drops was on the wire: the server counts it, and counts it
// again when it sends it anew; a qdisc on the server drops before its counter.
struct IpOlcumu {
  double sunucu = 0;
  double gecen = 0;
  double yeniden = 0;
};

IpOlcumu ip_hizi(const AgAlani& ag) {
  std::vector<std::string> ekle{"iptables", "-t", "filter", "-I"};
  ekle.insert(ekle.end(), GECEN_KURALI.begin(), GECEN_KURALI.end());
  std::vector<std::string> sil{"iptables", "-t", "filter", "-D"};
  sil.insert(sil.end(), GECEN_KURALI.begin(), GECEN_KURALI.end());
  ag.komut(ag.istemci(), ekle);
  auto indir = test::istemci_baslat(ag, "indir", ISINMA_SN + SEKIL_SN + 1);
  struct Okuma {
    std::chrono::steady_clock::time_point an;
    std::int64_t sunucu, gecen, yeniden;
  };
  const auto oku = [&] {
    return Okuma{std::chrono::steady_clock::now(), sunucu_ip_bayt(ag), gecen_ip_bayt(ag), sunucu_yeniden(ag)};
  };
  std::optional<Okuma> bas;
  IpOlcumu o;
  for (std::optional<std::string> satir; (satir = indir.satir(std::chrono::seconds(5)));) {
    long long ms = 0;
    if (std::sscanf(satir->c_str(), "t %lld", &ms) != 1) continue;
    if (!bas && ms >= ISINMA_SN * 1000) bas = oku();
    if (bas && ms >= (ISINMA_SN + SEKIL_SN) * 1000) {
      const Okuma son = oku();
      const double sn = std::chrono::duration<double>(son.an - bas->an).count();
      o.sunucu = static_cast<double>(son.sunucu - bas->sunucu) / sn;
      o.gecen = static_cast<double>(son.gecen - bas->gecen) / sn;
      o.yeniden = static_cast<double>(son.yeniden - bas->yeniden);
      break;
    }
  }
  test::akisi_oku(indir);
  ag.komut(ag.istemci(), sil);
  return o;
}

// Each figure's median of SEKIL_TURU downloads.
IpOlcumu ortanca_hiz(const std::function<IpOlcumu()>& olcu) {
  std::vector<IpOlcumu> olcumler;
  for (int i = 0; i < SEKIL_TURU; ++i) olcumler.push_back(olcu());
  const auto ortanca = [&](double IpOlcumu::*alan) {
    std::vector<double> v;
    for (const auto& o : olcumler) v.push_back(o.*alan);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  return {ortanca(&IpOlcumu::sunucu), ortanca(&IpOlcumu::gecen), ortanca(&IpOlcumu::yeniden)};
}

}  // namespace

int main(int argc, char** argv) {
  const int sure = argc > 1 ? std::max(1, std::min(30, std::atoi(argv[1]))) : 5;
  const std::string bolum = argc > 2 ? argv[2] : "";
  if (!bolum.empty() && bolum != "gecis" && bolum != "sekil") {
    std::printf("nfq_olcum: unknown part %s (gecis or sekil)\n", bolum.c_str());
    return 2;
  }
  if (auto neden = AgAlani::kurulamaz_mi()) {
    std::printf("nfq_olcum: skipped: %s\n", neden->c_str());
    return 0;
  }
  try {
    AgAlani ag;
    // The server lives at most two minutes: a fresh one for each half of the run.
    std::optional<test::Surec> sunucu;
    sunucu.emplace(test::sunucu_baslat(ag));
    AgAlani::Icinde icinde(ag.istemci());

    const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
    if (bolum.empty()) {
      std::printf("== unlimited download (%d s) and echo latency (%d rounds), veth between two namespaces\n", sure,
                  YANKI_TURU);
      const Yol cplak = olc(ag, sure);
      satir("no engine", cplak, nullptr);
      {
        NfqSurucu s;
        auto akis = s.ac("true", Katman::FLOW, SNIFF | RECV_ONLY);
        auto h = s.ac("not loopback", Katman::NETWORK, SNIFF | RECV_ONLY);
        Atayici dongu(h, akis);
        satir("sniff mode", olc(ag, sure), &cplak);
      }
      // A fresh server before each long stretch of runs (it lives at most two minutes).
      sunucu.reset();
      sunucu.emplace(test::sunucu_baslat(ag));
      const Yol ciplak = ortanca(KARSILASTIRMA_TURU, [&] {
        CiplakKuyruk k;
        return olc(ag, sure);
      });
      satir("bare queue loop", ciplak, &cplak);
      {
        Yonlendirme y;
        const Yol yol = olc(ag, sure);
        satir("divert mode", yol, &cplak);
        const auto& o = y.surucu.olcum();
        std::printf("%-22s %llu packets received, %llu accepted, longest receive-to-verdict wait %.2f ms\n", "",
                    static_cast<unsigned long long>(o.alinan.load()), static_cast<unsigned long long>(o.kabul.load()),
                    static_cast<double>(o.en_uzun_bekleme_us.load()) / 1000.0);
      }
      {
        MotorYolu e("s");
        e.m->basla();
        e.bekle(false);
        satir("engine, no limit", olc(ag, sure), &cplak);
      }
      {
        MotorYolu e("u");
        e.m->limit_ayarla("baska-bir-program", 100 * 1024, 0);
        e.m->basla();
        e.bekle(true);
        satir("engine, other limited", olc(ag, sure), &cplak);
        std::printf("%-22s %llu packets through the queue; %.1f MB counted past it\n", "",
                    static_cast<unsigned long long>(e.surucu->olcum().alinan.load()),
                    static_cast<double>(e.surucu->olcum().serbest_bayt.load()) / 1e6);
      }
      sunucu.reset();
      sunucu.emplace(test::sunucu_baslat(ag));
      {
        std::uint64_t kuyruktan = 0;
        const Yol motor = ortanca(KARSILASTIRMA_TURU, [&] {
          MotorYolu e("l");
          // Far above what the link carries: every packet through the queue and the shaper, none waits.
          e.m->limit_ayarla(anahtar, std::int64_t{10} << 30, std::int64_t{10} << 30);
          e.m->basla();
          e.bekle(true);
          const Yol y = olc(ag, sure);
          kuyruktan = e.surucu->olcum().alinan.load();
          return y;
        });
        satir("engine, own high limit", motor, &cplak);
        std::printf("%-22s %llu packets through the queue (last run); median of %d runs: x%.2f the bare queue loop\n",
                    "", static_cast<unsigned long long>(kuyruktan), KARSILASTIRMA_TURU, motor.bayt_sn / ciplak.bayt_sn);
      }

    }
    if (bolum != "sekil") {
      sunucu.reset();
      sunucu.emplace(test::sunucu_baslat(ag));
      gecisler(ag);
    }
    if (bolum == "gecis") return 0;

    std::printf("== download limit through the engine next to tc tbf (burst = rate/4, latency 500 ms): IP bytes\n"
                "   the server put on the wire over %d s after %d s of warm-up, from its counters, and those that\n"
                "   passed the shaper, from the client's namespace; median of %d. The engine drops after the\n"
                "   server's counter (a dropped segment is counted there twice, with its resend), tbf before it\n",
                SEKIL_SN, ISINMA_SN, SEKIL_TURU);
    std::printf("   longest hold: the engine's own (the delay queue's send time less entry), then receive to verdict;\n"
                "   resent: the server's retransmitted segments in the window\n");
    std::printf("%-14s %14s %8s %8s %7s %14s %8s %8s %7s %20s %8s\n", "limit", "engine sent", "error", "passed",
                "resent", "tc tbf sent", "error", "passed", "resent", "longest hold", "dropped");
    for (const std::int64_t limit : {std::int64_t{20 * 1024}, std::int64_t{200 * 1024}, std::int64_t{2 * 1024 * 1024},
                                     std::int64_t{20 * 1024 * 1024}}) {
      std::int64_t en_uzun = 0;
      double en_uzun_tutma = 0;
      std::uint64_t dusen = 0;
      // Six downloads of 13 s: a fresh server for each limit.
      sunucu.reset();
      sunucu.emplace(test::sunucu_baslat(ag));
      const IpOlcumu bizim = ortanca_hiz([&] {
        MotorYolu e("s");
        e.m->limit_ayarla(anahtar, limit, 0);
        e.m->basla();
        e.bekle(true);
        const IpOlcumu h = ip_hizi(ag);
        en_uzun = std::max(en_uzun, e.surucu->olcum().en_uzun_bekleme_us.load());
        en_uzun_tutma = std::max(en_uzun_tutma, e.m->sekillendirici().kuyruk.en_uzun_tutma_sn());
        dusen += e.m->saglik().dusurulen;
        return h;
      });
      const std::string arayuz = ag.sunucu_arayuzu();
      const std::string hiz = std::to_string(limit * 8) + "bit";
      const std::string burst = std::to_string(limit / 4);
      const IpOlcumu tbf = ortanca_hiz([&] {
        ag.komut(ag.sunucu(),
                 {"tc", "qdisc", "add", "dev", arayuz, "root", "tbf", "rate", hiz, "burst", burst, "latency", "500ms"});
        const IpOlcumu h = ip_hizi(ag);
        ag.komut(ag.sunucu(), {"tc", "qdisc", "del", "dev", arayuz, "root"});
        return h;
      });
      const double l = static_cast<double>(limit);
      const auto hata = [l](double h) { return (h - l) * 100 / l; };
      std::printf("%9lld B/s %10.0f B/s %+7.1f%% %+7.1f%% %7.0f %10.0f B/s %+7.1f%% %+7.1f%% %7.0f %6.1f / %6.1f ms %8llu\n",
                  static_cast<long long>(limit), bizim.sunucu, hata(bizim.sunucu), hata(bizim.gecen), bizim.yeniden,
                  tbf.sunucu, hata(tbf.sunucu), hata(tbf.gecen), tbf.yeniden, en_uzun_tutma * 1000.0,
                  static_cast<double>(en_uzun) / 1000.0, static_cast<unsigned long long>(dusen));
    }
  } catch (const std::exception& e) {
    std::printf("nfq_olcum: failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
