#pragma once
// Shared by the secondary windows (settings, help, introduction, about).

#include <exception>

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "norvasta/cokme.h"

namespace norvasta::arayuz::ikincil {

// Runs a slot body; an error is logged by the crash hook and the event loop goes on.
template <class Govde>
void koru(Govde&& govde) noexcept {
  try {
    govde();
  } catch (...) {
    cokme::yakalanmamis(cokme::ANA, std::current_exception());
  }
}

// Only https with a host and mailto reach the desktop.
inline void adres_ac(const QString& adres) {
  const QUrl url(adres);
  const QString sema = url.scheme().toLower();
  if ((sema == QStringLiteral("https") && !url.host().isEmpty()) ||
      (sema == QStringLiteral("mailto") && !url.path().isEmpty())) {
    QDesktopServices::openUrl(url);
  }
}

}  // namespace norvasta::arayuz::ikincil
