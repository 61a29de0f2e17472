#include "norvasta/platform/surec_bilgisi.h"

#include <iphlpapi.h>
#include <tlhelp32.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::surec_bilgisi {
namespace {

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

std::string adres_metni(int aile, const void* ham) {
  char t[INET6_ADDRSTRLEN]{};
  if (::inet_ntop(aile == 6 ? AF_INET6 : AF_INET, ham, t, sizeof t) == nullptr) return "?";
  return t;
}

std::uint16_t port(DWORD ag_sirasi) { return ::ntohs(static_cast<u_short>(ag_sirasi)); }

std::optional<Uc> uzak_uc(int aile, const void* ham, DWORD ag_port) {
  const auto* b = static_cast<const unsigned char*>(ham);
  const bool bos = std::all_of(b, b + (aile == 6 ? 16 : 4), [](unsigned char c) { return c == 0; });
  if (bos && port(ag_port) == 0) return std::nullopt;
  return Uc{adres_metni(aile, ham), port(ag_port)};
}

// The IP Helper tables report the size they need; the table can grow between the two calls.
template <typename Sorgu>
std::vector<unsigned char> tablo(Sorgu sorgu) {
  std::vector<unsigned char> tampon(16 * 1024);
  for (int deneme = 0; deneme < 8; ++deneme) {
    DWORD boy = static_cast<DWORD>(tampon.size());
    const DWORD rc = sorgu(tampon.data(), &boy);
    if (rc == NO_ERROR) return tampon;
    if (rc != ERROR_INSUFFICIENT_BUFFER) win::hata_at("GetExtendedTable", rc);
    tampon.resize(boy + 4096);
  }
  win::hata_at("GetExtendedTable", ERROR_INSUFFICIENT_BUFFER);
}

void tcp4(std::vector<Soket>& sonuc) {
  const auto t =
      tablo([](void* p, DWORD* n) { return ::GetExtendedTcpTable(p, n, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0); });
  const auto* tab = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(t.data());
  for (DWORD i = 0; i < tab->dwNumEntries; ++i) {
    const auto& r = tab->table[i];
    sonuc.push_back({PROTOKOL_TCP,
                     TUR_AKIS,
                     4,
                     {adres_metni(4, &r.dwLocalAddr), port(r.dwLocalPort)},
                     uzak_uc(4, &r.dwRemoteAddr, r.dwRemotePort),
                     tcp_durumu(r.dwState),
                     r.dwOwningPid});
  }
}

void tcp6(std::vector<Soket>& sonuc) {
  const auto t =
      tablo([](void* p, DWORD* n) { return ::GetExtendedTcpTable(p, n, FALSE, AF_INET6, TCP_TABLE_OWNER_PID_ALL, 0); });
  const auto* tab = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(t.data());
  for (DWORD i = 0; i < tab->dwNumEntries; ++i) {
    const auto& r = tab->table[i];
    sonuc.push_back({PROTOKOL_TCP,
                     TUR_AKIS,
                     6,
                     {adres_metni(6, r.ucLocalAddr), port(r.dwLocalPort)},
                     uzak_uc(6, r.ucRemoteAddr, r.dwRemotePort),
                     tcp_durumu(r.dwState),
                     r.dwOwningPid});
  }
}

void udp4(std::vector<Soket>& sonuc) {
  const auto t =
      tablo([](void* p, DWORD* n) { return ::GetExtendedUdpTable(p, n, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0); });
  const auto* tab = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(t.data());
  for (DWORD i = 0; i < tab->dwNumEntries; ++i) {
    const auto& r = tab->table[i];
    sonuc.push_back({PROTOKOL_UDP,
                     TUR_VERI_BIRIMI,
                     4,
                     {adres_metni(4, &r.dwLocalAddr), port(r.dwLocalPort)},
                     std::nullopt,
                     "NONE",
                     r.dwOwningPid});
  }
}

void udp6(std::vector<Soket>& sonuc) {
  const auto t =
      tablo([](void* p, DWORD* n) { return ::GetExtendedUdpTable(p, n, FALSE, AF_INET6, UDP_TABLE_OWNER_PID, 0); });
  const auto* tab = reinterpret_cast<const MIB_UDP6TABLE_OWNER_PID*>(t.data());
  for (DWORD i = 0; i < tab->dwNumEntries; ++i) {
    const auto& r = tab->table[i];
    sonuc.push_back({PROTOKOL_UDP,
                     TUR_VERI_BIRIMI,
                     6,
                     {adres_metni(6, r.ucLocalAddr), port(r.dwLocalPort)},
                     std::nullopt,
                     "NONE",
                     r.dwOwningPid});
  }
}

std::optional<std::string> imaj_yolu(std::uint32_t pid) {
  win::Tutamak h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!h.gecerli()) return std::nullopt;
  std::vector<wchar_t> tampon(32768);
  DWORD n = static_cast<DWORD>(tampon.size());
  if (!::QueryFullProcessImageNameW(h.get(), 0, tampon.data(), &n)) return std::nullopt;
  return win::dar(std::wstring_view(tampon.data(), n));
}

std::vector<Surec> goruntu(std::optional<std::uint32_t> yalniz) {
  win::Tutamak g(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!g.gecerli()) win::hata_at("CreateToolhelp32Snapshot");
  std::vector<Surec> sonuc;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL var = ::Process32FirstW(g.get(), &e); var; var = ::Process32NextW(g.get(), &e)) {
    if (yalniz && e.th32ProcessID != *yalniz) continue;
    Surec s;
    s.pid = e.th32ProcessID;
    s.ad = win::dar(e.szExeFile);
    s.yol = imaj_yolu(e.th32ProcessID);
    sonuc.push_back(std::move(s));
    if (yalniz) break;
  }
  std::sort(sonuc.begin(), sonuc.end(), [](const Surec& a, const Surec& b) { return a.pid < b.pid; });
  return sonuc;
}

struct ScTutamak {
  SC_HANDLE h = nullptr;
  ~ScTutamak() {
    if (h != nullptr) ::CloseServiceHandle(h);
  }
};

class WinSurecBilgisi final : public SurecBilgisi {
 public:
  std::vector<Surec> surecler() override { return goruntu(std::nullopt); }

  std::optional<Surec> surec(std::uint32_t pid) override {
    auto s = goruntu(pid);
    if (s.empty()) return std::nullopt;
    return std::move(s.front());
  }

  std::vector<Soket> soketler() override {
    std::vector<Soket> sonuc;
    tcp4(sonuc);
    tcp6(sonuc);
    udp4(sonuc);
    udp6(sonuc);
    return sonuc;
  }

  std::vector<Hizmet> hizmetler() override {
    ScTutamak yonetici{::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE)};
    if (yonetici.h == nullptr) win::hata_at("OpenSCManagerW");
    std::vector<Hizmet> sonuc;
    std::vector<unsigned char> tampon(64 * 1024);
    DWORD devam = 0;
    for (;;) {
      DWORD gerekli = 0;
      DWORD adet = 0;
      const BOOL tamam =
          ::EnumServicesStatusExW(yonetici.h, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, tampon.data(),
                                  static_cast<DWORD>(tampon.size()), &gerekli, &adet, &devam, nullptr);
      const DWORD kod = tamam ? ERROR_SUCCESS : ::GetLastError();
      if (!tamam && kod != ERROR_MORE_DATA) win::hata_at("EnumServicesStatusExW", kod);
      const auto* kayit = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(tampon.data());
      for (DWORD i = 0; i < adet; ++i) {
        const std::string ad = win::dar(kayit[i].lpServiceName);
        sonuc.push_back({ad, kayit[i].lpDisplayName ? win::dar(kayit[i].lpDisplayName) : std::string(), ad});
      }
      if (tamam) break;
      if (adet == 0) tampon.resize(std::max<std::size_t>(tampon.size() * 2, gerekli));
    }
    return sonuc;
  }

  std::vector<std::uint32_t> hizmet_pidleri(const Hizmet& hizmet) override {
    ScTutamak yonetici{::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
    if (yonetici.h == nullptr) win::hata_at("OpenSCManagerW");
    ScTutamak h{::OpenServiceW(yonetici.h, win::genis(hizmet.kimlik).c_str(), SERVICE_QUERY_STATUS)};
    if (h.h == nullptr) {
      const DWORD kod = ::GetLastError();
      if (kod == ERROR_SERVICE_DOES_NOT_EXIST) throw SurecYok("hizmet");
      if (kod == ERROR_ACCESS_DENIED) throw ErisimReddi("hizmet");
      win::hata_at("OpenServiceW", kod);
    }
    SERVICE_STATUS_PROCESS durum{};
    DWORD boy = 0;
    if (!::QueryServiceStatusEx(h.h, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&durum), sizeof durum, &boy)) {
      const DWORD kod = ::GetLastError();
      if (kod == ERROR_ACCESS_DENIED) throw ErisimReddi("hizmet");
      win::hata_at("QueryServiceStatusEx", kod);
    }
    if (durum.dwCurrentState == SERVICE_STOPPED || durum.dwProcessId == 0) return {};
    return {durum.dwProcessId};
  }
};

}  // namespace

// 0 is the Idle process and 4 the System process: a flow event naming either has no real owner.
std::uint32_t sistem_pid_siniri() noexcept { return 4; }

std::unique_ptr<SurecBilgisi> olustur() { return std::make_unique<WinSurecBilgisi>(); }

}  // namespace norvasta::platform::surec_bilgisi
