// The info panel's widgets, layout and update.
#include <algorithm>
#include <utility>
#include <vector>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

#include "norvasta/arayuz/baslik_olcusu.h"
#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/bilgi_paneli.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/kisa_etiket.h"
#include "norvasta/arayuz/kolon_sigdirma.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::bilgi_paneli {

using ceviri::D;

namespace {

// Names, paths and service names are outside text: never rendered as markup.
QLabel* etiket(QWidget* ebeveyn = nullptr) {
  auto* e = new QLabel(ebeveyn);
  e->setTextFormat(Qt::PlainText);
  return e;
}

void soluk(QLabel* e) { e->setForegroundRole(QPalette::PlaceholderText); }

QString satir_metni(const char* anahtar, const QString& deger) {
  return D(anahtar) + QStringLiteral(": ") + deger;
}

// bicim::limit and bicim::toplam return an empty text for 0, which would leave nothing after the
// colon.
QString bos_ise_cizgi(const QString& s) { return s.isEmpty() ? BOS : s; }

// The connection table fits its columns as the application table does (kolon_sigdirma.h): the
// protocol and the state as wide as their texts and titles, the remote address the rest, down
// to its title (its texts then lose their middle).
class BaglantiTablosu final : public QTableView {
 public:
  // The base class is built first, so the header already exists here. The callback lets elle_ have
  // the columns fitted again.
  BaglantiTablosu() : elle_(new kolon_sigdirma::ElleGenislikler(*horizontalHeader(), [this] { sigdir(); })) {}

  // Describes each column by a wanted width and a flag, has dagit share out the viewport's width,
  // and lets elle_ apply the result. It runs on each resize and after each update that has a
  // selection.
  void sigdir() {
    QHeaderView* baslik = horizontalHeader();
    // A resize can arrive before the constructor has set the model. The indices below are fixed to
    // the three columns, so any other count is left alone.
    if (model() == nullptr || baslik->count() != 3) return;
    const auto basligi = [&](int kolon) { return std::max(baslik->minimumSectionSize(), baslik_olcusu::genislik(*baslik, kolon)); };
    std::vector<kolon_sigdirma::Kolon> kolonlar;
    for (int kolon = 0; kolon < 3; ++kolon) {
      // A positive width held by elle_ takes precedence over measuring, for the address column
      // too.
      if (const int elle = elle_->genislik(kolon); elle > 0) {
        kolonlar.push_back({kolon, elle, false});
      } else if (kolon == 1) {
        // Only the title counts here: measuring the texts would let one long address claim the
        // room of the other two columns.
        kolonlar.push_back({kolon, basligi(kolon), true});
      } else {
        // Example: a title of 70 pixels over a widest cell of 95 asks for 95; with short cells the
        // title's 70 stands.
        kolonlar.push_back({kolon, std::max(basligi(kolon), sizeHintForColumn(kolon)), false});
      }
    }
    elle_->uygula(kolonlar, kolon_sigdirma::dagit(kolonlar, viewport()->width()));
  }

  // The least width that shows the three titles whole and the state word of an open
  // connection. (Where the address has only its title's room, it loses its middle.)
  int en_az_genislik() const {
    QHeaderView* baslik = horizontalHeader();
    // The state word is measured in the current language, since its translation can be wider than
    // the column's title.
    return baslik_olcusu::genislik(*baslik, 0) + baslik_olcusu::genislik(*baslik, 1) +
           std::max(baslik_olcusu::genislik(*baslik, 2), _metin_genisligi(D("baglanti.established")));
  }

 private:
  // A cell's width for the text, as the style lays it out.
  int _metin_genisligi(const QString& metin) const {
    QStyleOptionViewItem secenek;
    initViewItemOption(&secenek);
    // Without this flag the style takes the item as having no text and leaves the text out of the
    // size.
    secenek.features |= QStyleOptionViewItem::HasDisplay;
    secenek.text = metin;
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &secenek, QSize(), this).width();
  }

  kolon_sigdirma::ElleGenislikler* elle_;  // child of the header

 protected:
  void resizeEvent(QResizeEvent* olay) override {
    QTableView::resizeEvent(olay);
    // The address column lives on what the others leave, so a new width means sharing out again,
    // after the base class has handled the event.
    sigdir();
  }
};

}  // namespace

QLabel* _baslik(const QString& metin) {
  QLabel* e = etiket();
  e->setText(metin);
  QFont yazi = e->font();
  yazi.setBold(true);
  e->setFont(yazi);
  return e;
}

// Creates the widgets, sets up the table, stacks everything in a scroll area and ends in the
// no-selection state. Texts that depend on the application are left to guncelle.
BilgiPaneli::BilgiPaneli(QWidget* ebeveyn) : QWidget(ebeveyn) {
  ikon = etiket();
  // Name and path lose their middle when longer than the panel: a path without blanks cannot
  // wrap, and would widen the panel until its button scrolls out of sight.
  ad_ = new kisa_etiket::KisaEtiket;
  // Both pointers name one widget: ad is the public QLabel, while ad_ keeps the derived type whose
  // metni_ayarla takes the full text. The same holds for yol and yol_.
  ad = ad_;
  ad->setFont(telmirex_tema::bilesenler::alt_baslik_yazisi(*ad));
  yol_ = new kisa_etiket::KisaEtiket;
  yol_->soldan_saga();
  yol = yol_;
  soluk(yol);
  yol->setTextInteractionFlags(Qt::TextSelectableByMouse);
  durum = etiket();
  kural_basligi = _baslik(D("panel.kural"));
  kural = etiket();
  kural->setWordWrap(true);
  duzenle = new QPushButton(D("panel.duzenle"));
  trafik_basligi = _baslik(D("panel.trafik"));
  trafik = etiket();
  hizmet_basligi = _baslik(D("panel.hizmetler"));
  hizmetler = etiket();
  hizmetler->setWordWrap(true);
  soluk(hizmetler);
  // The count of 0 is a placeholder until guncelle writes the real one.
  baglanti_basligi = _baslik(D("panel.baglantilar", {{"sayi", 0}}));
  baglanti_modeli = new BaglantiModeli(this);
  baglanti_tablosu = new BaglantiTablosu;
  bos_etiketi = etiket();
  bos_etiketi->setText(D("panel.secim_yok"));
  bos_etiketi->setWordWrap(true);
  bos_etiketi->setAlignment(Qt::AlignTop);
  soluk(bos_etiketi);

  const std::pair<QWidget*, const char*> adlar[] = {
      {ikon, "ikon"}, {ad, "ad"}, {yol, "yol"}, {durum, "durum"}, {kural_basligi, "kural_basligi"},
      {kural, "kural"}, {duzenle, "duzenle"}, {trafik_basligi, "trafik_basligi"}, {trafik, "trafik"},
      {hizmet_basligi, "hizmet_basligi"}, {hizmetler, "hizmetler"}, {baglanti_basligi, "baglanti_basligi"},
      {baglanti_tablosu, "baglanti_tablosu"}, {bos_etiketi, "bos_etiketi"}};
  // The object names repeat the member names, so findChild finds a widget under the name used in
  // the code.
  for (const auto& [w, isim] : adlar) w->setObjectName(QString::fromLatin1(isim));
  baglanti_modeli->setObjectName(QStringLiteral("baglanti_modeli"));

  auto* t = baglanti_tablosu;
  // Must come before en_az_genislik() below: the titles it measures are read from the model.
  t->setModel(baglanti_modeli);
  t->setSelectionMode(QAbstractItemView::NoSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setAlternatingRowColors(true);
  t->setShowGrid(false);
  t->setWordWrap(false);
  t->setTextElideMode(Qt::ElideMiddle);
  t->verticalHeader()->hide();
  t->verticalHeader()->setDefaultSectionSize(24);
  QHeaderView* baslik = t->horizontalHeader();
  // sigdir sets the width of all three columns; a stretched last section would override the one
  // given to the state.
  baslik->setStretchLastSection(false);
  baslik->setHighlightSections(false);
  // Interactive lets the user drag a section and leaves widths set by code in place, unlike the
  // modes that size sections themselves.
  baslik->setSectionResizeMode(QHeaderView::Interactive);
  baslik->setMinimumSectionSize(24);
  baslik->setTextElideMode(Qt::ElideRight);
  baslik->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  t->setMinimumHeight(120);

  auto* icerik = new QWidget;
  auto* duzen = new QVBoxLayout(icerik);
  duzen->setContentsMargins(12, 12, 12, 12);
  duzen->setSpacing(8);
  for (QWidget* w : {static_cast<QWidget*>(ikon), static_cast<QWidget*>(ad), static_cast<QWidget*>(yol),
                     static_cast<QWidget*>(durum)}) {
    duzen->addWidget(w);
  }
  duzen->addSpacing(4);
  duzen->addWidget(kural_basligi);
  duzen->addWidget(kural);
  duzen->addWidget(duzenle);
  duzen->addSpacing(4);
  duzen->addWidget(trafik_basligi);
  duzen->addWidget(trafik);
  duzen->addSpacing(4);
  duzen->addWidget(hizmet_basligi);
  duzen->addWidget(hizmetler);
  duzen->addSpacing(4);
  duzen->addWidget(baglanti_basligi);
  // The table and the empty label both take the spare height. After an update just one of them is
  // visible, so they do not compete for it.
  duzen->addWidget(baglanti_tablosu, 1);
  duzen->addWidget(bos_etiketi, 1);

  auto* kaydirma = new QScrollArea;
  kaydirma->setWidget(icerik);
  // The content follows the pane's width and height, and scrolls once its minimum size no longer
  // fits.
  kaydirma->setWidgetResizable(true);
  kaydirma->setFrameShape(QFrame::NoFrame);
  auto* dis = new QVBoxLayout(this);
  dis->setContentsMargins(0, 0, 0, 0);
  dis->addWidget(kaydirma);
  // At least as wide as the connection list needs (its titles and an open connection's state
  // word whole), beside the margins, the table's frame and a vertical scroll bar.
  const int cerceve = 2 * t->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, kaydirma);
  // The 24 is the left and right margin of 12 each. Example: a table needing 200 with a frame of 1
  // and a scroll bar of 17 gives 200 + 24 + 2 + 17 = 243, just above the floor of 240. The cast
  // holds because the constructor created the table as a BaglantiTablosu.
  setMinimumWidth(std::max(240, static_cast<BaglantiTablosu*>(t)->en_az_genislik() + 24 + cerceve));

  _bolumleri_goster(false);
}

// Sets visibility and no text. The services need both a selection and at least one name, and the
// empty label is the opposite of the rest. guncelle refines this afterwards for the state line,
// the table and the empty label.
void BilgiPaneli::_bolumleri_goster(bool acik, bool hizmet_var) {
  for (QWidget* w : std::initializer_list<QWidget*>{ikon, ad, yol, durum, kural_basligi, kural, duzenle,
                                                    trafik_basligi, trafik, baglanti_basligi, baglanti_tablosu}) {
    w->setVisible(acik);
  }
  hizmet_basligi->setVisible(acik && hizmet_var);
  hizmetler->setVisible(acik && hizmet_var);
  bos_etiketi->setVisible(!acik);
}

void BilgiPaneli::guncelle(const std::optional<tablo_modeli::UygulamaSatiri>& satir, const QIcon& simge,
                           const std::vector<std::string>& hizmet_adlari, std::vector<BaglantiUclusu> baglantilar) {
  if (!satir) {
    _bolumleri_goster(false);
    // Written again because the same label may still carry the text for an application without
    // connections.
    bos_etiketi->setText(D("panel.secim_yok"));
    baglanti_modeli->guncelle({});
    return;
  }
  // Has to run before the writers below: it shows all sections, and a later call would bring back
  // a state line or a table that they had hidden.
  _bolumleri_goster(true, !hizmet_adlari.empty());
  ikon->setPixmap(simge.pixmap(32, 32));
  // As with paths in bicim::gorunen_yol, direction controls in a name must not turn the shown text
  // around.
  ad_->metni_ayarla(ceviri::yonler_gorunur(satir->ad));
  // A missing path and an empty one are treated alike, as a system process.
  yol_->metni_ayarla(satir->yol && !satir->yol->isEmpty() ? bicim::gorunen_yol(*satir->yol) : D("tablo.sistem_sureci"));
  _durumu_yaz(*satir);
  _kurali_yaz(*satir);
  _trafigi_yaz(*satir);
  // With no names the label keeps its old text, which does not show because the section is hidden.
  if (!hizmet_adlari.empty()) {
    QStringList adlar;
    adlar.reserve(static_cast<qsizetype>(hizmet_adlari.size()));
    for (const auto& h : hizmet_adlari) adlar.push_back(QString::fromUtf8(h.data(), static_cast<qsizetype>(h.size())));
    hizmetler->setText(adlar.join(QStringLiteral(", ")));
  }
  const bool baglanti_var = !baglantilar.empty();
  // The size is read here because the list is moved into the model below.
  baglanti_basligi->setText(D("panel.baglantilar", {{"sayi", static_cast<long long>(baglantilar.size())}}));
  // Byte order of UTF-8 is code-point order: the triples' own ordering compares text by character.
  std::sort(baglantilar.begin(), baglantilar.end());
  // Thanks to the sorting, the same connections arriving in another order equal the list held, and
  // the model skips its reset.
  baglanti_modeli->guncelle(std::move(baglantilar));
  // New texts can need other widths without any resize of the table, so the fitting is called
  // directly.
  static_cast<BaglantiTablosu*>(baglanti_tablosu)->sigdir();
  baglanti_tablosu->setVisible(baglanti_var);
  if (!baglanti_var) {
    bos_etiketi->setText(D("panel.baglanti_yok"));
    bos_etiketi->setVisible(true);
  }
}

void BilgiPaneli::_durumu_yaz(const tablo_modeli::UygulamaSatiri& satir) {
  const QString& kod = satir.durum;
  // An application without a state code gets no line at all rather than a blank one.
  if (kod.isEmpty()) {
    durum->hide();
    return;
  }
  const auto renk = tablo_modeli::_durum_rengi(kod);
  // The key is kept in a named variable because the string_view passed to D points into its bytes.
  const QByteArray anahtar = (QStringLiteral("durum.") + kod).toUtf8();
  durum->setText(D(std::string_view(anahtar.constData(), static_cast<std::size_t>(anahtar.size()))));
  if (renk) {
    QPalette p = durum->palette();
    p.setColor(QPalette::WindowText, *renk);
    durum->setPalette(p);
  }
  durum->show();
}

// Collects one line per restriction. A block replaces the limits, a quota is added to either, and
// the text for no rule appears when nothing was collected.
void BilgiPaneli::_kurali_yaz(const tablo_modeli::UygulamaSatiri& satir) {
  QStringList satirlar;
  if (satir.engelli) {
    satirlar << D("ipucu.engelli");
  } else if (satir.indirme_limiti != 0 || satir.yukleme_limiti != 0) {
    // One limit is enough to show both lines, the unset one as a dash. Example on the automatic
    // unit: 1048576 down and 0 up give 1.0 in megabytes per second and a dash.
    satirlar << satir_metni("tablo.indirme_limiti", bos_ise_cizgi(bicim::limit(satir.indirme_limiti)))
             << satir_metni("tablo.yukleme_limiti", bos_ise_cizgi(bicim::limit(satir.yukleme_limiti)));
  }
  // A quota holds the program back as a limit does: the panel names it, and what it does once
  // used up.
  const QString kota = satir.kota_metni();
  if (!kota.isEmpty()) {
    satirlar << satir_metni("tablo.kota", bicim::soldan_saga(kota));
    if (satir.kota_engelli_mi() || satir.kota_yavas_mi()) {
      // The quota's effect is named only while it holds the program back; blocking wins if both
      // checks are true.
      satirlar << satir_metni("durum.kota", D(satir.kota_engelli_mi() ? "kota.kes" : "kota.yavaslat"));
    }
  }
  if (satirlar.isEmpty()) satirlar << D("panel.kural_yok");
  kural->setText(satirlar.join(QLatin1Char('\n')));
}

void BilgiPaneli::_trafigi_yaz(const tablo_modeli::UygulamaSatiri& satir) {
  // Speeds show a zero where totals show a dash. Totals also ignore the chosen unit: with "kb" in
  // force a speed of 2048 reads 2.0 in kilobytes, while a total of 5242880 reads 5.0 in megabytes.
  trafik->setText(QStringList{satir_metni("tablo.indirme", bicim::hiz_sifirli(satir.indirme_hiz)),
                              satir_metni("tablo.yukleme", bicim::hiz_sifirli(satir.yukleme_hiz)),
                              satir_metni("tablo.toplam_indirilen", bos_ise_cizgi(bicim::toplam(satir.toplam_indirme))),
                              satir_metni("tablo.toplam_yuklenen", bos_ise_cizgi(bicim::toplam(satir.toplam_yukleme)))}
                      .join(QLatin1Char('\n')));
}

}  // namespace norvasta::arayuz::bilgi_paneli
