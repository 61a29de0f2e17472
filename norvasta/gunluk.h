#pragma once
// The program's one local log: "norvasta.log" in the data folder, rotated at 1 MiB into ".1"
// and ".2". Lines: "YYYY-mm-dd HH:MM:SS L message" with CR LF. Safe from any thread; a log that
// cannot be opened discards its records. Never log paths, program names, addresses or ports.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace norvasta::gunluk {

inline constexpr std::int64_t DOSYA_BOYUTU = 1048576;
inline constexpr int DOSYA_SAYISI = 3;

enum class Seviye { hata_ayiklama, bilgi, uyari, hata, kritik };

// One "%s"/"%d" argument of a message, in its ordinary text form.
struct Arguman {
  std::string metin;
  bool tam_sayi = false;

  Arguman(std::string_view s) : metin(s) {}          // NOLINT(google-explicit-constructor)
  Arguman(const std::string& s) : metin(s) {}        // NOLINT(google-explicit-constructor)
  Arguman(const char* s) : metin(s ? s : "None") {}  // NOLINT(google-explicit-constructor)
  Arguman(bool b) : metin(b ? "True" : "False") {}   // NOLINT(google-explicit-constructor)
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Arguman(T n) : metin(std::to_string(n)), tam_sayi(true) {}  // NOLINT(google-explicit-constructor)
  Arguman(double d);                                          // NOLINT(google-explicit-constructor)
};

// Fills "%s" and "%d" fields ("%%" is a percent sign); a field without an argument stays as it is.
std::string bicimle(std::string_view bicim, const std::vector<Arguman>& argumanlar);

class Gunluk {
 public:
  // A log on a file (rotated at boyut_siniri); with an empty path, a log that discards.
  explicit Gunluk(std::filesystem::path dosya, std::int64_t boyut_siniri = DOSYA_BOYUTU);
  ~Gunluk();
  Gunluk(const Gunluk&) = delete;
  Gunluk& operator=(const Gunluk&) = delete;

  template <typename... A>
  void bilgi(std::string_view bicim, A&&... a) { kaydet(Seviye::bilgi, bicim, {Arguman(std::forward<A>(a))...}); }
  template <typename... A>
  void uyari(std::string_view bicim, A&&... a) { kaydet(Seviye::uyari, bicim, {Arguman(std::forward<A>(a))...}); }
  template <typename... A>
  void hata(std::string_view bicim, A&&... a) { kaydet(Seviye::hata, bicim, {Arguman(std::forward<A>(a))...}); }
  template <typename... A>
  void kritik(std::string_view bicim, A&&... a) { kaydet(Seviye::kritik, bicim, {Arguman(std::forward<A>(a))...}); }
  // Below the log's level: never written.
  template <typename... A>
  void hata_ayikla(std::string_view, A&&...) {}

  void kaydet(Seviye seviye, std::string_view bicim, const std::vector<Arguman>& argumanlar);

  bool atiyor_mu() const { return dosya_.empty(); }

 private:
  // false when the rotation failed.
  bool dondur();

  std::filesystem::path dosya_;
  std::int64_t sinir_;
  int fd_ = -1;
  bool bag_bildirildi_ = false;
  std::mutex kilit_;
};

// Sets the log up once (the data folder, the file; the discarding sink on any I/O error).
Gunluk& kur();
// The logger; sets it up on first use.
Gunluk& g();

// Creates the data folder if needed and opens it in the file manager; false on an I/O error.
bool klasoru_ac();

}  // namespace norvasta::gunluk
