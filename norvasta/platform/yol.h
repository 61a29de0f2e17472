#pragma once
// Path joins: the native one for real file access, and the Windows one as a pure function
// (stored keys and Windows paths must come out the same on every OS).

#include <filesystem>
#include <string>
#include <string_view>

namespace norvasta::platform::yol {

// Windows join: a "\" between the parts unless the first is empty, ends in "\" or "/",
// or is a bare drive ("C:"). Nothing is normalised or checked.
std::string windows_birlestir(std::string_view bas, std::string_view son);

// A Linux file name is bytes and need not be well-formed UTF-8, while keys, data files and the
// window hold UTF-8 text. A path that is well-formed UTF-8 is its own text, unchanged. In one
// that is not, each byte that is not part of a well-formed character, and each byte of a
// character in U+EF80..U+EFFF, is written as the private-use character U+EF00 + byte; the text
// turns back into the same bytes. Only a well-formed path that itself holds those characters in
// an order that reads back as malformed bytes shares its text with another path.
// Pure and the same on every OS (Windows paths come from UTF-16 and are always well-formed).
std::string yol_metni(std::string_view bayt);
std::string yol_baytlari(std::string_view metin);
// What the window shows of such a text: U+FFFD for each byte that is not well-formed UTF-8, as
// for any other malformed text.
std::string gorunen_yol(std::string_view metin);
// The toolkit's file dialog names a file by such a shown text. On Linux: the text of the one path
// whose shown form it is, found through the folders' entries; the text itself when it names a
// file as it is, or when no one path or more than one fits. On Windows the text itself.
std::string gorunenden_bul(std::string_view metin);

// A path from UTF-8 text, and back. std::filesystem::path's narrow form is the ANSI code page on
// Windows, so every path made from or shown as our UTF-8 text goes through these; on Linux they
// turn the text into the file's real bytes and back (yol_baytlari, yol_metni).
std::filesystem::path utf8_yol(std::string_view utf8);
std::string utf8_metni(const std::filesystem::path& yol);

// The file name of a path as passed: after its last separator (a backslash or "/", or a bare
// drive's colon), except in a Linux path (absolute, on Linux), where a backslash is a character of
// a name and "/" alone separates.
std::string dosya_adi(std::string_view yol);

// A path with its short names (8.3, PROGRA~1) replaced by their long forms, as the file system
// knows them; unchanged where it names no file, and on systems without short names. The one place
// that reads the disk for a key: applied before yol_anahtari where a path comes from outside.
std::string uzun_yol(std::string_view utf8);

// The OS's own join.
std::filesystem::path yerel_birlestir(const std::filesystem::path& bas, std::string_view son);

}  // namespace norvasta::platform::yol
