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

// A path from UTF-8 text, and back. std::filesystem::path's narrow form is the ANSI code page on
// Windows, so every path made from or shown as our UTF-8 text goes through these.
std::filesystem::path utf8_yol(std::string_view utf8);
std::string utf8_metni(const std::filesystem::path& yol);

// The OS's own join.
std::filesystem::path yerel_birlestir(const std::filesystem::path& bas, std::string_view son);

}  // namespace norvasta::platform::yol
