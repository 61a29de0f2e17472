#include "norvasta/platform/hata_no.h"

#include <array>
#include <utility>

namespace norvasta::platform::hata_no {

std::optional<int> windows_karsiligi(unsigned long kod) {
  // The Windows codes that file access, folder creation and replacing a file report.
  static constexpr std::array<std::pair<unsigned long, std::errc>, 24> TABLO{{
      {2, std::errc::no_such_file_or_directory},    // ERROR_FILE_NOT_FOUND
      {3, std::errc::no_such_file_or_directory},    // ERROR_PATH_NOT_FOUND
      {4, std::errc::too_many_files_open},          // ERROR_TOO_MANY_OPEN_FILES
      {5, std::errc::permission_denied},            // ERROR_ACCESS_DENIED
      {6, std::errc::bad_file_descriptor},          // ERROR_INVALID_HANDLE
      {8, std::errc::not_enough_memory},            // ERROR_NOT_ENOUGH_MEMORY
      {14, std::errc::not_enough_memory},           // ERROR_OUTOFMEMORY
      {15, std::errc::no_such_file_or_directory},   // ERROR_INVALID_DRIVE
      {17, std::errc::cross_device_link},           // ERROR_NOT_SAME_DEVICE
      {19, std::errc::read_only_file_system},       // ERROR_WRITE_PROTECT
      {23, std::errc::io_error},                    // ERROR_CRC
      {32, std::errc::permission_denied},           // ERROR_SHARING_VIOLATION
      {33, std::errc::permission_denied},           // ERROR_LOCK_VIOLATION
      {39, std::errc::no_space_on_device},          // ERROR_HANDLE_DISK_FULL
      {80, std::errc::file_exists},                 // ERROR_FILE_EXISTS
      {82, std::errc::permission_denied},           // ERROR_CANNOT_MAKE
      {87, std::errc::invalid_argument},            // ERROR_INVALID_PARAMETER
      {109, std::errc::broken_pipe},                // ERROR_BROKEN_PIPE
      {112, std::errc::no_space_on_device},         // ERROR_DISK_FULL
      {145, std::errc::directory_not_empty},        // ERROR_DIR_NOT_EMPTY
      {183, std::errc::file_exists},                // ERROR_ALREADY_EXISTS
      {206, std::errc::filename_too_long},          // ERROR_FILENAME_EXCED_RANGE
      {267, std::errc::not_a_directory},            // ERROR_DIRECTORY
      {1117, std::errc::io_error},                  // ERROR_IO_DEVICE
  }};
  for (const auto& [windows, karsilik] : TABLO) {
    if (windows == kod) return static_cast<int>(karsilik);
  }
  return std::nullopt;
}

std::optional<int> errno_numarasi(const std::error_code& hata) {
  if (!hata) return std::nullopt;
  if (hata.category() == std::generic_category()) return hata.value();
  if (hata.category() == std::system_category()) {
#ifdef _WIN32
    // The system category holds Windows codes there, and this library maps none of them.
    return windows_karsiligi(static_cast<unsigned long>(hata.value()));
#else
    return hata.value();
#endif
  }
  return std::nullopt;
}

}  // namespace norvasta::platform::hata_no
