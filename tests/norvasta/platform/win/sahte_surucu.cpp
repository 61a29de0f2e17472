// A stand-in for the packet driver's library: the same five operations, with our own types. It
// records every call as a line of text, hands back packets the test queues, and fails opens on
// request. Built once more without the parameter operation, to test a library that lacks one.

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Oge {
  std::vector<unsigned char> paket;
  unsigned char adres[80];
};

struct Tutamak {
  int katman = 0;
  std::uint64_t bayraklar = 0;
  bool kapali = false;
};

std::mutex kilit;
std::condition_variable uyandir;
std::map<std::uintptr_t, Tutamak> tutamaklar;
std::map<int, std::deque<Oge>> kuyruklar;  // by layer
std::uintptr_t sonraki = 0x100;
std::string kayit;
DWORD ac_hatasi = 0;
int bekleyen = 0;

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
  return it == tutamaklar.end() ? nullptr : &it->second;
}

}  // namespace

extern "C" {

__declspec(dllexport) HANDLE
    WinDivertOpen(const char* filtre, int katman, std::int16_t oncelik, std::uint64_t bayraklar) {
  std::lock_guard k(kilit);
  kayit += "open " + std::string(filtre) + " " + std::to_string(katman) + " " + std::to_string(oncelik) + " " +
           std::to_string(bayraklar) + "\n";
  if (ac_hatasi != 0) {
    ::SetLastError(ac_hatasi);
    ac_hatasi = 0;
    return INVALID_HANDLE_VALUE;
  }
  const auto no = sonraki++;
  tutamaklar[no] = Tutamak{katman, bayraklar, false};
  return reinterpret_cast<HANDLE>(no);
}

#ifndef SAHTE_PARAMETRE_YOK
__declspec(dllexport) BOOL WinDivertSetParam(HANDLE h, int parametre, std::uint64_t deger) {
  std::lock_guard k(kilit);
  kayit += "param " + std::to_string(parametre) + " " + std::to_string(deger) + "\n";
  return bul(h) != nullptr;
}
#endif

__declspec(dllexport) BOOL WinDivertRecv(HANDLE h, void* paket, UINT boy, UINT* alinan, void* adres) {
  std::unique_lock k(kilit);
  Tutamak* t = bul(h);
  if (t == nullptr) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const int katman = t->katman;
  ++bekleyen;
  uyandir.wait(k, [&] { return t->kapali || !kuyruklar[katman].empty(); });
  --bekleyen;
  if (t->kapali) {
    ::SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }
  Oge o = std::move(kuyruklar[katman].front());
  kuyruklar[katman].pop_front();
  if (o.paket.size() > boy) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!o.paket.empty()) std::memcpy(paket, o.paket.data(), o.paket.size());
  std::memcpy(adres, o.adres, sizeof o.adres);
  if (alinan != nullptr) *alinan = static_cast<UINT>(o.paket.size());
  kayit += "recv " + std::to_string(o.paket.size()) + "\n";
  return TRUE;
}

__declspec(dllexport) BOOL WinDivertSend(HANDLE h, const void* paket, UINT boy, UINT* giden, const void* adres) {
  std::lock_guard k(kilit);
  Tutamak* t = bul(h);
  if (t == nullptr || t->kapali || (t->bayraklar & 0x4) != 0) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  kayit += "send " + onaltilik(static_cast<const unsigned char*>(paket), boy) + " " +
           onaltilik(static_cast<const unsigned char*>(adres) + 8, 16) + "\n";
  if (giden != nullptr) *giden = boy;
  return TRUE;
}

__declspec(dllexport) BOOL WinDivertClose(HANDLE h) {
  std::lock_guard k(kilit);
  kayit += "close\n";
  Tutamak* t = bul(h);
  if (t == nullptr || t->kapali) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  t->kapali = true;
  uyandir.notify_all();
  return TRUE;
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

// Receives waiting right now, so a test can close a handle under a blocked one.
__declspec(dllexport) int Sahte_Bekleyen() {
  std::lock_guard k(kilit);
  return bekleyen;
}

}  // extern "C"
