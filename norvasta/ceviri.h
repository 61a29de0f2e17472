#pragma once
// Translation catalogue: every user-visible text is looked up by key in the language files
// beside the executable. A lookup never fails; it may run on the UI thread and the worker.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <QString>

namespace norvasta::ceviri {

// One named value for a "{name}" placeholder, in its ordinary text form.
class Deger {
 public:
  Deger(const QString& s) : metin_(s) {}                              // NOLINT(google-explicit-constructor)
  Deger(const char* s) : metin_(QString::fromUtf8(s)) {}              // NOLINT(google-explicit-constructor)
  Deger(std::string_view s) : metin_(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()))) {}  // NOLINT
  Deger(const std::string& s) : Deger(std::string_view(s)) {}         // NOLINT(google-explicit-constructor)
  Deger(int n) : metin_(QString::number(n)) {}                        // NOLINT(google-explicit-constructor)
  Deger(long n) : metin_(QString::number(n)) {}                       // NOLINT(google-explicit-constructor)
  Deger(long long n) : metin_(QString::number(n)) {}                  // NOLINT(google-explicit-constructor)
  Deger(unsigned n) : metin_(QString::number(n)) {}                   // NOLINT(google-explicit-constructor)
  Deger(unsigned long n) : metin_(QString::number(n)) {}              // NOLINT(google-explicit-constructor)
  Deger(unsigned long long n) : metin_(QString::number(n)) {}         // NOLINT(google-explicit-constructor)
  Deger(double d);                                                    // NOLINT(google-explicit-constructor)

  const QString& metin() const { return metin_; }

 private:
  QString metin_;
};

using Degerler = std::initializer_list<std::pair<std::string_view, Deger>>;

// The text of a key: active language, else English, else the key itself. Without values the
// text comes back exactly as found; with values each "{name}" is filled ("{{"/"}}" are single
// braces); a text that cannot be filled comes back unformatted.
QString D(std::string_view anahtar);
QString D(std::string_view anahtar, Degerler degerler);

}  // namespace norvasta::ceviri
