#pragma once
// The kernel's sockets as flow events: the socket diagnostics' answers (netlink) read into rows,
// the owner process of a socket from the processes' fd links, and the book of the sockets already
// reported, which turns answers and destroy notices into established and deleted events. Used by
// the FLOW handle on its own thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "norvasta/platform/paket_surucusu.h"

namespace norvasta::platform::nfq {

inline constexpr std::uint8_t TCP_DINLEMEDE = 10;  // LISTEN in the kernel's state numbering

struct SoketSatiri {
  std::uint8_t protokol = 6;
  bool ipv6 = false;
  std::uint16_t yerel_port = 0;
  std::uint8_t durum = 0;
  std::uint32_t inode = 0;   // 0: no owner any more (time-wait, closed but not yet gone)
  std::uint64_t cerez = 0;   // the kernel's socket cookie: one socket for its whole life
};

// One socket diagnostics message (an inet_diag_msg and its attributes); none when it is too short
// or of another family. varsayilan_protokol: the protocol asked for (answers to a dump do not say
// it; destroy notices carry it as an attribute, which wins).
std::optional<SoketSatiri> diag_coz(std::span<const std::uint8_t> ileti, std::uint8_t varsayilan_protokol);

// Owner pid of each socket inode asked for, found through /proc/<pid>/fd (under kok); inodes
// no process holds are absent. One pass over the processes, the `once` pids first (the owners of
// the latest flows: a program's next connection is most often its own), then the newest first;
// ended once all are found.
std::unordered_map<std::uint32_t, std::uint32_t> sahipleri_bul(const std::set<std::uint32_t>& inodelar,
                                                               const std::filesystem::path& kok = "/proc",
                                                               std::span<const std::uint32_t> once = {});

// The owners of socket inodes for the whole backend: the flow events and the blocks ask the same
// index. Every process looked at files all the socket inodes it holds, so a program's next socket
// is found by looking at that one process again (the owners of the latest sockets come first);
// a pass over every process is the fallback, at most once per TAM_ARALIK, newest first, ended
// once all are found. Any thread.
class SahipDizini {
 public:
  static constexpr std::size_t SON_SAYISI = 16;
  static constexpr auto TAM_ARALIK = std::chrono::milliseconds(20);
  static constexpr auto SEYREK_ARALIK = std::chrono::seconds(1);
  static constexpr std::size_t EN_COK = 1 << 16;
  // How near a socket's number must be to one that was not found to make its process a likely owner.
  static constexpr std::uint32_t YAKIN_INODE = 4096;
  // How far a look-up may go for an inode the index does not hold: the latest owners only, also
  // the pass over every process when it is due (seyrek: at most once per SEYREK_ARALIK), or that
  // pass whatever the interval (a block must not let a new program's connection by).
  enum class Tarama { son, sinirli, seyrek, her_zaman };

  explicit SahipDizini(std::filesystem::path kok = "/proc",
                       std::chrono::steady_clock::duration tam_aralik = TAM_ARALIK)
      : kok_(std::move(kok)), tam_aralik_(tam_aralik) {}
  ~SahipDizini();
  SahipDizini(const SahipDizini&) = delete;
  SahipDizini& operator=(const SahipDizini&) = delete;
  // The one index of the process.
  static SahipDizini& ortak();

  // Owner pid of each inode asked for that could be found now.
  std::unordered_map<std::uint32_t, std::uint32_t> bul(const std::set<std::uint32_t>& inodelar,
                                                       Tarama tarama = Tarama::sinirli);
  // A process started or forked just now (from the kernel's process events): the next socket
  // no latest owner holds is looked for there first. At most YENI_SAYISI are kept, newest first.
  void yeni_surec(std::uint32_t pid);
  // A process ended: it is no longer looked at.
  void surec_bitti(std::uint32_t pid);
  static constexpr std::size_t YENI_SAYISI = 4;
  // Whether a look-up with Tarama::sinirli may pass over every process now.
  bool tam_tarama_zamani() const;
  // Which of the processes given holds the socket inode (they alone are looked at); none when
  // none of them does.
  std::optional<std::uint32_t> tutan(std::uint32_t inode, std::span<const std::uint32_t> adaylar);
  // The executable of a process as the kernel names it (its bytes, links resolved); a file replaced or
  // removed while it runs still names its path. None when the process is gone.
  std::optional<std::string> exe(std::uint32_t pid) const;
  // Every process (pid) under the root, newest first.
  std::vector<std::uint32_t> surecler() const;

 private:
  // Files every socket inode of the process; whether it could be read.
  bool tara(std::uint32_t pid);
  // A process leaves the latest owners: its fd folder is closed.
  void son_birak(std::uint32_t pid);
  bool yasiyor(std::uint32_t pid) const;

  std::filesystem::path kok_;
  std::chrono::steady_clock::duration tam_aralik_;
  mutable std::mutex kilit_;
  std::unordered_map<std::uint32_t, std::uint32_t> dizin_;  // inode -> pid
  std::vector<std::uint32_t> son_;                           // newest first, at most SON_SAYISI
  std::unordered_map<std::uint32_t, int> klasorler_;         // their fd folders, open
  std::vector<std::uint32_t> yeniler_;                       // newest first, at most YENI_SAYISI
  std::optional<std::chrono::steady_clock::time_point> son_tam_;
};

// The sockets reported as flows, by cookie. A socket is one flow from the answer that first showed
// it with an owner until its destroy notice (or a full listing without it). A listening socket is
// reported only when its port has no other owned socket in the answer (a connection coming in
// before it is accepted belongs to the listener's program).
class AkisDefteri {
 public:
  static constexpr std::size_t SON_PID_SAYISI = 8;
  // Owners of the inodes asked for; the second argument: the owners of the latest flows, newest first.
  using Sahipci = std::function<std::unordered_map<std::uint32_t, std::uint32_t>(const std::set<std::uint32_t>&,
                                                                                 std::span<const std::uint32_t>)>;

  explicit AkisDefteri(Sahipci sahipci) : sahipci_(std::move(sahipci)) {}

  // The sockets of one answer (one port's, or every socket for tam); tam: the answer lists every
  // socket, so a known one it lacks is gone.
  void isle(const std::vector<SoketSatiri>& satirlar, bool tam, std::deque<paket_surucusu::Adres>& olaylar);
  // A destroy notice.
  void silindi(std::uint64_t cerez, std::deque<paket_surucusu::Adres>& olaylar);
  std::size_t boyut() const { return bilinen_.size(); }

 private:
  struct Kayit {
    std::uint8_t protokol;
    std::uint16_t yerel_port;
    std::uint32_t pid;
    bool ipv6;
    bool giden;
  };
  Sahipci sahipci_;
  std::unordered_map<std::uint64_t, Kayit> bilinen_;
  std::vector<std::uint32_t> son_pidler_;  // at most SON_PID_SAYISI
};

}  // namespace norvasta::platform::nfq
