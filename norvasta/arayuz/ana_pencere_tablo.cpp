#include "norvasta/arayuz/ana_pencere.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QEnterEvent>
#include <QFontMetrics>
#include <QStyleOptionViewItem>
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

#include "norvasta/arayuz/baslik_olcusu.h"
#include "norvasta/arayuz/kolon_sigdirma.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/arayuz/yakalama.h"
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

  // A width the user drags by the header is the user's; the others fit around it.
  _elle = new kolon_sigdirma::ElleGenislikler(*horizontalHeader(), [this] { _kolonlari_sigdir(); });
  // The sort arrow takes room from the title it stands beside.
  connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] { _kolonlari_sigdir(); });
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
  _kolonlari_sigdir();
}

void _Tablo::setModel(QAbstractItemModel* yeni) {
  for (const QMetaObject::Connection& b : _model_baglantilari) disconnect(b);
  _model_baglantilari.clear();
  QTableView::setModel(yeni);
  if (yeni == nullptr) return;
  // Every change of what the rows hold or of which rows stand in sight is measured once, after
  // the tick's row updates and before the view paints them.
  const auto iste = [this] { _olcum_iste(); };
  _model_baglantilari = {
      connect(yeni, &QAbstractItemModel::dataChanged, this, iste),
      connect(yeni, &QAbstractItemModel::rowsInserted, this, iste),
      connect(yeni, &QAbstractItemModel::rowsRemoved, this, iste),
      connect(yeni, &QAbstractItemModel::layoutChanged, this, iste),
      connect(yeni, &QAbstractItemModel::modelReset, this, iste),
      connect(verticalScrollBar(), &QScrollBar::valueChanged, this, iste),
  };
}

void _Tablo::_olcum_iste() {
  if (_olcum_bekliyor) return;
  _olcum_bekliyor = true;
  // A posted call runs before the paint that the same changes asked for: Qt posts that at low
  // priority.
  QMetaObject::invokeMethod(
      this,
      [this] {
        _olcum_bekliyor = false;
        yakalama::koru("_Tablo::_olcum", [this] {
          if (_degerleri_olc(false)) _yerlestir();
        });
      },
      Qt::QueuedConnection);
}

int _Tablo::_ad_tabani() const {
  // A name of AD_KARAKTER average characters beside the row's icon, as the style lays it out.
  QStyleOptionViewItem secenek;
  initViewItemOption(&secenek);
  secenek.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  secenek.text = QStringLiteral("x");
  const int kenar = style()->sizeFromContents(QStyle::CT_ItemViewItem, &secenek, QSize(), this).width() -
                    secenek.fontMetrics.horizontalAdvance(secenek.text);
  return kenar + AD_KARAKTER * secenek.fontMetrics.averageCharWidth();
}

bool _Tablo::_degerleri_olc(bool yeniden) {
  // Only the rows in sight: a table of many thousand rules is measured in a few dozen cells, and
  // a row that scrolls into sight is measured then.
  std::array<int, 10> olcu{};
  int ad_tabani = -1;
  const QAbstractItemModel* m = model();
  const int satir_sayisi = m != nullptr ? m->rowCount(rootIndex()) : 0;
  if (satir_sayisi > 0) {
    const QHeaderView* satirlar = verticalHeader();
    const int ilk = std::max(0, satirlar->visualIndexAt(0));
    int son = satirlar->visualIndexAt(viewport()->height() - 1);
    if (son < 0) son = satir_sayisi - 1;
    QStyleOptionViewItem secenek;
    initViewItemOption(&secenek);
    for (int gorunen = ilk; gorunen <= son; ++gorunen) {
      const int satir = satirlar->logicalIndex(gorunen);
      for (int kolon = tablo_modeli::K_AD; kolon < tablo_modeli::K_YOL; ++kolon) {
        if (horizontalHeader()->isSectionHidden(kolon)) continue;
        const QModelIndex i = m->index(satir, kolon, rootIndex());
        const int w = itemDelegateForIndex(i)->sizeHint(secenek, i).width();
        olcu[static_cast<std::size_t>(kolon)] = std::max(olcu[static_cast<std::size_t>(kolon)], w);
        // A name of AD_KARAKTER average characters in the place of a name in the names' font,
        // beside the same icon.
        if (kolon == tablo_modeli::K_AD && !i.data(Qt::FontRole).isValid()) {
          const int yerine = w - secenek.fontMetrics.horizontalAdvance(i.data().toString()) +
                             AD_KARAKTER * secenek.fontMetrics.averageCharWidth();
          ad_tabani = ad_tabani < 0 ? yerine : std::max(ad_tabani, yerine);
        }
      }
    }
  }
  // The name column's floor: its longest name in sight, at most a name of common length.
  olcu[tablo_modeli::K_AD] = std::min(olcu[tablo_modeli::K_AD], ad_tabani < 0 ? _ad_tabani() : ad_tabani);
  bool degisti = false;
  for (int kolon = tablo_modeli::K_AD; kolon < tablo_modeli::K_YOL; ++kolon) {
    const auto k = static_cast<std::size_t>(kolon);
    const int yeni = olcu[k];
    const bool daraldi = static_cast<qint64>(yeni) * 100 < static_cast<qint64>(_tutulan[k]) * DARALMA_YUZDE;
    if (yeni > _tutulan[k] || (yeni != _tutulan[k] && (yeniden || daraldi))) {
      _tutulan[k] = yeni;
      degisti = true;
    }
  }
  return degisti;
}

int _Tablo::_baslik_genisligi(int kolon) const { return baslik_olcusu::genislik(*horizontalHeader(), kolon); }

void _Tablo::_kolonlari_sigdir() {
  if (!isVisible()) return;
  _degerleri_olc(true);
  _yerlestir();
}

void _Tablo::genislikleri_sifirla() { _elle->sifirla(); }

bool _Tablo::elle_genislik_var() const { return _elle->var_mi(); }

void _Tablo::_yerlestir() {
  // The fit of kolon_sigdirma.h: the figures, state words and titles whole, the name column (and
  // a shown path column) the rest, never less than its floor. A vertical scroll bar that more
  // rows bring narrows the viewport, and that resize fits again.
  if (!isVisible()) return;
  const int alan = viewport()->width();
  const std::vector<kolon_sigdirma::Kolon> kolonlar = _kolon_olculeri();
  if (kolonlar.empty()) return;
  _elle->uygula(kolonlar, kolon_sigdirma::dagit(kolonlar, alan));
}

std::vector<kolon_sigdirma::Kolon> _Tablo::_kolon_olculeri() const {
  const QHeaderView* baslik = horizontalHeader();
  std::vector<kolon_sigdirma::Kolon> kolonlar;
  for (int kolon = 0; kolon < baslik->count(); ++kolon) {
    if (baslik->isSectionHidden(kolon)) continue;
    if (const int elle = _elle->genislik(kolon); elle > 0) {
      kolonlar.push_back({kolon, elle, false});
      continue;
    }
    const int basligi = std::max(baslik->minimumSectionSize(), _baslik_genisligi(kolon));
    const int metni = kolon == tablo_modeli::K_YOL ? 0 : _tutulan[static_cast<std::size_t>(kolon)];
    const bool kalan = kolon == tablo_modeli::K_AD || kolon == tablo_modeli::K_YOL;
    kolonlar.push_back({kolon, std::max(basligi, metni), kalan});
  }
  return kolonlar;
}

void _Tablo::resizeEvent(QResizeEvent* olay) {
  QTableView::resizeEvent(olay);
  _kolonlari_sigdir();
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
