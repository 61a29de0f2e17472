/*
 * Builds the about dialog entirely in its constructor, from catalogue texts, the icon and the
 * program's constants. Links are made as escaped HTML by bag and shown by bag_etiketi, which sends
 * a click to adres::ac rather than letting the label open it. Click handlers run their work
 * through koru with a name for the action. The log button first tries gunluk::klasoru_ac and has a
 * second way only on Windows.
 */
#include "norvasta/arayuz/hakkinda.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "norvasta/arayuz/adres.h"
#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/yakalama.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/gunluk.h"
#include "norvasta/yollar.h"

namespace norvasta::arayuz::hakkinda {

using ceviri::D;
using yakalama::koru;

namespace {

using bicim::metin;

// Both values are escaped because they land in an attribute and in element text. The two-argument
// arg() substitutes in one pass, so a "%2" inside an address is left as it is.
QString bag(const QString& hedef, const QString& gorunen) {
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(hedef.toHtmlEscaped(), gorunen.toHtmlEscaped());
}

// The translated line as rich text with the link in the place of its {adres}: the text around
// the link is escaped, so a language file cannot put markup of its own into the label.
QString destek_satiri() {
  const QString yer(QChar(0xE000));  // a private-use character no text holds
  const QString adres = metin(DESTEK_EPOSTA);
  // Escaping leaves the placeholder character unchanged, so it can be found afterwards. The link
  // must go in after the escaping, or its own tags would be shown as text.
  QString satir = D("hakkinda.destek", {{"adres", yer}}).toHtmlEscaped();
  satir.replace(yer, bag(QStringLiteral("mailto:") + adres, adres));
  return satir;
}

QLabel* bag_etiketi(const QString& zengin, QWidget* sahip) {
  auto* etiket = new QLabel(zengin);
  etiket->setTextFormat(Qt::RichText);
  // With external links on, QLabel would open the address itself and not emit linkActivated,
  // bypassing adres::ac.
  etiket->setOpenExternalLinks(false);
  QObject::connect(etiket, &QLabel::linkActivated, sahip,
                   [](const QString& hedef) { koru("hakkinda.bag", [&] { adres::ac(hedef); }); });
  return etiket;
}

}  // namespace

// Widgets and inner layouts are created without a parent; adding them to duzen, which is installed
// on the dialog, makes the dialog their owner.
HakkindaPenceresi::HakkindaPenceresi(QWidget* ebeveyn) : QDialog(ebeveyn) {
  setWindowTitle(D("hakkinda.baslik", {{"ad", UYGULAMA_ADI}}));
  setModal(true);

  auto* duzen = new QVBoxLayout(this);
  duzen->setSpacing(12);

  auto* bas = new QHBoxLayout;
  auto* ikon = new QLabel;
  // 48 is one of IKON_BOYUTLARI, so at a device pixel ratio of 1 the drawing is used without
  // scaling.
  ikon->setPixmap(gorsel::uygulama_ikonu().pixmap(48, 48));
  bas->addWidget(ikon);
  auto* kimlik = new QVBoxLayout;
  auto* ad = new QLabel(QStringLiteral("<b>%1</b>").arg(metin(UYGULAMA_ADI).toHtmlEscaped()));
  ad->setObjectName(QStringLiteral("ad"));
  ad->setTextFormat(Qt::RichText);
  kimlik->addWidget(ad);
  auto* surum = new QLabel(D("hakkinda.surum", {{"surum", ayarlar::SURUM}}));
  surum->setObjectName(QStringLiteral("surum"));
  // QLabel's default format guesses whether a text is markup; plain text shows a translation
  // literally.
  surum->setTextFormat(Qt::PlainText);
  kimlik->addWidget(surum);
  bas->addLayout(kimlik);
  bas->addStretch(1);
  duzen->addLayout(bas);

  auto* aciklama = new QLabel(D("hakkinda.aciklama"));
  aciklama->setObjectName(QStringLiteral("aciklama"));
  aciklama->setTextFormat(Qt::PlainText);
  duzen->addWidget(aciklama);

  auto* gizlilik = new QLabel(D("hakkinda.gizlilik_cumlesi"));
  gizlilik->setObjectName(QStringLiteral("gizlilik_cumlesi"));
  gizlilik->setTextFormat(Qt::PlainText);
  gizlilik->setWordWrap(true);
  duzen->addWidget(gizlilik);

  QLabel* destek = bag_etiketi(destek_satiri(), this);
  destek->setObjectName(QStringLiteral("destek"));
  duzen->addWidget(destek);

  for (const auto& [metin_anahtari, adres_anahtari] : BAGLANTILAR) {
    // The pair holds the text key first, while bag takes the address first. Both come from the
    // catalogue, so the address can differ by language.
    QLabel* etiket = bag_etiketi(bag(D(adres_anahtari), D(metin_anahtari)), this);
    etiket->setObjectName(metin(metin_anahtari));
    // Adds keyboard access to the link and text selection; the support line keeps QLabel's
    // default, which is links by mouse only.
    etiket->setTextInteractionFlags(Qt::TextBrowserInteraction);
    duzen->addWidget(etiket);
  }

  log_dugmesi = new QPushButton(D("hakkinda.log_klasoru"));
  log_dugmesi->setObjectName(QStringLiteral("log_dugmesi"));
  log_dugmesi->setToolTip(D("hakkinda.log_klasoru_ipucu"));
  connect(log_dugmesi, &QPushButton::clicked, this, [this] { koru("hakkinda.log", [&] { _logu_ac(); }); });
  duzen->addWidget(log_dugmesi);

  auto* dugmeler = new QDialogButtonBox(QDialogButtonBox::Close);
  // The Close button has the reject role, so a click on it arrives as rejected.
  connect(dugmeler, &QDialogButtonBox::rejected, this, [this] { koru("hakkinda.kapat", [&] { reject(); }); });
  duzen->addWidget(dugmeler);
}

void HakkindaPenceresi::_logu_ac() {
  if (gunluk::klasoru_ac()) return;
#ifdef _WIN32
  // Only our own data folder, built here from its path: never an address from a text.
  const auto& klasor = yollar::veri_dizini();
  // Going through UTF-16 keeps non-ASCII folder names intact whatever the system code page, and
  // fromLocalFile encodes characters such as "#" that would otherwise be read as URL syntax.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdU16String(klasor.u16string())));
#endif
  // Elsewhere Qt's opener would run as root: without a desktop user nothing is opened.
}

}  // namespace norvasta::arayuz::hakkinda
