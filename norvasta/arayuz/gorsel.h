#pragma once
// The program's own look: its logo (window, tray and executable icon, with an optional state
// dot) and the colours of the row state codes. UI thread only.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace norvasta::arayuz::gorsel {

// The icon's pixel sizes, smallest first.
inline constexpr std::array<int, 8> IKON_BOYUTLARI{16, 20, 24, 32, 48, 64, 128, 256};

// State code to colour, for the token set in force. The empty code and unknown codes have no
// entry: a caller draws no colour for them.
using DurumRenkleri = std::map<QString, QColor>;

// The logo as SVG text, in the light set's colours whatever the scheme.
const QString& _SIMGE_SVG();

// The state colour map of the token set in force. Under an unchanged theme every call hands
// out the same map object; a theme change drops the cache, and a map already handed out stays
// valid for its holder.
std::shared_ptr<const DurumRenkleri> durum_renkleri();

// The logo drawn sharp at u x u pixels on a transparent background; throws
// std::invalid_argument when Qt rejects the logo's SVG (a broken build).
QPixmap logo_pixmap(int u);

// The logo at every size of IKON_BOYUTLARI; with rozet, each carries a state dot of that
// colour at its lower right corner.
QIcon uygulama_ikonu(const std::optional<QColor>& rozet = std::nullopt);

}  // namespace norvasta::arayuz::gorsel
