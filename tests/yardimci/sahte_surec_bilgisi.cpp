/*
 * Answers process, socket and service queries from values held in memory under one mutex, so a
 * test can change them while another thread reads. Setters store data and failure switches; the
 * whole-list reads and the query by pid raise their counter first, then throw the chosen failure
 * or return a copy, so failed reads count too. Processes come from two places: the whole list, and
 * single entries that only the query by pid consults, ahead of the list. Service records pair a
 * description with the outcome of its pid query.
 */
#include "tests/yardimci/sahte_surec_bilgisi.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace norvasta::test {

namespace sb = platform::surec_bilgisi;

void SahteSurecBilgisi::surecler_ayarla(std::vector<Surec> surecler) {
  // The facility hands processes out in ascending pid.
  std::sort(surecler.begin(), surecler.end(), [](const Surec& a, const Surec& b) { return a.pid < b.pid; });
  std::lock_guard k(kilit_);
  surecler_ = std::move(surecler);
}

void SahteSurecBilgisi::soketler_ayarla(std::vector<Soket> soketler) {
  std::lock_guard k(kilit_);
  soketler_ = std::move(soketler);
}

void SahteSurecBilgisi::hizmetler_ayarla(std::vector<HizmetKaydi> hizmetler) {
  std::lock_guard k(kilit_);
  hizmetler_ = std::move(hizmetler);
}

void SahteSurecBilgisi::surec_ekle(std::uint32_t pid, std::optional<std::string> ad, std::optional<std::string> yol,
                                   Hata hata) {
  std::lock_guard k(kilit_);
  // A second call for the same pid replaces both the entry and its failure.
  tek_surecler_[pid] = {Surec{pid, std::move(ad), std::move(yol)}, hata};
}

void SahteSurecBilgisi::baslangic_ayarla(std::uint32_t pid, std::optional<std::uint64_t> zaman) {
  std::lock_guard k(kilit_);
  if (zaman) {
    baslangiclar_[pid] = *zaman;
  } else {
    baslangiclar_.erase(pid);
  }
}

std::optional<std::uint64_t> SahteSurecBilgisi::baslangic(std::uint32_t pid) {
  std::lock_guard k(kilit_);
  const auto it = baslangiclar_.find(pid);
  if (it == baslangiclar_.end()) return std::nullopt;
  return it->second;
}

void SahteSurecBilgisi::soket_ekle(int tur, std::uint16_t port, std::optional<std::uint32_t> sahip, std::string adres) {
  Soket s;
  s.tur = tur;
  s.yerel = {std::move(adres), port};
  s.sahip = sahip;
  // protokol and aile stay as Soket constructs them, which decides whether the filter in
  // soketleri_oku drops this row.
  std::lock_guard k(kilit_);
  soketler_.push_back(std::move(s));
}

void SahteSurecBilgisi::tablo_reddedilsin(bool reddedildi) {
  std::lock_guard k(kilit_);
  tablo_reddi_ = reddedildi;
}

int SahteSurecBilgisi::sorgu(std::uint32_t pid) const {
  std::lock_guard k(kilit_);
  const auto it = sorgular_.find(pid);
  return it == sorgular_.end() ? 0 : it->second;
}

void SahteSurecBilgisi::surec_listesi_bozuk(bool bozuk) {
  std::lock_guard k(kilit_);
  surec_bozuk_ = bozuk;
}

void SahteSurecBilgisi::soket_tablosu_bozuk(bool bozuk) {
  std::lock_guard k(kilit_);
  soket_bozuk_ = bozuk;
}

void SahteSurecBilgisi::tablo_okunamasin(int protokol, int aile, int kod) {
  std::lock_guard k(kilit_);
  // soketleri_oku tests whether the key is present, not its code, so 0 must erase the entry rather
  // than be stored.
  if (kod == 0) {
    okunamayan_tablolar_.erase({protokol, aile});
  } else {
    okunamayan_tablolar_[{protokol, aile}] = kod;
  }
}

void SahteSurecBilgisi::hizmet_listesi_bozuk(bool bozuk) {
  std::lock_guard k(kilit_);
  hizmet_bozuk_ = bozuk;
}

int SahteSurecBilgisi::surec_cagrisi() const {
  std::lock_guard k(kilit_);
  return surec_cagrisi_;
}

int SahteSurecBilgisi::soket_cagrisi() const {
  std::lock_guard k(kilit_);
  return soket_cagrisi_;
}

int SahteSurecBilgisi::hizmet_cagrisi() const {
  std::lock_guard k(kilit_);
  return hizmet_cagrisi_;
}

std::vector<sb::Surec> SahteSurecBilgisi::surecler() {
  std::lock_guard k(kilit_);
  ++surec_cagrisi_;
  if (surec_bozuk_) throw std::system_error(EIO, std::generic_category(), "surec listesi");
  return surecler_;
}

std::optional<sb::Surec> SahteSurecBilgisi::surec(std::uint32_t pid) {
  std::lock_guard k(kilit_);
  ++sorgular_[pid];
  // A single entry wins over the list: with pid 7 in both and gitti set, this throws although
  // surecler() still returns it.
  if (const auto it = tek_surecler_.find(pid); it != tek_surecler_.end()) {
    switch (it->second.second) {
      case Hata::gitti:
        throw sb::SurecYok("gone");
      case Hata::reddedildi:
        throw sb::ErisimReddi("denied");
      case Hata::sistem:
        throw std::system_error(std::make_error_code(std::errc::io_error));
      case Hata::beklenmeyen:
        throw std::logic_error("broken facility");
      case Hata::yok:
        break;
    }
    return it->second.first;
  }
  for (const Surec& s : surecler_) {
    if (s.pid == pid) return s;
  }
  return std::nullopt;
}

std::vector<sb::Soket> SahteSurecBilgisi::soketler() {
  std::lock_guard k(kilit_);
  ++soket_cagrisi_;
  // Refusal is tested first, so it wins when both switches are on.
  if (tablo_reddi_) throw sb::ErisimReddi("denied");
  if (soket_bozuk_) throw std::system_error(EIO, std::generic_category(), "soket tablosu");
  return soketler_;
}

std::vector<sb::Soket> SahteSurecBilgisi::soketleri_oku(std::vector<sb::OkunamayanTablo>& okunamayan) {
  // soketler() locks kilit_ itself and std::mutex is not recursive, so it must return before the
  // lock below is taken. It also counts the read and throws a whole-table failure before
  // okunamayan is touched. The local copy hides the member of the same name, so the erase leaves
  // the stored rows intact.
  auto soketler_ = soketler();
  std::lock_guard k(kilit_);
  // With {1, 2} marked as code 5, okunamayan gains {1, 2, 5} and rows with protokol 1 and aile 2
  // are dropped below.
  for (const auto& [tablo, kod] : okunamayan_tablolar_) okunamayan.push_back({tablo.first, tablo.second, kod});
  std::erase_if(soketler_, [&](const Soket& s) { return okunamayan_tablolar_.contains({s.protokol, s.aile}); });
  return soketler_;
}

std::vector<sb::Hizmet> SahteSurecBilgisi::hizmetler() {
  std::lock_guard k(kilit_);
  ++hizmet_cagrisi_;
  if (hizmet_bozuk_) throw std::system_error(EIO, std::generic_category(), "hizmet listesi");
  std::vector<Hizmet> sonuc;
  for (const HizmetKaydi& h : hizmetler_) sonuc.push_back(h.hizmet);
  return sonuc;
}

std::vector<std::uint32_t> SahteSurecBilgisi::hizmet_pidleri(const Hizmet& hizmet) {
  std::lock_guard k(kilit_);
  for (const HizmetKaydi& h : hizmetler_) {
    // Records match on kimlik alone and the first match decides, so a later duplicate is not
    // reached.
    if (h.hizmet.kimlik != hizmet.kimlik) continue;
    switch (h.sorgu) {
      case Sorgu::tamam:
        return h.pidler;
      case Sorgu::surec_yok:
        throw sb::SurecYok("hizmet");
      case Sorgu::erisim_reddi:
        throw sb::ErisimReddi("hizmet");
      case Sorgu::sistem_hatasi:
        throw std::system_error(EIO, std::generic_category(), "hizmet");
    }
  }
  // An unknown service fails the same way as one set to surec_yok.
  throw sb::SurecYok("hizmet");
}

}  // namespace norvasta::test
