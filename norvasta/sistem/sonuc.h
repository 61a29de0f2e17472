#pragma once
// The answer of a command that changes the system on the user's request.

#include <QString>

namespace norvasta::sistem {

struct Sonuc {
  bool tamam = false;
  QString mesaj;
};

}  // namespace norvasta::sistem
