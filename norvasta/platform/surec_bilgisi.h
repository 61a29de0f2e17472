#pragma once
// Process information: running processes with their executables, the machine's TCP/UDP socket
// table (IPv4 and IPv6) with owner processes, and the services hosted by processes. Calls are
// independent and may run on any thread; each reads the system afresh.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvasta::platform::surec_bilgisi {

// The process or service ended or was removed while being read.
class SurecYok : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The caller may not read the process or service.
class ErisimReddi : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Surec {
  std::uint32_t pid = 0;
  std::optional<std::string> ad;   // process name (the executable's file name); none when unreadable
  std::optional<std::string> yol;  // absolute executable path; none when unreadable
};

// Process ids up to this one are not trusted as the owner a flow event names (Windows: 0 Idle and
// 4 System; Linux: only 0, for pid 1 holds socket-activated sockets and 2-4 are real processes).
std::uint32_t sistem_pid_siniri() noexcept;

inline constexpr int TUR_AKIS = 1;         // stream socket (TCP)
inline constexpr int TUR_VERI_BIRIMI = 2;  // datagram socket (UDP)
inline constexpr int PROTOKOL_TCP = 6;
inline constexpr int PROTOKOL_UDP = 17;

struct Uc {
  std::string adres;  // IP text: dotted decimal, or compressed IPv6 without brackets
  std::uint16_t port = 0;
  bool operator==(const Uc&) const = default;
};

struct Soket {
  int protokol = PROTOKOL_TCP;  // IP protocol number
  int tur = TUR_AKIS;           // socket type
  int aile = 4;                 // 4 or 6
  Uc yerel;
  std::optional<Uc> uzak;              // none when the socket has no peer
  std::string durum;                   // "ESTABLISHED", "LISTEN", ...; "NONE" for UDP
  std::optional<std::uint32_t> sahip;  // owner pid; none when the system gives none
};

struct Hizmet {
  std::string ad;          // service name
  std::string gorunen_ad;  // display name; may be empty
  std::string kimlik;      // the implementation's handle for hizmet_pidleri
  // The process the service ran in when it was enumerated (0: not running), where the enumeration
  // says so; none where hizmet_pidleri asks the system.
  std::optional<std::uint32_t> pid{};
};

// One socket table (one protocol over one address family) that could not be read.
struct OkunamayanTablo {
  int protokol = PROTOKOL_TCP;
  int aile = 4;
  int kod = 0;  // the system's error code
  bool operator==(const OkunamayanTablo&) const = default;
};

class SurecBilgisi {
 public:
  virtual ~SurecBilgisi() = default;

  // Every running process, ascending pid. Processes that end during the pass are left out.
  // Throws std::system_error when the list itself cannot be read.
  virtual std::vector<Surec> surecler() = 0;

  // One process by id; std::nullopt when it is gone.
  virtual std::optional<Surec> surec(std::uint32_t pid) = 0;

  // When the process with this id started, in the system's own units, or none when it is gone or
  // cannot be read. With its id it names one process: an id reused later comes with another time.
  // Cheap (no listing). A facility that cannot tell answers none.
  virtual std::optional<std::uint64_t> baslangic(std::uint32_t pid) {
    (void)pid;
    return std::nullopt;
  }

  // The whole socket table, TCP and UDP, IPv4 and IPv6, in the system's order.
  // Throws std::system_error when it cannot be read; where the tables are read one by one, a
  // table that cannot be read is left out instead.
  virtual std::vector<Soket> soketler() = 0;

  // As soketler, and the tables left out are named in `okunamayan` (a machine without IPv6 has no
  // IPv6 tables to read: the rest stands). Where the table is read whole, as soketler.
  virtual std::vector<Soket> soketleri_oku(std::vector<OkunamayanTablo>& okunamayan) {
    (void)okunamayan;
    return soketler();
  }

  // Every service; an empty list where the system has no service manager.
  // Throws std::system_error when the enumeration fails.
  virtual std::vector<Hizmet> hizmetler() = 0;

  // The processes a service runs in (now, or as the enumeration gave them: Hizmet::pid); empty
  // when it is not running. Throws SurecYok, ErisimReddi or std::system_error.
  virtual std::vector<std::uint32_t> hizmet_pidleri(const Hizmet& hizmet) = 0;
};

// The implementation for this OS.
std::unique_ptr<SurecBilgisi> olustur();

}  // namespace norvasta::platform::surec_bilgisi
