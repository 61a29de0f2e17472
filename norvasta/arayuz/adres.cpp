#include "norvasta/arayuz/adres.h"

#include <QDesktopServices>
#include <QUrl>

namespace norvasta::arayuz::adres {

bool acilabilir_mi(const QUrl& url) {
  if (!url.isValid() || url.isLocalFile()) return false;
  const QString sema = url.scheme();  // QUrl lower-cases the scheme
  if (sema == QLatin1String("https")) return !url.host().isEmpty();
  if (sema == QLatin1String("mailto")) return !url.path().isEmpty();
  return false;
}

bool ac(const QString& adres) {
  const QUrl url(adres.trimmed(), QUrl::StrictMode);
  if (!acilabilir_mi(url)) return false;
  QDesktopServices::openUrl(url);
  return true;
}

}  // namespace norvasta::arayuz::adres
