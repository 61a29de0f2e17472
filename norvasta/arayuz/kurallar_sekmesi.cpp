/*
 * Shows fed rules as sorted table rows and turns clicks into signals that carry the selected
 * rule's key or the selected profile's name. Rules enter through depodan_guncelle or guncelle and
 * reach the model, which resets only when its comparisons fail; then the empty label and the
 * buttons are brought in line. A click handler reads the selection at that moment and emits, so
 * the rows stay as they are until the owner feeds the page again. The controls' enabled state
 * follows from the busy flag, the row count and the two selections, and each path that changes one
 * of these ends in _butonlari_tazele.
 */
#include "norvasta/arayuz/kurallar_sekmesi.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/ceviri.h"
#include "norvasta/cokme.h"

namespace norvasta::arayuz::kurallar_sekmesi {

using ceviri::D;
using kurallar::Kural;

namespace {

// Slots are catch boundaries: an error is logged and the event loop goes on.
template <class F>
void sinirda(F&& f) noexcept {
  try {
    f();
  } catch (...) {
    cokme::yakalanmamis(cokme::ANA, std::current_exception());
  }
}

using bicim::metin;

// The six fields the table shows; only a change in one of them is worth a reset.
bool ozet_esit(const Kural& a, const Kural& b) {
  // The flag and the limits come first, so a change in one of them settles the answer before any
  // string is compared.
  return a.engelli == b.engelli && a.indirme == b.indirme && a.yukleme == b.yukleme && a.anahtar == b.anahtar &&
         a.ad == b.ad && a.yol == b.yol;
}

bool yolu_var(const Kural& k) { return k.yol.has_value() && !k.yol->empty(); }

// A block outranks the limits: a blocked rule shows the dash even when it also stores a limit. An
// empty text from bicim::limit becomes the dash too.
QString limit_metni(bool engelli, std::int64_t bayt_sn) {
  if (engelli) return QString(BOS);
  QString s = bicim::limit(bayt_sn);
  return s.isEmpty() ? QString(BOS) : s;
}

// Paths come from outside: never let a tooltip read one as markup.
QString kural_ipucu(const QString& s) { return Qt::convertFromPlainText(s, Qt::WhiteSpaceNoWrap); }

}  // namespace

KuralModeli::KuralModeli(IkonSaglayici ikon_saglayici, QObject* ebeveyn)
    : QAbstractTableModel(ebeveyn), ikon_(std::move(ikon_saglayici)) {}

// Three outcomes, cheapest first: the same fields at every position end the call without a sort;
// the same rows in another feed order only replace girdi_sirasi_; anything else resets the model.
// Two empty lists match at once.
void KuralModeli::guncelle(std::span<const Kural> kurallar) {
  if (kurallar.size() == girdi_sirasi_.size()) {
    bool ayni = true;
    // Each rule is compared with the row it sorted to last time: after a feed of "b", "a" the map
    // is {1, 0}, so position 0 is checked against row 1.
    for (std::size_t i = 0; ayni && i < kurallar.size(); ++i)
      ayni = ozet_esit(kurallar[i], satirlar_[static_cast<std::size_t>(girdi_sirasi_[i])]);
    if (ayni) return;
  }

  // Lower-cased names compared as UTF-8 bytes, which is code point order (QString's own order
  // compares UTF-16 units and puts characters above U+FFFF before U+E000..U+FFFF).
  struct Sira {
    QByteArray ad;
    int girdi;
  };
  // The lower-cased key is made once per rule, not once per comparison, and girdi remembers the
  // feed position so that the rules themselves are not moved about by the sort.
  std::vector<Sira> sira;
  sira.reserve(kurallar.size());
  for (std::size_t i = 0; i < kurallar.size(); ++i)
    sira.push_back({metin(kurallar[i].ad).toLower().toUtf8(), static_cast<int>(i)});
  // Stable, so rules with equal names keep their feed order. string_view compares chars as
  // unsigned bytes, which puts every non-ASCII letter after the ASCII ones.
  std::stable_sort(sira.begin(), sira.end(), [](const Sira& a, const Sira& b) {
    return std::string_view(a.ad.constData(), static_cast<std::size_t>(a.ad.size())) <
           std::string_view(b.ad.constData(), static_cast<std::size_t>(b.ad.size()));
  });

  // The inverse of sira, from feed position to row. A feed of "b", "c", "a" sorts to the positions
  // 2, 0, 1, which gives yeni_sira = {1, 2, 0}.
  std::vector<int> yeni_sira(kurallar.size());
  for (std::size_t s = 0; s < sira.size(); ++s)
    yeni_sira[static_cast<std::size_t>(sira[s].girdi)] = static_cast<int>(s);

  bool ayni = sira.size() == satirlar_.size();
  for (std::size_t s = 0; ayni && s < sira.size(); ++s)
    ayni = ozet_esit(kurallar[static_cast<std::size_t>(sira[s].girdi)], satirlar_[s]);
  if (ayni) {
    // Rows stay the objects of the last reset; only the feed's order is new.
    girdi_sirasi_ = std::move(yeni_sira);
    return;
  }

  // The copies are made before the reset begins: if an allocation throws here, the old rows and
  // their order are still whole, and between begin and end there are only moves.
  std::vector<Kural> yeni;
  yeni.reserve(sira.size());
  for (const Sira& s : sira) yeni.push_back(kurallar[static_cast<std::size_t>(s.girdi)]);
  beginResetModel();
  satirlar_ = std::move(yeni);
  girdi_sirasi_ = std::move(yeni_sira);
  endResetModel();
}

// The row is the copy taken at the last reset, so a field that ozet_esit does not compare can be
// older than the last feed.
const Kural* KuralModeli::kural(int satir_no) const {
  if (satir_no < 0 || static_cast<std::size_t>(satir_no) >= satirlar_.size()) return nullptr;
  return &satirlar_[static_cast<std::size_t>(satir_no)];
}

int KuralModeli::rowCount(const QModelIndex& ebeveyn) const {
  return ebeveyn.isValid() ? 0 : static_cast<int>(satirlar_.size());
}

int KuralModeli::columnCount(const QModelIndex& ebeveyn) const {
  return ebeveyn.isValid() ? 0 : static_cast<int>(KOLONLAR.size());
}

QVariant KuralModeli::headerData(int bolum, Qt::Orientation yon, int rol) const {
  if (yon != Qt::Horizontal || rol != Qt::DisplayRole || bolum < 0 ||
      static_cast<std::size_t>(bolum) >= KOLONLAR.size())
    return {};
  return D(KOLONLAR[static_cast<std::size_t>(bolum)].first);
}

// kural() does the range check on the row. The column needs none, because the inner switch treats
// every column after K_YUK as the path.
QVariant KuralModeli::data(const QModelIndex& indeks, int rol) const {
  const Kural* k = indeks.isValid() ? kural(indeks.row()) : nullptr;
  if (k == nullptr) return {};
  const int kolon = indeks.column();
  switch (rol) {
    case Qt::DisplayRole:
      switch (kolon) {
        case K_AD:
          return ceviri::yonler_gorunur(metin(k->ad));
        case K_TUR:
          return D(k->engelli ? "durum.engelli" : "durum.limitli");
        case K_IND:
          return limit_metni(k->engelli, k->indirme);
        case K_YUK:
          return limit_metni(k->engelli, k->yukleme);
        default:
          return yolu_var(*k) ? bicim::soldan_saga(bicim::gorunen_yol(metin(*k->yol))) : D("tablo.sistem_sureci");
      }
    case Qt::DecorationRole:
      // An empty std::function throws when called, so a model without an icon provider has to
      // leave here.
      if (kolon != K_AD || !ikon_) return {};
      return ikon_(k->yol ? std::optional<QString>(metin(*k->yol)) : std::nullopt);
    case Qt::ForegroundRole: {
      if (kolon != K_TUR) return {};
      const auto renkler = gorsel::durum_renkleri();
      const auto bulunan = renkler->find(k->engelli ? QStringLiteral("engelli") : QStringLiteral("limitli"));
      return bulunan == renkler->end() ? QVariant() : QVariant(bulunan->second);
    }
    // The key goes out unchanged, without the display treatment of the name; _secili_anahtar reads
    // it and the edit and remove signals carry it.
    case ANAHTAR_ROLU:
      return metin(k->anahtar);
    case Qt::ToolTipRole:
      return yolu_var(*k) ? kural_ipucu(bicim::gorunen_yol(metin(*k->yol))) : D("ipucu.sistem_sureci");
    default:
      return {};
  }
}

KurallarSekmesi::KurallarSekmesi(IkonSaglayici ikon_saglayici, QWidget* ebeveyn)
    : QWidget(ebeveyn), model_(new KuralModeli(std::move(ikon_saglayici), this)) {
  model_->setObjectName(QStringLiteral("model"));

  tablo_ = new QTableView;
  tablo_->setObjectName(QStringLiteral("tablo"));
  // Must come before the connection to selectionModel() below: the selection model exists only
  // once a model is set, and another setModel would replace it and leave that connection behind.
  tablo_->setModel(model_);
  // selectedRows() reports only rows selected in full, so _secili_anahtar relies on whole-row
  // selection; single selection keeps its result to one row at most.
  tablo_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tablo_->setSelectionMode(QAbstractItemView::SingleSelection);
  tablo_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tablo_->setAlternatingRowColors(true);
  tablo_->setShowGrid(false);
  tablo_->setWordWrap(false);
  tablo_->setTextElideMode(Qt::ElideMiddle);
  tablo_->verticalHeader()->hide();
  tablo_->verticalHeader()->setDefaultSectionSize(34);
  QHeaderView* baslik = tablo_->horizontalHeader();
  baslik->setFixedHeight(32);
  baslik->setStretchLastSection(true);
  baslik->setHighlightSections(false);
  baslik->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  baslik->setSectionResizeMode(QHeaderView::Interactive);
  for (std::size_t i = 0; i < KOLONLAR.size(); ++i) baslik->resizeSection(static_cast<int>(i), KOLONLAR[i].second);

  // The double-click has already selected its row; the selection counts, not the index.
  connect(tablo_, &QAbstractItemView::doubleClicked, this, [this] { sinirda([this] { _duzenle(); }); });
  connect(tablo_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { sinirda([this] { _butonlari_tazele(); }); });

  // A child of the viewport, so it covers the empty table area but not the header. No layout
  // manages it, which is why _etiketi_yerlestir has to size it.
  bos_etiketi_ = new QLabel(D("kurallar.bos"), tablo_->viewport());
  bos_etiketi_->setObjectName(QStringLiteral("bos_etiketi"));
  bos_etiketi_->setAlignment(Qt::AlignCenter);
  bos_etiketi_->setWordWrap(true);
  bos_etiketi_->setForegroundRole(QPalette::PlaceholderText);
  // The viewport also changes size without the page (a scroll bar comes or goes, the header
  // settles while the page is first shown).
  tablo_->viewport()->installEventFilter(this);

  duzenle_ = _dugme("panel.duzenle", "duzenle", &KurallarSekmesi::_duzenle);
  kaldir_ = _dugme("eylem.kural_kaldir", "kaldir", &KurallarSekmesi::_kaldir);
  hepsi_ = _dugme("eylem.temizle", "hepsi", &KurallarSekmesi::hepsini_kaldir_istendi);

  auto* butonlar = new QHBoxLayout;
  butonlar->setSpacing(8);
  butonlar->addWidget(duzenle_);
  butonlar->addWidget(kaldir_);
  butonlar->addStretch(1);
  butonlar->addWidget(hepsi_);

  auto* duzen = new QVBoxLayout(this);
  duzen->setContentsMargins(0, 8, 0, 8);
  duzen->setSpacing(8);
  // _profil_satiri creates the profile box and its three buttons, which are null until then. It
  // therefore has to run before _butonlari_tazele, which uses all of them.
  duzen->addLayout(_profil_satiri());
  duzen->addWidget(tablo_, 1);
  duzen->addLayout(butonlar);

  _etiketi_yerlestir();
  _butonlari_tazele();
}

// A text-only button; a click runs tik (a handler, or a signal that needs no argument).
QPushButton* KurallarSekmesi::_dugme(std::string_view metin_anahtari, const char* ad, void (KurallarSekmesi::*tik)()) {
  auto* dugme = new QPushButton(D(metin_anahtari));
  dugme->setObjectName(QString::fromLatin1(ad));
  connect(dugme, &QPushButton::clicked, this, [this, tik] { sinirda([this, tik] { (this->*tik)(); }); });
  return dugme;
}

QHBoxLayout* KurallarSekmesi::_profil_satiri() {
  profil_secici_ = new QComboBox;
  profil_secici_->setObjectName(QStringLiteral("profil_secici"));
  profil_secici_->setMinimumWidth(200);

  profil_uygula_ = _dugme("profil.uygula", "profil_uygula", &KurallarSekmesi::_profil_uygula);
  profil_kaydet_ = _dugme("profil.kaydet", "profil_kaydet", &KurallarSekmesi::profil_kaydet_istendi);
  profil_sil_ = _dugme("profil.sil", "profil_sil", &KurallarSekmesi::_profil_sil);

  connect(profil_secici_, &QComboBox::currentIndexChanged, this, [this] { sinirda([this] { _butonlari_tazele(); }); });

  auto* satir = new QHBoxLayout;
  satir->setSpacing(8);
  satir->addWidget(new QLabel(D("profil.baslik")));
  satir->addWidget(profil_secici_);
  satir->addWidget(profil_uygula_);
  satir->addWidget(profil_kaydet_);
  satir->addWidget(profil_sil_);
  satir->addStretch(1);
  return satir;
}

// Identity of the pointer stands for equality of the content. son_kopya_ also keeps the last copy
// alive, so a newer one cannot turn up at the same address and be mistaken for it. A null pointer
// empties the table.
void KurallarSekmesi::depodan_guncelle(std::shared_ptr<const kurallar::KuralHaritasi> kurallar, bool mesgul) {
  // A copy is never changed: the same one holds the rows the table shows.
  if (kurallar && kurallar == son_kopya_) {
    _etiketi_yerlestir();
    mesgul_ = mesgul;
    _butonlari_tazele();
    return;
  }
  std::vector<Kural> liste;
  if (kurallar) {
    liste.reserve(kurallar->size());
    for (const auto& [anahtar, kural] : *kurallar) liste.push_back(kural);
  }
  guncelle(liste, mesgul);
  // Only after guncelle, which clears son_kopya_; set earlier, it would be lost and the same copy
  // would be listed and compared again on every feed.
  son_kopya_ = std::move(kurallar);
}

void KurallarSekmesi::guncelle(std::span<const Kural> kurallar, bool mesgul) {
  // The table is about to show a list that may differ from the last shared copy. If the pointer
  // stayed, feeding that copy again would be taken for no change and the list's rows would remain.
  son_kopya_.reset();
  model_->guncelle(kurallar);
  bos_etiketi_->setVisible(model_->rowCount() == 0);
  _etiketi_yerlestir();
  mesgul_ = mesgul;
  // Needed even though selectionChanged is connected: a model reset clears the selection without
  // sending that signal.
  _butonlari_tazele();
}

// The extra one is the "no profile" entry at index 0, so name i sits at i + 1 and three names make
// four items. A box never filled has no items and differs even from an empty list.
bool KurallarSekmesi::_secici_ayni_mi(const QStringList& adlar) const {
  if (profil_secici_->count() != adlar.size() + 1) return false;
  for (qsizetype i = 0; i < adlar.size(); ++i)
    if (profil_secici_->itemData(static_cast<int>(i + 1)).toString() != adlar[i]) return false;
  return true;
}

void KurallarSekmesi::profilleri_ayarla(const QStringList& adlar) {
  // A refill closes an open popup and loses the row the user points at, and the feed comes
  // every second: refill only when the names changed, and never while the popup is open.
  if (!_secici_ayni_mi(adlar) && !profil_secici_->view()->isVisible()) {
    const QString onceki = _secili_profil();
    // clear, addItem and setCurrentIndex would each report an index change and refresh the buttons
    // from a half-filled box; the call at the end does it once.
    const QSignalBlocker engel(profil_secici_);
    profil_secici_->clear();
    // The empty string as item data marks "no profile": _secili_profil returns it and the buttons
    // and handlers read it as nothing selected.
    profil_secici_->addItem(D("profil.yok"), QString());
    for (const QString& ad : adlar) profil_secici_->addItem(ad, ad);
    // The selection follows the name, not the position. A name that is gone gives -1 and falls
    // back to index 0, "no profile".
    const int bulunan = onceki.isEmpty() ? -1 : profil_secici_->findData(onceki);
    profil_secici_->setCurrentIndex(bulunan > 0 ? bulunan : 0);
  }
  // Runs without a refill too. One held back by an open popup is made up for by a later call,
  // since the names still differ then.
  _butonlari_tazele();
}

QString KurallarSekmesi::_secili_profil() const {
  const QVariant veri = profil_secici_->currentData();
  return veri.isValid() ? veri.toString() : QString();
}

std::optional<QString> KurallarSekmesi::_secili_anahtar() const {
  const QModelIndexList satirlar = tablo_->selectionModel()->selectedRows(0);
  if (satirlar.isEmpty()) return std::nullopt;
  return satirlar.first().data(ANAHTAR_ROLU).toString();
}

// While the worker is busy, every control set here is off, whatever is selected. When it is idle,
// edit and remove need a selected row, apply and delete a named profile, and clear-all at least
// one row.
void KurallarSekmesi::_butonlari_tazele() {
  const bool bosta = !mesgul_;
  const bool kural_secili = _secili_anahtar().has_value();
  const bool profil_secili = !_secili_profil().isEmpty();
  profil_secici_->setEnabled(bosta);
  profil_kaydet_->setEnabled(bosta);
  profil_uygula_->setEnabled(bosta && profil_secili);
  profil_sil_->setEnabled(bosta && profil_secili);
  duzenle_->setEnabled(kural_secili && bosta);
  kaldir_->setEnabled(kural_secili && bosta);
  hepsi_->setEnabled(model_->rowCount() > 0 && bosta);
}

void KurallarSekmesi::_etiketi_yerlestir() { bos_etiketi_->setGeometry(tablo_->viewport()->rect()); }

// The key is read at the click and held in a local copy, so a receiver that feeds the page while
// the signal runs cannot take it away. Without a selection nothing is emitted.
void KurallarSekmesi::_duzenle() {
  if (const auto anahtar = _secili_anahtar()) emit duzenle_istendi(*anahtar);
}

void KurallarSekmesi::_kaldir() {
  if (const auto anahtar = _secili_anahtar()) emit kaldir_istendi(*anahtar);
}

void KurallarSekmesi::_profil_uygula() {
  if (const QString ad = _secili_profil(); !ad.isEmpty()) emit profil_uygula_istendi(ad);
}

void KurallarSekmesi::_profil_sil() {
  if (const QString ad = _secili_profil(); !ad.isEmpty()) emit profil_sil_istendi(ad);
}

void KurallarSekmesi::resizeEvent(QResizeEvent* olay) {
  QWidget::resizeEvent(olay);
  _etiketi_yerlestir();
}

bool KurallarSekmesi::eventFilter(QObject* nesne, QEvent* olay) {
  // A viewport laid out while it is being shown gets no resize event: refit on show as well.
  if (nesne == tablo_->viewport() && (olay->type() == QEvent::Resize || olay->type() == QEvent::Show))
    sinirda([this] { _etiketi_yerlestir(); });
  return QWidget::eventFilter(nesne, olay);
}

}  // namespace norvasta::arayuz::kurallar_sekmesi
