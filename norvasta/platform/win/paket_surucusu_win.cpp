#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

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

constexpr int KAPAT_ALMA = 1;  // WinDivertShutdown: the receive side

// A send that fails with one of these found no handle to send on; any other failure is that
// packet's (an impostor's loop guard, 1232; some inbound ICMP and some LLMNR, SSDP and NBNS
// packets the stack refuses, 87): it is lost, the handle works on.
bool tutamak_gitti_mi(DWORD kod) {
  return kod == ERROR_INVALID_HANDLE || kod == ERROR_OPERATION_ABORTED || kod == ERROR_NO_DATA;
}

// What both layers share: the library, the handle and the close. kapat shuts the receive side,
// which wakes a blocked receive (it hands out what was queued, then fails with ERROR_NO_DATA);
// the handle itself goes in bitir, on the owner's thread. Sends hold the lock shared, the close of
// the handle exclusive.
class WinArka : public ps::TutamakArka {
 public:
  WinArka(std::shared_ptr<const Kutuphane> k, HANDLE h) : k_(std::move(k)), h_(h) {}
  ~WinArka() override { tutamagi_kapat(); }

  void parametre_ayarla(ps::Parametre parametre, std::uint64_t deger) override {
    std::shared_lock kilit(kilit_);
    if (kapali_) throw ps::KapaliTutamakHatasi();
    const int p = parametre == ps::Parametre::QUEUE_LEN ? PARAM_QUEUE_LENGTH : PARAM_QUEUE_TIME;
    if (!k_->parametre(h_, p, deger)) surucu_hatasi(::GetLastError());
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
    kapatildi();
    if (k_->kapatma(h_, KAPAT_ALMA)) return;
    // The receive must still wake: without the shutdown, the handle goes now.
    const DWORD kod = ::GetLastError();
    yarim_kapali_ = false;
    if (!bitti_) {
      bitti_ = true;
      k_->kapat(h_);
    }
    surucu_hatasi(kod);
  }

 protected:
  bool kapali_mi() const { return kapali_bayragi_.load(std::memory_order_acquire); }
  // Under the exclusive lock, at the close: wakes whatever the layer waits on besides the driver.
  virtual void kapatildi() {}

  // Sends one packet with its address words back; the lock is the caller's (shared).
  void ham_gonder(std::span<const std::uint8_t> paket, std::uint64_t bayrak, std::uint64_t arayuz) {
    HamAdres ham{};
    yaz(ham, BAYRAK_YERI, static_cast<std::uint32_t>(bayrak));
    yaz(ham, 16, arayuz);
    UINT giden = 0;
    if (k_->gonder(h_, paket.data(), static_cast<UINT>(paket.size()), &giden, &ham)) return;
    const DWORD kod = ::GetLastError();
    if (tutamak_gitti_mi(kod)) surucu_hatasi(kod);
    throw ps::PaketKaybiHatasi(sistem_metni(kod), static_cast<int>(kod));
  }

  void tutamagi_kapat() noexcept {
    std::unique_lock kilit(kilit_);
    kapali_ = true;
    kapali_bayragi_.store(true, std::memory_order_release);
    if (bitti_) return;
    bitti_ = true;
    k_->kapat(h_);
  }

  std::shared_ptr<const Kutuphane> k_;
  HANDLE h_;
  std::shared_mutex kilit_;
  bool kapali_ = false;      // receive shut (kapat)
  bool bitti_ = false;       // the handle itself closed
  bool yarim_kapali_ = true;  // the shutdown took: a receive ends with ERROR_NO_DATA
  std::atomic<bool> kapali_bayragi_{false};
};

// NETWORK: packets. A divert handle's packets must all go back: the one a receive hands out as the
// close comes, and those the driver still holds for it (bitir).
class AgTutamak final : public WinArka {
 public:
  AgTutamak(std::shared_ptr<const Kutuphane> k, HANDLE h, bool kokla) : WinArka(std::move(k), h), kokla_(kokla) {}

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
    const auto arayuz = oku<std::uint64_t>(ham, 16);
    if (kapali_mi()) {
      // Handed out as the close came: on its way at once, the pass is over.
      if (!kokla_) geri_ver(tampon.first(alinan), bayrak, arayuz);
      throw ps::KapaliTutamakHatasi();
    }
    adres = ps::Adres{};
    adres.katman = ps::Katman::NETWORK;
    adres.giden = (bayrak & GIDEN_BITI) != 0;
    adres.ipv6 = (bayrak & IPV6_BITI) != 0;
    // What a send needs back: the flag word and the interface indexes (the time stamp is not read).
    adres.ozel[0] = bayrak;
    adres.ozel[1] = arayuz;
    return alinan;
  }

  void gonder(std::span<const std::uint8_t> paket, const ps::Adres& adres) override {
    std::shared_lock kilit(kilit_);
    if (kapali_) throw ps::KapaliTutamakHatasi();
    ham_gonder(paket, adres.ozel[0], adres.ozel[1]);
  }

  void kapanirken_gonder(std::span<const std::uint8_t> paket, const ps::Adres& adres) override {
    std::shared_lock kilit(kilit_);
    if (bitti_) throw ps::KapaliTutamakHatasi();
    ham_gonder(paket, adres.ozel[0], adres.ozel[1]);
  }

  // Receives until the driver has nothing more for this handle, sends each packet back as it came,
  // then closes.
  void bitir() noexcept override {
    bool bosalt = false;
    {
      std::shared_lock kilit(kilit_);
      bosalt = !kokla_ && yarim_kapali_ && !bitti_;
    }
    if (bosalt) {
      try {
        std::vector<std::uint8_t> tampon(ps::AZAMI_PAKET);
        for (;;) {
          HamAdres ham{};
          UINT alinan = 0;
          if (!k_->al(h_, tampon.data(), static_cast<UINT>(tampon.size()), &alinan, &ham)) break;
          geri_ver(std::span<const std::uint8_t>(tampon.data(), alinan), oku<std::uint32_t>(ham, BAYRAK_YERI),
                   oku<std::uint64_t>(ham, 16));
        }
      } catch (...) {
        // No buffer to drain into: the driver lets its queue go with the handle.
      }
    }
    tutamagi_kapat();
  }

 private:
  void geri_ver(std::span<const std::uint8_t> paket, std::uint64_t bayrak, std::uint64_t arayuz) noexcept {
    try {
      std::shared_lock kilit(kilit_);
      if (!bitti_) ham_gonder(paket, bayrak, arayuz);
    } catch (...) {
      // That packet's loss (or the handle's end): nobody to tell on the take-down.
    }
  }

  bool kokla_;
};

// FLOW: connection events, read by a receiver thread of the handle's own into a list that al
// hands out, beside the answers to owner questions. The FLOW layer reports no flow opened before
// the handle, and a flow's event may come after its first packet: a flow the packet path meets
// with no owner is looked up in the IP Helper tables by its ends, on the reader's thread, and its
// owner is reported as an established flow. A question is answered once the reader, having handed
// out what the look-up found, comes back for more: by then it has filed it.
class AkisTutamak final : public WinArka {
 public:
  AkisTutamak(std::shared_ptr<const Kutuphane> k, HANDLE h, TabloSorgusu tablolar)
      : WinArka(std::move(k), h), tablolar_(std::move(tablolar)) {
    alici_ = std::thread([this] { alici(); });
  }
  ~AkisTutamak() override { bitir(); }

  std::size_t al(std::span<std::uint8_t>, ps::Adres& adres) override {
    std::unique_lock l(m_);
    for (;;) {
      if (kapali_mi()) throw ps::KapaliTutamakHatasi();
      if (!olaylar_.empty()) {
        const Oge o = olaylar_.front();
        olaylar_.pop_front();
        if (o.bilet != 0) {
          // Back for more with the look-up's events handed out: they are filed.
          cevaplanan_ = std::max(cevaplanan_, o.bilet);
          cevap_.notify_all();
          continue;
        }
        if (o.sentetik || !tekrar_mi(o.adres)) {
          adres = o.adres;
          return 0;
        }
        continue;
      }
      if (istek_sayisi_ > 0) {
        sorulan_.assign(istekler_.begin(), istekler_.begin() + static_cast<std::ptrdiff_t>(istek_sayisi_));
        istek_sayisi_ = 0;
        const std::uint64_t bilet = verilen_bilet_;
        l.unlock();
        const auto sahipler = sor(sorulan_);
        l.lock();
        for (std::size_t i = 0; i < sahipler.size(); ++i) {
          if (!sahipler[i]) continue;
          const ps::Adres a = olay(sorulan_[i], ps::AKIS_KURULDU, *sahipler[i]);
          olaylar_.push_back({a, 0, true});
          if (hatirlanan_.size() >= HATIRA_SINIRI) hatirlanan_.pop_front();
          if (hatirlanan_.empty()) sonraki_yoklama_ = std::chrono::steady_clock::now() + YOKLAMA_ARALIGI;
          hatirlanan_.push_back({sorulan_[i], a.pid});
        }
        olaylar_.push_back({{}, bilet, false});
        continue;
      }
      if (alma_hatasi_) surucu_hatasi(*alma_hatasi_);
      if (hatirlanan_.empty()) {
        uyan_.wait(l);
      } else if (std::chrono::steady_clock::now() >= sonraki_yoklama_) {
        sonraki_yoklama_ = std::chrono::steady_clock::now() + YOKLAMA_ARALIGI;
        gidenleri_bildir(l);
      } else {
        uyan_.wait_until(l, sonraki_yoklama_);
      }
    }
  }

  void gonder(std::span<const std::uint8_t>, const ps::Adres&) override {
    if (kapali_mi()) throw ps::KapaliTutamakHatasi();
    surucu_hatasi(ERROR_INVALID_PARAMETER);  // a FLOW handle cannot inject
  }

  void tazele(std::uint8_t protokol, std::uint16_t yerel_port) noexcept override {
    iste(port_sorusu(protokol, yerel_port));
  }
  bool tazele_bekle(std::uint8_t protokol, std::uint16_t yerel_port,
                    std::chrono::microseconds sure) noexcept override {
    return bekle(iste(port_sorusu(protokol, yerel_port)), sure);
  }
  void sahip_sor(const ps::AkisUclari& uclar) noexcept override { iste({uclar, false}); }
  bool sahip_sor_bekle(const ps::AkisUclari& uclar, std::chrono::microseconds sure) noexcept override {
    return bekle(iste({uclar, false}), sure);
  }

  // The receiver ends once the driver has handed it what it held (the shutdown); then the handle
  // goes.
  void bitir() noexcept override {
    bool acik = false;
    {
      std::shared_lock kilit(kilit_);
      acik = !kapali_;
    }
    if (acik) {
      try {
        kapat();
      } catch (...) {
        // Closed at once instead (see kapat): the receiver's wait ends all the same.
      }
    }
    if (alici_.joinable() && alici_.get_id() != std::this_thread::get_id()) alici_.join();
    tutamagi_kapat();
  }

 private:
  struct Istek {
    ps::AkisUclari uclar;
    bool yalniz_port = false;
    bool operator==(const Istek&) const = default;
  };
  struct Oge {
    ps::Adres adres;
    std::uint64_t bilet = 0;  // non-zero: the end of a look-up's events, not an event
    bool sentetik = false;
  };
  static constexpr std::size_t ISTEK_SINIRI = 256;
  static constexpr std::size_t HATIRA_SINIRI = 256;
  // How often the tables are read again while flows found there have not been reported closed.
  static constexpr std::chrono::seconds YOKLAMA_ARALIGI{2};

  static Istek port_sorusu(std::uint8_t protokol, std::uint16_t yerel_port) {
    Istek i;
    i.uclar.protokol = protokol;
    i.uclar.yerel_port = yerel_port;
    i.yalniz_port = true;
    return i;
  }

  void kapatildi() override {
    { std::lock_guard l(m_); }
    uyan_.notify_all();
    cevap_.notify_all();
  }

  // The receiver: events until the driver has none (the shutdown) or fails.
  void alici() noexcept {
    for (;;) {
      HamAdres ham{};
      UINT alinan = 0;
      const BOOL tamam = k_->al(h_, nullptr, 0, &alinan, &ham);
      const DWORD kod = tamam ? ERROR_SUCCESS : ::GetLastError();
      try {
        std::lock_guard l(m_);
        if (!tamam) {
          if (!kapali_mi()) alma_hatasi_ = kod;
        } else {
          const auto bayrak = oku<std::uint32_t>(ham, BAYRAK_YERI);
          ps::Adres a;
          a.katman = ps::Katman::FLOW;
          a.giden = (bayrak & GIDEN_BITI) != 0;
          a.ipv6 = (bayrak & IPV6_BITI) != 0;
          a.olay = static_cast<std::uint8_t>((bayrak >> 8) & 0xFF);
          a.protokol = oku<std::uint8_t>(ham, AKIS_PROTOKOL);
          a.yerel_port = oku<std::uint16_t>(ham, AKIS_YEREL_PORT);
          a.pid = oku<std::uint32_t>(ham, AKIS_PID);
          olaylar_.push_back({a, 0, false});
        }
      } catch (...) {
        std::lock_guard l(m_);
        alma_hatasi_ = ERROR_NOT_ENOUGH_MEMORY;
      }
      uyan_.notify_all();
      if (!tamam) return;
    }
  }

  // The ticket the answer carries; 0 when the list of questions is full or the handle closed.
  std::uint64_t iste(const Istek& istek) noexcept {
    std::uint64_t bilet = 0;
    {
      std::lock_guard l(m_);
      if (kapali_mi()) return 0;
      bool var = false;
      for (std::size_t i = 0; i < istek_sayisi_ && !var; ++i) var = istekler_[i] == istek;
      if (!var) {
        if (istek_sayisi_ == istekler_.size()) return 0;
        istekler_[istek_sayisi_++] = istek;
      }
      bilet = ++verilen_bilet_;
    }
    uyan_.notify_all();
    return bilet;
  }

  bool bekle(std::uint64_t bilet, std::chrono::microseconds sure) noexcept {
    if (bilet == 0) return false;
    try {
      std::unique_lock l(m_);
      return cevap_.wait_for(l, sure, [&] { return cevaplanan_ >= bilet || kapali_mi(); }) && !kapali_mi();
    } catch (...) {
      return false;
    }
  }

  // A look-up's flow, remembered until the driver reports it itself (its event came late): that
  // event is then not handed out again, so the flow counts once and its close ends it.
  bool tekrar_mi(const ps::Adres& a) {
    if (a.olay != ps::AKIS_KURULDU) return false;
    for (auto it = hatirlanan_.begin(); it != hatirlanan_.end(); ++it) {
      if (it->istek.uclar.protokol == a.protokol && it->istek.uclar.yerel_port == a.yerel_port && it->pid == a.pid) {
        hatirlanan_.erase(it);
        return true;
      }
    }
    return false;
  }

  // A flow older than the handle brings no close event either: the remembered flows whose row has
  // gone from the tables (or passed to another process) are reported closed. Reader's thread,
  // with m_ held on entry and on return.
  void gidenleri_bildir(std::unique_lock<std::mutex>& l) {
    sorulan_.clear();
    for (const Hatira& h : hatirlanan_) sorulan_.push_back(h.istek);
    l.unlock();
    const auto sahipler = sor(sorulan_);
    l.lock();
    for (std::size_t i = 0; i < sahipler.size(); ++i) {
      const auto it = std::find_if(hatirlanan_.begin(), hatirlanan_.end(),
                                   [&](const Hatira& h) { return h.istek == sorulan_[i]; });
      // Reported by the driver meanwhile: its own close will come.
      if (it == hatirlanan_.end() || (sahipler[i] && *sahipler[i] == it->pid)) continue;
      olaylar_.push_back({olay(it->istek, ps::AKIS_SILINDI, it->pid), 0, true});
      hatirlanan_.erase(it);
    }
  }

  static ps::Adres olay(const Istek& i, std::uint8_t kod, std::uint32_t pid) {
    ps::Adres a;
    a.katman = ps::Katman::FLOW;
    a.ipv6 = i.uclar.ipv6;
    a.olay = kod;
    a.protokol = i.uclar.protokol;
    a.yerel_port = i.uclar.yerel_port;
    a.pid = pid;
    return a;
  }

  // The reader's thread, unlocked: the owner of each flow asked for, if the tables hold one.
  std::vector<std::optional<std::uint32_t>> sor(const std::vector<Istek>& istekler) const;

  TabloSorgusu tablolar_;
  std::thread alici_;
  std::mutex m_;
  std::condition_variable uyan_;   // the reader: an event, a question, the close
  std::condition_variable cevap_;  // the askers: an answer, the close
  std::deque<Oge> olaylar_;
  std::optional<DWORD> alma_hatasi_;
  std::array<Istek, ISTEK_SINIRI> istekler_{};
  std::size_t istek_sayisi_ = 0;
  std::uint64_t verilen_bilet_ = 0;
  std::uint64_t cevaplanan_ = 0;
  struct Hatira {
    Istek istek;
    std::uint32_t pid = 0;
  };
  std::vector<Istek> sorulan_;      // the reader's
  std::deque<Hatira> hatirlanan_;   // under m_
  std::chrono::steady_clock::time_point sonraki_yoklama_;
};

// ---- the IP Helper look-up ----

// One row of a socket table, its addresses as on the wire (IPv4 in the first four bytes).
struct Satir {
  bool ipv6 = false;
  std::array<std::uint8_t, 16> yerel{};
  std::array<std::uint8_t, 16> uzak{};
  std::uint16_t yerel_port = 0;
  std::uint16_t uzak_port = 0;
  bool dinliyor = false;
  std::uint32_t pid = 0;
};

std::uint16_t ag_portu(DWORD ag_sirasi) { return ::ntohs(static_cast<u_short>(ag_sirasi)); }

template <typename Tablo, typename F>
void satirlari_gez(const std::vector<unsigned char>& t, F&& f) {
  if (t.size() < sizeof(DWORD)) return;
  const auto* tab = reinterpret_cast<const Tablo*>(t.data());
  for (DWORD i = 0; i < tab->dwNumEntries; ++i) f(tab->table[i]);
}

std::vector<Satir> satirlar(const TabloSorgusu& sorgu, int protokol) {
  std::vector<Satir> sonuc;
  for (const int aile : {4, 6}) {
    DWORD kod = 0;
    const auto t = tablo_al(sorgu, protokol, aile, kod);
    if (t.empty()) continue;  // a family the machine lacks, or a table that cannot be read now
    const auto dort = [](Satir& s, DWORD yerel, DWORD uzak) {
      std::memcpy(s.yerel.data(), &yerel, 4);
      std::memcpy(s.uzak.data(), &uzak, 4);
    };
    if (protokol == 6 && aile == 4) {
      satirlari_gez<MIB_TCPTABLE_OWNER_PID>(t, [&](const MIB_TCPROW_OWNER_PID& r) {
        Satir s;
        dort(s, r.dwLocalAddr, r.dwRemoteAddr);
        s.yerel_port = ag_portu(r.dwLocalPort);
        s.uzak_port = ag_portu(r.dwRemotePort);
        s.dinliyor = r.dwState == MIB_TCP_STATE_LISTEN;
        s.pid = r.dwOwningPid;
        sonuc.push_back(s);
      });
    } else if (protokol == 6) {
      satirlari_gez<MIB_TCP6TABLE_OWNER_PID>(t, [&](const MIB_TCP6ROW_OWNER_PID& r) {
        Satir s;
        s.ipv6 = true;
        std::memcpy(s.yerel.data(), r.ucLocalAddr, 16);
        std::memcpy(s.uzak.data(), r.ucRemoteAddr, 16);
        s.yerel_port = ag_portu(r.dwLocalPort);
        s.uzak_port = ag_portu(r.dwRemotePort);
        s.dinliyor = r.dwState == MIB_TCP_STATE_LISTEN;
        s.pid = r.dwOwningPid;
        sonuc.push_back(s);
      });
    } else if (aile == 4) {
      satirlari_gez<MIB_UDPTABLE_OWNER_PID>(t, [&](const MIB_UDPROW_OWNER_PID& r) {
        Satir s;
        dort(s, r.dwLocalAddr, 0);
        s.yerel_port = ag_portu(r.dwLocalPort);
        s.pid = r.dwOwningPid;
        sonuc.push_back(s);
      });
    } else {
      satirlari_gez<MIB_UDP6TABLE_OWNER_PID>(t, [&](const MIB_UDP6ROW_OWNER_PID& r) {
        Satir s;
        s.ipv6 = true;
        std::memcpy(s.yerel.data(), r.ucLocalAddr, 16);
        s.yerel_port = ag_portu(r.dwLocalPort);
        s.pid = r.dwOwningPid;
        sonuc.push_back(s);
      });
    }
  }
  return sonuc;
}

// An address of the flow as a row of either family holds it: an IPv4 flow of a dual-stack socket
// sits in the IPv6 table as ::ffff:a.b.c.d.
bool ayni_adres(const Satir& s, bool ipv6, const std::array<std::uint8_t, 16>& satir_adresi,
                const std::array<std::uint8_t, 16>& akis_adresi) {
  if (s.ipv6 == ipv6) return std::memcmp(satir_adresi.data(), akis_adresi.data(), ipv6 ? 16 : 4) == 0;
  if (ipv6 || !s.ipv6) return false;
  static constexpr std::uint8_t ESLEME[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(satir_adresi.data(), ESLEME, 12) == 0 &&
         std::memcmp(satir_adresi.data() + 12, akis_adresi.data(), 4) == 0;
}

bool bos_adres(const Satir& s) {
  return std::all_of(s.yerel.begin(), s.yerel.begin() + (s.ipv6 ? 16 : 4), [](std::uint8_t b) { return b == 0; });
}

// The owner of one flow: its own row first (TCP: both ends; UDP: its local address), then a row
// of its port that stands for it (TCP: the port's listener; UDP: a socket bound to every
// address). None when the tables hold nothing for it.
std::optional<std::uint32_t> sahip_bul(const std::vector<Satir>& satirlar, const ps::AkisUclari& u, bool yalniz_port) {
  int en_iyi = 0;
  std::uint32_t pid = 0;
  for (const Satir& s : satirlar) {
    if (s.yerel_port != u.yerel_port || s.pid == 0) continue;
    int puan = 0;
    if (u.protokol == 6) {
      if (s.dinliyor) {
        puan = 1;
      } else if (yalniz_port) {
        puan = 2;
      } else if (s.uzak_port == u.uzak_port && ayni_adres(s, u.ipv6, s.uzak, u.uzak)) {
        puan = 3;
      }
    } else if (!yalniz_port && ayni_adres(s, u.ipv6, s.yerel, u.yerel)) {
      puan = 3;
    } else if (yalniz_port || bos_adres(s)) {
      puan = s.ipv6 == u.ipv6 || yalniz_port ? 2 : 1;
    }
    if (puan > en_iyi) {
      en_iyi = puan;
      pid = s.pid;
    }
  }
  if (en_iyi == 0) return std::nullopt;
  return pid;
}

std::vector<std::optional<std::uint32_t>> AkisTutamak::sor(const std::vector<Istek>& istekler) const {
  std::vector<std::optional<std::uint32_t>> sonuc;
  sonuc.reserve(istekler.size());
  std::optional<std::vector<Satir>> tcp;
  std::optional<std::vector<Satir>> udp;
  for (const Istek& i : istekler) {
    if (i.uclar.protokol != 6 && i.uclar.protokol != 17) {
      sonuc.emplace_back();
      continue;
    }
    auto& tablo = i.uclar.protokol == 6 ? tcp : udp;
    if (!tablo) tablo = satirlar(tablolar_, i.uclar.protokol);
    sonuc.push_back(sahip_bul(*tablo, i.uclar, i.yalniz_port));
  }
  return sonuc;
}

class WinSurucu final : public ps::PaketSurucusu {
 public:
  WinSurucu(std::shared_ptr<const Kutuphane> k, TabloSorgusu tablolar)
      : k_(std::move(k)), tablolar_(std::move(tablolar)) {}

  std::shared_ptr<ps::Tutamak> ac(std::string_view filtre, ps::Katman katman, std::uint32_t bayraklar) override {
    if (!k_->ikinci_surum()) {
      throw ps::PaketSurucusuHatasi("The packet driver's library is older than version 2.",
                                    static_cast<int>(ERROR_PROC_NOT_FOUND));
    }
    std::string f(filtre);
    // The driver's own advice: packets it injected itself as impostors are not diverted again
    // (each pass would lower their time to live until the send fails).
    if (katman == ps::Katman::NETWORK && f != "false") f = "(" + f + ") and !impostor";
    const int k = katman == ps::Katman::FLOW ? KATMAN_FLOW : KATMAN_NETWORK;
    HANDLE h = k_->ac(f.c_str(), k, 0, bayraklar);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) surucu_hatasi(::GetLastError());
    std::unique_ptr<ps::TutamakArka> arka;
    try {
      if (katman == ps::Katman::FLOW) {
        arka = std::make_unique<AkisTutamak>(k_, h, tablolar_);
      } else {
        arka = std::make_unique<AgTutamak>(k_, h, (bayraklar & ps::SNIFF) != 0);
      }
    } catch (...) {
      k_->kapat(h);
      throw;
    }
    return std::make_shared<ps::Tutamak>(std::move(arka), sayac_.fetch_add(1) + 1, katman, bayraklar);
  }

  // The FLOW layer came with the library's major version 2, and so did WinDivertShutdown.
  bool akis_katmani_var_mi() const override { return k_->ikinci_surum(); }
  // The library has no version resource: it tells its version on an open handle only.
  std::optional<std::string> surum() const override { return std::nullopt; }

 private:
  std::shared_ptr<const Kutuphane> k_;
  TabloSorgusu tablolar_;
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

std::shared_ptr<ps::PaketSurucusu> kutuphaneden_yukle(const std::filesystem::path& kutuphane, TabloSorgusu tablolar) {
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
  return std::make_shared<WinSurucu>(std::move(k), std::move(tablolar));
}

}  // namespace norvasta::platform::win

namespace norvasta::platform::paket_surucusu {

std::shared_ptr<PaketSurucusu> sistem_surucusu() { return win::kutuphaneden_yukle(win::surucu_kutuphanesi()); }

}  // namespace norvasta::platform::paket_surucusu
