#pragma once

namespace norvasta::arayuz::karsilama {}  // namespace norvasta::arayuz::karsilama
