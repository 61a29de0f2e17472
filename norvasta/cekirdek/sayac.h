#pragma once
// Per-application byte counter: cumulative totals counted on the packet thread, turned into speeds
// only when read (about once a second, on the UI thread). One mutex guards everything; nothing done
// under it blocks, logs or touches a file. Pure logic: no file, no log, no platform call.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norvasta/ayarlar.h"
#include "norvasta/cekirdek/anahtar_tablosu.h"
#include "norvasta/cekirdek/monoton_saat.h"
#include "norvasta/cekirdek/uygulama.h"

namespace norvasta::cekirdek::sayac {

// Shortest time between a key's measurement point and a reading over which new speeds are computed.
inline constexpr double MIN_PENCERE_SN = 0.2;

// (download, upload) in bytes per second.
using HizCifti = std::pair<double, double>;

// One key's row of a reading.
struct Satir {
  uygulama::Uygulama uygulama;  // the first record counted under the key
  double indirme_hiz = 0.0;
  double yukleme_hiz = 0.0;
  std::int64_t toplam_indirme = 0;
  std::int64_t toplam_yukleme = 0;
  double sessiz_sn = 0.0;
};

// Application key to row, in the order the keys were first counted.
using Satirlar = std::vector<std::pair<std::string, Satir>>;

class Sayac {
 public:
  explicit Sayac(std::shared_ptr<const monoton_saat::Saat> saat = monoton_saat::sistem());

  // Packet thread. Reads no clock; allocates only at a key's first packet.
  void ekle(const uygulama::Uygulama& uygulama, bool indirme_mi, std::int64_t boyut);
  // One reading: a row for every key counted so far, all at one clock instant.
  Satirlar anlik();
  // A copy of the key's speed history, oldest first; empty for a key without one.
  std::vector<HizCifti> gecmis_al(std::string_view anahtar) const;

 private:
  struct Halka {
    std::array<HizCifti, ayarlar::GRAFIK_ORNEK> ciftler{};
    std::size_t bas = 0;
    std::size_t adet = 0;
    void ekle(HizCifti cift);
  };
  struct Kayit {
    explicit Kayit(const uygulama::Uygulama& u) : uygulama(u) {}
    uygulama::Uygulama uygulama;
    std::int64_t indirilen = 0;
    std::int64_t yuklenen = 0;
    bool olculdu = false;  // has a measurement point, last speeds, activity time and history
    double olcum_zamani = 0.0;
    std::int64_t olcum_indirilen = 0;
    std::int64_t olcum_yuklenen = 0;
    HizCifti son_hiz{0.0, 0.0};
    double son_etkinlik = 0.0;
    Halka gecmis;
  };

  std::shared_ptr<const monoton_saat::Saat> saat_;
  mutable std::mutex kilit_;
  std::vector<Kayit> kayitlar_;  // first-counted order
  uygulama::AnahtarTablosu<std::size_t> sira_;  // key to its index in kayitlar_
};

}  // namespace norvasta::cekirdek::sayac
