#pragma once

namespace norvasta::arayuz::yardim_penceresi {}  // namespace norvasta::arayuz::yardim_penceresi
