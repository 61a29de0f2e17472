#pragma once
// The backend's kernel programs (soket_izleyici.bpf.c), loaded once per process and attached to
// a cgroup v2 tree: each socket's program and mark, its bytes both ways, a blocked program's
// refusals. Attached through links the process holds (no pinning), so they go with the process.
// Where they cannot load (no BTF, no cgroup v2, a load error, or the test seam), the backend runs
// its netfilter path unchanged.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "norvasta/platform/linux/nfq/cekirdek/soket_ortak.h"
#include "norvasta/platform/paket_surucusu.h"

struct soket_izleyici;
struct bpf_link;

namespace norvasta::platform::nfq::cekirdek_programi {

inline constexpr std::uint32_t SINIRLI = NS_DURUM_SINIRLI;
inline constexpr std::uint32_t ENGEL_GIDEN = NS_DURUM_ENGEL_GIDEN;
inline constexpr std::uint32_t ENGEL_GELEN = NS_DURUM_ENGEL_GELEN;
inline constexpr std::uint32_t ISARET_SINIRLI = NS_ISARET_SINIRLI;

// An executable as the kernel names it: its file system's device number (the kernel's own
// encoding) and its inode.
struct Program {
  std::uint64_t aygit = 0;
  std::uint64_t dugum = 0;
  auto operator<=>(const Program&) const = default;
};
// The executable at that path now (links followed); none when it is not there.
std::optional<Program> program(const std::string& yol);

// A place a program is started from, as the kernel programs compare it: the folder (its file
// system's device number and inode) and the file name (its first NS_AD_BOYU - 1 bytes and its
// length), whatever file is there.
struct Yer {
  std::uint64_t aygit = 0;
  std::uint64_t klasor = 0;
  std::uint32_t uzunluk = 0;
  std::array<char, NS_AD_BOYU> ad{};
  auto operator<=>(const Yer&) const = default;
};
// The place of a path (bytes, links resolved before); none when its folder is not there.
std::optional<Yer> yer(const std::string& yol);

// Bytes of one socket since the last reading, by its ends and its holder.
struct Sayim {
  paket_surucusu::AkisUclari uclar;
  Program program;
  std::uint32_t tgid = 0;
  std::int64_t giden = 0;
  std::int64_t gelen = 0;
  // Of those, the bytes that passed while the socket carried the limited mark (the engine's queue
  // saw them).
  std::int64_t giden_sinirli = 0;
  std::int64_t gelen_sinirli = 0;
};

// Why the programs are not in use: a short fixed text and the error number (no path).
struct Neden {
  std::string metin;
  int kod = 0;
};

class CekirdekProgrami {
 public:
  // Loads and attaches to the cgroup at that path. Throws PaketSurucusuHatasi (fixed text, the
  // error number as its code).
  explicit CekirdekProgrami(const std::filesystem::path& cgroup);
  ~CekirdekProgrami();
  CekirdekProgrami(const CekirdekProgrami&) = delete;
  CekirdekProgrami& operator=(const CekirdekProgrami&) = delete;

  // One user's states (kaynak: the part that owns them, e.g. the blocks or the limits): the
  // kernel's map holds the union of all users' bits for each program. Any thread.
  void durumlari_ayarla(std::uint32_t kaynak_bitleri, const std::map<Program, std::uint32_t>& durumlar);

  // The held paths by place, each with its number (replacing the last set), and each number's
  // state bits: a process started from such a path has them whatever file it runs. Numbers are
  // the caller's, stable while their path is held. Any thread.
  void yerleri_ayarla(const std::map<Yer, std::uint32_t>& kimlikler, const std::map<std::uint32_t, std::uint32_t>& durumlar);

  // Every live TCP or UDP socket gets the limited mark its holder's state says now (a UDP socket
  // through a copy of its holder's descriptor: one its holder no longer has keeps its mark until its
  // next connect or addressed send). Any thread.
  void yeniden_isaretle();

  // The bytes each socket carried since the last call, closed sockets' last counts included
  // (a closed socket's entry goes once it has been quiet for a second).
  // One reader at a time. Sockets whose holder is not known have Program {0, 0}. Only the sockets
  // of the network namespace whose cookie is ag (ag_cerezi) and those whose namespace is not known:
  // every namespace's sockets are below the cgroup, and another's traffic is not this one's.
  void oku(std::vector<Sayim>& cikti, std::uint64_t ag);
  // From now on the sockets of that namespace are counted (oku() asks for it too); those of a
  // namespace nobody reads are not. Kept while the programs live. Any thread.
  void okunacak(std::uint64_t ag);
  // The entries of live and closed sockets, by their namespace's cookie (0: not known). Any thread.
  std::map<std::uint64_t, std::size_t> kayitlar() const;

  // The sockets that process holds are its program's from now on (it has just started another
  // program, or took them over): their holder, and their limited mark by its state. Any thread.
  void devral(std::uint32_t pid);

  // Counting, in the calling thread's network namespace, the packets that come to closed sockets
  // once no socket is there, for as long as a holder keeps the result (shared by the handles of
  // one namespace). Null where the kernel has no netfilter programs: those go uncounted. Any thread.
  std::shared_ptr<void> ag_alanina_bagla();

 private:
  struct Onceki {
    std::uint64_t giden = 0;
    std::uint64_t gelen = 0;
    std::uint64_t giden_sinirli = 0;
    std::uint64_t gelen_sinirli = 0;
    std::uint32_t tur = 0;
    std::uint32_t sessiz = 0;  // readings in a row with nothing new
  };
  void ekle(const ns_sayac& s, std::vector<Sayim>& cikti);
  // After a change of the states or the read namespaces: sockets take their holder's state again.
  void nesli_artir();
  friend int baska_baglari_kopar();

  soket_izleyici* iskelet_ = nullptr;
  int cgroup_fd_ = -1;
  bpf_link* tcp_dolasma_ = nullptr;
  bpf_link* udp_dolasma_ = nullptr;
  std::mutex durum_kilidi_;
  std::map<std::uint32_t, std::map<Program, std::uint32_t>> kaynaklar_;
  std::map<Program, std::uint32_t> yazilan_;
  std::map<Yer, std::uint32_t> yazilan_yerler_;
  std::map<std::uint32_t, std::uint32_t> yazilan_yer_durumlari_;
  std::unordered_map<std::uint64_t, Onceki> onceki_;
  std::unordered_map<std::uint64_t, std::uint32_t> yabanci_kapali_;  // another namespace's closed sockets: since when
  std::uint32_t tur_ = 0;
  std::mutex aglar_kilidi_;
  std::set<std::uint64_t> okunan_aglar_;
  std::vector<std::uint64_t> anahtarlar_;
  std::vector<ns_sayac> degerler_;
  std::mutex alan_kilidi_;
  std::map<std::uint64_t, std::weak_ptr<void>> alanlar_;  // by the namespace's inode
};

// Takes down what another process of ours attached where this one attaches (the cgroup of ortak()):
// its cgroup programs' links, found by the names of our programs and of the map they keep states
// in; this process's own stay. Its blocks and marks lift, its counts stop. How many were taken
// down. Any thread.
int baska_baglari_kopar();

// The cookie of the calling thread's network namespace (0 where the kernel gives none).
std::uint64_t ag_cerezi();

// The process's one instance, loaded at the first call; null when the programs cannot be used
// (neden() says why). Any thread.
std::shared_ptr<CekirdekProgrami> ortak();
std::optional<Neden> neden();

// Test seams, before the first ortak(): kapali forces the fallback; cgroup attaches to that
// cgroup instead of the root of the cgroup v2 tree. A program a test starts reads the same from
// its environment at the first ortak(): KAPALI_DEGISKENI=1, CGROUP_DEGISKENI=a group inside the
// v2 tree (anything else is ignored).
// The programs are used wherever they load; KAPALI_DEGISKENI=1 (or kapali_zorla(true)) forces the
// netfilter path and wins over ACIK_DEGISKENI=1 (or kapali_zorla(false)).
inline constexpr const char* ACIK_DEGISKENI = "NORVASTA_CEKIRDEK_ACIK";
inline constexpr const char* KAPALI_DEGISKENI = "NORVASTA_CEKIRDEK_KAPALI";
inline constexpr const char* CGROUP_DEGISKENI = "NORVASTA_CEKIRDEK_CGROUP";
void kapali_zorla(bool kapali);
void cgroup_ayarla(const std::filesystem::path& yol);

// The root of the cgroup v2 tree (from the mount table); empty when there is none.
std::filesystem::path cgroup2_koku();

}  // namespace norvasta::platform::nfq::cekirdek_programi
