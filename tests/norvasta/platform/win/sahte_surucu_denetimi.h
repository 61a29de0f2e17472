#pragma once
// Test support: the stand-in driver library beside the test binary, loaded once more by the test
// for its control operations (the binding loads the same file, so both see one state), and the
// library's address record as its documentation lays it out, written here from that
// documentation and never from the binding's own constants.

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "norvasta/platform/surec.h"

namespace norvasta::test {

inline std::filesystem::path testler_klasoru() {
  int kod = 0;
  const auto exe = platform::surec::calisan_dosya(&kod);
  return std::filesystem::path(std::u8string(exe->begin(), exe->end())).parent_path();
}

// The address of a packet or event (80 bytes): a time stamp, then a 32-bit word of bit fields
// (layer 8 bits, event 8 bits, then one bit each: sniffed, outbound, loopback, impostor, IPv6, IP,
// TCP and UDP checksum valid; 8 reserved), a reserved 32-bit word, and the layer's data in 64
// bytes: NETWORK the interface and sub-interface index, FLOW the endpoint ids, the process id, the
// local and remote address (IPv4 mapped into IPv6), the local and remote port and the protocol.
struct BelgeAdresi {
  std::int64_t zaman;
  std::uint32_t katman : 8;
  std::uint32_t olay : 8;
  std::uint32_t koklandi : 1;
  std::uint32_t giden : 1;
  std::uint32_t geri_donus : 1;
  std::uint32_t sahte : 1;
  std::uint32_t ipv6 : 1;
  std::uint32_t ip_saglama : 1;
  std::uint32_t tcp_saglama : 1;
  std::uint32_t udp_saglama : 1;
  std::uint32_t ayrilmis1 : 8;
  std::uint32_t ayrilmis2;
  union {
    struct {
      std::uint32_t arayuz;
      std::uint32_t alt_arayuz;
    } ag;
    struct {
      std::uint64_t uc;
      std::uint64_t ust_uc;
      std::uint32_t pid;
      std::uint32_t yerel_adres[4];
      std::uint32_t uzak_adres[4];
      std::uint16_t yerel_port;
      std::uint16_t uzak_port;
      std::uint8_t protokol;
    } akis;
    std::uint8_t ayrilmis3[64];
  };
};
static_assert(sizeof(BelgeAdresi) == 80);
static_assert(offsetof(BelgeAdresi, ag) == 16);
static_assert(offsetof(BelgeAdresi, akis) == 16);

// All members zero, the union's bytes included.
inline BelgeAdresi bos_adres() {
  BelgeAdresi a;
  std::memset(&a, 0, sizeof a);
  return a;
}

// A stand-in for the IP Helper tables: rows the test sets, as GetExtendedTcpTable and
// GetExtendedUdpTable fill them with owner process ids.
struct SahteTablolar {
  std::mutex kilit;
  std::vector<MIB_TCPROW_OWNER_PID> tcp4;
  std::vector<MIB_UDP6ROW_OWNER_PID> udp6;

  DWORD operator()(int protokol, int aile, void* tampon, DWORD* boy) {
    std::lock_guard l(kilit);
    if (protokol == 6 && aile == 4) return yaz<MIB_TCPTABLE_OWNER_PID>(tcp4, tampon, boy);
    if (protokol == 17 && aile == 6) return yaz<MIB_UDP6TABLE_OWNER_PID>(udp6, tampon, boy);
    return ERROR_NOT_SUPPORTED;  // a table this machine does not have
  }
  template <typename Tablo, typename Satir>
  static DWORD yaz(const std::vector<Satir>& satirlar, void* tampon, DWORD* boy) {
    const DWORD gereken = static_cast<DWORD>(offsetof(Tablo, table) + sizeof(Satir) * (satirlar.size() + 1));
    if (*boy < gereken) {
      *boy = gereken;
      return ERROR_INSUFFICIENT_BUFFER;
    }
    auto* t = static_cast<Tablo*>(tampon);
    t->dwNumEntries = static_cast<DWORD>(satirlar.size());
    for (std::size_t i = 0; i < satirlar.size(); ++i) t->table[i] = satirlar[i];
    return NO_ERROR;
  }
};

inline DWORD ag_sirasi(std::uint16_t port) { return ::htons(port); }

// The test-control operations of the stand-in.
class SahteSurucuDenetimi {
 public:
  explicit SahteSurucuDenetimi(const wchar_t* dosya = L"sahte_surucu.dll") : yol_(testler_klasoru() / dosya) {
    modul_ = ::LoadLibraryW(yol_.c_str());
    if (modul_ == nullptr) return;
    bagla(ekle_, "Sahte_Ekle");
    bagla(ac_hatasi_, "Sahte_AcHatasi");
    bagla(kayit_, "Sahte_Kayit");
    bagla(bekleyen_, "Sahte_Bekleyen");
    bagla(kuyrukta_, "Sahte_Kuyrukta");
    bagla(acik_, "Sahte_Acik");
    bagla(son_parametre_, "Sahte_SonParametre");
    bagla(gonderme_hatasi_, "Sahte_GondermeHatasi");
    bagla(tut_, "Sahte_Tut");
  }
  ~SahteSurucuDenetimi() {
    if (modul_ != nullptr) ::FreeLibrary(modul_);
  }
  SahteSurucuDenetimi(const SahteSurucuDenetimi&) = delete;
  SahteSurucuDenetimi& operator=(const SahteSurucuDenetimi&) = delete;

  bool hazir() const {
    return ekle_ && ac_hatasi_ && kayit_ && bekleyen_ && kuyrukta_ && acik_ && son_parametre_ && gonderme_hatasi_ &&
           tut_;
  }
  const std::filesystem::path& yol() const { return yol_; }

  void ekle(int katman, const std::vector<std::uint8_t>& paket, const BelgeAdresi& adres) {
    ekle_(katman, paket.data(), static_cast<UINT>(paket.size()), &adres);
  }
  void ac_hatasi(DWORD kod) { ac_hatasi_(kod); }
  void gonderme_hatasi(DWORD kod, int kez) { gonderme_hatasi_(kod, kez); }
  void tut(int katman, bool tut) { tut_(katman, tut ? 1 : 0); }
  // The calls recorded since the last look, one line each.
  std::string kayit() {
    std::vector<char> t(1 << 20);
    kayit_(t.data(), static_cast<UINT>(t.size()));
    return t.data();
  }
  int bekleyen(int katman = -1) { return bekleyen_(katman); }
  int kuyrukta(int katman) { return kuyrukta_(katman); }
  int acik(int katman) { return acik_(katman); }
  std::uint64_t son_parametre(int katman, int parametre) { return son_parametre_(katman, parametre); }

  // Polls `kosul` for at most ten seconds.
  static bool bekle(const std::function<bool()>& kosul) {
    for (int i = 0; i < 10000; ++i) {
      if (kosul()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return kosul();
  }

 private:
  template <typename T>
  void bagla(T& hedef, const char* ad) {
    hedef = reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(modul_, ad)));
  }

  std::filesystem::path yol_;
  HMODULE modul_ = nullptr;
  void (*ekle_)(int, const void*, UINT, const void*) = nullptr;
  void (*ac_hatasi_)(DWORD) = nullptr;
  void (*kayit_)(char*, UINT) = nullptr;
  int (*bekleyen_)(int) = nullptr;
  int (*kuyrukta_)(int) = nullptr;
  int (*acik_)(int) = nullptr;
  std::uint64_t (*son_parametre_)(int, int) = nullptr;
  void (*gonderme_hatasi_)(DWORD, int) = nullptr;
  void (*tut_)(int, int) = nullptr;
};

}  // namespace norvasta::test
