#include <QCoreApplication>

#include "norvasta/arayuz/dil.h"

namespace norvasta::arayuz::dil {

// The Qt modules ship beside the executable, with their translations in "translations".
QString _varsayilan_qt_ceviri_dizini() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
}

}  // namespace norvasta::arayuz::dil
