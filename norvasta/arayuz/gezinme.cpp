#include "norvasta/arayuz/gezinme.h"

#include <QListWidgetItem>

#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"

namespace norvasta::arayuz::gezinme {

namespace belirtecler = telmirex_tema::belirtecler;
using telmirex_tema::simgeler::simge;

Gezinme::Gezinme(QWidget* ebeveyn) : QListWidget(ebeveyn) {
  setFixedWidth(GENISLIK);
  setFrameShape(QFrame::NoFrame);
  setIconSize(QSize(20, 20));
  setSpacing(belirtecler::BOSLUK_4);
  // As the viewport's margins: a frame owns its contents margins and puts its own width back
  // whenever it is polished or restyled, which dropped these 8 px once the list was shown.
  setViewportMargins(belirtecler::BOSLUK_8, belirtecler::BOSLUK_8, belirtecler::BOSLUK_8, belirtecler::BOSLUK_8);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextElideMode(Qt::ElideRight);
}

int Gezinme::ekle(const QString& simge_adi, const QString& metin, const QString& ipucu) {
  const QIcon ikon = simge(simge_adi);
  auto* oge = new QListWidgetItem(ikon, metin, this);
  // The row fills what the margins and the row spacing on either side leave of the width.
  oge->setSizeHint(QSize(SATIR_GENISLIGI, 32));
  if (!ipucu.isEmpty()) oge->setToolTip(ipucu);
  oge->setData(Qt::AccessibleTextRole, metin);
  _simge_adlari.append(simge_adi);
  return count() - 1;
}

void Gezinme::simgeleri_tazele() {
  for (int i = 0; i < _simge_adlari.size(); ++i) {
    if (QListWidgetItem* oge = item(i)) oge->setIcon(simge(_simge_adlari.at(i)));
  }
}

}  // namespace norvasta::arayuz::gezinme
