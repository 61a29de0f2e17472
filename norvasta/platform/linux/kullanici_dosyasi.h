#pragma once
// Linux only: one file in a folder below a desktop user's home, read, written and removed with
// that user's own file rights, never root's: the program runs as root, and whatever the user
// placed in the home (a link, a folder of someone else's) must not let it write where the user
// could not. No folder on the way below the home, nor the file, may be a link. Each call runs on a
// thread of its own that takes the user's identity and ends with it; the caller waits for it at
// most 20 s (a home on a network share that hangs), then gives up with a time-out.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "norvasta/platform/linux/surec_linux.h"

namespace norvasta::platform::kullanici_dosyasi {

struct Yer {
  surec::MasaustuKullanicisi kullanici;
  std::vector<std::string> klasorler;  // below the home, outermost first; each a single name
  std::string ad;                      // the file's name in the last of them
};

struct Okunan {
  std::error_code hata;               // why it could not be read
  std::optional<std::string> icerik;  // std::nullopt without an error: there is no such file
};

// The whole file, at most sinir bytes (a larger one is an error, as is anything but a plain file).
Okunan oku(const Yer& yer, std::size_t sinir);

// Replaces the file in one step: a temporary file in the same folder, forced to disk, then renamed
// over it. Missing folders are made, owner-only, as the user.
std::error_code yaz(const Yer& yer, std::string_view icerik);

// Removes the file; one that is not there is no error.
std::error_code sil(const Yer& yer);

}  // namespace norvasta::platform::kullanici_dosyasi
