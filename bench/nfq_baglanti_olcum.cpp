// The packet benchmark's connection table: short TCP connections (connect, request, first byte,
// close) of a program with no rule, with no program running, with the program running and no
// block, and with the program holding a block on another program (a copy of the traffic program
// at another path); beside them, what the kernel's side of the program costs alone (the same
// handles and rules, a loop that drops the log copies, the block queues deciding with no blocked
// program running): the bound of the program's rows. The states interleaved, rounds of each, the
// median taken. Then the same connections opened at a fixed rate, whatever the answers, with the
// program's CPU time over it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/ayri_surec.h"
#include "bench/nfq_olcum.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/platform/engel.h"
#include "norvasta/platform/gercek_surucu.h"
#include "tests/yardimci/ag_deneyi.h"

namespace norvasta::olcum {
namespace {

using test::AgAlani;
using namespace std::chrono_literals;

constexpr int TUR = 5;
constexpr int KAPALI_SURE_SN = 3;
constexpr int ACIK_SURE_SN = 5;
constexpr int ACIK_HIZ = 5000;
constexpr int ISTEMCILER[] = {8, 32};

enum class Durum { program_yok, engelsiz, engelli, cekirdek, cekirdek_engelli, sinirli, sinirli_engelli };
constexpr Durum DURUMLAR[] = {Durum::program_yok, Durum::cekirdek, Durum::engelsiz,       Durum::cekirdek_engelli,
                              Durum::engelli,     Durum::sinirli,  Durum::sinirli_engelli};
constexpr int DURUM_SAYISI = 7;
// The other program's limit in the limited states: far below anything, it never sends.
constexpr std::int64_t OTEKI_LIMIT = 100 * 1024;

const char* durum_adi(Durum d) {
  switch (d) {
    case Durum::program_yok: return "no program";
    case Durum::engelsiz: return "program, no block";
    case Durum::engelli: return "program, other blocked";
    case Durum::cekirdek: return "kernel paths alone";
    case Durum::cekirdek_engelli: return "kernel paths, blocked";
    case Durum::sinirli: return "program, other limited";
    case Durum::sinirli_engelli: return "other limited, blocked";
  }
  return "";
}

// The program as it runs on this backend: the engine (no limit: sniff mode) and the block
// enforcer, holding the block given or none.
// The kernel's side alone: a sniff handle whose copies a loop drops, beside a flow handle nobody
// reads (the kernel still sends it the tracker's events and the destroy notices).
struct CekirdekYolu {
  platform::nfq::NfqSurucu surucu;
  std::shared_ptr<platform::paket_surucusu::Tutamak> akis, ag;
  std::thread okuyan;

  CekirdekYolu() {
    using platform::paket_surucusu::Katman;
    constexpr auto SNIFF = platform::paket_surucusu::SNIFF | platform::paket_surucusu::RECV_ONLY;
    akis = surucu.ac("true", Katman::FLOW, SNIFF);
    ag = surucu.ac("not loopback", Katman::NETWORK, SNIFF);
    okuyan = std::thread([this] {
      std::vector<std::uint8_t> tampon(platform::paket_surucusu::AZAMI_PAKET);
      platform::paket_surucusu::Adres adres;
      try {
        for (;;) ag->al(tampon, adres);
      } catch (const std::exception&) {
      }
    });
  }
  ~CekirdekYolu() {
    try {
      ag->kapat();
      akis->kapat();
    } catch (const std::exception&) {
    }
    okuyan.join();
    ag->bitir();
  }
};

struct Program {
  std::unique_ptr<MotorYolu> motor;
  std::unique_ptr<CekirdekYolu> cekirdek;
  std::shared_ptr<platform::engel::Uygulayici> engel;

  Program(Durum d, const std::string& engelli_yol) {
    if (d == Durum::program_yok) return;
    if (d == Durum::cekirdek || d == Durum::cekirdek_engelli) {
      cekirdek = std::make_unique<CekirdekYolu>();
    } else {
      const bool sinirli = d == Durum::sinirli || d == Durum::sinirli_engelli;
      motor = std::make_unique<MotorYolu>("b");
      if (sinirli) {
        motor->m->limit_ayarla(cekirdek::uygulama::Uygulama(engelli_yol, "nfq_trafik").anahtar(), OTEKI_LIMIT,
                               OTEKI_LIMIT);
      }
      motor->m->basla();
      motor->bekle(sinirli);
    }
    engel = platform::gercek_engel_uygulayici();
    if (!engel) throw std::runtime_error("the block enforcer could not be made");
    if (d == Durum::engelli || d == Durum::cekirdek_engelli || d == Durum::sinirli_engelli) {
      if (auto hata = engel->ayarla({{engelli_yol, true, true}})) throw std::runtime_error(*hata);
    }
  }
};

struct Sonuc {
  double hiz = 0;  // connections a second that got their first byte
  double p50 = 0, p99 = 0;
  long long biten = 0, hata = 0, acilan = 0;
  double cpu_yuzde = 0;  // the program's CPU time over the run, in % of one core
};

// A state's program in a process of its own (none for no program): what it loads into the kernel
// goes with it, so the state with no program has nothing of ours in the kernel.
std::unique_ptr<AyriSurec> program_baslat(Durum d, const std::string& engelli_yol) {
  if (d == Durum::program_yok) return nullptr;
  return std::make_unique<AyriSurec>([d, engelli_yol] {
    auto p = std::make_shared<Program>(d, engelli_yol);
    std::this_thread::sleep_for(KURULMA_SURESI);
    return p;
  });
}

// Runs the traffic client in the client namespace with its two numbers and reads its one line;
// the CPU time is that of the program's process.
Sonuc calistir(const AgAlani& ag, const AyriSurec* p, const std::string& program, const char* mod, int n, int sure) {
  const double cpu_once = p != nullptr ? p->cpu_sn() : 0;
  const auto t0 = std::chrono::steady_clock::now();
  auto s = ag.baslat(ag.istemci(), {program, "istemci", AgAlani::SUNUCU_ADRES, test::SUNUCU_PORTU, mod,
                                    std::to_string(n), std::to_string(sure)});
  Sonuc r;
  for (;;) {
    const auto satir = s.satir(std::chrono::seconds(sure + 30));
    if (!satir) throw std::runtime_error(std::string("the traffic client gave no figures (") + mod + ")");
    std::istringstream ss(*satir);
    std::string tur;
    ss >> tur;
    if (tur != mod) continue;
    long long ms = 0;
    if (tur == "akin") ss >> r.acilan;
    ss >> r.biten >> r.hata >> ms >> r.p50 >> r.p99;
    if (ms > 0) r.hiz = static_cast<double>(r.biten) * 1000.0 / static_cast<double>(ms);
    break;
  }
  const double duvar = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (p != nullptr) r.cpu_yuzde = 100.0 * (p->cpu_sn() - cpu_once) / duvar;
  s.bekle(10s);
  return r;
}

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Ozet {
  double hiz = 0, p50 = 0, p99 = 0, cpu = 0;
  long long hata = 0;
};

Ozet ozetle(const std::vector<Sonuc>& turlar) {
  std::vector<double> h, a, b, c;
  Ozet o;
  for (const Sonuc& s : turlar) {
    h.push_back(s.hiz);
    a.push_back(s.p50);
    b.push_back(s.p99);
    c.push_back(s.cpu_yuzde);
    o.hata += s.hata;
  }
  o.hiz = ortanca(h);
  o.p50 = ortanca(a);
  o.p99 = ortanca(b);
  o.cpu = ortanca(c);
  return o;
}

// The blocked copy may open no connection: the block is in force while the figures are taken.
// The blocked copy's 100 tries in a second, while the program that is not blocked opens 5,000
// new connections a second to a server of their own.
void engel_tutuyor_mu(const AgAlani& ag, const std::string& kopya, const std::string& program, const char* durum) {
  auto f_sunucu = test::sunucu_baslat(ag, ag.sunucu(), AgAlani::SUNUCU_ADRES, test::FIRTINA_PORTU);
  // Opened at that rate whatever the answers (a closed loop of a few clients falls short of it).
  auto f = ag.baslat(ag.istemci(), {program, "istemci", AgAlani::SUNUCU_ADRES, test::FIRTINA_PORTU, "akin", "5000", "3"});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Sonuc s = calistir(ag, nullptr, kopya, "akin", 100, 1);
  long long acilan = -1, biten = -1;
  for (std::optional<std::string> satir; (satir = f.satir(std::chrono::seconds(30)));) {
    if (std::sscanf(satir->c_str(), "akin %lld %lld", &acilan, &biten) == 2) break;
  }
  f.bekle(std::chrono::seconds(10));
  std::printf("%-24s blocked copy: %lld of %lld connections answered (0 expected), beside 5,000 new connections/s "
              "of another program (%lld opened in 3 s, %lld answered)\n",
              durum, s.biten, s.acilan, acilan, biten);
}

}  // namespace

void baglanti_tablosu(const AgAlani& ag, std::optional<test::Surec>& sunucu, bool kapali_dongu) {
  // The tracker's time-wait entries of this namespace end after 10 s rather than 120 s: the runs
  // open a few hundred thousand connections, which would fill the machine's table.
  ag.komut(ag.istemci(), {"sysctl", "-q", "-w", "net.netfilter.nf_conntrack_tcp_timeout_time_wait=10"});
  const auto klasor = std::filesystem::temp_directory_path() / ("nfq_olcum_engelli_" + std::to_string(::getpid()));
  std::filesystem::create_directories(klasor);
  const std::string kopya = (klasor / "nfq_trafik").string();
  std::filesystem::copy_file(test::trafik_programi(), kopya, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(kopya, std::filesystem::perms::owner_all);
  const std::string program = test::trafik_programi();

  std::printf("== short TCP connections (connect, request, first byte, close), closed loop, %d s each, "
              "states interleaved, median of %d\n",
              KAPALI_SURE_SN, TUR);
  std::vector<Sonuc> kapali[DURUM_SAYISI][2];
  for (int tur = 0; kapali_dongu && tur < TUR; ++tur) {
    // The server lives at most two minutes.
    sunucu.reset();
    sunucu.emplace(test::sunucu_baslat(ag));
    for (const Durum d : DURUMLAR) {
      const auto p = program_baslat(d, kopya);
      if (tur == 0 && (d == Durum::engelli || d == Durum::cekirdek_engelli || d == Durum::sinirli_engelli)) {
        engel_tutuyor_mu(ag, kopya, program, durum_adi(d));
      }
      for (int i = 0; i < 2; ++i) {
        kapali[static_cast<int>(d)][i].push_back(calistir(ag, p.get(), program, "baglanti", ISTEMCILER[i], KAPALI_SURE_SN));
      }
    }
  }
  for (int i = 0; kapali_dongu && i < 2; ++i) {
    const Ozet taban = ozetle(kapali[0][i]);
    for (const Durum d : DURUMLAR) {
      const Ozet o = ozetle(kapali[static_cast<int>(d)][i]);
      std::printf("%2d clients  %-24s %8.0f /s", ISTEMCILER[i], durum_adi(d), o.hiz);
      if (d != Durum::program_yok) {
        // Beside the median with no program, and the median of each round beside its own.
        std::vector<double> oranlar;
        const auto& v = kapali[static_cast<int>(d)][i];
        for (std::size_t k = 0; k < v.size(); ++k) oranlar.push_back(v[k].hiz / kapali[0][i][k].hiz);
        std::printf(" (x%.2f; rounds x%.2f)", o.hiz / taban.hiz, ortanca(oranlar));
      } else {
        std::printf("                     ");
      }
      std::printf("  first byte p50 %7.1f us", o.p50);
      if (d != Durum::program_yok) std::printf(" (%+6.1f)", o.p50 - taban.p50);
      else std::printf("         ");
      std::printf("  p99 %8.1f us  failed %lld", o.p99, o.hata);
      if (d != Durum::program_yok) std::printf("  program CPU %5.1f%% of a core", o.cpu);
      std::printf("\n");
    }
  }

  std::printf("== the same connections opened at %d/s whatever the answers (%d s), median of %d\n", ACIK_HIZ,
              ACIK_SURE_SN, TUR);
  std::vector<Sonuc> acik[DURUM_SAYISI];
  for (int tur = 0; tur < TUR; ++tur) {
    sunucu.reset();
    sunucu.emplace(test::sunucu_baslat(ag));
    for (const Durum d : DURUMLAR) {
      const auto p = program_baslat(d, kopya);
      acik[static_cast<int>(d)].push_back(calistir(ag, p.get(), program, "akin", ACIK_HIZ, ACIK_SURE_SN));
    }
  }
  for (const Durum d : DURUMLAR) {
    const Ozet o = ozetle(acik[static_cast<int>(d)]);
    std::printf("%-24s answered %7.0f /s  first byte p50 %7.1f us  p99 %8.1f us  failed %lld", durum_adi(d), o.hiz,
                o.p50, o.p99, o.hata);
    if (d != Durum::program_yok) std::printf("  program CPU %5.1f%% of a core", o.cpu);
    std::printf("\n");
  }
  std::error_code h;
  std::filesystem::remove_all(klasor, h);
}

}  // namespace norvasta::olcum
