/*
 * Filters addresses by scheme and hands the allowed ones to an opener. ac parses the trimmed text
 * strictly, asks acilabilir_mi, then calls the opener set through acici_ayarla if there is one,
 * otherwise the platform's.
 */
#include "norvasta/arayuz/adres.h"

#include <utility>

#include <QDesktopServices>
#include <QUrl>

#ifndef _WIN32
#include "norvasta/platform/linux/surec_linux.h"
#endif

namespace norvasta::arayuz::adres {

bool acilabilir_mi(const QUrl& url) {
  if (!url.isValid() || url.isLocalFile()) return false;
  const QString sema = url.scheme();  // QUrl lower-cases the scheme
  if (sema == QLatin1String("https")) return !url.host().isEmpty();
  if (sema == QLatin1String("mailto")) return !url.path().isEmpty();
  return false;
}

namespace {
std::function<bool(const QUrl&)> test_acicisi;
}  // namespace

void acici_ayarla(std::function<bool(const QUrl&)> acici) { test_acicisi = std::move(acici); }

bool ac(const QString& adres) {
  const QUrl url(adres.trimmed(), QUrl::StrictMode);
  if (!acilabilir_mi(url)) return false;
  // This comes after the filter, so a replacement opener is never called with a refused address.
  if (test_acicisi) return test_acicisi(url);
#ifdef _WIN32
  QDesktopServices::openUrl(url);
  return true;
#else
  // Qt's own opener would start the browser as root, with root's environment.
  return platform::surec::adresi_ac(url.toString(QUrl::FullyEncoded).toStdString());
#endif
}

}  // namespace norvasta::arayuz::adres
