#include "norvasta/platform/linux/kullanici_dosyasi.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace norvasta::platform::kullanici_dosyasi {
namespace {

constexpr auto SURE = std::chrono::seconds(20);

std::error_code sistem(int hata) { return {hata, std::generic_category()}; }

class Tanitici {
 public:
  explicit Tanitici(int fd = -1) : fd_(fd) {}
  ~Tanitici() {
    if (fd_ >= 0) ::close(fd_);
  }
  Tanitici(const Tanitici&) = delete;
  Tanitici& operator=(const Tanitici&) = delete;
  int get() const { return fd_; }
  int birak() { return std::exchange(fd_, -1); }
  void degistir(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The user's file rights on this thread alone: the kernel keeps credentials per thread, and the
// C library's wrappers would hand them to every thread of the process, so the system calls are
// made directly. Leaving root's file-system user drops root's file capabilities with it.
std::error_code kimlik_al(const surec::MasaustuKullanicisi& k) {
  if (k.uid == ::geteuid()) return {};
  std::vector<gid_t> gruplar = k.gruplar;
  if (gruplar.empty()) gruplar.push_back(k.gid);
  if (::syscall(SYS_setgroups, gruplar.size(), gruplar.data()) != 0) return sistem(errno);
  ::syscall(SYS_setfsgid, k.gid);
  ::syscall(SYS_setfsuid, k.uid);
  // Each call answers the value before it; an impossible one changes nothing and tells the current.
  const auto fsgid = static_cast<gid_t>(::syscall(SYS_setfsgid, static_cast<gid_t>(-1)));
  const auto fsuid = static_cast<uid_t>(::syscall(SYS_setfsuid, static_cast<uid_t>(-1)));
  if (fsuid != k.uid || fsgid != k.gid) return sistem(EPERM);
  return {};
}

bool tek_ad_mi(const std::string& ad) {
  return !ad.empty() && ad != "." && ad != ".." && ad.find('/') == std::string::npos &&
         ad.find('\0') == std::string::npos;
}

// The folder that holds the file, opened from the home down. Missing folders are made when
// olustur is set; otherwise a missing one gives -1 and no error.
int klasoru_ac(const Yer& yer, bool olustur, std::error_code& hata) {
  for (const auto& ad : yer.klasorler) {
    if (!tek_ad_mi(ad)) {
      hata = sistem(EINVAL);
      return -1;
    }
  }
  Tanitici fd(::open(yer.kullanici.ev.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    hata = sistem(errno);
    return -1;
  }
  for (const auto& ad : yer.klasorler) {
    int alt = ::openat(fd.get(), ad.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (alt < 0 && errno == ENOENT && olustur) {
      if (::mkdirat(fd.get(), ad.c_str(), 0700) != 0 && errno != EEXIST) {
        hata = sistem(errno);
        return -1;
      }
      alt = ::openat(fd.get(), ad.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (alt < 0) {
      int e = errno;
      // A link in the way is refused as a link, and anything else that is not a folder as such.
      struct stat st {};
      if (e == ENOTDIR && ::fstatat(fd.get(), ad.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) e = ELOOP;
      if (e != ENOENT || olustur) hata = sistem(e);
      return -1;
    }
    fd.degistir(alt);
  }
  return fd.birak();
}

Okunan oku_burada(const Yer& yer, std::size_t sinir) {
  Okunan o;
  Tanitici klasor(klasoru_ac(yer, false, o.hata));
  if (klasor.get() < 0) return o;
  // Not blocking: a pipe planted under the name must not hold the caller.
  Tanitici fd(::openat(klasor.get(), yer.ad.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno != ENOENT) o.hata = sistem(errno);
    return o;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    o.hata = sistem(errno);
    return o;
  }
  if (!S_ISREG(st.st_mode)) {
    o.hata = sistem(EINVAL);
    return o;
  }
  if (static_cast<std::size_t>(st.st_size) > sinir) {
    o.hata = sistem(EFBIG);
    return o;
  }
  std::string icerik;
  char tampon[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), tampon, sizeof tampon);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      o.hata = sistem(errno);
      return o;
    }
    if (n == 0) break;
    icerik.append(tampon, static_cast<std::size_t>(n));
    if (icerik.size() > sinir) {
      o.hata = sistem(EFBIG);
      return o;
    }
  }
  o.icerik = std::move(icerik);
  return o;
}

bool hepsini_yaz(int fd, std::string_view veri) {
  while (!veri.empty()) {
    const ssize_t n = ::write(fd, veri.data(), veri.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    veri.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::error_code yaz_burada(const Yer& yer, std::string_view icerik) {
  std::error_code hata;
  Tanitici klasor(klasoru_ac(yer, true, hata));
  if (klasor.get() < 0) return hata;
  // Hidden and without the entry's ending, so nothing reads it as an entry meanwhile.
  const std::string gecici = "." + yer.ad + ".yeni";
  constexpr int KIP = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  Tanitici fd(::openat(klasor.get(), gecici.c_str(), KIP, 0644));
  if (fd.get() < 0 && errno == EEXIST) {
    // Left by an earlier try, or planted: the name only is removed, never what it points to.
    if (::unlinkat(klasor.get(), gecici.c_str(), 0) != 0) return sistem(errno);
    fd.degistir(::openat(klasor.get(), gecici.c_str(), KIP, 0644));
  }
  if (fd.get() < 0) return sistem(errno);
  int e = 0;
  if (!hepsini_yaz(fd.get(), icerik) || ::fsync(fd.get()) != 0) e = errno != 0 ? errno : EIO;
  if (::close(fd.birak()) != 0 && e == 0) e = errno;
  if (e == 0 && ::renameat(klasor.get(), gecici.c_str(), klasor.get(), yer.ad.c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlinkat(klasor.get(), gecici.c_str(), 0);
    return sistem(e);
  }
  ::fsync(klasor.get());
  return {};
}

std::error_code sil_burada(const Yer& yer) {
  std::error_code hata;
  Tanitici klasor(klasoru_ac(yer, false, hata));
  if (klasor.get() < 0) return hata;
  if (::unlinkat(klasor.get(), yer.ad.c_str(), 0) != 0 && errno != ENOENT) return sistem(errno);
  return {};
}

struct Paylasilan {
  std::mutex kilit;
  std::condition_variable bitti_cv;
  bool bitti = false;
  Okunan sonuc;
};

// Runs the work on a thread that takes the user's identity first; the identity ends with it.
Okunan kullanici_olarak(const Yer& yer, std::function<Okunan(const Yer&)> is) {
  if (!tek_ad_mi(yer.ad)) return {sistem(EINVAL), std::nullopt};
  auto p = std::make_shared<Paylasilan>();
  std::thread t;
  try {
    t = std::thread([p, yer, is = std::move(is)] {
      Okunan s;
      try {
        s.hata = kimlik_al(yer.kullanici);
        if (!s.hata) s = is(yer);
      } catch (const std::bad_alloc&) {
        s = {sistem(ENOMEM), std::nullopt};
      } catch (...) {
        s = {sistem(EIO), std::nullopt};
      }
      {
        std::lock_guard k(p->kilit);
        p->sonuc = std::move(s);
        p->bitti = true;
      }
      p->bitti_cv.notify_all();
    });
  } catch (const std::system_error& e) {
    return {e.code(), std::nullopt};
  }
  std::unique_lock k(p->kilit);
  if (!p->bitti_cv.wait_for(k, SURE, [&] { return p->bitti; })) {
    k.unlock();
    t.detach();  // it owns what it still touches
    return {sistem(ETIMEDOUT), std::nullopt};
  }
  Okunan sonuc = std::move(p->sonuc);
  k.unlock();
  t.join();
  return sonuc;
}

}  // namespace

Okunan oku(const Yer& yer, std::size_t sinir) {
  return kullanici_olarak(yer, [sinir](const Yer& y) { return oku_burada(y, sinir); });
}

std::error_code yaz(const Yer& yer, std::string_view icerik) {
  return kullanici_olarak(yer, [metin = std::string(icerik)](const Yer& y) { return Okunan{yaz_burada(y, metin), {}}; })
      .hata;
}

std::error_code sil(const Yer& yer) {
  return kullanici_olarak(yer, [](const Yer& y) { return Okunan{sil_burada(y), {}}; }).hata;
}

}  // namespace norvasta::platform::kullanici_dosyasi
