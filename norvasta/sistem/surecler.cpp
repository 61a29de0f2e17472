#include "norvasta/sistem/surecler.h"

#include "norvasta/platform/yol.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "norvasta/cokme.h"
#include "norvasta/gunluk.h"
#include "norvasta/platform/is_parcacigi.h"
#include "norvasta/platform/paket_surucusu.h"
#include "norvasta/yollar.h"

namespace norvasta::sistem::surecler {

namespace sb = platform::surec_bilgisi;

struct SurecIzleyici::Durum {
  std::shared_ptr<sb::SurecBilgisi> bilgi;
  Saat saat;
  double tarama_sn = TARAMA_SN;
  std::function<void()> tarama_sonrasi;

  // Guards only the three table pointers: swapped whole, copied by readers.
  mutable std::mutex kilit;
  std::shared_ptr<const Uygulamalar> uygulamalar = std::make_shared<Uygulamalar>();
  std::shared_ptr<const Hizmetler> hizmetler = std::make_shared<Hizmetler>();
  std::shared_ptr<const Baglantilar> baglantilar = std::make_shared<Baglantilar>();

  std::atomic<bool> baglanti_istendi{false};
  double son_hizmet = 0.0;  // the scanning thread's alone
  // Socket tables (protocol, family) whose failure was logged: once each.
  std::set<std::pair<int, int>> bildirilen_tablolar;  // the scanning thread's alone

  mutable std::mutex hata_kilidi;
  std::optional<std::string> hata;

  std::mutex dur_kilidi;
  std::condition_variable dur_sinyali;
  bool dur = false;
  bool bitti = false;

  std::thread is;
  bool basladi = false;

  void hata_yaz(std::optional<std::string> metin) {
    std::lock_guard k(hata_kilidi);
    hata = std::move(metin);
  }

  void tara(bool hizmet_atla);
  void calis();
};

namespace {

using PidYol = std::unordered_map<std::uint32_t, std::string>;

std::string son_bilesen(const std::string& yol) { return platform::yol::dosya_adi(yol); }

std::pair<Uygulamalar, PidYol> surecleri_oku(sb::SurecBilgisi& bilgi) {
  Uygulamalar uygulamalar;
  PidYol pid_yol;
  for (const sb::Surec& s : bilgi.surecler()) {
    if (!s.yol || s.yol->empty()) continue;
    std::string anahtar = yollar::yol_anahtari(*s.yol);
    pid_yol[s.pid] = anahtar;
    // The lowest pid of an executable gives its texts; the list comes in ascending pid.
    if (!uygulamalar.contains(anahtar)) {
      std::string ad = s.ad && !s.ad->empty() ? *s.ad : son_bilesen(*s.yol);
      uygulamalar.emplace(std::move(anahtar), UygulamaKaydi{std::move(ad), *s.yol});
    }
  }
  return {std::move(uygulamalar), std::move(pid_yol)};
}

// A table that cannot be read (the IPv6 ones on a machine without IPv6) is left out, logged the
// first time: the other tables' connections still stand.
Baglantilar baglantilari_oku(sb::SurecBilgisi& bilgi, const PidYol& pid_yol,
                             std::set<std::pair<int, int>>& bildirilen) {
  Baglantilar sonuc;
  std::vector<sb::OkunamayanTablo> okunamayan;
  const std::vector<sb::Soket> soketler = bilgi.soketleri_oku(okunamayan);
  for (const sb::OkunamayanTablo& t : okunamayan) {
    if (bildirilen.insert({t.protokol, t.aile}).second) {
      gunluk::g().uyari("surec soket tablosu okunamadi tablo=%s%d kod=%d",
                        t.protokol == sb::PROTOKOL_TCP ? "tcp" : "udp", t.aile, t.kod);
    }
  }
  for (const sb::Soket& s : soketler) {
    if (!s.sahip || *s.sahip == 0) continue;
    const auto it = pid_yol.find(*s.sahip);
    if (it == pid_yol.end() || !s.uzak) continue;
    sonuc[it->second].push_back(
        {s.tur == sb::TUR_AKIS ? "TCP" : "UDP", s.uzak->adres + ":" + std::to_string(s.uzak->port), s.durum});
  }
  return sonuc;
}

Hizmetler hizmetleri_oku(sb::SurecBilgisi& bilgi, const PidYol& pid_yol) {
  Hizmetler sonuc;
  for (const sb::Hizmet& h : bilgi.hizmetler()) {
    try {
      const std::vector<std::uint32_t> pidler = bilgi.hizmet_pidleri(h);
      const std::string& ad = h.gorunen_ad.empty() ? h.ad : h.gorunen_ad;
      if (ad.empty()) continue;
      // A service in several processes of one executable is listed once under its key.
      std::vector<const std::string*> anahtarlar;
      for (const std::uint32_t pid : pidler) {
        if (pid == 0) continue;
        const auto it = pid_yol.find(pid);
        if (it == pid_yol.end()) continue;
        const auto ayni = [&](const std::string* a) { return *a == it->second; };
        if (std::none_of(anahtarlar.begin(), anahtarlar.end(), ayni)) {
          anahtarlar.push_back(&it->second);
        }
      }
      for (const std::string* anahtar : anahtarlar) sonuc[*anahtar].push_back(ad);
    } catch (const sb::SurecYok&) {
    } catch (const sb::ErisimReddi&) {
    } catch (const std::system_error&) {
    }
  }
  // Plain code-point order: UTF-8 byte order is the same.
  for (auto& [anahtar, adlar] : sonuc) std::sort(adlar.begin(), adlar.end());
  return sonuc;
}

std::string tur_adi(const std::exception& e) {
  if (dynamic_cast<const sb::SurecYok*>(&e) != nullptr) return "SurecYok";
  if (dynamic_cast<const sb::ErisimReddi*>(&e) != nullptr) return "ErisimReddi";
  return std::string(platform::paket_surucusu::istisna_turu(e));
}

double monoton_saniye() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void SurecIzleyici::Durum::tara(bool hizmet_atla) {
  const double basla = saat();
  Uygulamalar uygulamalar_yeni;
  Baglantilar baglantilar_yeni;
  std::optional<Hizmetler> hizmetler_yeni;
  try {
    auto [u, pid_yol] = surecleri_oku(*bilgi);
    uygulamalar_yeni = std::move(u);
    if (baglanti_istendi.load()) baglantilar_yeni = baglantilari_oku(*bilgi, pid_yol, bildirilen_tablolar);
    if (!hizmet_atla && basla - son_hizmet > HIZMET_TAZELEME_SN) {
      hizmetler_yeni = hizmetleri_oku(*bilgi, pid_yol);
      son_hizmet = basla;
    }
  } catch (const std::exception& e) {
    hata_yaz(tur_adi(e) + ": " + e.what());
    return;
  } catch (...) {
    hata_yaz(std::string("unknown: ?"));
    return;
  }
  hata_yaz(std::nullopt);
  auto u = std::make_shared<const Uygulamalar>(std::move(uygulamalar_yeni));
  auto b = std::make_shared<const Baglantilar>(std::move(baglantilar_yeni));
  std::shared_ptr<const Hizmetler> h;
  if (hizmetler_yeni) h = std::make_shared<const Hizmetler>(std::move(*hizmetler_yeni));
  std::lock_guard k(kilit);
  uygulamalar.swap(u);
  baglantilar.swap(b);
  if (h) hizmetler.swap(h);
  // The old tables, now in u, b and h, are freed after the guard has released the lock.
}

void SurecIzleyici::Durum::calis() {
  platform::is_parcacigi::ad_ver("surec-izleyici");
  try {
    tara(true);
    if (tarama_sonrasi) tarama_sonrasi();
    const auto bekleme = std::chrono::duration<double>(tarama_sn);
    for (;;) {
      {
        std::unique_lock k(dur_kilidi);
        if (dur_sinyali.wait_for(k, bekleme, [this] { return dur; })) break;
      }
      tara(false);
      if (tarama_sonrasi) tarama_sonrasi();
    }
  } catch (const std::exception& e) {
    // Nothing may leave the thread body: the error shows in the health report.
    hata_yaz(tur_adi(e) + ": " + e.what());
    cokme::thread_kancasi(std::current_exception());
  } catch (...) {
    hata_yaz(std::string("unknown: ?"));
    cokme::thread_kancasi(std::current_exception());
  }
  std::lock_guard k(dur_kilidi);
  bitti = true;
  dur_sinyali.notify_all();
}

SurecIzleyici::SurecIzleyici() : SurecIzleyici(Secenekler{}) {}

SurecIzleyici::SurecIzleyici(Secenekler secenekler) : d_(std::make_shared<Durum>()) {
  d_->bilgi = secenekler.bilgi ? std::move(secenekler.bilgi) : std::shared_ptr<sb::SurecBilgisi>(sb::olustur());
  d_->saat = secenekler.saat ? std::move(secenekler.saat) : Saat(monoton_saniye);
  d_->tarama_sn = secenekler.tarama_sn;
  d_->tarama_sonrasi = std::move(secenekler.tarama_sonrasi);
}

SurecIzleyici::~SurecIzleyici() {
  durdur();
  // A scan in progress must not hold up the exit: the thread keeps its own share of the state.
  if (!bekle(std::chrono::milliseconds(200)) && d_->is.joinable()) d_->is.detach();
}

void SurecIzleyici::start() {
  if (d_->basladi) return;
  d_->basladi = true;
  d_->is = std::thread([d = d_] { d->calis(); });
}

void SurecIzleyici::durdur() {
  std::lock_guard k(d_->dur_kilidi);
  d_->dur = true;
  d_->dur_sinyali.notify_all();
}

bool SurecIzleyici::bekle(std::chrono::milliseconds sure) {
  if (!d_->basladi) return true;
  {
    std::unique_lock k(d_->dur_kilidi);
    if (!d_->dur_sinyali.wait_for(k, sure, [this] { return d_->bitti; })) return false;
  }
  if (d_->is.joinable()) d_->is.join();
  return true;
}

void SurecIzleyici::baglantilari_topla(bool acik) { d_->baglanti_istendi.store(acik); }

Uygulamalar SurecIzleyici::uygulamalar() const {
  std::shared_ptr<const Uygulamalar> tablo;
  {
    std::lock_guard k(d_->kilit);
    tablo = d_->uygulamalar;
  }
  return *tablo;
}

std::vector<std::string> SurecIzleyici::hizmetler(const std::string& anahtar) const {
  std::shared_ptr<const Hizmetler> tablo;
  {
    std::lock_guard k(d_->kilit);
    tablo = d_->hizmetler;
  }
  const auto it = tablo->find(anahtar);
  return it == tablo->end() ? std::vector<std::string>{} : it->second;
}

std::vector<BaglantiUclusu> SurecIzleyici::baglantilar(const std::string& anahtar) const {
  std::shared_ptr<const Baglantilar> tablo;
  {
    std::lock_guard k(d_->kilit);
    tablo = d_->baglantilar;
  }
  const auto it = tablo->find(anahtar);
  return it == tablo->end() ? std::vector<BaglantiUclusu>{} : it->second;
}

std::optional<std::string> SurecIzleyici::hata() const {
  std::lock_guard k(d_->hata_kilidi);
  return d_->hata;
}

void SurecIzleyici::tara(bool hizmet_atla) { d_->tara(hizmet_atla); }

}  // namespace norvasta::sistem::surecler
