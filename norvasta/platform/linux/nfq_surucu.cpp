/*
 * Opens packet handles for a filter, a layer and flags, and holds what the backends behind them
 * share: waking a blocked wait, raising system errors, and installing and removing the iptables
 * rules. ac picks the backend: socket table events for the flow layer, listening for sniff mode, a
 * netfilter queue for diverting, or a trial that leaves traffic alone. Rules left by an earlier
 * run are cleared before the first queue of a driver is opened. The queue handles add to one set
 * of counters, which the driver owns together with them.
 */
#include "norvasta/platform/linux/nfq_surucu.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include <linux/capability.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "norvasta/platform/gercek_surucu.h"
#include "norvasta/platform/linux/nfq_ic.h"
#include "norvasta/platform/linux/nfq_komut.h"

#ifndef NORVASTA_NFQ_SURUMU
// Used when the build does not define the version, so surum still returns a text.
#define NORVASTA_NFQ_SURUMU "?"
#endif

namespace norvasta::platform {

// Each call makes a new driver with counters of its own.
std::shared_ptr<paket_surucusu::PaketSurucusu> gercek_surucu() { return std::make_shared<nfq::NfqSurucu>(); }

bool ag_yetkisi_var_mi() {
  if (::geteuid() == 0) return true;
  // Process id 0 means the caller itself. Version 3 of the interface returns the capabilities in
  // two 32-bit words, hence the array of two.
  __user_cap_header_struct baslik{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct veri[2]{};
  if (::syscall(SYS_capget, &baslik, veri) != 0) return false;
  // Word and bit of a capability number: CAP_NET_ADMIN is 12, so word 0, bit 12; a number of 40
  // would be word 1, bit 8.
  const auto var = [&](int yetki) { return (veri[yetki / 32].effective & (1u << (yetki % 32))) != 0; };
  return var(CAP_NET_ADMIN) && var(CAP_NET_RAW);
}

}  // namespace norvasta::platform

namespace norvasta::platform::nfq {

using paket_surucusu::PaketSurucusuHatasi;

namespace ic {

void sistem_hatasi(const std::string& ne, int hata_no) {
  throw PaketSurucusuHatasi(ne + ": " + std::strerror(hata_no), hata_no);
}

Uyandirici::Uyandirici() : olay_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (olay_fd_ < 0) sistem_hatasi("eventfd", errno);
}

Uyandirici::~Uyandirici() { ::close(olay_fd_); }

void Uyandirici::kapat() noexcept {
  // Set before the write, so a thread woken by the event finds the mark. The event is never read
  // back and stays readable, which wakes all waiting threads and not just one.
  kapali_.store(true, std::memory_order_release);
  const std::uint64_t bir = 1;
  [[maybe_unused]] const ssize_t n = ::write(olay_fd_, &bir, sizeof bir);
}

bool Uyandirici::bekle(int fd, int zaman_asimi_ms) const {
  for (;;) {
    if (kapali()) throw paket_surucusu::KapaliTutamakHatasi();
    // With fd -1 only the first entry is passed to poll, so the wait is for kapat or the timeout
    // alone.
    pollfd p[2] = {{olay_fd_, POLLIN, 0}, {fd, POLLIN, 0}};
    const int n = ::poll(p, fd >= 0 ? 2 : 1, zaman_asimi_ms);
    if (n < 0) {
      // The wait starts again with the full timeout, so signals can make it longer than asked.
      if (errno == EINTR) continue;
      sistem_hatasi("poll", errno);
    }
    // Closing wins over data that arrived at the same time.
    if (kapali() || (p[0].revents & POLLIN) != 0) throw paket_surucusu::KapaliTutamakHatasi();
    if (n == 0) return false;
    // An error or hang-up on fd counts as readable too; the caller's next read then gets the
    // actual error.
    if (fd >= 0 && p[1].revents != 0) return true;
  }
}

void alma_tamponu_ayarla(int fd, int bayt) noexcept {
  // The forced form needs CAP_NET_ADMIN and may exceed the system's limit; the plain form is cut
  // down to that limit.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bayt, sizeof bayt) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bayt, sizeof bayt);
  }
}

std::string kirp(std::string metin) {
  while (!metin.empty() && (metin.back() == '\n' || metin.back() == ' ')) metin.pop_back();
  return metin;
}

bool ipv6_var_mi() { return ::access("/proc/net/if_inet6", F_OK) == 0; }

KuralSeti::KuralSeti(std::string etiket, std::uint16_t kuyruk) : etiket_(std::move(etiket)), kuyruk_(kuyruk) {}

// Does nothing when kaldir has already emptied the list; a failure's text is lost here, as a
// destructor has nobody to return it to.
KuralSeti::~KuralSeti() { kaldir(); }

// "-A" and "-D" get the same arguments, so a removal matches exactly the rule that was added. With
// label "x" and queue 200 the comment is "x-200", by which artiklari_temizle finds it later.
// Loopback traffic is left out, and with --queue-bypass packets pass when no program listens on
// the queue.
std::vector<std::string> KuralSeti::kural(const std::string& islem, const std::string& zincir) const {
  // The mangle table: an accept verdict ends only that table, so the filter rules of the host
  // still judge every packet we let through.
  return {"-w", "5", "-t", "mangle", islem, zincir, "!", zincir == "INPUT" ? "-i" : "-o", "lo",
          "-m", "comment", "--comment", etiket_ + "-" + std::to_string(kuyruk_),
          "-j", "NFQUEUE", "--queue-num", std::to_string(kuyruk_), "--queue-bypass"};
}

void KuralSeti::kur() {
  std::vector<std::string> araclar{"iptables"};
  if (ipv6_var_mi()) araclar.emplace_back("ip6tables");
  for (const auto& arac : araclar) {
    if (arac_yolu(arac).empty()) {
      // The IPv4 rules may already be in place when ip6tables turns out to be missing, so they are
      // taken out before the throw.
      kaldir();
      throw PaketSurucusuHatasi("The packet queue needs the " + arac + " tool, which is not installed.", ENOENT);
    }
    for (const char* zincir : {"INPUT", "OUTPUT"}) {
      std::vector<std::string> argv{arac};
      const auto arg = kural("-A", zincir);
      argv.insert(argv.end(), arg.begin(), arg.end());
      const auto sonuc = calistir(argv);
      if (sonuc.kod != 0) {
        kaldir();
        throw PaketSurucusuHatasi("The packet queue rule could not be installed (" + arac + " exit code " +
                                      std::to_string(sonuc.kod) + "): " + kirp(sonuc.cikti),
                                  sonuc.kod);
      }
      // Noted only after the tool accepted the rule, so kaldir never tries to remove one that was
      // not installed.
      kurulan_.emplace_back(arac, zincir);
    }
  }
}

std::string KuralSeti::kaldir() noexcept {
  std::string ilk_hata;
  try {
    while (!kurulan_.empty()) {
      const auto [arac, zincir] = kurulan_.back();
      // Taken off the list before the tool runs, so a rule that cannot be removed does not keep
      // the loop going. The remaining rules are still tried, the latest first.
      kurulan_.pop_back();
      std::vector<std::string> argv{arac};
      const auto arg = kural("-D", zincir);
      argv.insert(argv.end(), arg.begin(), arg.end());
      const auto sonuc = calistir(argv);
      if (sonuc.kod != 0 && ilk_hata.empty()) {
        ilk_hata = "The packet queue rule could not be removed (" + arac + " exit code " + std::to_string(sonuc.kod) + ")";
      }
    }
  } catch (...) {
    // Building the arguments or running the tool may throw, and an exception leaving a noexcept
    // function would end the program.
    if (ilk_hata.empty()) ilk_hata = "The packet queue rules could not be removed";
  }
  return ilk_hata;
}

void KuralSeti::artiklari_temizle(const std::string& etiket) noexcept {
  try {
    for (const char* arac : {"iptables", "ip6tables"}) {
      if (arac_yolu(arac).empty()) continue;
      // "-S" prints the rules in the form of the arguments that create them, so a line becomes its
      // own removal once "-A" is replaced by "-D".
      const auto liste = calistir({arac, "-w", "5", "-t", "mangle", "-S"});
      if (liste.kod != 0) continue;
      std::istringstream satirlar(liste.cikti);
      std::string satir;
      while (std::getline(satirlar, satir)) {
        std::istringstream ss(satir);
        std::vector<std::string> parca;
        for (std::string p; ss >> p;) parca.push_back(p);
        if (parca.size() < 2 || parca[0] != "-A" || (parca[1] != "INPUT" && parca[1] != "OUTPUT")) continue;
        bool bizim = false;
        for (std::size_t i = 0; i + 1 < parca.size(); ++i) {
          std::string deger = parca[i + 1];
          // The tool may print the comment in quotes; they are stripped for the comparison only.
          if (deger.size() >= 2 && deger.front() == '"' && deger.back() == '"') deger = deger.substr(1, deger.size() - 2);
          // The dash belongs to the prefix: label "ab" matches "ab-200" but not "abc-200". The
          // queue number is not compared, as the earlier run may have used another one.
          if (parca[i] == "--comment" && deger.rfind(etiket + "-", 0) == 0) bizim = true;
        }
        if (!bizim) continue;
        std::vector<std::string> argv{arac, "-w", "5", "-t", "mangle"};
        // The first word is "-A", as checked above; the rest of the line is passed on as printed.
        parca[0] = "-D";
        argv.insert(argv.end(), parca.begin(), parca.end());
        calistir(argv);
      }
    }
  } catch (...) {
  }
}

}  // namespace ic

NfqSurucu::NfqSurucu(Secenekler secenekler) : secenekler_(std::move(secenekler)), olcum_(std::make_shared<Olcum>()) {}

std::optional<std::string> NfqSurucu::surum() const { return std::string("NFQUEUE ") + NORVASTA_NFQ_SURUMU; }

void NfqSurucu::olcumu_sifirla() {
  // Handles that are already open share this object, so they go on counting from zero.
  olcum_->alinan = 0;
  olcum_->kabul = 0;
  olcum_->sure_dolan = 0;
  olcum_->en_uzun_bekleme_us = 0;
}

std::shared_ptr<Tutamak> NfqSurucu::ac(std::string_view filtre, Katman katman, std::uint32_t bayraklar) {
  using paket_surucusu::RECV_ONLY;
  using paket_surucusu::SNIFF;
  const bool dinleme = (bayraklar & SNIFF) != 0;
  // Accepted are no flags, SNIFF, and SNIFF with RECV_ONLY; RECV_ONLY alone or an unknown bit is
  // refused.
  if ((bayraklar & ~(SNIFF | RECV_ONLY)) != 0 || (!dinleme && (bayraklar & RECV_ONLY) != 0)) {
    throw PaketSurucusuHatasi("This packet backend does not support the requested flags.", EINVAL);
  }
  // Taken before the filter is checked, so a refused call uses up a number too. The queue backend
  // stamps it on its packets to recognise its own.
  const std::uint64_t seri = ++numara_;
  std::unique_ptr<paket_surucusu::TutamakArka> arka;
  if (katman == Katman::FLOW) {
    if (filtre != "true" || !dinleme) {
      throw PaketSurucusuHatasi("The flow layer supports only the filter \"true\" in sniff mode.", EINVAL);
    }
    arka = ic::akis_ac(secenekler_.tarama_araligi);
  } else if (filtre == "false") {
    if (!dinleme) throw PaketSurucusuHatasi("The filter \"false\" is supported only in sniff mode.", EINVAL);
    // The readiness trial: prove both paths without touching traffic.
    arka = ic::dinleme_ac(true);
    // If the trial throws, the listening handle just opened is released with arka.
    ic::kuyruk_denemesi(secenekler_);
  } else if (filtre == "not loopback") {
    if (dinleme) {
      arka = ic::dinleme_ac(false);
    } else {
      // Once per driver and before its first queue, so the clean-up cannot remove the rules of a
      // queue this driver has open.
      std::call_once(artik_temizligi_, [this] { ic::KuralSeti::artiklari_temizle(secenekler_.kural_etiketi); });
      arka = ic::kuyruk_ac(secenekler_, olcum_, seri);
    }
  } else {
    throw PaketSurucusuHatasi("This packet backend does not support the filter \"" + std::string(filtre) + "\".", EINVAL);
  }
  return std::make_shared<Tutamak>(std::move(arka), seri, katman, bayraklar);
}

}  // namespace norvasta::platform::nfq
