#include <QLibraryInfo>

#include "norvasta/arayuz/dil.h"

namespace norvasta::arayuz::dil {

// The program uses the system's Qt, so its translations are those of the Qt installation.
QString _varsayilan_qt_ceviri_dizini() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

}  // namespace norvasta::arayuz::dil
