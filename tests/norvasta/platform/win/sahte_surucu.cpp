// A stand-in for the packet driver's library, as strict as its documentation: it refuses with
// ERROR_INVALID_PARAMETER (87) what the real one refuses (layer and flag pairs, priorities,
// parameters and their ranges, a send on a handle that cannot send, a filter it does not know)
// and, like the real one, has no version resource: it tells its version through the read-only
// parameters of an open handle. It records every call as a line of text, hands back packets and
// events the test queues, and fails opens on request.
// Built three ways: the current library; one lacking the set-parameter operation; and one shaped
// like a 1.x library (no WinDivertShutdown, no version parameters, no FLOW layer, and receive and
// send taking the address before the length).

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// The documented numbers (2.x): layers, flags, parameters and their ranges, priorities.
constexpr int KATMAN_NETWORK = 0;
constexpr int KATMAN_FLOW = 2;
constexpr int KATMAN_SOCKET = 3;
constexpr int KATMAN_REFLECT = 4;
constexpr std::uint64_t SNIFF = 0x1;
constexpr std::uint64_t DROP = 0x2;
constexpr std::uint64_t RECV_ONLY = 0x4;
constexpr std::uint64_t SEND_ONLY = 0x8;
constexpr std::uint64_t BILINEN_BAYRAKLAR = 0x3F;  // up to FRAGMENTS

struct Aralik {
  std::uint64_t en_az;
  std::uint64_t en_cok;
  std::uint64_t varsayilan;
};
#ifdef SAHTE_BIR
constexpr int SON_KATMAN = 1;  // NETWORK and NETWORK_FORWARD only
constexpr int EN_YUKSEK_ONCELIK = 1000;
const std::map<int, Aralik> PARAMETRELER = {{0, {1, 8192, 512}}, {1, {128, 2048, 512}}};
#else
constexpr int SON_KATMAN = KATMAN_REFLECT;
constexpr int EN_YUKSEK_ONCELIK = 30000;
const std::map<int, Aralik> PARAMETRELER = {
    {0, {32, 16384, 4096}}, {1, {100, 16000, 2000}}, {2, {65535, 33554432, 4194304}}};
constexpr int PARAM_VERSION_MAJOR = 3;
constexpr int PARAM_VERSION_MINOR = 4;
#endif

// It does not compile filters: it knows the ones the program uses.
const std::set<std::string> FILTRELER = {"true", "false", "not loopback", "(not loopback) and !impostor"};

struct Oge {
  std::vector<unsigned char> paket;
  unsigned char adres[80];
};

struct Tutamak {
  int katman = 0;
  std::uint64_t bayraklar = 0;
  bool kapali = false;
  bool alma_kapandi = false;  // WinDivertShutdown(RECV)
  std::map<int, std::uint64_t> parametreler;
};

std::mutex kilit;
std::condition_variable uyandir;
std::map<std::uintptr_t, Tutamak> tutamaklar;
std::map<int, std::deque<Oge>> kuyruklar;  // by layer
std::map<int, int> bekleyenler;            // receives waiting now, by layer
std::uintptr_t sonraki = 0x100;
std::string kayit;
DWORD ac_hatasi = 0;
DWORD gonderme_hatasi = 0;  // the next sends fail with it
int gonderme_hatasi_kez = 0;
std::set<int> tutulan;  // layers whose receives wait (until their handle is shut down)

std::string onaltilik(const unsigned char* b, std::size_t n) {
  static const char r[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += r[b[i] >> 4];
    s += r[b[i] & 15];
  }
  return s;
}

Tutamak* bul(HANDLE h) {
  auto it = tutamaklar.find(reinterpret_cast<std::uintptr_t>(h));
  return it == tutamaklar.end() || it->second.kapali ? nullptr : &it->second;
}

// Records the refusal of the line's call and sets the error.
BOOL reddet(DWORD kod) {
  kayit += " !" + std::to_string(kod) + "\n";
  ::SetLastError(kod);
  return FALSE;
}

BOOL kabul() {
  kayit += "\n";
  return TRUE;
}

bool acilis_gecerli(const char* filtre, int katman, std::int16_t oncelik, std::uint64_t bayraklar) {
  if (filtre == nullptr || !FILTRELER.contains(filtre)) return false;
  if (katman < KATMAN_NETWORK || katman > SON_KATMAN) return false;
  if (oncelik < -EN_YUKSEK_ONCELIK || oncelik > EN_YUKSEK_ONCELIK) return false;
  if ((bayraklar & ~BILINEN_BAYRAKLAR) != 0) return false;
  if ((bayraklar & (SNIFF | DROP)) == (SNIFF | DROP)) return false;
  if ((bayraklar & (RECV_ONLY | SEND_ONLY)) == (RECV_ONLY | SEND_ONLY)) return false;
  // Layers with mandatory flags.
  const bool koklar_alir = (bayraklar & (SNIFF | RECV_ONLY)) == (SNIFF | RECV_ONLY);
  if ((katman == KATMAN_FLOW || katman == KATMAN_REFLECT) && !koklar_alir) return false;
  if (katman == KATMAN_SOCKET && (bayraklar & RECV_ONLY) == 0) return false;
  return true;
}

BOOL al(HANDLE h, void* paket, UINT boy, UINT* alinan, void* adres) {
  std::unique_lock k(kilit);
  kayit += "recv";
  Tutamak* t = bul(h);
  if (t == nullptr) return reddet(ERROR_INVALID_HANDLE);
  if ((t->bayraklar & SEND_ONLY) != 0) return reddet(ERROR_INVALID_PARAMETER);
  const auto no = reinterpret_cast<std::uintptr_t>(h);
  const int katman = t->katman;
  // The line is finished when the call returns: other calls may record meanwhile.
  kayit += "\n";
  ++bekleyenler[katman];
  uyandir.wait(k, [&] {
    const Tutamak& u = tutamaklar[no];
    return u.kapali || u.alma_kapandi || (!kuyruklar[katman].empty() && !tutulan.contains(katman));
  });
  --bekleyenler[katman];
  const Tutamak& u = tutamaklar[no];
  if (u.kapali) {
    ::SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }
  if (kuyruklar[katman].empty()) {
    ::SetLastError(ERROR_NO_DATA);
    return FALSE;
  }
  Oge o = std::move(kuyruklar[katman].front());
  kuyruklar[katman].pop_front();
  // Too small a buffer: the packet is cut to it and the call fails.
  const std::size_t n = o.paket.size() < boy ? o.paket.size() : boy;
  if (n > 0 && paket != nullptr) std::memcpy(paket, o.paket.data(), n);
  if (adres != nullptr) std::memcpy(adres, o.adres, sizeof o.adres);
  if (alinan != nullptr) *alinan = static_cast<UINT>(n);
  kayit += "got " + std::to_string(o.paket.size()) + "\n";
  if (n < o.paket.size()) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

BOOL gonder(HANDLE h, const void* paket, UINT boy, UINT* giden, const void* adres) {
  std::lock_guard k(kilit);
  kayit += "send";
  Tutamak* t = bul(h);
  if (t == nullptr) return reddet(ERROR_INVALID_HANDLE);
  // Only the NETWORK layers inject; a receive-only handle cannot.
  if (t->katman > 1 || (t->bayraklar & RECV_ONLY) != 0) return reddet(ERROR_INVALID_PARAMETER);
  if (paket == nullptr || adres == nullptr || boy == 0) return reddet(ERROR_INVALID_PARAMETER);
  if (gonderme_hatasi_kez > 0) {
    --gonderme_hatasi_kez;
    return reddet(gonderme_hatasi);
  }
  kayit += " " + onaltilik(static_cast<const unsigned char*>(paket), boy) + " " +
           onaltilik(static_cast<const unsigned char*>(adres) + 8, 16);
  if (giden != nullptr) *giden = boy;
  return kabul();
}

}  // namespace

extern "C" {

__declspec(dllexport) HANDLE
    WinDivertOpen(const char* filtre, int katman, std::int16_t oncelik, std::uint64_t bayraklar) {
  std::lock_guard k(kilit);
  kayit += "open " + std::string(filtre != nullptr ? filtre : "(null)") + " " + std::to_string(katman) + " " +
           std::to_string(oncelik) + " " + std::to_string(bayraklar);
  if (ac_hatasi != 0) {
    const DWORD kod = ac_hatasi;
    ac_hatasi = 0;
    reddet(kod);
    return INVALID_HANDLE_VALUE;
  }
  if (!acilis_gecerli(filtre, katman, oncelik, bayraklar)) {
    reddet(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const auto no = sonraki++;
  Tutamak t{katman, bayraklar, false, false, {}};
  for (const auto& [p, a] : PARAMETRELER) t.parametreler[p] = a.varsayilan;
  tutamaklar[no] = std::move(t);
  kabul();
  return reinterpret_cast<HANDLE>(no);
}

#ifndef SAHTE_PARAMETRE_YOK
__declspec(dllexport) BOOL WinDivertSetParam(HANDLE h, int parametre, std::uint64_t deger) {
  std::lock_guard k(kilit);
  kayit += "param " + std::to_string(parametre) + " " + std::to_string(deger);
  Tutamak* t = bul(h);
  if (t == nullptr) return reddet(ERROR_INVALID_HANDLE);
  const auto a = PARAMETRELER.find(parametre);  // the version parameters are read-only
  if (a == PARAMETRELER.end() || deger < a->second.en_az || deger > a->second.en_cok) {
    return reddet(ERROR_INVALID_PARAMETER);
  }
  t->parametreler[parametre] = deger;
  return kabul();
}
#endif

__declspec(dllexport) BOOL WinDivertGetParam(HANDLE h, int parametre, std::uint64_t* deger) {
  std::lock_guard k(kilit);
  kayit += "getparam " + std::to_string(parametre);
  Tutamak* t = bul(h);
  if (t == nullptr) return reddet(ERROR_INVALID_HANDLE);
  if (deger == nullptr) return reddet(ERROR_INVALID_PARAMETER);
#ifndef SAHTE_BIR
  if (parametre == PARAM_VERSION_MAJOR || parametre == PARAM_VERSION_MINOR) {
    *deger = 2;  // 2.2
    return kabul();
  }
#endif
  const auto p = t->parametreler.find(parametre);
  if (p == t->parametreler.end()) return reddet(ERROR_INVALID_PARAMETER);
  *deger = p->second;
  return kabul();
}

#ifdef SAHTE_BIR
// 1.x: (handle, packet, length, address, received length).
__declspec(dllexport) BOOL WinDivertRecv(HANDLE h, void* paket, UINT boy, void* adres, UINT* alinan) {
  return al(h, paket, boy, alinan, adres);
}
__declspec(dllexport) BOOL WinDivertSend(HANDLE h, const void* paket, UINT boy, const void* adres, UINT* giden) {
  return gonder(h, paket, boy, giden, adres);
}
#else
__declspec(dllexport) BOOL WinDivertRecv(HANDLE h, void* paket, UINT boy, UINT* alinan, void* adres) {
  return al(h, paket, boy, alinan, adres);
}
__declspec(dllexport) BOOL WinDivertSend(HANDLE h, const void* paket, UINT boy, UINT* giden, const void* adres) {
  return gonder(h, paket, boy, giden, adres);
}

// how: 1 receive, 2 send, 3 both. After the receive side, queued packets are still handed out,
// then a receive fails with ERROR_NO_DATA.
__declspec(dllexport) BOOL WinDivertShutdown(HANDLE h, int nasil) {
  std::lock_guard k(kilit);
  kayit += "shutdown " + std::to_string(nasil);
  Tutamak* t = bul(h);
  if (t == nullptr) return reddet(ERROR_INVALID_HANDLE);
  if (nasil < 1 || nasil > 3) return reddet(ERROR_INVALID_PARAMETER);
  if ((nasil & 1) != 0) t->alma_kapandi = true;
  uyandir.notify_all();
  return kabul();
}
#endif

__declspec(dllexport) BOOL WinDivertClose(HANDLE h) {
  std::lock_guard k(kilit);
  kayit += "close";
  Tutamak* t = bul(h);
  if (t == nullptr) return reddet(ERROR_INVALID_HANDLE);
  t->kapali = true;
  uyandir.notify_all();
  return kabul();
}

// Test controls.
__declspec(dllexport) void Sahte_Ekle(int katman, const void* paket, UINT boy, const void* adres) {
  std::lock_guard k(kilit);
  Oge o;
  o.paket.assign(static_cast<const unsigned char*>(paket), static_cast<const unsigned char*>(paket) + boy);
  std::memcpy(o.adres, adres, sizeof o.adres);
  kuyruklar[katman].push_back(std::move(o));
  uyandir.notify_all();
}

// The next `kez` sends fail with `kod`, as the driver's do for packets it will not inject.
__declspec(dllexport) void Sahte_GondermeHatasi(DWORD kod, int kez) {
  std::lock_guard k(kilit);
  gonderme_hatasi = kod;
  gonderme_hatasi_kez = kez;
}

// While held, receives of the layer wait with packets queued (a busy packet thread): a shutdown
// still hands them out.
__declspec(dllexport) void Sahte_Tut(int katman, int tut) {
  std::lock_guard k(kilit);
  if (tut != 0) {
    tutulan.insert(katman);
  } else {
    tutulan.erase(katman);
  }
  uyandir.notify_all();
}

__declspec(dllexport) void Sahte_AcHatasi(DWORD kod) {
  std::lock_guard k(kilit);
  ac_hatasi = kod;
}

// Copies the record (NUL-terminated, cut to the buffer) and clears it.
__declspec(dllexport) void Sahte_Kayit(char* tampon, UINT boy) {
  std::lock_guard k(kilit);
  const std::size_t n = kayit.size() < boy ? kayit.size() : boy - 1;
  std::memcpy(tampon, kayit.data(), n);
  tampon[n] = '\0';
  kayit.clear();
}

// Receives waiting right now on handles of this layer (-1: any layer), so a test can act under a
// blocked one.
__declspec(dllexport) int Sahte_Bekleyen(int katman) {
  std::lock_guard k(kilit);
  int n = 0;
  for (const auto& [kat, adet] : bekleyenler) {
    if (katman < 0 || kat == katman) n += adet;
  }
  return n;
}

// Packets and events queued and not yet received on this layer.
__declspec(dllexport) int Sahte_Kuyrukta(int katman) {
  std::lock_guard k(kilit);
  return static_cast<int>(kuyruklar[katman].size());
}

// The open handles of this layer, and the value of a parameter on the one opened last (0 when
// there is none).
__declspec(dllexport) int Sahte_Acik(int katman) {
  std::lock_guard k(kilit);
  int n = 0;
  for (const auto& [no, t] : tutamaklar) n += !t.kapali && t.katman == katman ? 1 : 0;
  return n;
}

__declspec(dllexport) std::uint64_t Sahte_SonParametre(int katman, int parametre) {
  std::lock_guard k(kilit);
  for (auto it = tutamaklar.rbegin(); it != tutamaklar.rend(); ++it) {
    if (it->second.katman != katman) continue;
    const auto p = it->second.parametreler.find(parametre);
    return p == it->second.parametreler.end() ? 0 : p->second;
  }
  return 0;
}

}  // extern "C"
