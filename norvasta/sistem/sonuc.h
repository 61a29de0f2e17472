#pragma once
// The answer of a command that changes the system on the user's request.

#include <exception>
#include <string_view>

#include <QString>

namespace norvasta::sistem {

struct Sonuc {
  bool tamam = false;
  QString mesaj;
};

// The failure of a write that raised e: the text of metin_anahtari with {hata} filled with the
// system's words for the error (its code's message, never the exception's text: that holds
// paths).
Sonuc yazilamadi(std::string_view metin_anahtari, const std::exception& e);

}  // namespace norvasta::sistem
