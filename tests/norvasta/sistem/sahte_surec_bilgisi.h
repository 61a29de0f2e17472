#pragma once
// Test doubles of the engine's tests: a monotonic clock moved by hand, and a process facility
// kept in memory that counts what it is asked.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "norvasta/cekirdek/monoton_saat.h"
#include "norvasta/platform/surec_bilgisi.h"

namespace norvasta::test {

namespace sb = platform::surec_bilgisi;

class ElSaati final : public cekirdek::monoton_saat::Saat {
 public:
  double simdi() const override { return t.load(); }
  std::atomic<double> t{1000.0};
};

// A process facility kept in memory, counting what the tracker asks of it.
class SahteBilgi final : public sb::SurecBilgisi {
 public:
  enum class Hata { yok, gitti, reddedildi, sistem, beklenmeyen };

  void surec_ekle(std::uint32_t pid, std::optional<std::string> ad, std::optional<std::string> yol,
                  Hata hata = Hata::yok) {
    std::lock_guard<std::mutex> l(m);
    surecler_[pid] = {sb::Surec{pid, std::move(ad), std::move(yol)}, hata};
  }
  void soket_ekle(int tur, std::uint16_t port, std::optional<std::uint32_t> sahip, std::string adres = "0.0.0.0") {
    std::lock_guard<std::mutex> l(m);
    sb::Soket s;
    s.tur = tur;
    s.yerel = {std::move(adres), port};
    s.sahip = sahip;
    soketler_.push_back(s);
  }
  int sorgu(std::uint32_t pid) const {
    std::lock_guard<std::mutex> l(m);
    auto it = sorgular_.find(pid);
    return it == sorgular_.end() ? 0 : it->second;
  }
  int tablo_okumasi() const {
    std::lock_guard<std::mutex> l(m);
    return tablo_okumasi_;
  }
  void tablo_reddedilsin(bool r) {
    std::lock_guard<std::mutex> l(m);
    tablo_reddi_ = r;
  }

  std::vector<sb::Surec> surecler() override { return {}; }
  std::optional<sb::Surec> surec(std::uint32_t pid) override {
    std::lock_guard<std::mutex> l(m);
    ++sorgular_[pid];
    auto it = surecler_.find(pid);
    if (it == surecler_.end()) return std::nullopt;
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
  std::vector<sb::Soket> soketler() override {
    std::lock_guard<std::mutex> l(m);
    ++tablo_okumasi_;
    if (tablo_reddi_) throw sb::ErisimReddi("denied");
    return soketler_;
  }
  std::vector<sb::Hizmet> hizmetler() override { return {}; }
  std::vector<std::uint32_t> hizmet_pidleri(const sb::Hizmet&) override { return {}; }

 private:
  mutable std::mutex m;
  std::map<std::uint32_t, std::pair<sb::Surec, Hata>> surecler_;
  std::vector<sb::Soket> soketler_;
  std::map<std::uint32_t, int> sorgular_;
  int tablo_okumasi_ = 0;
  bool tablo_reddi_ = false;
};

}  // namespace norvasta::test
