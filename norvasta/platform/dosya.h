#pragma once
// Writing data files safely: a file open for writing that can be forced to disk, and a
// replace-in-one-step rename. Errors come back as std::system_error (never with a path in
// what(): the log must not see one).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace norvasta::platform::dosya {

// One file open for writing (truncated), never through a symbolic link nor into anything but a
// regular file; readable by everyone, writable by the owner. Not copyable; closes on destruction.
class YazmaDosyasi {
 public:
  explicit YazmaDosyasi(const std::filesystem::path& yol);
  // Only a file that does not exist yet: anything already at yol (a file, a link) is an error
  // (EEXIST), never opened.
  struct Yeni {};
  YazmaDosyasi(const std::filesystem::path& yol, Yeni);
  ~YazmaDosyasi();
  YazmaDosyasi(const YazmaDosyasi&) = delete;
  YazmaDosyasi& operator=(const YazmaDosyasi&) = delete;

  void yaz(std::string_view veri);
  // Hands our buffer to the OS and asks it to write the data through to the device.
  void diske_yaz();
  void kapat();

 private:
  int fd_ = -1;
};

// Renames kaynak over hedef, replacing it in one operation.
void yerine_koy(const std::filesystem::path& kaynak, const std::filesystem::path& hedef);

// Renames kaynak to hedef only while nothing is at hedef: false (and nothing moved) when something
// is. Throws std::system_error for any other failure.
bool bos_yere_tasi(const std::filesystem::path& kaynak, const std::filesystem::path& hedef);

// Creates a folder and its missing parents, readable by everyone and writable by the owner only;
// an existing folder is no error. A non-folder in its place is an error.
void klasor_olustur(const std::filesystem::path& yol);

// Makes an existing folder of the running user readable by everyone and writable by it alone
// (one an earlier run made owner-only); anything else is left as it is. Throws std::system_error.
void herkese_okunur(const std::filesystem::path& yol);

// Whether the running user may write through an existing folder. Anyone else who can change it
// can plant links that redirect our files (the program runs elevated). Throws std::system_error
// when the folder cannot be examined.
enum class KlasorGuveni {
  yok,                  // nothing there
  guvenli,              // a folder of the running user that no one else may write
  baskasinin,           // owned by someone else
  baskalari_yazabilir,  // others may create, delete or rename entries in it
  klasor_degil,         // a link or a file
  devralinabilir,       // Windows: made by the administrators, others' write rights only
                        // inherited from the folder above; klasoru_devral makes it ours
};
KlasorGuveni klasor_guveni(const std::filesystem::path& yol);

// Takes over a folder klasor_guveni answers devralinabilir for: the program's own access rights,
// unless something inside was made by someone else (false: refused, nothing changed). Throws
// std::system_error when it cannot be done (on Linux, which never answers devralinabilir,
// always).
bool klasoru_devral(const std::filesystem::path& yol);

// The same for every existing ancestor of yol (yol itself excluded), from the root down: each must
// be a real folder owned by the system's administrator or the running user that no one else may
// change, unless only its entries' owners may delete them (the sticky bit, as /tmp has). The
// first failing one gives the answer; guvenli when all pass or the rest does not exist yet.
// Throws std::system_error when one cannot be examined.
KlasorGuveni ust_klasor_guveni(const std::filesystem::path& yol);

// Whether a file can be made in an existing folder now: a nameless or at once deleted trial file,
// nothing left behind. The system's error (read-only, full, denied), or no error.
std::error_code yazma_denemesi(const std::filesystem::path& klasor) noexcept;

// Reading a data, language or help file: only a regular file (a link to one included) is opened,
// and never in a way that can block. A FIFO, a device or a socket in its place counts as absent
// (ENOENT), a folder is EISDIR. The descriptor, or -1 with the system's error in hata.
int okuma_ac(const std::filesystem::path& yol, int& hata) noexcept;
// Up to n bytes: their count, 0 at the end, -1 on an error.
long long oku(int fd, char* hedef, std::size_t n) noexcept;

// The log's file: opened for appending, as a descriptor the caller keeps; a link or anything
// but a regular file in its place is refused (ELOOP for a link). None of these throw; a failure
// is -1 (errno says why), std::nullopt or false.
int ekleme_ac(const std::filesystem::path& yol) noexcept;
std::optional<std::int64_t> boyut(int fd) noexcept;
// Writes all of veri at the end of the file.
bool ekle(int fd, std::string_view veri) noexcept;
void kapat(int fd) noexcept;

}  // namespace norvasta::platform::dosya
