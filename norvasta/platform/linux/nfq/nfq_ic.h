#pragma once
// Inside the Linux packet backend: the wake-up of a blocked receive, the per-layer handle
// makers and the queue rules. Not for use outside norvasta/platform/linux/nfq/nfq_*.

#include <array>
#include <atomic>
#include <chrono>
#include <compare>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <linux/netlink.h>

#include "norvasta/platform/linux/nfq/cekirdek/cekirdek_programi.h"
#include "norvasta/platform/linux/nfq/nfq_surucu.h"

namespace norvasta::platform::nfq::ic {

using paket_surucusu::TutamakArka;

// PaketSurucusuHatasi with "what: the system's text" and errno as its code.
[[noreturn]] void sistem_hatasi(const std::string& ne, int hata_no);

// A closed mark and an event fd: kapat marks and wakes; the fd goes with the object.
class Uyandirici {
 public:
  Uyandirici();
  ~Uyandirici();
  Uyandirici(const Uyandirici&) = delete;
  Uyandirici& operator=(const Uyandirici&) = delete;

  void kapat() noexcept;
  bool kapali() const noexcept { return kapali_.load(std::memory_order_acquire); }
  // Waits until fd (or nothing, for -1) is readable: true when it is, false when the time ran
  // out. Throws KapaliTutamakHatasi once kapat has run, also when it runs during the wait.
  bool bekle(int fd, int zaman_asimi_ms) const;
  // Readable once kapat has run: for a wait of the caller's own (an epoll set).
  int fd() const noexcept { return olay_fd_; }

 private:
  std::atomic<bool> kapali_{false};
  int olay_fd_;
};

// Bound to the first free number of base .. base + YEDEK_NUMARA - 1: a number another socket holds
// answers EBUSY (ours) or EPERM (someone else's); each try gets a fresh socket.
inline constexpr int YEDEK_NUMARA = 16;

// A netfilter netlink socket of our own, non-blocking, with a large receive buffer.
class Netlink {
 public:
  Netlink();
  ~Netlink();
  Netlink(const Netlink&) = delete;
  Netlink& operator=(const Netlink&) = delete;
  int fd() const { return fd_; }

  // Sends one request and waits for its acknowledgement; the kernel's error number, 0 for none.
  // Datagrams that arrive meanwhile (queued packets, once the rules are in) go to baska.
  int iste(nlmsghdr* nlh, const std::function<void(const char*, std::size_t)>& baska = {});

 private:
  int fd_;
  std::uint32_t sira_ = 0;
};

// Binds the first free number from taban (see YEDEK_NUMARA) with `bagla`, which sends the bind
// request on the socket given and answers the kernel's error number. Throws PaketSurucusuHatasi
// ("ne could not be bound: ...") when none is free or the kernel refuses otherwise.
struct Baglanti {
  std::unique_ptr<Netlink> nl;
  std::uint16_t numara = 0;
};
Baglanti numara_bagla(std::uint16_t taban, const std::function<int(Netlink&, std::uint16_t)>& bagla,
                      const std::string& ne);
int kuyruk_bagla(Netlink& nl, std::uint16_t numara);
int grup_bagla(Netlink& nl, std::uint16_t numara);

// cekirdek (may be null): the kernel programs; the queue then takes only the packets of sockets
// with the limited mark, and the bytes of every other socket come as the kernel's counts.
std::unique_ptr<TutamakArka> kuyruk_ac(const Secenekler& secenekler, std::shared_ptr<Olcum> olcum, std::uint64_t seri,
                                       std::shared_ptr<cekirdek_programi::CekirdekProgrami> cekirdek);

// The kernel programs' counts handed out as count records (Adres::sayim), read every
// SAYIM_ARALIGI. sinirli_haric: the bytes of limited sockets are left out (the queue saw them).
// Receiving thread only.
inline constexpr auto SAYIM_ARALIGI = std::chrono::milliseconds(200);
class CekirdekSayimlari {
 public:
  CekirdekSayimlari(std::shared_ptr<cekirdek_programi::CekirdekProgrami> program, bool sinirli_haric);
  // Milliseconds until the next reading is due (0: now).
  int kalan_ms() const;
  // Reads when it is due: true when records wait.
  bool oku_zamani();
  bool bekleyen_var() const { return konum_ < kayitlar_.size(); }
  // The next record: minimal headers of the flow in tampon (their length), its bytes in adres.
  std::size_t teslim(std::span<std::uint8_t> tampon, paket_surucusu::Adres& adres);
  cekirdek_programi::CekirdekProgrami& program() { return *program_; }

 private:
  struct Kayit {
    paket_surucusu::AkisUclari uclar;
    bool giden = false;
    std::int64_t bayt = 0;
    std::uint32_t tgid = 0;
    cekirdek_programi::Program program;
  };
  std::shared_ptr<cekirdek_programi::CekirdekProgrami> program_;
  std::shared_ptr<void> ag_alani_;  // the late packets of this namespace's closed sockets counted
  std::uint64_t ag_cerezi_;          // this namespace's: only its sockets are read
  bool sinirli_haric_;
  std::chrono::steady_clock::time_point sonraki_{};
  std::vector<cekirdek_programi::Sayim> okunan_;
  cekirdek_programi::Program son_bilinmeyen_;  // looked for in its process at the last reading
  std::vector<Kayit> kayitlar_;
  std::size_t konum_ = 0;
};
// The executables processes were seen to run (from the process events), by the kernel's name of
// their file: the program a kernel count names once its process is gone. Processes are looked at
// only once a handle has counts to give (gerekli). Any thread.
class ProgramYollari {
 public:
  static constexpr std::size_t EN_COK = 4096;
  static ProgramYollari& ortak();
  void gerekli() noexcept { gerek_.store(true, std::memory_order_release); }
  bool gerek_mi() const noexcept { return gerek_.load(std::memory_order_acquire); }
  // A process started or forked just now: its executable is filed (links resolved).
  void surec(std::uint32_t pid);
  // The path of that executable as the process information gives it; none when not seen.
  std::optional<std::string> yol(const cekirdek_programi::Program& program) const;
  bool bilinir_mi(const cekirdek_programi::Program& program) const;

 private:
  mutable std::mutex kilit_;
  std::map<cekirdek_programi::Program, std::string> yollar_;
  std::atomic<bool> gerek_{false};
};
// The sniff handle on the kernel programs: no rule, no copy; the kernel's counts of every socket.
std::unique_ptr<TutamakArka> cekirdek_dinleme_ac(std::shared_ptr<cekirdek_programi::CekirdekProgrami> program,
                                                 std::shared_ptr<Olcum> olcum);
// The executables of those paths with the limited state (the kernel programs' map), replacing the
// last set; their live sockets are re-marked.
void sinirlilari_ayarla(cekirdek_programi::CekirdekProgrami& program, const std::vector<std::string>& yollar);
// The program a rule's path (text) leads to, as the kernel names a running program's file: its
// bytes, links resolved. A path that leads nowhere now stays as it is.
std::string program_yolu(const std::string& yol);
// States the kernel programs hold by path (blocks, limits), one user's at a time (by its bits): a
// path holds the file it leads to now, the files its running processes run (one replaced or removed
// since they started), its place (a process started from it whatever file is there, from its first
// socket), and, from each exec the process events report, the file a process started from that
// path runs. Any thread.
class YolDurumlari {
 public:
  static YolDurumlari& ortak();
  // yollar: program_yolu's bytes, with that user's bits for each; replaces that user's last set.
  void ayarla(cekirdek_programi::CekirdekProgrami& program, std::uint32_t kaynak_bitleri,
              const std::map<std::string, std::uint32_t>& yollar);
  // A process has just started a program: when its path is held, its file is too (before its
  // sockets are taken over by it).
  void calistirdi(cekirdek_programi::CekirdekProgrami& program, std::uint32_t pid);

 private:
  struct Kaynak {
    std::map<std::string, std::uint32_t> yollar;
    std::map<cekirdek_programi::Program, std::uint32_t> durumlar;
  };
  // Every user's paths by place, each with a number of its own while it is held.
  void yerleri_yaz(cekirdek_programi::CekirdekProgrami& program);
  std::mutex kilit_;
  std::map<std::uint32_t, Kaynak> kaynaklar_;
  std::map<std::string, std::uint32_t> kimlikler_;
  std::uint32_t sonraki_kimlik_ = 1;
  std::atomic<bool> bos_{true};
};
// Who learns of a new connection first, shared by a driver's handles: the open FLOW handles that
// hear of each one from the connection tracker (while there is one, a sniff handle needs no
// flow's first packet at once), and the open sniff handles that rely on them (only then are the
// tracker's events looked at: while packets are held, the packet path asks for each new flow).
struct YeniBaglantilar {
  std::atomic<int> dinleyen{0};
  std::atomic<int> bekleyen{0};
};
std::unique_ptr<TutamakArka> dinleme_ac(const Secenekler& secenekler, std::shared_ptr<Olcum> olcum,
                                        std::shared_ptr<YeniBaglantilar> yeni);
std::unique_ptr<TutamakArka> akis_ac(std::shared_ptr<YeniBaglantilar> yeni);

// Proves, without touching traffic, that a queue and a log group can be bound (no rule feeds
// them) and that the tools accept a queue rule (in a chain of our own that nothing jumps to).
// Throws PaketSurucusuHatasi.
void kuyruk_denemesi(const Secenekler& secenekler);

// The packet bit our queue verdict sets so that the table goes on past our rule for the host's
// own rules (a repeat verdict); the rule right after ours clears it again.
inline constexpr std::uint32_t ISARET = 0x20000000;
// The packet bit of a verdict whose flow may pass the queue from now on (its program is unlimited):
// the rule after ours sets BAGLANTI_SERBEST on the connection, and the queue rule skips such
// connections. Both are single bits; the host's other mark bits are left as they are.
inline constexpr std::uint32_t ISARET_SERBEST = 0x10000000;
inline constexpr std::uint32_t BAGLANTI_SERBEST = 0x20000000;
// Connection mark bit kept for the firewall's blocks: a blocked program's connections carry it and
// a drop rule of the firewall's own matches it. Nothing here sets or clears it.
inline constexpr std::uint32_t BAGLANTI_ENGELLI = 0x40000000;
// Bytes copied to us of each packet: the IP and transport headers; lengths come from the IP header.
inline constexpr std::uint32_t KOPYA_BOYU = 256;

// Our rules (TCP and UDP only) at the top of the mangle table's INPUT and OUTPUT chains (the same hook points in both
// modes, so both see exactly the local packets once), IPv4 and (when the machine has it) IPv6.
// kuyruk: packets into the queue, then the rule that clears our bit. gunluk: copies of the headers
// to a log group, in batches, a flow's first packet at once (gunluk_ilk_hemen) or with the rest.
// sinirli_kuyruk: as kuyruk, for the packets of sockets with the limited mark only (the kernel
// programs set it); nothing else ever reaches the queue.
enum class KuralTuru { kuyruk, gunluk, gunluk_ilk_hemen, sinirli_kuyruk };

class KuralSeti {
 public:
  // olcum (may be null): where tool runs made while a queue of ours is unread are counted.
  KuralSeti(std::string etiket, KuralTuru tur, std::uint16_t numara, Olcum* olcum = nullptr);
  ~KuralSeti();
  KuralSeti(const KuralSeti&) = delete;
  KuralSeti& operator=(const KuralSeti&) = delete;

  // Installs them all or none; throws PaketSurucusuHatasi with the tool's output.
  void kur();
  // Removes exactly what kur installed; the first failure's text is returned (empty: all gone).
  // yalniz_kuyruk: only the rules that feed the queue. The others hold the connection tracker
  // in the namespace; when its last user goes, the kernel drops every packet still queued, so
  // they stay until the queue has been emptied.
  std::string kaldir(bool yalniz_kuyruk = false) noexcept;

  // Rules in those mangle chains carrying our label (etiket-...) left by a run that could not
  // remove them (a crash).
  static void artiklari_temizle(const std::string& etiket,
                                const std::vector<std::string>& zincirler = {"INPUT", "OUTPUT"}) noexcept;

  // The rules of one chain in their order from the top, each without the tool, the operation and
  // the chain.
  std::vector<std::vector<std::string>> kurallar(const std::string& zincir) const;

 private:
  struct Kurulan {
    std::string arac;
    std::string zincir;
    std::vector<std::string> kural;
  };
  void arac_sayimi() const noexcept;

  std::string etiket_;
  KuralTuru tur_;
  std::uint16_t numara_;
  Olcum* olcum_;
  std::vector<Kurulan> kurulan_;
  bool kuruluyor_ = false;  // inside kur
};

// A TCP or UDP flow by its two ends, local first.
using AkisAnahtari = paket_surucusu::AkisUclari;
// A connection tracker request (nfnetlink header for that family), flags beside NLM_F_REQUEST.
nlmsghdr* ct_istegi(char* tampon, std::uint16_t tur, std::uint8_t aile, std::uint16_t bayrak);
// Reads the answers to a dump sent on fd into tampon, each message to her_biri, until the dump's
// end, an error answer, or 2 s without one; a listing cut short still hands over what came.
void dokumu_oku(int fd, std::vector<char>& tampon, const std::function<void(const nlmsghdr*)>& her_biri);
// The attributes between two points, by type, into cikti[0 .. en_cok] (those above are ignored);
// ic_nitelikler: those nested in one attribute.
void nitelikler(const void* bas, const void* son, const nlattr** cikti, int en_cok);
void ic_nitelikler(const nlattr* yuva, const nlattr** cikti, int en_cok);

// A tracker entry's original direction as the tracker's messages give it (TCP and UDP only); its
// mark, and the nested attribute itself for a request about the same entry.
struct CtGirisi {
  std::uint8_t aile = 0;
  std::uint8_t protokol = 0;
  std::array<std::uint8_t, 16> kaynak{};  // IPv4 in the first four
  std::array<std::uint8_t, 16> hedef{};
  std::uint16_t kaynak_port = 0;
  std::uint16_t hedef_port = 0;
  std::uint32_t isaret = 0;
  const nlattr* demet = nullptr;
};
std::optional<CtGirisi> ct_girisi(const nlmsghdr* nlh);
// This namespace's own addresses, as 16 bytes (IPv4 in the first four).
std::set<std::array<std::uint8_t, 16>> yerel_adresler();

// The flow of a packet's headers (giden: its source is the local end); none for other packets,
// fragments and IPv6 with extension headers.
std::optional<AkisAnahtari> akis_anahtari(std::span<const std::uint8_t> paket, bool giden);
// Writes minimal IP and transport headers of the flow in that direction (what the parser needs to
// find the flow); their length, 0 when the buffer is too small.
std::size_t sayim_basligi(const AkisAnahtari& a, bool giden, std::span<std::uint8_t> tampon);

// The flows that pass the queue (marked by our verdict), counted by the connection tracker. Packet
// thread only. Unusable (hazir_mi false) when the tracker socket or its accounting is not there.
class SerbestAkislar {
 public:
  // Bytes of one flow in one direction since the last reading.
  struct Sayim {
    AkisAnahtari anahtar;
    bool giden = false;
    std::int64_t bayt = 0;
  };

  // The first of the process (no other holds marks) clears the marks a killed run left.
  SerbestAkislar();
  // Takes every flow's mark back.
  ~SerbestAkislar();
  SerbestAkislar(const SerbestAkislar&) = delete;
  SerbestAkislar& operator=(const SerbestAkislar&) = delete;

  bool hazir_mi() const { return nl_ != nullptr && hesap_; }
  bool bos() const { return akislar_.empty(); }
  std::size_t boyut() const { return akislar_.size(); }
  bool eklenebilir_mi() const;
  // Whether a packet of this flow should set the mark (again): false for flows marked a moment ago
  // and those the tracker cannot count.
  bool yeni_mi(const AkisAnahtari& a, std::chrono::steady_clock::time_point simdi) const;
  // Right after the verdict that set the mark on a packet of bayt bytes in that direction: the
  // baseline; a flow the tracker cannot count gets its mark taken back.
  void ekle(const AkisAnahtari& a, bool giden, std::uint64_t bayt, std::chrono::steady_clock::time_point simdi,
            std::vector<Sayim>& cikti);
  // A packet of the flow went through the queue (and was counted there). Where the connection was
  // made by packets we let on, every later one came before the entry existed and made an entry of
  // its own, which the tracker merges into the connection when it lets that packet on, or was
  // counted by the tracker after the baseline: it joins the baseline. On a connection filed
  // before, the queued packets were in the baseline already.
  void bekleyene_say(const AkisAnahtari& a, bool giden, std::uint64_t bayt);
  // A packet of a flow not marked yet went on without the mark (its owner was not found yet).
  void gecti(const AkisAnahtari& a, bool giden, std::uint64_t bayt);
  // Right before the verdict that sets the mark: whether the tracker has the connection yet, as
  // at the flow's first packet we let on. A connection that it had not is all ours to account
  // for: ekle then takes as its baseline only the bytes we let on, whatever the tracker counted
  // besides by the time it is read (packets that passed the queue by, or wait in it counted).
  void isaretlenecek(const AkisAnahtari& a);
  // Every flow's growth since the last reading; ended connections are forgotten.
  void oku(std::vector<Sayim>& cikti);
  // Takes every mark back and hands over the last growth; forgets all.
  void birak(std::vector<Sayim>& cikti) noexcept;

 private:
  struct Akis {
    std::uint32_t kimlik = 0;
    bool bekliyor = false;      // marked at its first packet, not yet filed by the tracker
    bool ilk_paketten = false;  // the tracker's entry was made by packets we let on
    bool asil_yerelden = true;
    std::chrono::steady_clock::time_point eklendi;
    std::array<std::uint64_t, 2> sayilan{};  // original, reply: bytes accounted for
  };
  struct Yanit {
    const AkisAnahtari* anahtar = nullptr;
    bool var = false;
    bool sayacli = false;
    bool asil_yerelden = true;
    std::uint32_t kimlik = 0;
    std::uint64_t asil = 0;
    std::uint64_t yanit = 0;
  };
  // Sends a request and hands each answer of ours, with its attributes by type, to her_yanit (may be
  // empty); returns at the kernel's acknowledgement or a dump's end: 0 or the error number.
  int iste(nlmsghdr* nlh, const std::function<void(const nlmsghdr*, const nlattr* const*)>& her_yanit);
  int sor(nlmsghdr* nlh, Yanit* yanit);
  // Clears our bit on every connection that carries it.
  void artiklari_temizle() noexcept;
  int oku_bir(const AkisAnahtari& a, Yanit& yanit);
  void isaret_kaldir(const AkisAnahtari& a) noexcept;
  static void ekle_sayim(const AkisAnahtari& a, const Akis& akis, std::uint64_t asil, std::uint64_t yanit,
                         std::vector<Sayim>& cikti);

  std::unique_ptr<Netlink> nl_;
  bool hesap_ = false;
  std::uint32_t sira_ = 0;
  std::vector<char> tampon_;
  std::map<AkisAnahtari, Akis> akislar_;
  std::set<AkisAnahtari> uygunsuz_;
  // Flows we let on without the mark so far, or are about to mark.
  struct Gorulen {
    bool yeni = false;                    // the tracker had no entry at its first packet
    std::array<std::uint64_t, 2> bayt{};  // going out, coming in: what we let on
  };
  Gorulen& gorulen(const AkisAnahtari& a);
  std::map<AkisAnahtari, Gorulen> gecen_;
};

// The folder where the host's own accounting value is kept while we have changed it (one for the
// machine, root's own); a value left there by a run that ended uncleanly is put back at once
// (when no handle of ours holds accounting). A folder anyone else could change is not used.
void hesap_kaydi_ayarla(const std::filesystem::path& klasor) noexcept;

// Clears those connection mark bits on every tracked connection of the namespace that carries
// one of them; the rest of each mark is left as it is.
void baglanti_bitlerini_temizle(std::uint32_t bitler) noexcept;

// A socket's receive buffer as large as the system lets us have it (root may pass the limit).
void alma_tamponu_ayarla(int fd, int bayt) noexcept;
// A tool's output without its trailing line ends and blanks, for an error text.
std::string kirp(std::string metin);

// Whether this machine has IPv6 (ip6tables rules and the *6 socket tables are then needed).
bool ipv6_var_mi();

}  // namespace norvasta::platform::nfq::ic
