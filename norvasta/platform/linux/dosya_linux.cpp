#include "norvasta/platform/dosya.h"

#include <cerrno>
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
  fd_ = ::open(yol.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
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

void klasor_olustur(const std::filesystem::path& yol) {
  if (yol.empty()) return;
  struct stat st {};
  if (::stat(yol.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw std::system_error(ENOTDIR, std::generic_category(), "mkdir");
    return;
  }
  const auto ust = yol.parent_path();
  if (!ust.empty() && ust != yol) klasor_olustur(ust);
  // Parents we create are owner-only too: the program runs elevated.
  if (::mkdir(yol.c_str(), 0700) != 0 && errno != EEXIST) hata("mkdir");
  if (::stat(yol.c_str(), &st) != 0) hata("stat");
  if (!S_ISDIR(st.st_mode)) throw std::system_error(ENOTDIR, std::generic_category(), "mkdir");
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

int ekleme_ac(const std::filesystem::path& yol) noexcept {
  return ::open(yol.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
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
