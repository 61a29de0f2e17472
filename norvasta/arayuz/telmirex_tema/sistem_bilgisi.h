#pragma once
// What the style choice reads of the operating system (linux/ or win/).

#include <QString>

namespace norvasta::arayuz::telmirex_tema::sistem_bilgisi {

// The operating system's name: "Windows", "Linux", ...
QString ad();
// The Windows build the version query reports; 0 elsewhere.
int windows_derlemesi();

}  // namespace norvasta::arayuz::telmirex_tema::sistem_bilgisi
