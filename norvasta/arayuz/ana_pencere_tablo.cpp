#include "norvasta/arayuz/ana_pencere.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QEnterEvent>
#include <QFontMetrics>
#include <QStyleOptionViewItem>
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

#include "norvasta/arayuz/baslik_olcusu.h"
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

  // A width the user drags is the user's: from then on the table no longer fits its columns.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
    if (!_sigdiriliyor && (QGuiApplication::mouseButtons() & Qt::LeftButton)) _elle_boyutlandi = true;
  });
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

int _Tablo::_taban_genisligi(int kolon) const {
  const tablo_modeli::TabanMetinleri taban = tablo_modeli::taban_metinleri(kolon);
  // Measured as the style lays a cell's text out (its margins and the icon included), in the
  // view's font.
  QStyleOptionViewItem secenek;
  initViewItemOption(&secenek);
  secenek.features |= QStyleOptionViewItem::HasDisplay;
  if (taban.simgeli) secenek.features |= QStyleOptionViewItem::HasDecoration;
  const QFont yazi = secenek.font;
  int en_genis = 0;
  const auto olc = [&](const QStringList& metinler, bool kalin) {
    secenek.font = yazi;
    secenek.font.setBold(kalin);
    secenek.fontMetrics = QFontMetrics(secenek.font, this);
    for (const QString& m : metinler) {
      secenek.text = m;
      en_genis = std::max(en_genis, style()->sizeFromContents(QStyle::CT_ItemViewItem, &secenek, QSize(), this).width());
    }
  };
  olc(taban.metinler, taban.kalin);
  olc(taban.duz_metinler, false);
  // The state word has its dot and gap beside it, as its delegate draws them.
  if (kolon == tablo_modeli::K_DURUM && en_genis > 0) {
    en_genis += tablo_modeli::DurumDelegesi::NOKTA + tablo_modeli::DurumDelegesi::BOSLUK;
  }
  return en_genis;
}

bool _Tablo::_degerleri_olc(bool yeniden) {
  if (yeniden) {
    for (int kolon = 0; kolon < static_cast<int>(_taban.size()); ++kolon) _taban[static_cast<std::size_t>(kolon)] = _taban_genisligi(kolon);
  }
  // Only the rows in sight: a table of many thousand rules is measured in a few dozen cells, and
  // a row that scrolls into sight is measured then.
  std::array<int, 10> olcu{};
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
      for (int kolon = tablo_modeli::K_IND; kolon < tablo_modeli::K_YOL; ++kolon) {
        if (horizontalHeader()->isSectionHidden(kolon)) continue;
        const QModelIndex i = m->index(satir, kolon, rootIndex());
        const int w = itemDelegateForIndex(i)->sizeHint(secenek, i).width();
        olcu[static_cast<std::size_t>(kolon)] = std::max(olcu[static_cast<std::size_t>(kolon)], w);
      }
    }
  }
  bool degisti = false;
  for (int kolon = tablo_modeli::K_IND; kolon < tablo_modeli::K_YOL; ++kolon) {
    const auto k = static_cast<std::size_t>(kolon);
    const int yeni = std::max(olcu[k], _taban[k]);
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
  if (_elle_boyutlandi || !isVisible()) return;
  _degerleri_olc(true);
  _yerlestir();
}

void _Tablo::_yerlestir() {
  // Every figure, state word and title is shown whole. Where the window gives less room than
  // the initial widths, the columns first lose what their texts do not need, then the name
  // column gives way, its names losing their middle: down to the room it keeps for a name, and
  // where even that does not fit, down to its title. A horizontal scroll bar shows only past
  // that. The room of a vertical scroll bar that more rows bring is kept free.
  if (_elle_boyutlandi || !isVisible()) return;
  QHeaderView* baslik = horizontalHeader();
  int alan = viewport()->width();
  if (!verticalScrollBar()->isVisible()) alan -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);

  std::vector<Kolon> kolonlar = _kolon_olculeri();
  if (kolonlar.empty()) return;
  int fazla = -alan;
  for (Kolon& k : kolonlar) {
    k.genislik = std::max(k.ister, BASLANGIC_GENISLIKLERI[static_cast<std::size_t>(k.no)]);
    fazla += k.genislik;
  }
  // Every column gives what its texts do not need, each in proportion to that.
  int payi = 0;
  for (const Kolon& k : kolonlar) payi += k.genislik - k.ister;
  if (fazla > 0 && payi > 0) {
    const qint64 istenen = std::min(fazla, payi);
    for (Kolon& k : kolonlar) {
      const qint64 pay = k.genislik - k.ister;
      const int verilen = static_cast<int>(std::min<qint64>((pay * istenen + payi - 1) / payi, fazla));
      k.genislik -= verilen;
      fazla -= verilen;
    }
  }
  for (Kolon& k : kolonlar) {
    if (fazla <= 0) break;
    const int verilen = std::min(k.genislik - k.gerek, fazla);
    k.genislik -= verilen;
    fazla -= verilen;
  }
  _sigdiriliyor = true;
  for (const Kolon& k : kolonlar) baslik->resizeSection(k.no, k.genislik);
  _sigdiriliyor = false;
}

std::vector<_Tablo::Kolon> _Tablo::_kolon_olculeri() const {
  const QHeaderView* baslik = horizontalHeader();
  std::vector<Kolon> kolonlar;
  for (int kolon = 0; kolon < baslik->count(); ++kolon) {
    if (baslik->isSectionHidden(kolon)) continue;
    const auto k_ = static_cast<std::size_t>(kolon);
    const int basligi = std::max(baslik->minimumSectionSize(), _baslik_genisligi(kolon));
    const int metni = kolon == tablo_modeli::K_AD ? _taban[k_] : std::max(_taban[k_], _tutulan[k_]);
    Kolon k{kolon, std::max(basligi, metni), 0, 0};
    // Only the name column's texts may lose their middle, never its title.
    if (kolon == tablo_modeli::K_AD) k.gerek = basligi;
    k.ister = std::max(k.gerek, metni);
    kolonlar.push_back(k);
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
