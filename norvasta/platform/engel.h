#pragma once
// What enforces the firewall layer's blocks where the system firewall is not used: the programs
// to cut off, by executable path, each with the directions of its rules. The set handed over
// replaces the previous one; an empty set lifts every block. Blocks hold while the object lives.

#include <optional>
#include <string>
#include <vector>

namespace norvasta::platform::engel {

struct Engel {
  std::string exe_yolu;
  bool giden = false;  // connections the program opens
  bool gelen = false;  // connections opened to it
};

class Uygulayici {
 public:
  virtual ~Uygulayici() = default;
  // Replaces the enforced set; the system's text of the first failure, nullopt when in force.
  // Called from one thread at a time.
  virtual std::optional<std::string> ayarla(const std::vector<Engel>& engeller) = 0;
};

}  // namespace norvasta::platform::engel
