#pragma once
// Text helpers that must give the same answer on every OS: UTF-8/UTF-16 conversion and the
// invariant lower-case mapping used for application keys (stored, so it must never change).

#include <string>
#include <string_view>

namespace norvasta::platform::harf {

// Invalid UTF-8 sequences become U+FFFD; never throws.
std::u16string utf16(std::string_view utf8);
// Lone surrogates become U+FFFD; never throws.
std::string utf8(std::u16string_view utf16);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool gecerli_utf8(std::string_view bayt);

// Invariant lower-casing, one UTF-16 unit at a time (length-preserving): A-Z always to a-z,
// never a dotless i, and the user's language never changes the result.
std::u16string degismez_kucuk(std::u16string_view metin);

// NTFS's letter-case folding, one UTF-16 unit at a time (length-preserving), pure and the same on
// every OS: only letters whose upper and lower case are each other's fold, to the lower one (A and
// a, Σ and σ); İ, I and ı stay three letters (only I and i are one), as do the Kelvin sign and k,
// and characters outside the Basic Multilingual Plane never fold.
std::u16string ntfs_kucuk(std::u16string_view metin);

// Full Unicode case folding of well-formed UTF-8, locale-independent, for sorting names without
// regard to case. Where the OS has no full folding, invariant lower-casing stands in.
std::string katla(std::string_view utf8);

}  // namespace norvasta::platform::harf
