/*
 * Takes readings of Windows processes, sockets and services and turns them into the records of
 * SurecBilgisi. Socket rows pass from a table query through tablo, which owns the raw bytes, to
 * tablo_oku, which casts them to the matching row type and converts each row. Processes come from
 * a Toolhelp snapshot and services from the service control manager. Nothing is cached between
 * calls: the one thing an object keeps is its table query, which olustur sets to the system's and
 * surec_bilgisi_olustur takes from the caller.
 */
#include "norvasta/platform/surec_bilgisi.h"

#include <iphlpapi.h>
#include <tlhelp32.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "norvasta/platform/win/surec_bilgisi_win.h"
#include "norvasta/platform/win/win_ic.h"
#include "norvasta/platform/yol.h"

namespace norvasta::platform::surec_bilgisi {
namespace {

// The texts don't always follow the constants: CLOSED gives CLOSE and SYN_RCVD gives SYN_RECV. An
// unknown state gives NONE, the text UDP rows also carry.
std::string tcp_durumu(DWORD durum) {
  switch (durum) {
    case MIB_TCP_STATE_CLOSED:
      return "CLOSE";
    case MIB_TCP_STATE_LISTEN:
      return "LISTEN";
    case MIB_TCP_STATE_SYN_SENT:
      return "SYN_SENT";
    case MIB_TCP_STATE_SYN_RCVD:
      return "SYN_RECV";
    case MIB_TCP_STATE_ESTAB:
      return "ESTABLISHED";
    case MIB_TCP_STATE_FIN_WAIT1:
      return "FIN_WAIT1";
    case MIB_TCP_STATE_FIN_WAIT2:
      return "FIN_WAIT2";
    case MIB_TCP_STATE_CLOSE_WAIT:
      return "CLOSE_WAIT";
    case MIB_TCP_STATE_CLOSING:
      return "CLOSING";
    case MIB_TCP_STATE_LAST_ACK:
      return "LAST_ACK";
    case MIB_TCP_STATE_TIME_WAIT:
      return "TIME_WAIT";
    case MIB_TCP_STATE_DELETE_TCB:
      return "DELETE_TCB";
    default:
      return "NONE";
  }
}

// ham must point to 16 bytes for family 6 and to 4 for any other value, in network order as the
// tables store them.
std::string adres_metni(int aile, const void* ham) {
  char t[INET6_ADDRSTRLEN]{};
  if (::inet_ntop(aile == 6 ? AF_INET6 : AF_INET, ham, t, sizeof t) == nullptr) return "?";
  return t;
}

// The port sits in the low 16 bits in network order, so the cast drops the upper half before the
// swap: port 80 is stored as 0x5000 and comes out as 0x0050.
std::uint16_t port(DWORD ag_sirasi) { return ::ntohs(static_cast<u_short>(ag_sirasi)); }

std::optional<Uc> uzak_uc(int aile, const void* ham, DWORD ag_port) {
  const auto* b = static_cast<const unsigned char*>(ham);
  const bool bos = std::all_of(b, b + (aile == 6 ? 16 : 4), [](unsigned char c) { return c == 0; });
  if (bos && port(ag_port) == 0) return std::nullopt;
  return Uc{adres_metni(aile, ham), port(ag_port)};
}

// Any protocol but TCP is asked as UDP, and any family but 6 as IPv4. The table classes here fix
// the row layouts that tablo_oku casts to, so the two must change together.
DWORD sistem_sorgusu(int protokol, int aile, void* tampon, DWORD* boy) {
  const ULONG af = aile == 6 ? AF_INET6 : AF_INET;
  if (protokol == PROTOKOL_TCP) return ::GetExtendedTcpTable(tampon, boy, FALSE, af, TCP_TABLE_OWNER_PID_ALL, 0);
  return ::GetExtendedUdpTable(tampon, boy, FALSE, af, UDP_TABLE_OWNER_PID, 0);
}

// The IP Helper tables report the size they need; the table can grow between the two calls.
// Empty with the code when the table cannot be read.
std::vector<unsigned char> tablo(const win::TabloSorgusu& sorgu, int protokol, int aile, DWORD& kod) {
  std::vector<unsigned char> tampon(16 * 1024);
  for (int deneme = 0; deneme < 8; ++deneme) {
    // boy goes in as the capacity and may come back as the size needed, so each try sets it anew.
    DWORD boy = static_cast<DWORD>(tampon.size());
    kod = sorgu(protokol, aile, tampon.data(), &boy);
    if (kod == NO_ERROR) return tampon;
    if (kod != ERROR_INSUFFICIENT_BUFFER) return {};
    // The extra 4096 bytes leave room for rows added before the next try: a reported 20000 gives a
    // buffer of 24096.
    tampon.resize(boy + 4096);
  }
  // After eight tries kod still holds ERROR_INSUFFICIENT_BUFFER. A successful read is never empty,
  // as the buffer starts at 16 KB, so callers can take empty as failure.
  return {};
}

// Tablo must be the type that belongs to the protocol and family queried; nothing in the bytes
// tells them apart. The row count comes from the table's header, since the buffer is larger than
// its contents.
template <typename Tablo, typename Satir>
void satirlar(const std::vector<unsigned char>& t, Satir satir) {
  const auto* tab = reinterpret_cast<const Tablo*>(t.data());
  for (DWORD i = 0; i < tab->dwNumEntries; ++i) satir(tab->table[i]);
}

// One table into sonuc; false when it cannot be read.
bool tablo_oku(const win::TabloSorgusu& sorgu, int protokol, int aile, std::vector<Soket>& sonuc, DWORD& kod) {
  const auto t = tablo(sorgu, protokol, aile, kod);
  if (t.empty()) return false;
  if (protokol == PROTOKOL_TCP && aile == 4) {
    satirlar<MIB_TCPTABLE_OWNER_PID>(t, [&](const MIB_TCPROW_OWNER_PID& r) {
      sonuc.push_back({PROTOKOL_TCP, TUR_AKIS, 4, {adres_metni(4, &r.dwLocalAddr), port(r.dwLocalPort)},
                       uzak_uc(4, &r.dwRemoteAddr, r.dwRemotePort), tcp_durumu(r.dwState), r.dwOwningPid});
    });
  } else if (protokol == PROTOKOL_TCP) {
    satirlar<MIB_TCP6TABLE_OWNER_PID>(t, [&](const MIB_TCP6ROW_OWNER_PID& r) {
      sonuc.push_back({PROTOKOL_TCP, TUR_AKIS, 6, {adres_metni(6, r.ucLocalAddr), port(r.dwLocalPort)},
                       uzak_uc(6, r.ucRemoteAddr, r.dwRemotePort), tcp_durumu(r.dwState), r.dwOwningPid});
    });
  } else if (aile == 4) {
    satirlar<MIB_UDPTABLE_OWNER_PID>(t, [&](const MIB_UDPROW_OWNER_PID& r) {
      // UDP rows hold neither a remote end nor a state.
      sonuc.push_back({PROTOKOL_UDP, TUR_VERI_BIRIMI, 4, {adres_metni(4, &r.dwLocalAddr), port(r.dwLocalPort)},
                       std::nullopt, "NONE", r.dwOwningPid});
    });
  } else {
    satirlar<MIB_UDP6TABLE_OWNER_PID>(t, [&](const MIB_UDP6ROW_OWNER_PID& r) {
      sonuc.push_back({PROTOKOL_UDP, TUR_VERI_BIRIMI, 6, {adres_metni(6, r.ucLocalAddr), port(r.dwLocalPort)},
                       std::nullopt, "NONE", r.dwOwningPid});
    });
  }
  return true;
}

std::optional<std::string> imaj_yolu(std::uint32_t pid) {
  win::Tutamak h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!h.gecerli()) return std::nullopt;
  // Room for the longest path Windows allows, about 32767 characters. The call then sets n to the
  // length without the terminator.
  std::vector<wchar_t> tampon(32768);
  DWORD n = static_cast<DWORD>(tampon.size());
  if (!::QueryFullProcessImageNameW(h.get(), 0, tampon.data(), &n)) return std::nullopt;
  // A program started by its short name reports it: one file, one key.
  return yol::uzun_yol(win::dar(std::wstring_view(tampon.data(), n)));
}

std::vector<Surec> goruntu(std::optional<std::uint32_t> yalniz) {
  win::Tutamak g(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!g.gecerli()) win::hata_at("CreateToolhelp32Snapshot");
  std::vector<Surec> sonuc;
  PROCESSENTRY32W e{};
  // Process32FirstW fails unless the size is set first.
  e.dwSize = sizeof e;
  for (BOOL var = ::Process32FirstW(g.get(), &e); var; var = ::Process32NextW(g.get(), &e)) {
    // Skipping here keeps imaj_yolu from opening processes nobody asked for.
    if (yalniz && e.th32ProcessID != *yalniz) continue;
    Surec s;
    s.pid = e.th32ProcessID;
    s.ad = win::dar(e.szExeFile);
    // The path stays empty when the process can't be opened or has ended; the name comes from the
    // snapshot and is kept.
    s.yol = imaj_yolu(e.th32ProcessID);
    sonuc.push_back(std::move(s));
    if (yalniz) break;
  }
  std::sort(sonuc.begin(), sonuc.end(), [](const Surec& a, const Surec& b) { return a.pid < b.pid; });
  return sonuc;
}

// Service manager handles need CloseServiceHandle, not the CloseHandle used for ordinary ones.
struct ScTutamak {
  SC_HANDLE h = nullptr;
  ~ScTutamak() {
    if (h != nullptr) ::CloseServiceHandle(h);
  }
};

class WinSurecBilgisi final : public SurecBilgisi {
 public:
  explicit WinSurecBilgisi(win::TabloSorgusu sorgu) : sorgu_(std::move(sorgu)) {}

  std::vector<Surec> surecler() override { return goruntu(std::nullopt); }

  std::optional<Surec> surec(std::uint32_t pid) override {
    auto s = goruntu(pid);
    if (s.empty()) return std::nullopt;
    return std::move(s.front());
  }

  // Its creation time (100 ns units since 1601).
  std::optional<std::uint64_t> baslangic(std::uint32_t pid) override {
    // Process ids are reused, so the id together with this time tells one process from a later
    // one.
    win::Tutamak h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!h.gecerli()) return std::nullopt;
    FILETIME olusma{};
    FILETIME bitis{};
    FILETIME cekirdek{};
    FILETIME kullanici{};
    if (!::GetProcessTimes(h.get(), &olusma, &bitis, &cekirdek, &kullanici)) return std::nullopt;
    return static_cast<std::uint64_t>(olusma.dwHighDateTime) << 32 | olusma.dwLowDateTime;
  }

  std::vector<Soket> soketler() override {
    // The list of failed tables is dropped here; their sockets are simply absent from the result.
    std::vector<OkunamayanTablo> okunamayan;
    return soketleri_oku(okunamayan);
  }

  // Four tables, each read on its own: a machine without IPv6 answers an error for the IPv6 ones.
  std::vector<Soket> soketleri_oku(std::vector<OkunamayanTablo>& okunamayan) override {
    std::vector<Soket> sonuc;
    for (const auto& [protokol, aile] : {std::pair{PROTOKOL_TCP, 4}, std::pair{PROTOKOL_TCP, 6},
                                         std::pair{PROTOKOL_UDP, 4}, std::pair{PROTOKOL_UDP, 6}}) {
      DWORD kod = 0;
      // A failed read adds no rows, so those of the other tables stand.
      if (!tablo_oku(sorgu_, protokol, aile, sonuc, kod)) {
        okunamayan.push_back({protokol, aile, static_cast<int>(kod)});
      }
    }
    return sonuc;
  }

  // The enumeration gives each service's state and process id with its names: nothing is asked
  // per service.
  std::vector<Hizmet> hizmetler() override {
    ScTutamak yonetici{::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE)};
    if (yonetici.h == nullptr) win::hata_at("OpenSCManagerW");
    std::vector<Hizmet> sonuc;
    std::vector<unsigned char> tampon(64 * 1024);
    // The resume point must outlive each pass: zero starts the enumeration, and the value the call
    // leaves makes the next pass go on from there.
    DWORD devam = 0;
    for (;;) {
      DWORD gerekli = 0;
      DWORD adet = 0;
      const BOOL tamam =
          ::EnumServicesStatusExW(yonetici.h, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, tampon.data(),
                                  static_cast<DWORD>(tampon.size()), &gerekli, &adet, &devam, nullptr);
      const DWORD kod = tamam ? ERROR_SUCCESS : ::GetLastError();
      // ERROR_MORE_DATA means a partial answer, whose records are taken below before the next
      // pass.
      if (!tamam && kod != ERROR_MORE_DATA) win::hata_at("EnumServicesStatusExW", kod);
      const auto* kayit = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(tampon.data());
      for (DWORD i = 0; i < adet; ++i) {
        // The names point into tampon, so they are converted before the buffer is refilled or
        // resized.
        const std::string ad = win::dar(kayit[i].lpServiceName);
        const SERVICE_STATUS_PROCESS& d = kayit[i].ServiceStatusProcess;
        const std::uint32_t pid = d.dwCurrentState == SERVICE_STOPPED ? 0 : d.dwProcessId;
        sonuc.push_back({ad, kayit[i].lpDisplayName ? win::dar(kayit[i].lpDisplayName) : std::string(), ad, pid});
      }
      if (tamam) break;
      // Grows only when not one record fitted; doubling ensures progress even if gerekli is small,
      // so 64 KB becomes at least 128 KB.
      if (adet == 0) tampon.resize(std::max<std::size_t>(tampon.size() * 2, gerekli));
    }
    return sonuc;
  }

  // Works from the record alone, so the id is as old as the hizmetler call behind it; the 0 stored
  // there for a stopped service gives an empty list.
  std::vector<std::uint32_t> hizmet_pidleri(const Hizmet& hizmet) override {
    if (!hizmet.pid || *hizmet.pid == 0) return {};
    return {*hizmet.pid};
  }

 private:
  win::TabloSorgusu sorgu_;
};

}  // namespace

// 0 is the Idle process and 4 the System process: a flow event naming either has no real owner.
std::uint32_t sistem_pid_siniri() noexcept { return 4; }

std::unique_ptr<SurecBilgisi> olustur() { return std::make_unique<WinSurecBilgisi>(sistem_sorgusu); }

}  // namespace norvasta::platform::surec_bilgisi

namespace norvasta::platform::win {

DWORD sistem_tablo_sorgusu(int protokol, int aile, void* tampon, DWORD* boy) {
  return surec_bilgisi::sistem_sorgusu(protokol, aile, tampon, boy);
}

std::vector<unsigned char> tablo_al(const TabloSorgusu& sorgu, int protokol, int aile, DWORD& kod) {
  return surec_bilgisi::tablo(sorgu, protokol, aile, kod);
}

// The query must behave as sistem_sorgusu does: NO_ERROR with the table written,
// ERROR_INSUFFICIENT_BUFFER with the needed size in boy, or another code, which ends the read.
std::unique_ptr<surec_bilgisi::SurecBilgisi> surec_bilgisi_olustur(TabloSorgusu sorgu) {
  return std::make_unique<surec_bilgisi::WinSurecBilgisi>(std::move(sorgu));
}

}  // namespace norvasta::platform::win
