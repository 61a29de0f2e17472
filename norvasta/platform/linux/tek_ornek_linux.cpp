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

// The folder of the lock file: ours alone, and so are its parents.
bool klasor_hazir(const std::filesystem::path& klasor) {
  try {
    if (dosya::ust_klasor_guveni(klasor) != dosya::KlasorGuveni::guvenli) return false;
    if (::mkdir(klasor.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return dosya::klasor_guveni(klasor) == dosya::KlasorGuveni::guvenli;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

// A flock on a file in a root-owned folder under /run: the kernel drops it when the process ends,
// however it ends, and it holds whatever state the data folder is in.
Sonuc kilitle(std::string_view ad, const std::filesystem::path& klasor) {
  if (!klasor_hazir(klasor)) return Sonuc::olusturulamadi;
  std::string dosya_adi(ad);
  for (char& c : dosya_adi) {
    if (c == '\\' || c == '/') c = '_';
  }
  const auto yol = klasor / (dosya_adi + ".kilit");
  const int fd = ::open(yol.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Sonuc::olusturulamadi;
  int rc = 0;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return Sonuc::alindi;  // fd stays open for the life of the process
  const int hata = errno;
  ::close(fd);
  return hata == EWOULDBLOCK ? Sonuc::baskasinda : Sonuc::olusturulamadi;
}

}  // namespace norvasta::platform::tek_ornek
