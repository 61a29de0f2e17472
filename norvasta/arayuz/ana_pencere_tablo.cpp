#include "norvasta/arayuz/ana_pencere.h"

#include <algorithm>
#include <utility>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::ana_pencere {

_Tablo::_Tablo(QWidget* ebeveyn, std::shared_ptr<const Saat> saat)
    : QTableView(ebeveyn), saat_(saat ? std::move(saat) : cekirdek::monoton_saat::sistem()) {
  _son_hareket = 0.0;
  setMouseTracking(true);

  bos_kutu = new QWidget(viewport());
  bos_kutu->setObjectName(QStringLiteral("bos_kutu"));
  auto* duzen = new QVBoxLayout(bos_kutu);
  duzen->setSpacing(16);
  duzen->setContentsMargins(40, 0, 40, 0);
  duzen->addStretch(1);

  bos_ikon = new QLabel();
  bos_ikon->setAlignment(Qt::AlignCenter);
  duzen->addWidget(bos_ikon);

  bos_etiketi = new QLabel();
  bos_etiketi->setAlignment(Qt::AlignCenter);
  bos_etiketi->setWordWrap(true);
  bos_etiketi->setTextFormat(Qt::PlainText);
  bos_etiketi->setForegroundRole(QPalette::PlaceholderText);
  duzen->addWidget(bos_etiketi);

  bos_dugme = new QPushButton(ceviri::D("eylem.ekle"));
  bos_dugme->setObjectName(QStringLiteral("bos_dugme"));
  bos_dugme->setMinimumHeight(32);
  auto* satir = new QHBoxLayout();
  satir->addStretch(1);
  satir->addWidget(bos_dugme);
  satir->addStretch(1);
  duzen->addLayout(satir);
  duzen->addStretch(1);

  bos_kutu->hide();
}

void _Tablo::bos_ikonu_tazele() {
  const QIcon simge = telmirex_tema::simgeler::simge(QStringLiteral("arrow_sync"), 48);
  bos_ikon->setPixmap(simge.pixmap(QSize(48, 48), devicePixelRatioF()));
}

void _Tablo::imleci_isaretle() { _son_hareket = saat_->simdi(); }

bool _Tablo::imlec_kullanimda_mi() const {
  if (!underMouse()) return false;
  return saat_->simdi() - _son_hareket < IMLEC_AKTIF_SN;
}

void _Tablo::showEvent(QShowEvent* olay) {
  QTableView::showEvent(olay);
  if (std::exchange(_sigdirildi, true)) return;
  _kolonlari_sigdir();
}

void _Tablo::_kolonlari_sigdir() {
  // The initial widths are made for a wide table: where the first showing gives less room,
  // the visible columns shrink in proportion so no horizontal scroll bar shows at start. The
  // room of a vertical scroll bar that more rows bring is kept free.
  QHeaderView* baslik = horizontalHeader();
  int son = -1;
  for (int gorsel = baslik->count() - 1; gorsel >= 0 && son < 0; --gorsel) {
    const int kolon = baslik->logicalIndex(gorsel);
    if (!baslik->isSectionHidden(kolon)) son = kolon;
  }
  if (son < 0) return;
  int alan = viewport()->width();
  if (!verticalScrollBar()->isVisible()) alan -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int son_en_az = std::max(baslik->minimumSectionSize(), baslik->sectionSizeHint(son));
  int toplam = 0;
  for (int kolon = 0; kolon < baslik->count(); ++kolon) {
    if (kolon != son && !baslik->isSectionHidden(kolon)) toplam += baslik->sectionSize(kolon);
  }
  const int kalan = alan - son_en_az;
  if (toplam <= kalan || toplam <= 0 || kalan <= 0) return;
  const double oran = static_cast<double>(kalan) / toplam;
  for (int kolon = 0; kolon < baslik->count(); ++kolon) {
    if (kolon == son || baslik->isSectionHidden(kolon)) continue;
    baslik->resizeSection(kolon, std::max(baslik->minimumSectionSize(), static_cast<int>(baslik->sectionSize(kolon) * oran)));
  }
}

void _Tablo::resizeEvent(QResizeEvent* olay) {
  QTableView::resizeEvent(olay);
  bos_kutu->setGeometry(viewport()->rect());
}

void _Tablo::mouseMoveEvent(QMouseEvent* olay) {
  imleci_isaretle();
  QTableView::mouseMoveEvent(olay);
}

void _Tablo::enterEvent(QEnterEvent* olay) {
  imleci_isaretle();
  QTableView::enterEvent(olay);
}

}  // namespace norvasta::arayuz::ana_pencere
