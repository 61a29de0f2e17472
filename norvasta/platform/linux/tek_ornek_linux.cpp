#include "norvasta/platform/tek_ornek.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace norvasta::platform::tek_ornek {

// A flock on a file in the data folder: the kernel drops it when the process ends, however it
// ends, and the data folder is machine-wide and owner-only.
Sonuc kilitle(std::string_view ad, const std::filesystem::path& klasor) {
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
