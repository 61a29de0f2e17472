// Figures of the Linux packet backend, report only: inside two network namespaces made for the
// run (traffic only between their own veth addresses), an unlimited download and an echo
// latency probe with no engine, through sniff mode, through a bare kernel-queue loop (receive and
// send back, nothing else: what this kernel path allows) and through divert mode (every packet
// through the queue), then through the engine with a limit on another program (the flow passes the queue
// once attributed) and with a limit on the client above what it can use; the process's CPU time
// per gigabit carried in each; the engine's mode switches under a stream (caller's wait, datagrams
// lost); short connections with no program, with the program and with a block on another program,
// beside the kernel's side of the program alone (nfq_baglanti_olcum.cpp); then shaping accuracy of download and upload limits next to the kernel's token bucket
// filter (tbf) at the same rates (nfq_sekil_olcum.cpp). Needs root; prints the reason and exits 0
// where namespaces cannot be made.
//
//   nfq_olcum [SURE_SN] [gecis|baglanti|toplu|kuyruk|sekilsiz|sekil|indir|yukle [DENETIM]]
//       (duration of each unlimited transfer, default 5; a second argument runs only the switches,
//       only the connections, only the bulk table (1 and 4 streams, nfq_toplu_olcum.cpp), only
//       this process's own download rows (the queue's paths) and the switches, everything but the
//       shaping, only the shaping, or only one of its two tables; a third sets the TCP congestion
//       control of both namespaces, e.g. reno or bbr)
//   nfq_olcum SURE_SN kacak [INDIRME]               (only the escape figures: INDIRME limited
//                                                    downloads beside a storm, default 200; also
//                                                    part of a whole run)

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
#include "norvasta/platform/linux/nfq/cekirdek/cekirdek_programi.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"
#include "norvasta/platform/linux/nfq/nfq_surucu.h"
#include "norvasta/sistem/motor.h"
#include "bench/nfq_olcum.h"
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
using olcum::MotorYolu;

constexpr int YANKI_TURU = 5000;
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

// Where the kernel programs are in use, only a limited program's packets reach the queue: the bare
// queue loop holds the client's program limited meanwhile (as the engine does for a program with a
// limit), so that every packet of the download goes through it.
struct SinirliIstemci {
  std::shared_ptr<platform::nfq::cekirdek_programi::CekirdekProgrami> p = platform::nfq::cekirdek_programi::ortak();
  SinirliIstemci() {
    using namespace platform::nfq::cekirdek_programi;
    if (!p) return;
    if (const auto prg = program(test::trafik_programi())) p->durumlari_ayarla(SINIRLI, {{*prg, SINIRLI}});
  }
  ~SinirliIstemci() {
    if (p) p->durumlari_ayarla(platform::nfq::cekirdek_programi::SINIRLI, {});
  }
};

// The kernel queue with nothing on top: every packet received is sent back at once, on one thread,
// as large as the kernel hands it over (as the engine's queue path does with a high limit).
struct CiplakKuyruk {
  SinirliIstemci sinirli;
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
          // A count record of the kernel programs, not a packet: nothing to send on.
          if (adres.sayim != 0) continue;
          ag->gonder({tampon.data(), n}, adres);
        }
      } catch (const platform::paket_surucusu::KapaliTutamakHatasi&) {
      } catch (const std::exception& e) {
        std::printf("bare queue loop: %s\n", e.what());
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

}  // namespace

int main(int argc, char** argv) {
  const int sure = argc > 1 ? std::max(1, std::min(30, std::atoi(argv[1]))) : 5;
  const std::string bolum = argc > 2 ? argv[2] : "";
  const bool sekil = bolum == "sekil" || bolum == "indir" || bolum == "yukle";
  const bool sekilsiz = bolum == "sekilsiz";
  const bool kacak = bolum == "kacak";
  const int indirme_sayisi = kacak && argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;
  const bool akin = bolum == "akin";
  const bool toplu = bolum == "toplu";
  const bool kuyruk = bolum == "kuyruk";
  if (!bolum.empty() && bolum != "gecis" && bolum != "baglanti" && !akin && !toplu && !kuyruk && !sekilsiz && !sekil &&
      !kacak) {
    std::printf(
        "nfq_olcum: unknown part %s (gecis, baglanti, akin, toplu, kuyruk, sekilsiz, sekil, indir, yukle or kacak)\n",
                bolum.c_str());
    return 2;
  }
  if (auto neden = AgAlani::kurulamaz_mi()) {
    std::printf("nfq_olcum: skipped: %s\n", neden->c_str());
    return 0;
  }
  try {
    AgAlani ag;
    if (argc > 3 && !kacak) {
      for (const std::string& alan : {ag.istemci(), ag.sunucu()}) {
        if (!test::tikanma_denetimi_sec(ag, alan, argv[3])) {
          std::printf("nfq_olcum: congestion control %s cannot be set in %s\n", argv[3], alan.c_str());
          return 2;
        }
      }
    }
    // The server lives at most two minutes: a fresh one for each half of the run.
    std::optional<test::Surec> sunucu;
    sunucu.emplace(test::sunucu_baslat(ag));
    AgAlani::Icinde icinde(ag.istemci());

    const std::string anahtar = cekirdek::uygulama::Uygulama(test::trafik_programi(), "nfq_trafik").anahtar();
    // The tables whose program states run in processes of their own come first: once this process
    // loads the kernel programs, they stay attached until it ends.
    if (bolum.empty() || sekilsiz || toplu) olcum::toplu_tablosu(ag, sunucu, sure);
    if (toplu) return 0;
    if (bolum.empty() || sekilsiz || bolum == "baglanti" || akin) olcum::baglanti_tablosu(ag, sunucu, !akin);
    if (bolum == "baglanti" || akin) return 0;
    // kuyruk: only the rows below (this process's own paths, the queue's longest wait among them).
    if (bolum.empty() || sekilsiz || kuyruk) {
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
    if (kacak || bolum.empty()) {
      olcum::kacak_tablosu(ag, anahtar, sunucu, indirme_sayisi);
      if (kacak) return 0;
    }
    if (!sekil) {
      sunucu.reset();
      sunucu.emplace(test::sunucu_baslat(ag));
      gecisler(ag);
    }
    if (bolum == "gecis" || sekilsiz || kuyruk) return 0;

    olcum::sekil_tablolari(ag, anahtar, sunucu, bolum != "yukle", bolum != "indir");
  } catch (const std::exception& e) {
    std::printf("nfq_olcum: failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
