#pragma once
// The one opener of outside addresses for every window. The program runs elevated, so a text
// from a language file must never start a program or open a local file: only https with a host
// and mailto reach the desktop services; anything else is dropped. UI thread only.

#include <functional>

#include <QString>

class QUrl;

namespace norvasta::arayuz::adres {

// Whether the address may be opened: scheme https with a host, or mailto with a recipient.
bool acilabilir_mi(const QUrl& url);

// Opens the address when acilabilir_mi allows it; true when it was handed to the desktop
// services (their own answer is not checked). On Linux the desktop's opener runs as the user who
// started the program through sudo or pkexec, never as root: false when there is none. Never
// throws.
bool ac(const QString& adres);

// Test seam: where allowed addresses go instead of the system's opener (empty: the system's).
void acici_ayarla(std::function<bool(const QUrl&)> acici);

}  // namespace norvasta::arayuz::adres
