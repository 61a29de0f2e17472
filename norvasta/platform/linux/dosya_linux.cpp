#include "norvasta/platform/dosya.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvasta::platform::dosya {
namespace {

[[noreturn]] void hata(const char* islem) { throw std::system_error(errno, std::generic_category(), islem); }

}  // namespace

YazmaDosyasi::YazmaDosyasi(const std::filesystem::path& yol) {
  // Without blocking, and only a regular file: a FIFO or a device in the place of a temporary
  // file must neither hold the write nor receive it.
  fd_ = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd_ < 0) hata("open");
  struct stat st {};
  int kod = ::fstat(fd_, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : ENXIO;
  // Readable by the desktop user whatever the umask: nothing in the data files is secret.
  if (kod == 0 && (st.st_mode & 07777) != 0644 && ::fchmod(fd_, 0644) != 0) kod = errno;
  if (kod != 0) {
    ::close(fd_);
    fd_ = -1;
    throw std::system_error(kod, std::generic_category(), "open");
  }
}

YazmaDosyasi::YazmaDosyasi(const std::filesystem::path& yol, Yeni) {
  fd_ = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) hata("open");
}

YazmaDosyasi::~YazmaDosyasi() {
  if (fd_ >= 0) ::close(fd_);
}

void YazmaDosyasi::yaz(std::string_view veri) {
  while (!veri.empty()) {
    const ssize_t n = ::write(fd_, veri.data(), veri.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      hata("write");
    }
    veri.remove_prefix(static_cast<std::size_t>(n));
  }
}

void YazmaDosyasi::diske_yaz() {
  // write() has no user-space buffer here, so the data is already with the OS.
  if (::fsync(fd_) != 0) hata("fsync");
}

void YazmaDosyasi::kapat() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) hata("close");
}

void yerine_koy(const std::filesystem::path& kaynak, const std::filesystem::path& hedef) {
  if (::rename(kaynak.c_str(), hedef.c_str()) != 0) hata("rename");
}

bool bos_yere_tasi(const std::filesystem::path& kaynak, const std::filesystem::path& hedef) {
  if (::renameat2(AT_FDCWD, kaynak.c_str(), AT_FDCWD, hedef.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // A file system without the flag: a second name is made only where none is, then the first goes.
  if (errno != EINVAL && errno != ENOSYS) hata("renameat2");
  if (::link(kaynak.c_str(), hedef.c_str()) != 0) {
    if (errno == EEXIST) return false;
    hata("link");
  }
  if (::unlink(kaynak.c_str()) != 0) hata("unlink");
  return true;
}

void klasor_olustur(const std::filesystem::path& yol) {
  if (yol.empty()) return;
  struct stat st {};
  if (::stat(yol.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw std::system_error(ENOTDIR, std::generic_category(), "mkdir");
    return;
  }
  const auto ust = yol.parent_path();
  if (!ust.empty() && ust != yol) klasor_olustur(ust);
  // Readable by everyone, writable by its owner alone: the program runs elevated.
  if (::mkdir(yol.c_str(), 0755) != 0 && errno != EEXIST) hata("mkdir");
  if (::stat(yol.c_str(), &st) != 0) hata("stat");
  if (!S_ISDIR(st.st_mode)) throw std::system_error(ENOTDIR, std::generic_category(), "mkdir");
  if ((st.st_mode & 07777) != 0755 && st.st_uid == ::geteuid() && ::chmod(yol.c_str(), 0755) != 0) hata("chmod");
}

void herkese_okunur(const std::filesystem::path& yol) {
  struct stat st {};
  if (::lstat(yol.c_str(), &st) != 0) hata("lstat");
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) == 0755) return;
  if (::chmod(yol.c_str(), 0755) != 0) hata("chmod");
}

bool klasoru_devral(const std::filesystem::path&) {
  throw std::system_error(std::make_error_code(std::errc::operation_not_supported), "klasoru_devral");
}

KlasorGuveni klasor_guveni(const std::filesystem::path& yol) {
  struct stat st {};
  if (::lstat(yol.c_str(), &st) != 0) {
    if (errno == ENOENT) return KlasorGuveni::yok;
    hata("lstat");
  }
  if (!S_ISDIR(st.st_mode)) return KlasorGuveni::klasor_degil;
  if (st.st_uid != ::geteuid()) return KlasorGuveni::baskasinin;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return KlasorGuveni::baskalari_yazabilir;
  return KlasorGuveni::guvenli;
}

KlasorGuveni ust_klasor_guveni(const std::filesystem::path& yol) {
  auto tam = std::filesystem::absolute(yol).lexically_normal();
  if (!tam.has_filename()) tam = tam.parent_path();
  std::filesystem::path ata;
  for (const auto& parca : tam.parent_path()) {
    ata /= parca;
    struct stat st {};
    if (::lstat(ata.c_str(), &st) != 0) {
      if (errno == ENOENT) return KlasorGuveni::guvenli;  // we create the rest, owner-only
      hata("lstat");
    }
    if (!S_ISDIR(st.st_mode)) return KlasorGuveni::klasor_degil;
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return KlasorGuveni::baskasinin;
    // Others may add entries under a sticky folder, but never move or delete ours.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
      return KlasorGuveni::baskalari_yazabilir;
    }
  }
  return KlasorGuveni::guvenli;
}

std::error_code yazma_denemesi(const std::filesystem::path& klasor) noexcept {
  int fd = ::open(klasor.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return {errno, std::generic_category()};
  // A file system without nameless files: a named one, removed at once.
  try {
    for (int i = 0; i < 100; ++i) {
      const auto deneme = klasor / (".yazma-" + std::to_string(::getpid()) + "-" + std::to_string(i));
      fd = ::open(deneme.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::close(fd);
        ::unlink(deneme.c_str());
        return {};
      }
      if (errno != EEXIST) return {errno, std::generic_category()};
    }
  } catch (const std::exception&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
  return std::make_error_code(std::errc::file_exists);
}

}  // namespace norvasta::platform::dosya

namespace norvasta::platform::dosya {

int okuma_ac(const std::filesystem::path& yol, int& hata) noexcept {
  // Looked at before it is opened: opening a device can itself act, and a FIFO can block.
  struct stat st {};
  if (::stat(yol.c_str(), &st) != 0) {
    hata = errno;
    return -1;
  }
  hata = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
  if (!S_ISREG(st.st_mode)) return -1;
  const int fd = ::open(yol.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    hata = errno;
    return -1;
  }
  // Swapped between the look and the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    hata = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
    return -1;
  }
  return fd;
}

long long oku(int fd, char* hedef, std::size_t n) noexcept {
  for (;;) {
    const ssize_t r = ::read(fd, hedef, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

int ekleme_ac(const std::filesystem::path& yol) noexcept {
  // Without blocking: a FIFO in its place would hold the open until someone reads it.
  const int fd = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                        0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENXIO;
    return -1;
  }
  // Readable by the desktop user (a file an earlier run made owner-only too); writable by us.
  if ((st.st_mode & 07777) != 0644 && st.st_uid == ::geteuid()) ::fchmod(fd, 0644);
  return fd;
}

std::optional<std::int64_t> boyut(int fd) noexcept {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

bool ekle(int fd, std::string_view veri) noexcept {
  while (!veri.empty()) {
    const ssize_t n = ::write(fd, veri.data(), veri.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    veri.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void kapat(int fd) noexcept {
  if (fd >= 0) ::close(fd);
}

}  // namespace norvasta::platform::dosya
