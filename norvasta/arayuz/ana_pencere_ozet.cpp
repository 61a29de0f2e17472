#include "norvasta/arayuz/ana_pencere.h"

namespace norvasta::arayuz::ana_pencere {}  // namespace norvasta::arayuz::ana_pencere
