#pragma once

namespace norvasta::arayuz::ayarlar_penceresi {}  // namespace norvasta::arayuz::ayarlar_penceresi
