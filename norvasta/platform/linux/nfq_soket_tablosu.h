#pragma once
// The kernel's socket table as flow events: rows of /proc/net/{tcp,tcp6,udp,udp6}, the owner
// process of a socket from the processes' fd links, and the difference between two readings
// turned into established and deleted events. Used by the FLOW handle on its own thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::platform::nfq {

inline constexpr std::uint8_t TCP_DINLEMEDE = 0x0A;  // LISTEN in the kernel's state numbering

struct SoketSatiri {
  std::uint8_t protokol = 6;
  bool ipv6 = false;
  std::uint16_t yerel_port = 0;
  std::uint8_t durum = 0;
  std::uint64_t inode = 0;  // 0: no owner any more (time-wait and the like)
};

// The rows of one table's text; malformed lines are skipped.
std::vector<SoketSatiri> tablo_coz(std::string_view metin, std::uint8_t protokol, bool ipv6);

// Owner pid of each socket inode asked for, found through /proc/<pid>/fd (under kok); inodes
// no process holds are absent. One pass over the processes, ended once all are found.
std::unordered_map<std::uint64_t, std::uint32_t> sahipleri_bul(const std::set<std::uint64_t>& inodelar,
                                                               const std::filesystem::path& kok = "/proc");

// Turns successive readings into events. A socket is one flow from its first reading with a
// local port (established) until it is gone or its port changed (deleted). Listening sockets
// are not flows. A socket whose owner is not found yet is asked for again after 100 ms, then less
// often, at most 800 ms apart.
class AkisFarki {
 public:
  using Sahipci = std::function<std::unordered_map<std::uint64_t, std::uint32_t>(const std::set<std::uint64_t>&)>;
  using Zaman = std::chrono::steady_clock::time_point;

  explicit AkisFarki(Sahipci sahipci) : sahipci_(std::move(sahipci)) {}

  void guncelle(const std::vector<SoketSatiri>& tablo, Zaman simdi, std::deque<paket_surucusu::Adres>& olaylar);

 private:
  struct Kayit {
    std::uint16_t yerel_port;
    std::uint32_t pid;
    bool ipv6;
    bool giden;
  };
  using Anahtar = std::pair<std::uint8_t, std::uint64_t>;  // (protocol, inode)

  Sahipci sahipci_;
  std::map<Anahtar, Kayit> bilinen_;
  struct Bekleme {
    Zaman sonraki{};  // next time to look for the owner
    int deneme = 0;
  };
  std::map<Anahtar, Bekleme> sahipsiz_;
};

}  // namespace norvasta::platform::nfq
