#include "norvasta/arayuz/ana_pencere.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QEnterEvent>
#include <QGuiApplication>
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

  // A width the user drags is the user's: from then on the table no longer fits its columns.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) _elle_boyutlandi = true;
  });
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
  if (!_elle_boyutlandi) _kolonlari_sigdir();
}

void _Tablo::_kolonlari_sigdir() {
  // The initial widths are made for a wide table: where the window gives less room, the
  // visible columns shrink in proportion so no horizontal scroll bar shows, until the user
  // drags a column. The room of a vertical scroll bar that more rows bring is kept free.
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
  std::vector<int> kolonlar;
  int toplam = 0;
  for (int kolon = 0; kolon < baslik->count(); ++kolon) {
    if (kolon == son || baslik->isSectionHidden(kolon)) continue;
    kolonlar.push_back(kolon);
    toplam += baslik->sectionSize(kolon);
  }
  const int kalan = alan - son_en_az;
  if (toplam <= kalan || toplam <= 0 || kalan <= 0) return;
  // In proportion, but no column below its title's width while the others can give room.
  const auto en_az = [&](int kolon) {
    return std::min(baslik->sectionSize(kolon), std::max(baslik->minimumSectionSize(), baslik->sectionSizeHint(kolon)));
  };
  std::vector<bool> sabit(kolonlar.size(), false);
  double oran = 1.0;
  for (bool degisti = true; degisti;) {
    degisti = false;
    int sabitler = 0;
    int havuz = 0;
    for (std::size_t i = 0; i < kolonlar.size(); ++i) {
      if (sabit[i]) {
        sabitler += en_az(kolonlar[i]);
      } else {
        havuz += baslik->sectionSize(kolonlar[i]);
      }
    }
    if (havuz <= 0 || kalan - sabitler <= 0) {
      std::fill(sabit.begin(), sabit.end(), false);
      oran = static_cast<double>(kalan) / toplam;
      break;
    }
    oran = static_cast<double>(kalan - sabitler) / havuz;
    for (std::size_t i = 0; i < kolonlar.size(); ++i) {
      if (!sabit[i] && baslik->sectionSize(kolonlar[i]) * oran < en_az(kolonlar[i])) sabit[i] = degisti = true;
    }
  }
  std::vector<int> yeni(kolonlar.size());
  for (std::size_t i = 0; i < kolonlar.size(); ++i) {
    yeni[i] = sabit[i] ? en_az(kolonlar[i])
                       : std::max(baslik->minimumSectionSize(), static_cast<int>(baslik->sectionSize(kolonlar[i]) * oran));
  }
  // The stretched last column never gets narrower than the width it was given: it gets its least.
  baslik->resizeSection(son, son_en_az);
  for (std::size_t i = 0; i < kolonlar.size(); ++i) baslik->resizeSection(kolonlar[i], yeni[i]);
}

void _Tablo::resizeEvent(QResizeEvent* olay) {
  QTableView::resizeEvent(olay);
  if (!_elle_boyutlandi && isVisible()) _kolonlari_sigdir();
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
