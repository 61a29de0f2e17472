#pragma once
// Inside the rule commands: what the single-rule commands and the profile apply share.

#include <optional>
#include <string>
#include <system_error>

#include <QString>

#include "norvasta/sistem/sonuc.h"

namespace norvasta::sistem::motor {

// The rules file holds UTF-8 only, and Linux reports paths as raw bytes.
bool kaydedilebilir(const std::string& anahtar, const std::optional<std::string>& yol, const std::string& ad);
// No path, for a block or an unblock, with or without a name to show.
QString yol_yok(const std::string& ad, bool engelle_mi);
// The answer to a rules file that could not be written (logged): nothing was changed.
Sonuc depolama_hatasi(const std::system_error& e);

}  // namespace norvasta::sistem::motor
