#include "norvasta/platform/dosya.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "norvasta/platform/win/guvenlik_win.h"
#include "norvasta/platform/yol.h"
#include "norvasta/platform/win/win_ic.h"

namespace norvasta::platform::dosya {
namespace {

[[noreturn]] void crt_hatasi(const char* islem) { throw std::system_error(errno, std::generic_category(), islem); }

// Binary (no CR LF translation) and not inherited by the tools we start.
constexpr int KIP = _O_BINARY | _O_NOINHERIT;

}  // namespace

YazmaDosyasi::YazmaDosyasi(const std::filesystem::path& yol) {
  fd_ = ::_wopen(yol.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | KIP, _S_IREAD | _S_IWRITE);
  if (fd_ < 0) crt_hatasi("open");
}

YazmaDosyasi::YazmaDosyasi(const std::filesystem::path& yol, Yeni) {
  fd_ = ::_wopen(yol.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | KIP, _S_IREAD | _S_IWRITE);
  if (fd_ < 0) crt_hatasi("open");
}

YazmaDosyasi::~YazmaDosyasi() {
  if (fd_ >= 0) ::_close(fd_);
}

void YazmaDosyasi::yaz(std::string_view veri) {
  if (!ekle(fd_, veri)) crt_hatasi("write");
}

void YazmaDosyasi::diske_yaz() {
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  if (h == INVALID_HANDLE_VALUE) crt_hatasi("flush");
  if (!::FlushFileBuffers(h)) win::hata_at("FlushFileBuffers");
}

void YazmaDosyasi::kapat() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::_close(fd) != 0) crt_hatasi("close");
}

void yerine_koy(const std::filesystem::path& kaynak, const std::filesystem::path& hedef) {
  if (!::MoveFileExW(kaynak.c_str(), hedef.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    win::hata_at("MoveFileExW");
  }
}

bool bos_yere_tasi(const std::filesystem::path& kaynak, const std::filesystem::path& hedef) {
  if (::MoveFileExW(kaynak.c_str(), hedef.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD kod = ::GetLastError();
  if (kod == ERROR_ALREADY_EXISTS || kod == ERROR_FILE_EXISTS) return false;
  win::hata_at("MoveFileExW", kod);
}

void klasor_olustur(const std::filesystem::path& yol) {
  if (yol.empty()) return;
  const DWORD oz = ::GetFileAttributesW(yol.c_str());
  if (oz != INVALID_FILE_ATTRIBUTES) {
    if ((oz & FILE_ATTRIBUTE_DIRECTORY) == 0) win::hata_at("mkdir", ERROR_DIRECTORY);
    return;
  }
  const auto ust = yol.parent_path();
  if (!ust.empty() && ust != yol) klasor_olustur(ust);
  // Administrators and SYSTEM only: the program runs elevated.
  win::GuvenlikTanimi tanim = win::yonetici_tanimi();
  SECURITY_ATTRIBUTES sa{sizeof sa, tanim.get(), FALSE};
  if (!::CreateDirectoryW(yol.c_str(), &sa)) {
    const DWORD kod = ::GetLastError();
    if (kod != ERROR_ALREADY_EXISTS) win::hata_at("CreateDirectoryW", kod);
  }
  const DWORD sonra = ::GetFileAttributesW(yol.c_str());
  if (sonra == INVALID_FILE_ATTRIBUTES) win::hata_at("GetFileAttributesW");
  if ((sonra & FILE_ATTRIBUTE_DIRECTORY) == 0) win::hata_at("mkdir", ERROR_DIRECTORY);
}

// Who may read is the folder's access list, set where klasor_olustur makes it.
void herkese_okunur(const std::filesystem::path&) {}

int okuma_ac(const std::filesystem::path& yol, int& hata) noexcept {
  struct _stat64 st {};
  if (::_wstat64(yol.c_str(), &st) != 0) {
    hata = errno;
    return -1;
  }
  hata = (st.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : ENOENT;
  if ((st.st_mode & _S_IFMT) != _S_IFREG) return -1;
  const int fd = ::_wopen(yol.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    hata = errno;
    return -1;
  }
  // A device name (NUL, CON) or a swap between the look and the open.
  if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    ::_close(fd);
    hata = ENOENT;
    return -1;
  }
  return fd;
}

long long oku(int fd, char* hedef, std::size_t n) noexcept {
  const unsigned parca = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
  return ::_read(fd, hedef, parca);
}

int ekleme_ac(const std::filesystem::path& yol) noexcept {
  // Shared for deleting and renaming too, as an open file is elsewhere: the log stays open while
  // its rotations are renamed and while someone removes the folder.
  HANDLE h = ::CreateFileW(yol.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY);
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

std::optional<std::int64_t> boyut(int fd) noexcept {
  struct _stat64 st {};
  if (::_fstat64(fd, &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

bool ekle(int fd, std::string_view veri) noexcept {
  while (!veri.empty()) {
    const unsigned parca = veri.size() > 0x40000000u ? 0x40000000u : static_cast<unsigned>(veri.size());
    const int n = ::_write(fd, veri.data(), parca);
    if (n <= 0) return false;
    veri.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void kapat(int fd) noexcept {
  if (fd >= 0) ::_close(fd);
}

KlasorGuveni klasor_guveni(const std::filesystem::path& yol) {
  const DWORD nitelik = ::GetFileAttributesW(yol.c_str());
  if (nitelik == INVALID_FILE_ATTRIBUTES) {
    const DWORD kod = ::GetLastError();
    if (kod == ERROR_FILE_NOT_FOUND || kod == ERROR_PATH_NOT_FOUND) return KlasorGuveni::yok;
    throw std::system_error(static_cast<int>(kod), std::system_category(), "GetFileAttributesW");
  }
  // A junction or link could point anywhere.
  if ((nitelik & FILE_ATTRIBUTE_DIRECTORY) == 0 || (nitelik & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return KlasorGuveni::klasor_degil;
  switch (win::klasor_denetle(yol)) {
    case win::KlasorDurumu::guvenli: return KlasorGuveni::guvenli;
    case win::KlasorDurumu::devralinabilir: return KlasorGuveni::devralinabilir;
    case win::KlasorDurumu::baska_sahip: return KlasorGuveni::baskasinin;
    case win::KlasorDurumu::baskasi_yazar: return KlasorGuveni::baskalari_yazabilir;
    case win::KlasorDurumu::okunamadi: break;
  }
  throw std::system_error(ERROR_ACCESS_DENIED, std::system_category(), "klasor_denetle");
}

bool klasoru_devral(const std::filesystem::path& yol) { return win::klasoru_devral(yol); }

// ProgramData lets every user create folders of their own in it, but not move or delete ours; the
// data folder's own rights, set when it is made, guard it.
KlasorGuveni ust_klasor_guveni(const std::filesystem::path&) { return KlasorGuveni::guvenli; }

std::error_code yazma_denemesi(const std::filesystem::path& klasor) noexcept {
  try {
    for (int i = 0; i < 100; ++i) {
      const auto deneme =
          klasor / (L".yazma-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(i));
      HANDLE h = ::CreateFileW(deneme.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return {};
      }
      const DWORD kod = ::GetLastError();
      if (kod != ERROR_FILE_EXISTS) return {static_cast<int>(kod), std::system_category()};
    }
  } catch (const std::exception&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
  return std::make_error_code(std::errc::file_exists);
}

}  // namespace norvasta::platform::dosya

namespace norvasta::platform::yol {

std::string uzun_yol(std::string_view utf8) {
  // Only a name with a tilde can be a short one: no other path asks the file system.
  if (utf8.find('~') == std::string_view::npos) return std::string(utf8);
  const std::wstring giren = win::genis(utf8);
  const DWORD n = ::GetLongPathNameW(giren.c_str(), nullptr, 0);
  if (n == 0) return std::string(utf8);
  std::wstring cikan(n, L'\0');
  const DWORD m = ::GetLongPathNameW(giren.c_str(), cikan.data(), n);
  if (m == 0 || m >= n) return std::string(utf8);
  cikan.resize(m);
  return win::dar(cikan);
}

}  // namespace norvasta::platform::yol
