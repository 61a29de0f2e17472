#pragma once
// What the packet benchmark's parts share: the engine as the program runs it on this backend.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "norvasta/kurallar.h"
#include "norvasta/platform/linux/nfq/nfq_surucu.h"
#include "norvasta/sistem/motor.h"
#include "tests/yardimci/ag_alani.h"

namespace norvasta::olcum {

struct MotorYolu {
  std::shared_ptr<platform::nfq::NfqSurucu> surucu = std::make_shared<platform::nfq::NfqSurucu>();
  kurallar::KuralDeposu depo;
  std::unique_ptr<sistem::motor::Motor> m;

  explicit MotorYolu(const std::string& ad)
      : depo(std::filesystem::temp_directory_path() / ("nfq_olcum_" + std::to_string(::getpid()) + ad) /
             "kurallar.json") {
    sistem::motor::Motor::Secenekler secenekler;
    secenekler.surucu = surucu;
    m = std::make_unique<sistem::motor::Motor>(depo, secenekler);
  }
  // Until the handle of that mode is open (sniff mode is the engine's mode from the start, so its
  // handle is waited for by the driver's log group).
  void bekle(bool divert) const {
    const auto son = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((m->aktif_divert() != divert || (!divert && surucu->olcum().grup.load() < 0)) &&
           std::chrono::steady_clock::now() < son) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~MotorYolu() { m->durdur(); }
};

// What a program state's start leaves running (the first listings, the process scan) ends
// before its figures are taken.
inline constexpr std::chrono::seconds KURULMA_SURESI{1};

// The shaping tables, download and upload, through the engine next to tc tbf. `sunucu` is
// restarted before each limit (the server lives at most two minutes).
void sekil_tablolari(const test::AgAlani& ag, const std::string& anahtar, std::optional<test::Surec>& sunucu,
                     bool indirme, bool yukleme);

// The connection table: short connections of an unlimited program with no program, with the program
// and no block, and with a block on another program, each beside the kernel's side of it alone
// (nfq_baglanti_olcum.cpp); with a limit on another program, with and without the block. Without
// `kapali_dongu` only the fixed-rate part. Restarts `sunucu`.
void baglanti_tablosu(const test::AgAlani& ag, std::optional<test::Surec>& sunucu, bool kapali_dongu = true);

// The bulk table: unlimited downloads, 1 and 4 streams, with no program, in sniff and in divert
// mode, each program state in a process of its own (nfq_toplu_olcum.cpp). Restarts `sunucu`.
void toplu_tablosu(const test::AgAlani& ag, std::optional<test::Surec>& sunucu, int sure);

// The escape figures: limited downloads beside a storm of another program's new connections and a
// block (nfq_kacak_olcum.cpp).
void kacak_tablosu(const test::AgAlani& ag, const std::string& anahtar, std::optional<test::Surec>& sunucu,
                   int indirme_sayisi);

}  // namespace norvasta::olcum
