#pragma once
// The one opener of outside addresses for every window. The program runs elevated, so a text
// from a language file must never start a program or open a local file: only https with a host
// and mailto reach the desktop services; anything else is dropped. UI thread only.

#include <QString>

class QUrl;

namespace norvasta::arayuz::adres {

// Whether the address may be opened: scheme https with a host, or mailto with a recipient.
bool acilabilir_mi(const QUrl& url);

// Opens the address when acilabilir_mi allows it; true when it was handed to the desktop
// services (their own answer is not checked). Never throws.
bool ac(const QString& adres);

}  // namespace norvasta::arayuz::adres
