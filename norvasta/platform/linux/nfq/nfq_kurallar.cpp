// The queue and log rules of the limit engine's handles (KuralSeti): built, installed in one
// transaction per family, removed, and the leftovers of a killed run found by their label.

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <system_error>
#include <thread>

#include "norvasta/platform/linux/nfq/nfq_ic.h"
#include "norvasta/platform/linux/nfq/nfq_komut.h"

namespace norvasta::platform::nfq::ic {

using paket_surucusu::PaketSurucusuHatasi;

KuralSeti::KuralSeti(std::string etiket, KuralTuru tur, std::uint16_t numara, Olcum* olcum)
    : etiket_(std::move(etiket)), tur_(tur), numara_(numara), olcum_(olcum) {}

void KuralSeti::arac_sayimi() const noexcept {
  // While kur runs nobody reads this set's queue yet: once a rule of it is in, the queue is fed.
  const bool kendi = tur_ == KuralTuru::kuyruk && kuruluyor_ && !kurulan_.empty();
  if (olcum_ != nullptr && (kendi || olcum_->okunmayan_kuyruk.load(std::memory_order_acquire) > 0)) {
    olcum_->okunmazken_arac.fetch_add(1, std::memory_order_relaxed);
  }
}

KuralSeti::~KuralSeti() { kaldir(); }

std::vector<std::vector<std::string>> KuralSeti::kurallar(const std::string& zincir) const {
  // The mangle table, before the host's filter rules, which still judge every packet.
  const std::string n = std::to_string(numara_);
  const std::string isaret = std::to_string(ISARET);
  std::vector<std::string> ortak{"!",      zincir == "INPUT" ? "-i" : "-o", "lo", "-m",      "mark",     "!",
                                 "--mark", isaret + "/" + isaret,           "-m", "comment", "--comment"};
  // Only TCP and UDP come to us; every other protocol passes the kernel untouched.
  const auto her_protokol = [&](const std::vector<std::string>& kural, std::vector<std::vector<std::string>>& cikti) {
    for (const char* p : {"tcp", "udp"}) {
      std::vector<std::string> k{"-p", p};
      k.insert(k.end(), kural.begin(), kural.end());
      cikti.push_back(std::move(k));
    }
  };
  std::vector<std::vector<std::string>> sonuc;
  if (tur_ == KuralTuru::gunluk || tur_ == KuralTuru::gunluk_ilk_hemen) {
    ortak.push_back(etiket_ + "-g" + n);
    const std::vector<std::string> gunluk{"-j", "NFLOG", "--nflog-group", n, "--nflog-size", std::to_string(KOPYA_BOYU)};
    // A blocked connection's packets are the drop rule's, never counted.
    const std::string engelli = std::to_string(BAGLANTI_ENGELLI);
    ortak.insert(ortak.end(), {"-m", "connmark", "!", "--mark", engelli + "/" + engelli});
    if (tur_ == KuralTuru::gunluk) {
      // The flow events hear of new connections from the tracker: every packet in batches.
      auto hepsi = ortak;
      hepsi.insert(hepsi.end(), gunluk.begin(), gunluk.end());
      her_protokol(hepsi, sonuc);
      return sonuc;
    }
    // A flow's first packet is handed over at once, with whatever waits before it, so its owner is
    // looked for while the socket is surely there; the rest come in batches.
    auto ilk = ortak;
    ilk.insert(ilk.end(), {"-m", "conntrack", "--ctstate", "NEW"});
    ilk.insert(ilk.end(), gunluk.begin(), gunluk.end());
    ilk.insert(ilk.end(), {"--nflog-threshold", "1"});
    auto kalan = ortak;
    kalan.insert(kalan.end(), {"-m", "conntrack", "!", "--ctstate", "NEW"});
    kalan.insert(kalan.end(), gunluk.begin(), gunluk.end());
    her_protokol(ilk, sonuc);
    her_protokol(kalan, sonuc);
    return sonuc;
  }
  ortak.push_back(etiket_ + "-" + n);
  if (tur_ == KuralTuru::sinirli_kuyruk) {
    // Going out a packet carries its socket's mark; coming in, the socket's mark is put on the
    // packet first (the whole mark: the host's bits on an inbound packet give way to its socket's).
    const std::string sinirli = std::to_string(cekirdek_programi::ISARET_SINIRLI);
    const std::vector<std::string> kuyruk{"-j", "NFQUEUE", "--queue-num", n, "--queue-bypass"};
    auto kural = ortak;
    if (zincir == "INPUT") kural.insert(kural.end(), {"-m", "socket", "--nowildcard", "--restore-skmark"});
    kural.insert(kural.end(), {"-m", "mark", "--mark", sinirli + "/" + sinirli});
    kural.insert(kural.end(), kuyruk.begin(), kuyruk.end());
    her_protokol(kural, sonuc);
    sonuc.push_back({"-m", "mark", "--mark", isaret + "/" + isaret, "-m", "comment", "--comment", etiket_ + "-" + n,
                     "-j", "MARK", "--set-xmark", "0/" + isaret});
    return sonuc;
  }
  // Connections whose program is unlimited pass by (the tracker counts their bytes), and so do
  // blocked ones, which the drop rule takes.
  const std::string baglanti = std::to_string(BAGLANTI_SERBEST);
  ortak.insert(ortak.end(), {"-m", "connmark", "--mark", "0/" + std::to_string(BAGLANTI_SERBEST | BAGLANTI_ENGELLI)});
  ortak.insert(ortak.end(), {"-j", "NFQUEUE", "--queue-num", n, "--queue-bypass"});
  her_protokol(ortak, sonuc);
  const std::string serbest = std::to_string(ISARET_SERBEST);
  std::vector<std::string> birak{"-m", "mark",     "--mark",      serbest + "/" + serbest,
                                 "-m", "comment",  "--comment",   etiket_ + "-" + n,
                                 "-j", "CONNMARK", "--set-xmark", baglanti + "/" + baglanti};
  std::vector<std::string> temizle{"-m", "mark",    "--mark",      isaret + "/" + isaret,
                                   "-m", "comment", "--comment",   etiket_ + "-" + n,
                                   "-j", "MARK",    "--set-xmark", "0/" + std::to_string(ISARET | ISARET_SERBEST)};
  // Only packets of our verdicts carry these marks: no protocol match needed.
  sonuc.push_back(std::move(birak));
  sonuc.push_back(std::move(temizle));
  return sonuc;
}

namespace {

// A rule the tool's restore form reads back as it was: no blanks, quotes or comment signs in it.
bool toplu_yazilir(const std::vector<std::string>& kural) {
  return std::all_of(kural.begin(), kural.end(), [](const std::string& a) {
    return !a.empty() && a.find_first_of(" \t\n\r\"'#") == std::string::npos;
  });
}

// One transaction of the mangle table (each line "-I chain 1 ..." or "-D chain ..."): all of it
// goes in, or none. A switch of modes then never sees half a rule set, and costs one tool run
// per family instead of one per rule.
bool toplu_uygula(const std::string& arac, const std::vector<std::string>& satirlar) {
  if (satirlar.empty()) return true;
  std::string girdi = "*mangle\n";
  for (const auto& satir : satirlar) girdi += satir + "\n";
  girdi += "COMMIT\n";
  return calistir_girdili({arac + "-restore", "-w", "5", "--noflush"}, girdi).kod == 0;
}

std::string satir_yaz(const std::string& islem, const std::string& zincir, const std::vector<std::string>& kural) {
  std::string satir = islem + " " + zincir;
  if (islem == "-I") satir += " 1";
  for (const auto& a : kural) satir += " " + a;
  return satir;
}

}  // namespace

void KuralSeti::kur() {
  kuruluyor_ = true;
  struct Bitince {
    bool& b;
    ~Bitince() { b = false; }
  } bitince{kuruluyor_};
  std::vector<std::string> araclar{"iptables"};
  if (ipv6_var_mi()) araclar.emplace_back("ip6tables");
  struct Aile {
    std::vector<Kurulan> yeni;
    std::vector<std::string> satirlar;
    bool toplu = false;
    bool kuruldu = false;
  };
  std::vector<Aile> aileler(araclar.size());
  for (std::size_t i = 0; i < araclar.size(); ++i) {
    const std::string& arac = araclar[i];
    if (arac_yolu(arac).empty()) {
      kaldir();
      throw PaketSurucusuHatasi("The packet queue needs the " + arac + " tool, which is not installed.", ENOENT);
    }
    // Inserted bottom first, each at the top, so that they end up in their order above the
    // host's rules.
    Aile& a = aileler[i];
    for (const char* zincir : {"INPUT", "OUTPUT"}) {
      const auto liste = kurallar(zincir);
      for (auto it = liste.rbegin(); it != liste.rend(); ++it) a.yeni.push_back({arac, zincir, *it});
    }
    a.toplu = !arac_yolu(arac + "-restore").empty();
    for (const auto& k : a.yeni) {
      a.toplu = a.toplu && toplu_yazilir(k.kural);
      a.satirlar.push_back(satir_yaz("-I", k.zincir, k.kural));
    }
  }
  // Every family's transaction at once: once the first is in, its packets wait in a queue nobody
  // reads until the last tool has ended (one after the other, they waited for a whole tool run).
  arac_sayimi();
  std::vector<std::thread> isler;
  for (std::size_t i = 1; i < aileler.size(); ++i) {
    Aile& a = aileler[i];
    if (!a.toplu) continue;
    const auto uygula = [&a, &arac = araclar[i]]() noexcept {
      try {
        a.kuruldu = toplu_uygula(arac, a.satirlar);
      } catch (...) {
      }
    };
    try {
      isler.emplace_back(uygula);
    } catch (const std::system_error&) {
      uygula();  // no thread to be had: in turn, then
    }
  }
  if (!aileler.empty() && aileler[0].toplu) {
    try {
      aileler[0].kuruldu = toplu_uygula(araclar[0], aileler[0].satirlar);
    } catch (...) {
      for (auto& is : isler) is.join();
      throw;
    }
  }
  for (auto& is : isler) is.join();
  for (Aile& a : aileler) {
    if (a.kuruldu) kurulan_.insert(kurulan_.end(), a.yeni.begin(), a.yeni.end());
  }
  for (Aile& a : aileler) {
    if (a.kuruldu) continue;
    // One by one: the tool's own words for the rule it refuses.
    for (const auto& k : a.yeni) {
      std::vector<std::string> argv{k.arac, "-w", "5", "-t", "mangle", "-I", k.zincir, "1"};
      argv.insert(argv.end(), k.kural.begin(), k.kural.end());
      arac_sayimi();
      const auto sonuc = calistir(argv);
      if (sonuc.kod != 0) {
        kaldir();
        throw PaketSurucusuHatasi("The packet queue rule could not be installed (" + k.arac + " exit code " +
                                      std::to_string(sonuc.kod) + "): " + kirp(sonuc.cikti),
                                  sonuc.kod);
      }
      kurulan_.push_back(k);
    }
  }
}

std::string KuralSeti::kaldir(bool yalniz_kuyruk) noexcept {
  std::string ilk_hata;
  try {
    const auto secili = [&](const Kurulan& k) {
      return !yalniz_kuyruk || std::find(k.kural.begin(), k.kural.end(), "NFQUEUE") != k.kural.end();
    };
    // Newest first, one transaction per tool; a set the tool refuses whole (a rule someone else
    // removed) goes rule by rule.
    for (const char* arac : {"iptables", "ip6tables"}) {
      std::vector<std::string> satirlar;
      bool toplu = !arac_yolu(std::string(arac) + "-restore").empty();
      for (auto i = kurulan_.size(); i-- > 0;) {
        const Kurulan& k = kurulan_[i];
        if (k.arac != arac || !secili(k)) continue;
        toplu = toplu && toplu_yazilir(k.kural);
        satirlar.push_back(satir_yaz("-D", k.zincir, k.kural));
      }
      if (!satirlar.empty() && toplu) arac_sayimi();
      if (!satirlar.empty() && toplu && toplu_uygula(arac, satirlar)) {
        std::erase_if(kurulan_, [&](const Kurulan& k) { return k.arac == arac && secili(k); });
      }
    }
    for (auto i = kurulan_.size(); i-- > 0;) {
      if (!secili(kurulan_[i])) continue;
      const Kurulan k = kurulan_[i];
      kurulan_.erase(kurulan_.begin() + static_cast<std::ptrdiff_t>(i));
      std::vector<std::string> argv{k.arac, "-w", "5", "-t", "mangle", "-D", k.zincir};
      argv.insert(argv.end(), k.kural.begin(), k.kural.end());
      arac_sayimi();
      const auto sonuc = calistir(argv);
      if (sonuc.kod != 0 && ilk_hata.empty()) {
        ilk_hata =
            "The packet queue rule could not be removed (" + k.arac + " exit code " + std::to_string(sonuc.kod) + ")";
      }
    }
  } catch (...) {
    if (ilk_hata.empty()) ilk_hata = "The packet queue rules could not be removed";
  }
  return ilk_hata;
}

void KuralSeti::artiklari_temizle(const std::string& etiket, const std::vector<std::string>& zincirler) noexcept {
  try {
    for (const char* arac : {"iptables", "ip6tables"}) {
      if (arac_yolu(arac).empty()) continue;
      const auto liste = calistir({arac, "-w", "5", "-t", "mangle", "-S"});
      if (liste.kod != 0) continue;
      std::istringstream satirlar(liste.cikti);
      std::string satir;
      while (std::getline(satirlar, satir)) {
        std::istringstream ss(satir);
        std::vector<std::string> parca;
        for (std::string p; ss >> p;) parca.push_back(p);
        if (parca.size() < 2 || parca[0] != "-A" ||
            std::find(zincirler.begin(), zincirler.end(), parca[1]) == zincirler.end()) {
          continue;
        }
        bool bizim = false;
        for (std::size_t i = 0; i + 1 < parca.size(); ++i) {
          std::string deger = parca[i + 1];
          if (deger.size() >= 2 && deger.front() == '"' && deger.back() == '"')
            deger = deger.substr(1, deger.size() - 2);
          if (parca[i] == "--comment" && deger.rfind(etiket + "-", 0) == 0) bizim = true;
        }
        if (!bizim) continue;
        std::vector<std::string> argv{arac, "-w", "5", "-t", "mangle"};
        parca[0] = "-D";
        argv.insert(argv.end(), parca.begin(), parca.end());
        calistir(argv);
      }
    }
  } catch (...) {
  }
}

}  // namespace norvasta::platform::nfq::ic
