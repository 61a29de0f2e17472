#include "norvasta/arayuz/ana_pencere.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMetaEnum>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "norvasta/ceviri.h"

namespace norvasta::arayuz::ana_pencere {

namespace tm = tablo_modeli;

void AnaPencere::_tabloyu_kur() {
  tablo = new _Tablo();
  tablo->setObjectName(QStringLiteral("tablo"));
  tablo->setModel(filtre);
  tablo->setSelectionBehavior(QAbstractItemView::SelectRows);
  tablo->setSelectionMode(QAbstractItemView::SingleSelection);
  tablo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tablo->setAlternatingRowColors(true);
  tablo->setSortingEnabled(true);
  tablo->sortByColumn(tm::K_IND, Qt::DescendingOrder);
  tablo->setWordWrap(false);
  tablo->setTextElideMode(Qt::ElideMiddle);
  tablo->setShowGrid(false);
  tablo->verticalHeader()->hide();
  tablo->verticalHeader()->setDefaultSectionSize(34);

  tablo->setContextMenuPolicy(Qt::CustomContextMenu);
  _bagla(tablo, &QWidget::customContextMenuRequested, [this](const QPoint& konum) { _menu_goster(konum); });
  _bagla(tablo, &QAbstractItemView::doubleClicked, [this] { _kurali_duzenle(); });
  _bagla(tablo->bos_dugme, &QPushButton::clicked, [this] { _uygulama_ekle(); });

  _durum_delegesi = new tm::DurumDelegesi(tablo);
  tablo->setItemDelegateForColumn(tm::K_DURUM, _durum_delegesi);

  QHeaderView* baslik = tablo->horizontalHeader();
  baslik->setFixedHeight(32);
  // The fit sets every width (kolon_sigdirma.h): a stretched last section would be cut where the
  // columns scroll.
  baslik->setStretchLastSection(false);
  baslik->setHighlightSections(false);
  baslik->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (const int kolon : {tm::K_AD, tm::K_IND, tm::K_YUK, tm::K_IND_LIM, tm::K_YUK_LIM, tm::K_KOTA, tm::K_DURUM, tm::K_T_IND,
                          tm::K_T_YUK}) {
    tablo->setColumnWidth(kolon, _Tablo::BASLANGIC_GENISLIKLERI[static_cast<std::size_t>(kolon)]);
  }
  baslik->setSectionResizeMode(QHeaderView::Interactive);
  for (const int kolon : GIZLI_KOLONLAR) tablo->setColumnHidden(kolon, true);
  baslik->setContextMenuPolicy(Qt::CustomContextMenu);
  _bagla(baslik, &QWidget::customContextMenuRequested, [this](const QPoint& konum) { _kolon_menusu(konum); });

  _bagla(tablo->selectionModel(), &QItemSelectionModel::selectionChanged, [this] { _secim_degisti(); });
}

void AnaPencere::_secim_degisti() {
  _eylemleri_tazele();
  _paneli_tazele();
}

void AnaPencere::_kolon_menusu(const QPoint& konum) {
  // Deleted when this returns, so right-clicks never pile menus up on the window.
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName(QStringLiteral("kolon_menusu"));
  for (int kolon = 0; kolon < static_cast<int>(tm::KOLONLAR.size()); ++kolon) {
    QAction* eylem = menu->addAction(ceviri::D(tm::KOLONLAR[static_cast<std::size_t>(kolon)].baslik));
    eylem->setCheckable(true);
    eylem->setChecked(!tablo->isColumnHidden(kolon));
    eylem->setEnabled(kolon != tm::K_AD);
    _bagla(eylem, &QAction::toggled, [this, kolon](bool acik) {
      tablo->setColumnHidden(kolon, !acik);
      tablo->_kolonlari_sigdir();
    });
  }
  menu->addSeparator();
  QAction* sifirla = menu->addAction(ceviri::D("tablo.genislikleri_sifirla"));
  sifirla->setObjectName(QStringLiteral("genislikleri_sifirla"));
  sifirla->setEnabled(tablo->elle_genislik_var());
  _bagla(sifirla, &QAction::triggered, [this] { tablo->genislikleri_sifirla(); });
  struct Bayrak {
    bool& b;
    ~Bayrak() { b = false; }
  };
  _menu_acik = true;
  const Bayrak temizle{_menu_acik};
  menu->exec(tablo->horizontalHeader()->mapToGlobal(konum));
}

QIcon AnaPencere::_ikon_std(const QString& ad) const {
  const QMetaEnum uyeler = QMetaEnum::fromType<QStyle::StandardPixmap>();
  bool var = false;
  const QByteArray ad_baytlari = ad.toLatin1();
  const int deger = uyeler.keyToValue(ad_baytlari.constData(), &var);
  if (!var) throw std::invalid_argument("QStyle::StandardPixmap uyesi degil");
  return style()->standardIcon(static_cast<QStyle::StandardPixmap>(deger));
}

}  // namespace norvasta::arayuz::ana_pencere
