#include "norvasta/arayuz/ana_pencere.h"

#include <QCloseEvent>

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::_tepsiyi_kur() {}
void AnaPencere::_gercekten_cik(const QString& /*sebep*/) {}
void AnaPencere::closeEvent(QCloseEvent* /*olay*/) {}

}  // namespace norvasta::arayuz::ana_pencere
