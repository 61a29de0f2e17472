#include <windows.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "norvasta/platform/surec.h"
#include "norvasta/platform/win/surucu_win.h"
#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::win {
namespace {

namespace ps = paket_surucusu;

// The library's binary interface: layer and parameter numbers, and the 80-byte address whose
// second word holds the layer, the event and the direction bits.
constexpr int KATMAN_NETWORK = 0;
constexpr int KATMAN_FLOW = 2;
constexpr int PARAM_QUEUE_LENGTH = 0;
constexpr int PARAM_QUEUE_TIME = 1;
constexpr int PARAM_VERSION_MAJOR = 3;  // read-only, of the driver the handle talks to
constexpr int PARAM_VERSION_MINOR = 4;

struct alignas(8) HamAdres {
  unsigned char b[80];
};
static_assert(sizeof(HamAdres) == 80);

constexpr std::size_t BAYRAK_YERI = 8;
constexpr std::uint32_t GIDEN_BITI = 1u << 17;
constexpr std::uint32_t IPV6_BITI = 1u << 20;
// FLOW: endpoint ids (16..31), process id, local and remote address, ports, protocol.
constexpr std::size_t AKIS_PID = 32;
constexpr std::size_t AKIS_YEREL_PORT = 68;
constexpr std::size_t AKIS_PROTOKOL = 72;

using AcIslevi = HANDLE (*)(const char* filtre, int katman, std::int16_t oncelik, std::uint64_t bayraklar);
using AlIslevi = BOOL (*)(HANDLE h, void* paket, UINT boy, UINT* alinan, HamAdres* adres);
using GonderIslevi = BOOL (*)(HANDLE h, const void* paket, UINT boy, UINT* gonderilen, const HamAdres* adres);
using ParametreIslevi = BOOL (*)(HANDLE h, int parametre, std::uint64_t deger);
using ParametreOkuIslevi = BOOL (*)(HANDLE h, int parametre, std::uint64_t* deger);
using KapatIslevi = BOOL (*)(HANDLE h);
using KapatmaIslevi = BOOL (*)(HANDLE h, int nasil);

template <typename T>
T oku(const HamAdres& a, std::size_t yer) {
  T v{};
  std::memcpy(&v, a.b + yer, sizeof v);
  return v;
}

template <typename T>
void yaz(HamAdres& a, std::size_t yer, T v) {
  std::memcpy(a.b + yer, &v, sizeof v);
}

struct Kutuphane {
  HMODULE modul = nullptr;
  AcIslevi ac = nullptr;
  AlIslevi al = nullptr;
  GonderIslevi gonder = nullptr;
  ParametreIslevi parametre = nullptr;
  ParametreOkuIslevi parametre_oku = nullptr;
  KapatIslevi kapat = nullptr;
  // Only the 2.x libraries have it (and the FLOW layer). A 1.x library has the other names too,
  // but its receive and send take their arguments in another order: it is never called.
  KapatmaIslevi kapatma = nullptr;
  bool ikinci_surum() const { return kapatma != nullptr; }
  ~Kutuphane() {
    if (modul != nullptr) ::FreeLibrary(modul);
  }
};

[[noreturn]] void surucu_hatasi(DWORD kod) { throw ps::PaketSurucusuHatasi(sistem_metni(kod), static_cast<int>(kod)); }

// The handle's close is what wakes a blocked receive, so kapat only closes; sends are held off
// it by the lock, and a receive that loses the race fails on the closed handle.
class WinTutamak final : public ps::TutamakArka {
 public:
  WinTutamak(std::shared_ptr<const Kutuphane> k, HANDLE h, ps::Katman katman)
      : k_(std::move(k)), h_(h), katman_(katman) {}

  void parametre_ayarla(ps::Parametre parametre, std::uint64_t deger) override {
    std::shared_lock kilit(kilit_);
    if (kapali_) throw ps::KapaliTutamakHatasi();
    const int p = parametre == ps::Parametre::QUEUE_LEN ? PARAM_QUEUE_LENGTH : PARAM_QUEUE_TIME;
    if (!k_->parametre(h_, p, deger)) surucu_hatasi(::GetLastError());
  }

  std::size_t al(std::span<std::uint8_t> tampon, ps::Adres& adres) override {
    if (kapali_mi()) throw ps::KapaliTutamakHatasi();
    HamAdres ham{};
    UINT alinan = 0;
    if (!k_->al(h_, tampon.data(), static_cast<UINT>(tampon.size()), &alinan, &ham)) {
      const DWORD kod = ::GetLastError();
      if (kapali_mi()) throw ps::KapaliTutamakHatasi();
      surucu_hatasi(kod);
    }
    const auto bayrak = oku<std::uint32_t>(ham, BAYRAK_YERI);
    adres = ps::Adres{};
    adres.katman = katman_;
    adres.giden = (bayrak & GIDEN_BITI) != 0;
    adres.ipv6 = (bayrak & IPV6_BITI) != 0;
    if (katman_ == ps::Katman::FLOW) {
      adres.olay = static_cast<std::uint8_t>((bayrak >> 8) & 0xFF);
      adres.protokol = oku<std::uint8_t>(ham, AKIS_PROTOKOL);
      adres.yerel_port = oku<std::uint16_t>(ham, AKIS_YEREL_PORT);
      adres.pid = oku<std::uint32_t>(ham, AKIS_PID);
      return 0;
    }
    // What a send needs back: the flag word and the interface indexes (the time stamp is not read).
    adres.ozel[0] = bayrak;
    adres.ozel[1] = oku<std::uint64_t>(ham, 16);
    return alinan;
  }

  void gonder(std::span<const std::uint8_t> paket, const ps::Adres& adres) override {
    HamAdres ham{};
    yaz(ham, BAYRAK_YERI, static_cast<std::uint32_t>(adres.ozel[0]));
    yaz(ham, 16, adres.ozel[1]);
    std::shared_lock kilit(kilit_);
    if (kapali_) throw ps::KapaliTutamakHatasi();
    UINT giden = 0;
    if (!k_->gonder(h_, paket.data(), static_cast<UINT>(paket.size()), &giden, &ham)) {
      surucu_hatasi(::GetLastError());
    }
  }

  std::optional<std::string> surum() noexcept override {
    std::shared_lock kilit(kilit_);
    if (kapali_) return std::nullopt;
    std::uint64_t ana = 0;
    std::uint64_t ara = 0;
    if (!k_->parametre_oku(h_, PARAM_VERSION_MAJOR, &ana) || !k_->parametre_oku(h_, PARAM_VERSION_MINOR, &ara)) {
      return std::nullopt;
    }
    try {
      return std::to_string(ana) + "." + std::to_string(ara);
    } catch (...) {
      return std::nullopt;
    }
  }

  void kapat() override {
    std::unique_lock kilit(kilit_);
    if (kapali_) return;
    kapali_ = true;
    kapali_bayragi_.store(true, std::memory_order_release);
    if (!k_->kapat(h_)) surucu_hatasi(::GetLastError());
  }

 private:
  bool kapali_mi() const { return kapali_bayragi_.load(std::memory_order_acquire); }

  std::shared_ptr<const Kutuphane> k_;
  HANDLE h_;
  ps::Katman katman_;
  std::shared_mutex kilit_;
  bool kapali_ = false;
  std::atomic<bool> kapali_bayragi_{false};
};

class WinSurucu final : public ps::PaketSurucusu {
 public:
  explicit WinSurucu(std::shared_ptr<const Kutuphane> k) : k_(std::move(k)) {}

  std::shared_ptr<ps::Tutamak> ac(std::string_view filtre, ps::Katman katman, std::uint32_t bayraklar) override {
    if (!k_->ikinci_surum()) {
      throw ps::PaketSurucusuHatasi("The packet driver's library is older than version 2.",
                                    static_cast<int>(ERROR_PROC_NOT_FOUND));
    }
    const std::string f(filtre);
    const int k = katman == ps::Katman::FLOW ? KATMAN_FLOW : KATMAN_NETWORK;
    HANDLE h = k_->ac(f.c_str(), k, 0, bayraklar);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) surucu_hatasi(::GetLastError());
    auto arka = std::make_unique<WinTutamak>(k_, h, katman);
    return std::make_shared<ps::Tutamak>(std::move(arka), sayac_.fetch_add(1) + 1, katman, bayraklar);
  }

  // The FLOW layer came with the library's major version 2, and so did WinDivertShutdown.
  bool akis_katmani_var_mi() const override { return k_->ikinci_surum(); }
  // The library has no version resource: it tells its version on an open handle only.
  std::optional<std::string> surum() const override { return std::nullopt; }

 private:
  std::shared_ptr<const Kutuphane> k_;
  std::atomic<std::uint64_t> sayac_{0};
};

template <typename T>
T islev(HMODULE m, const char* ad, const std::filesystem::path& kutuphane) {
  auto* p = reinterpret_cast<void*>(::GetProcAddress(m, ad));
  if (p == nullptr) {
    throw ps::PaketSurucusuHatasi(dar(kutuphane.filename().wstring()) + ": operation " + ad + " not found",
                                  static_cast<int>(ERROR_PROC_NOT_FOUND));
  }
  return reinterpret_cast<T>(p);
}

}  // namespace

std::filesystem::path surucu_kutuphanesi() {
  int kod = 0;
  const auto exe = surec::calisan_dosya(&kod);
  if (!exe) {
    throw ps::PaketSurucusuHatasi("The program's folder cannot be found: " + sistem_metni(static_cast<DWORD>(kod)),
                                  kod);
  }
  return std::filesystem::path(genis(*exe)).parent_path() / L"WinDivert.dll";
}

std::shared_ptr<ps::PaketSurucusu> kutuphaneden_yukle(const std::filesystem::path& kutuphane) {
  auto k = std::make_shared<Kutuphane>();
  // Its own dependencies come from its folder or the system folder, never the search path.
  k->modul =
      ::LoadLibraryExW(kutuphane.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (k->modul == nullptr) {
    const DWORD kod = ::GetLastError();
    throw ps::PaketSurucusuHatasi(dar(kutuphane.filename().wstring()) + ": " + sistem_metni(kod),
                                  static_cast<int>(kod));
  }
  k->ac = islev<AcIslevi>(k->modul, "WinDivertOpen", kutuphane);
  k->al = islev<AlIslevi>(k->modul, "WinDivertRecv", kutuphane);
  k->gonder = islev<GonderIslevi>(k->modul, "WinDivertSend", kutuphane);
  k->parametre = islev<ParametreIslevi>(k->modul, "WinDivertSetParam", kutuphane);
  k->parametre_oku = islev<ParametreOkuIslevi>(k->modul, "WinDivertGetParam", kutuphane);
  k->kapat = islev<KapatIslevi>(k->modul, "WinDivertClose", kutuphane);
  k->kapatma = reinterpret_cast<KapatmaIslevi>(reinterpret_cast<void*>(::GetProcAddress(k->modul, "WinDivertShutdown")));
  return std::make_shared<WinSurucu>(std::move(k));
}

}  // namespace norvasta::platform::win

namespace norvasta::platform::paket_surucusu {

std::shared_ptr<PaketSurucusu> sistem_surucusu() { return win::kutuphaneden_yukle(win::surucu_kutuphanesi()); }

}  // namespace norvasta::platform::paket_surucusu
