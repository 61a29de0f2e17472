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

  void surecler_ayarla(std::vector<Surec> surecler);
  void soketler_ayarla(std::vector<Soket> soketler);
  void hizmetler_ayarla(std::vector<HizmetKaydi> hizmetler);
  // A failing whole read: the list, the table or the enumeration throws std::system_error.
  void surec_listesi_bozuk(bool bozuk);
  void soket_tablosu_bozuk(bool bozuk);
  void hizmet_listesi_bozuk(bool bozuk);

  int surec_cagrisi() const;
  int soket_cagrisi() const;
  int hizmet_cagrisi() const;

  std::vector<Surec> surecler() override;
  std::optional<Surec> surec(std::uint32_t pid) override;
  std::vector<Soket> soketler() override;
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
  int surec_cagrisi_ = 0;
  int soket_cagrisi_ = 0;
  int hizmet_cagrisi_ = 0;
};

}  // namespace norvasta::test
