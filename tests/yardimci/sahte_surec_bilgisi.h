#pragma once
// Test support: a process facility whose processes, sockets and services the test sets, with
// failures to inject and a count of calls. Safe to change from the test thread while the
// scanner thread reads it.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "norvasta/platform/surec_bilgisi.h"

namespace norvasta::test {

class SahteSurecBilgisi final : public platform::surec_bilgisi::SurecBilgisi {
 public:
  using Surec = platform::surec_bilgisi::Surec;
  using Soket = platform::surec_bilgisi::Soket;
  using Hizmet = platform::surec_bilgisi::Hizmet;

  // What a service's pid query does.
  enum class Sorgu { tamam, surec_yok, erisim_reddi, sistem_hatasi };

  struct HizmetKaydi {
    Hizmet hizmet;
    std::vector<std::uint32_t> pidler;
    Sorgu sorgu = Sorgu::tamam;
  };

  // What one process's own query does (surec_ekle): the tracker's view of a pid.
  enum class Hata { yok, gitti, reddedildi, sistem, beklenmeyen };

  void surecler_ayarla(std::vector<Surec> surecler);
  // A pid that only surec(pid) answers (not the process list), with the failure its query gives.
  void surec_ekle(std::uint32_t pid, std::optional<std::string> ad, std::optional<std::string> yol,
                  Hata hata = Hata::yok);
  // The start time baslangic(pid) answers (none: it cannot tell, the default).
  void baslangic_ayarla(std::uint32_t pid, std::optional<std::uint64_t> zaman);
  // One socket row: protocol, local port, owner and local address.
  void soket_ekle(int tur, std::uint16_t port, std::optional<std::uint32_t> sahip, std::string adres = "0.0.0.0");
  // The socket table refused (access denied) rather than broken.
  void tablo_reddedilsin(bool reddedildi);
  void soketler_ayarla(std::vector<Soket> soketler);
  void hizmetler_ayarla(std::vector<HizmetKaydi> hizmetler);
  // A failing whole read: the list, the table or the enumeration throws std::system_error.
  void surec_listesi_bozuk(bool bozuk);
  void soket_tablosu_bozuk(bool bozuk);
  // One table (protocol, family) that cannot be read with this code: soketleri_oku leaves its
  // sockets out and names it; 0 makes it readable again.
  void tablo_okunamasin(int protokol, int aile, int kod);
  void hizmet_listesi_bozuk(bool bozuk);

  int surec_cagrisi() const;
  int soket_cagrisi() const;
  int hizmet_cagrisi() const;
  // How often surec(pid) was asked for this pid, and how often the socket table was read.
  int sorgu(std::uint32_t pid) const;
  int tablo_okumasi() const { return soket_cagrisi(); }

  std::vector<Surec> surecler() override;
  std::optional<Surec> surec(std::uint32_t pid) override;
  std::optional<std::uint64_t> baslangic(std::uint32_t pid) override;
  std::vector<Soket> soketler() override;
  std::vector<Soket> soketleri_oku(std::vector<platform::surec_bilgisi::OkunamayanTablo>& okunamayan) override;
  std::vector<Hizmet> hizmetler() override;
  std::vector<std::uint32_t> hizmet_pidleri(const Hizmet& hizmet) override;

 private:
  mutable std::mutex kilit_;
  std::vector<Surec> surecler_;
  std::vector<Soket> soketler_;
  std::vector<HizmetKaydi> hizmetler_;
  bool surec_bozuk_ = false;
  bool soket_bozuk_ = false;
  bool hizmet_bozuk_ = false;
  bool tablo_reddi_ = false;
  std::map<std::pair<int, int>, int> okunamayan_tablolar_;
  std::map<std::uint32_t, std::pair<Surec, Hata>> tek_surecler_;
  std::map<std::uint32_t, int> sorgular_;
  std::map<std::uint32_t, std::uint64_t> baslangiclar_;
  int surec_cagrisi_ = 0;
  int soket_cagrisi_ = 0;
  int hizmet_cagrisi_ = 0;
};

}  // namespace norvasta::test
