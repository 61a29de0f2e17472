#pragma once
// The engine's shared state: everything the engine's threads touch. Internal to the engine's
// sources (motor*.cpp); the public face is motor.h.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norvasta/sistem/motor.h"

namespace norvasta::sistem::motor {

// The published handle and, while it diverts, its divert field. Shared with the delay queue's
// send function (which must not keep the whole engine alive). Held under its own small lock for a
// read or a swap only, never while a packet is sent; the packet thread takes it once per pass.
class TutamakYuvasi {
 public:
  using TutamakPtr = std::shared_ptr<platform::paket_surucusu::Tutamak>;

  void yayinla(TutamakPtr w, bool divert);
  TutamakPtr simdiki() const;
  TutamakPtr divert() const;
  // Empties both fields and returns the handle taken, in one step. With `yalniz` given, only when
  // that handle is still the published one (else nothing is taken): a mode switch closes the
  // handle it meant, never the one the packet thread has opened since.
  TutamakPtr al(const TutamakPtr* yalniz);
  // The divert handle taken last: until the next handle is published, what the delay queue still
  // holds leaves on it (Tutamak::kapanirken_gonder) while it is being taken down.
  TutamakPtr kapanan() const;

 private:
  mutable std::mutex kilit_;
  TutamakPtr w_;
  TutamakPtr divert_w_;
  TutamakPtr kapanan_;
};

struct Motor::Durum {
  Durum(const Secenekler& s, std::shared_ptr<TutamakYuvasi> yuva);

  std::shared_ptr<platform::paket_surucusu::PaketSurucusu> surucu;
  std::chrono::milliseconds hata_beklemesi;
  std::chrono::milliseconds durdurma_suresi;
  std::function<void()> mod_kancasi;
  std::shared_ptr<TutamakYuvasi> yuva;

  akis_izleyici::AkisIzleyici izleyici;
  surecler::SurecIzleyici surecler;
  cekirdek::sayac::Sayac sayac;
  Sekillendirici sekillendirici;

  std::atomic<bool> limitler_acik{true};
  std::atomic<bool> engeller_acik{true};
  std::atomic<bool> dur{false};
  std::atomic<bool> mod_degisti{false};
  std::atomic<bool> aktif_divert{false};
  std::atomic<std::int64_t> islenen_paket{0};
  // Packets the packet thread could not send back (the driver refused that one packet).
  std::atomic<std::int64_t> gonderilemeyen{0};

  // Serialises mode switches; the packet thread never takes it.
  std::mutex mod_kilidi;

  mutable std::mutex hata_kilidi;
  std::optional<std::string> hata;
  std::optional<std::string> son_loglanan;  // the packet thread's: log each distinct failure once

  // The snapshot's sorted view on the rule keys, made once per copy of the store (the copy it
  // views is held with it); under its lock while a snapshot reads it.
  std::mutex sira_kilidi;
  std::shared_ptr<const kurallar::KuralHaritasi> sira_kopyasi;
  std::vector<std::pair<std::string_view, std::size_t>> kural_sirasi;

  mutable std::mutex bitti_kilidi;
  mutable std::condition_variable bitti_sinyali;
  bool bitti = false;

  bool limit_gerekli_mi() const;
  // Tells a divert handle which programs have a limit now (their executables' paths, from their
  // keys).
  void sinirlilari_bildir(platform::paket_surucusu::Tutamak& w) const;
  void hata_yaz(std::optional<std::string> metin);
  void handle_kapat(const TutamakYuvasi::TutamakPtr* yalniz);
};

// The packet thread's body.
void dongu(const std::shared_ptr<Motor::Durum>& d);

}  // namespace norvasta::sistem::motor
