/*
 * Runs traffic between the test namespaces and turns what the traffic program prints, and what the
 * kernel counts, into figures. The fixture builds the network, starts the server and then moves
 * the test thread into the watched namespace, so the iptables helpers called from a test act on
 * that namespace's tables. Client output is read either to its end by akisi_oku or over a time
 * window by aralikta_oku, which calls back at both edges so that counters can be taken there.
 * Interface and TCP counters of a named namespace are read on a separate thread, which leaves the
 * caller where it is.
 */
#include "tests/yardimci/ag_deneyi.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "norvasta/platform/linux/nfq/nfq_komut.h"
#include "tests/yardimci/derleme_yollari.h"

#ifndef NFQ_TRAFIK
#error "NFQ_TRAFIK must name the traffic program"
#endif

namespace norvasta::test {

using namespace std::chrono_literals;

// Bytes per second between the first sample at or after bas_ms and the last at or before son_ms.
// Samples must be in time order with running byte totals: (100, 1000) and (600, 51000) give 50000
// * 1000 / 500 = 100000. Without two samples at different times the result is 0.
double AkisOlcumu::hiz(long long bas_ms, long long son_ms) const {
  const std::pair<long long, long long>* a = nullptr;
  const std::pair<long long, long long>* b = nullptr;
  for (const auto& o : ornekler) {
    if (a == nullptr && o.first >= bas_ms) a = &o;
    if (o.first <= son_ms) b = &o;
  }
  if (a == nullptr || b == nullptr || b->first <= a->first) return 0.0;
  return static_cast<double>(b->second - a->second) * 1000.0 / static_cast<double>(b->first - a->first);
}

double AkisOlcumu::sona_kadar_hiz(long long bas_ms) const {
  if (ornekler.empty()) return 0.0;
  const long long son_ms = ornekler.back().first;
  // A transfer that ended within 100 ms of bas_ms leaves too little to measure, so the average
  // over its whole run is used. The max avoids a division by zero.
  if (son_ms <= bas_ms + 100) return static_cast<double>(toplam) * 1000.0 / static_cast<double>(std::max(son_ms, 1LL));
  return hiz(bas_ms, son_ms);
}

std::string trafik_programi() {
  std::error_code h;
  // Symbolic links are resolved so that the path has the same form as the one akisi_oku reads from
  // /proc; if that fails, the configured path is returned unchanged.
  const auto yol = std::filesystem::canonical(NFQ_TRAFIK, h);
  return h ? std::string(NFQ_TRAFIK) : yol.string();
}

Surec sunucu_baslat(const AgAlani& ag) { return sunucu_baslat(ag, ag.sunucu(), AgAlani::SUNUCU_ADRES); }

Surec sunucu_baslat(const AgAlani& ag, const std::string& alan, const std::string& adres, const std::string& port) {
  Surec s = ag.baslat(alan, {NFQ_TRAFIK, "sunucu", adres, port, "110"});
  const auto hazir = s.satir(10s);
  // Waiting for this line keeps a client from starting before the server is ready. When it does
  // not come, the throw destroys s, which kills the process.
  if (hazir.value_or("") != "hazir") throw std::runtime_error("the traffic server did not start");
  return s;
}

void AgDeneyi::SetUp() {
  // The skip returns from SetUp with the members still empty. TearDown runs all the same, and its
  // resets then do nothing.
  if (auto neden = AgAlani::kurulamaz_mi()) GTEST_SKIP() << "namespace tests skipped: " << *neden;
  ag = std::make_unique<AgAlani>(duzen());
  sunucu_.emplace(sunucu_baslat(*ag));
  icinde_ = std::make_unique<AgAlani::Icinde>(ag->izlenen());
}

void AgDeneyi::TearDown() {
  // The reverse of SetUp: the thread goes back to its own namespace, then the server is killed,
  // and the namespaces are deleted last.
  icinde_.reset();
  sunucu_.reset();
  ag.reset();
}

Surec istemci_baslat(const AgAlani& ag, const std::string& mod, int n) {
  return ag.baslat(ag.istemci(), {NFQ_TRAFIK, "istemci", AgAlani::SUNUCU_ADRES, SUNUCU_PORTU, mod, std::to_string(n)});
}

Surec firtina_baslat(const AgAlani& ag, const std::string& program, int hiz, int sure_sn) {
  return ag.baslat(ag.istemci(), {program, "istemci", AgAlani::SUNUCU_ADRES, FIRTINA_PORTU, "firtina",
                                  std::to_string(hiz), std::to_string(sure_sn)});
}

std::pair<long long, long long> firtina_sonu(Surec& firtina) {
  // Killed first so that the output ends; the lines already in the pipe are then read to the last.
  firtina.oldur();
  long long yapilan = -1, hata = -1;
  for (std::optional<std::string> satir; (satir = firtina.satir(5s));) {
    long long y = 0, h = 0;
    // Later reports overwrite earlier ones, so the last one counts; without any report both values
    // stay -1.
    if (std::sscanf(satir->c_str(), "firtina %lld %lld", &y, &h) == 2) yapilan = y, hata = h;
  }
  return {yapilan, hata};
}

AkisOlcumu AgDeneyi::akisi_oku(Surec& istemci, int aktarim) {
  // The qualifier picks the free function; the plain name would call this method again.
  auto olcum = test::akisi_oku(istemci, aktarim);
  EXPECT_EQ(olcum.kod, 0) << "the traffic client did not end cleanly";
  return olcum;
}

AkisOlcumu akisi_oku(Surec& istemci, int aktarim) {
  AkisOlcumu olcum;
  olcum.kalan_aktarim = aktarim;
  const auto son = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < son) {
    const auto satir = istemci.satir(1s);
    if (!satir) {
      // No line means either a quiet second or the end of output. Only an exited client ends the
      // loop; otherwise reading goes on until the 90 seconds are up.
      if (istemci.bekle(0ms)) break;
      continue;
    }
    std::istringstream ss(*satir);
    std::string tur;
    ss >> tur;
    if (tur == "basla") {
      unsigned port = 0;
      ss >> port;
      olcum.yerel_port = static_cast<std::uint16_t>(port);
      std::error_code h;
      // Read while the client is still running, because the link cannot be read once the process
      // is gone; a failure leaves the path empty.
      olcum.exe = std::filesystem::read_symlink("/proc/" + std::to_string(istemci.pid()) + "/exe", h).string();
    } else if (tur == "t" || tur == "son") {
      long long ms = 0, bayt = 0;
      ss >> ms >> bayt;
      olcum.ornekler.emplace_back(ms, bayt);
      if (tur == "son") {
        // Several transfers (the short-connection mode) add up.
        olcum.toplam += bayt;
        // With aktarim 3, the first two "son" lines leave 2 and 1, and the third ends the reading.
        if (--olcum.kalan_aktarim <= 0) break;
      }
    } else if (tur == "udp") {
      ss >> olcum.udp_gonderilen >> olcum.udp_alinan >> olcum.udp_en_uzun_aralik_us >> olcum.udp_sirasiz >>
          olcum.udp_soket_dusen;
      break;
    } else if (tur == "yanki") {
      // rounds, mean, median and 99th percentile in microseconds
      long long tur_sayisi = 0;
      double ort = 0, p50 = 0, p99 = 0;
      ss >> tur_sayisi >> ort >> p50 >> p99;
      olcum.yanki_us = {ort, p50, p99};
      break;
    }
  }
  // -1 stands for a client still running after ten more seconds.
  olcum.kod = istemci.bekle(10s).value_or(-1);
  return olcum;
}

std::string kural_listesi() {
  std::string hepsi;
  for (const char* arac : {"iptables", "ip6tables"}) {
    for (const char* tablo : {"filter", "mangle", "raw"}) {
      const auto sonuc = platform::nfq::calistir({arac, "-w", "5", "-t", tablo, "-S"});
      // The exit code is part of the text, so a table that could not be listed differs from an
      // empty one when two listings are compared.
      hepsi += std::string(arac) + " " + tablo + " " + std::to_string(sonuc.kod) + "\n" + sonuc.cikti;
    }
  }
  return hepsi;
}

namespace {

// One counter of a proc table of name lines and value lines ("Tcp: A B ..." then "Tcp: 1 2 ...").
std::int64_t tablo_sayaci(const char* dosya, const std::string& onek, const std::string& ad) {
  std::ifstream f(dosya);
  for (std::string adlar, degerler; std::getline(f, adlar) && std::getline(f, degerler);) {
    std::istringstream a(adlar), d(degerler);
    std::string on, on2;
    a >> on;
    d >> on2;
    // The colon makes the match exact, so "Tcp" does not pick up the "TcpExt:" lines. Names and
    // values are then walked in step.
    if (on != onek + ":") continue;
    std::string x;
    std::int64_t v = 0;
    while (a >> x && d >> v)
      if (x == ad) return v;
  }
  return -1;
}

// The drops of every packet queue in a namespace's table: the sixth column (the queue was full)
// and the seventh (its reader's socket could not take the packet); 0 when no queue is bound.
std::int64_t kuyruk_dusenleri(const char* dosya) {
  std::ifstream f(dosya);
  if (!f) return -1;
  std::int64_t toplam = 0;
  for (std::string satir; std::getline(f, satir);) {
    std::istringstream ss(satir);
    std::int64_t v[7] = {};
    for (auto& x : v) ss >> x;
    // A line with fewer than seven numbers fails the stream and is left out of the sum.
    if (ss) toplam += v[5] + v[6];
  }
  return toplam;
}

}  // namespace

std::int64_t sayac_kurali(const std::string& zincir, bool bayt) {
  // With -x the counters are printed in full; otherwise iptables shortens large ones with a suffix
  // such as K, and the number read would be wrong.
  const auto s = platform::nfq::calistir({"iptables", "-w", "5", "-t", "mangle", "-L", zincir, "-v", "-x", "-n"});
  std::istringstream satirlar(s.cikti);
  for (std::string satir; std::getline(satirlar, satir);) {
    // The tag that ev_kurali puts on its rules. The first tagged rule in the chain is used, and -1
    // means there is none.
    if (satir.find("ev-sayaci") == std::string::npos) continue;
    std::istringstream ss(satir);
    std::int64_t paket = -1, bayt_sayisi = -1;
    ss >> paket >> bayt_sayisi;
    return bayt ? bayt_sayisi : paket;
  }
  return -1;
}

void ev_kurali(const std::string& islem, const std::vector<std::string>& kural) {
  std::vector<std::string> argv{"iptables", "-w", "5", "-t", "mangle", islem};
  argv.insert(argv.end(), kural.begin(), kural.end());
  // Added for every operation, because deleting a rule by its specification needs the same comment
  // it was added with.
  argv.insert(argv.end(), {"-m", "comment", "--comment", "ev-sayaci"});
  ASSERT_EQ(platform::nfq::calistir(argv).kod, 0);
}

// Calls oku(false) at the first report at or after bas_ms and oku(true) at the first at or after
// son_ms. For a window of 1000 to 2000 and reports at 900, 1200, 1800 and 2100, these are 1200 and
// 2100. Returns true only when both calls were made; a transfer that ends early, or five seconds
// without a line, gives false.
bool aralikta_oku(Surec& istemci, long long bas_ms, long long son_ms, const std::function<void(bool son)>& oku,
                  AkisOlcumu* okunan) {
  bool basladi = false;
  for (std::optional<std::string> satir; (satir = istemci.satir(5s));) {
    long long ms = 0, bayt = 0;
    unsigned port = 0;
    if (std::sscanf(satir->c_str(), "basla %u", &port) == 1) {
      if (okunan) okunan->yerel_port = static_cast<std::uint16_t>(port);
      continue;
    }
    // The transfer ended before the window did: its last report.
    if (std::sscanf(satir->c_str(), "son %lld %lld", &ms, &bayt) == 2) {
      if (okunan) {
        okunan->ornekler.emplace_back(ms, bayt);
        okunan->toplam += bayt;
      }
      return false;
    }
    const int alan = std::sscanf(satir->c_str(), "t %lld %lld", &ms, &bayt);
    if (alan < 1) continue;
    // A line with only a time still moves the window but adds no sample.
    if (okunan && alan == 2) okunan->ornekler.emplace_back(ms, bayt);
    if (!basladi && ms >= bas_ms) {
      basladi = true;
      oku(false);
    }
    if (basladi && ms >= son_ms) {
      oku(true);
      return true;
    }
  }
  return false;
}

AlanSayaclari alan_sayaclari(const std::string& alan, const std::string& arayuz) {
  AlanSayaclari s;
  // setns moves a single thread, so the caller's namespace is untouched. The join below ends
  // before s is returned.
  std::thread is([&] {
    try {
      AgAlani::Icinde icinde(alan);
      s.an = std::chrono::steady_clock::now();
      std::ifstream f("/proc/thread-self/net/dev");
      for (std::string satir; std::getline(f, satir);) {
        const auto iki_nokta = satir.find(':');
        if (iki_nokta == std::string::npos) continue;
        const auto bas = satir.find_first_not_of(' ');
        if (satir.compare(bas, iki_nokta - bas, arayuz) != 0 || iki_nokta - bas != arayuz.size()) continue;
        std::istringstream ss(satir.substr(iki_nokta + 1));
        std::int64_t v[10] = {};
        for (auto& x : v) ss >> x;
        // Received bytes and packets are the first two columns, sent ones the ninth and tenth.
        if (ss) {
          // The interface counts the 14-byte Ethernet header of each packet. Taking it off leaves
          // IP bytes: 10 packets with 15140 bytes give 15140 - 140 = 15000.
          s.alinan_ip = v[0] - 14 * v[1];
          s.giden_ip = v[8] - 14 * v[9];
        }
      }
      s.yeniden = tablo_sayaci("/proc/thread-self/net/snmp", "Tcp", "RetransSegs");
      s.rto = tablo_sayaci("/proc/thread-self/net/netstat", "TcpExt", "TCPTimeouts");
      s.sirasiz = tablo_sayaci("/proc/thread-self/net/netstat", "TcpExt", "TCPOFOQueue");
      s.kuyruk_dusen = kuyruk_dusenleri("/proc/thread-self/net/netfilter/nfnetlink_queue");
    } catch (const std::exception&) {
    }
  });
  is.join();
  return s;
}

std::string tikanma_denetimi(const AgAlani& ag, const std::string& alan) {
  std::string cikti;
  // An empty string means the setting could not be read. The line end is stripped below so that
  // tikanma_denetimi_sec can compare the name exactly.
  if (ag.komut(alan, {"sysctl", "-n", "net.ipv4.tcp_congestion_control"}, &cikti) != 0) return {};
  while (!cikti.empty() && std::isspace(static_cast<unsigned char>(cikti.back()))) cikti.pop_back();
  return cikti;
}

bool tikanma_denetimi_sec(const AgAlani& ag, const std::string& alan, const std::string& ad) {
  std::string cikti;
  // The value is read back after the write, so true means the namespace really reports the
  // requested algorithm.
  return ag.komut(alan, {"sysctl", "-q", "-w", "net.ipv4.tcp_congestion_control=" + ad}, &cikti) == 0 &&
         tikanma_denetimi(ag, alan) == ad;
}

}  // namespace norvasta::test
