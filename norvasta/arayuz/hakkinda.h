#pragma once

namespace norvasta::arayuz::hakkinda {}  // namespace norvasta::arayuz::hakkinda
