#include "norvasta/platform/tek_ornek.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "norvasta/platform/dosya.h"

namespace norvasta::platform::tek_ornek {
namespace {

Sonuc guvenden(dosya::KlasorGuveni g) {
  switch (g) {
    case dosya::KlasorGuveni::klasor_degil: return Sonuc::klasor_degil;
    case dosya::KlasorGuveni::baskasinin: return Sonuc::klasor_baskasinin;
    case dosya::KlasorGuveni::baskalari_yazabilir:
    case dosya::KlasorGuveni::devralinabilir: return Sonuc::klasor_acik;
    case dosya::KlasorGuveni::yok:
    case dosya::KlasorGuveni::guvenli: break;
  }
  return Sonuc::alindi;
}

Sonuc sistem_hatasi(int kod, std::error_code* hata) {
  if (hata != nullptr) *hata = {kod, std::generic_category()};
  return Sonuc::olusturulamadi;
}

// The folder of the lock file: ours alone, and so are its parents. alindi when it is fit.
Sonuc klasor_hazir(const std::filesystem::path& klasor, std::error_code* hata) {
  try {
    if (const Sonuc s = guvenden(dosya::ust_klasor_guveni(klasor)); s != Sonuc::alindi) return s;
  } catch (const std::system_error& e) {
    if (hata != nullptr) *hata = e.code();
    return Sonuc::olusturulamadi;
  }
  if (::mkdir(klasor.c_str(), 0700) != 0 && errno != EEXIST) return sistem_hatasi(errno, hata);
  struct stat st {};
  if (::lstat(klasor.c_str(), &st) != 0) return sistem_hatasi(errno, hata);
  if (!S_ISDIR(st.st_mode)) return Sonuc::klasor_degil;
  if (st.st_uid != ::geteuid()) return Sonuc::klasor_baskasinin;
  // Read rights alone would let others watch the lock; any other right lets them change it.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return Sonuc::klasor_acik;
  return Sonuc::alindi;
}

}  // namespace

// A flock on a file in a root-owned folder under /run: the kernel drops it when the process ends,
// however it ends, and it holds whatever state the data folder is in.
Sonuc kilitle(std::string_view ad, const std::filesystem::path& klasor, std::error_code* hata) {
  if (const Sonuc s = klasor_hazir(klasor, hata); s != Sonuc::alindi) return s;
  std::string dosya_adi;
  try {
    dosya_adi.assign(ad);
  } catch (const std::exception&) {
    return sistem_hatasi(ENOMEM, hata);
  }
  for (char& c : dosya_adi) {
    if (c == '\\' || c == '/') c = '_';
  }
  const auto yol = klasor / (dosya_adi + ".kilit");
  // Without blocking: a FIFO planted in its place must not hold start-up.
  const int fd = ::open(yol.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    const int kod = errno;
    struct stat st {};
    if (kod == ELOOP || (::lstat(yol.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) return Sonuc::dosya_degil;
    return sistem_hatasi(kod, hata);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int kod = errno;
    ::close(fd);
    return sistem_hatasi(kod, hata);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Sonuc::dosya_degil;
  }
  int rc = 0;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return Sonuc::alindi;  // fd stays open for the life of the process
  const int kod = errno;
  ::close(fd);
  return kod == EWOULDBLOCK ? Sonuc::baskasinda : sistem_hatasi(kod, hata);
}

}  // namespace norvasta::platform::tek_ornek
