#include "norvasta/arayuz/yardim_penceresi.h"

#include <mutex>
#include <string>
#include <system_error>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "norvasta/arayuz/adres.h"
#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/yakalama.h"
#include "norvasta/ceviri.h"
#include "norvasta/json_dosyasi.h"
#include "norvasta/konum.h"
#include "norvasta/platform/yol.h"

namespace norvasta::arayuz::yardim_penceresi {

using ceviri::D;
using telmirex_tema::belirtecler::BOSLUK_12;
using telmirex_tema::belirtecler::BOSLUK_16;
using yakalama::koru;

namespace {

struct Klasor {
  std::mutex kilit;
  std::optional<std::filesystem::path> ayarli;
  std::optional<std::filesystem::path> varsayilan;
};

Klasor& klasor() {
  static Klasor k;
  return k;
}

QString bulunamadi() { return D("yardim.bulunamadi"); }

// Exact match against the table; row 0 for anything else.
int satir_no(std::string_view ad) {
  for (std::size_t i = 0; i < KONULAR.size(); ++i) {
    if (KONULAR[i].first == ad) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

std::filesystem::path KLASOR() {
  auto& k = klasor();
  std::lock_guard kilit(k.kilit);
  if (k.ayarli) return *k.ayarli;
  if (!k.varsayilan) k.varsayilan = konum::exe_klasoru() / "norvasta" / "yardim";
  return *k.varsayilan;
}

void klasor_ayarla(std::optional<std::filesystem::path> yeni) {
  auto& k = klasor();
  std::lock_guard kilit(k.kilit);
  k.ayarli = std::move(yeni);
}

std::optional<std::filesystem::path> konu_dosyasi(std::string_view ad) {
  const std::filesystem::path kok = KLASOR();
  const std::string dosya_adi = std::string(ad) + ".md";
  for (const std::string& dil : {ceviri::aktif_dil(), std::string(YEDEK_DIL)}) {
    std::filesystem::path yol = kok / platform::yol::utf8_yol(dil) / platform::yol::utf8_yol(dosya_adi);
    std::error_code hata;
    if (std::filesystem::is_regular_file(yol, hata)) return yol;
  }
  return std::nullopt;
}

QString konu_metni(std::string_view ad) {
  const auto yol = konu_dosyasi(ad);
  if (!yol) return bulunamadi();
  // Capped: a page far larger than any real one is no page either; only a regular file is read,
  // so a FIFO or a device in a page's place can neither hold the window nor fill it.
  const auto okunan = json_dosyasi::metin_oku(*yol, json_dosyasi::EN_BUYUK_KUCUK);
  if (okunan.durum != json_dosyasi::Durum::tamam) return bulunamadi();
  const QByteArray baytlar = QByteArray::fromRawData(okunan.metin.data(), static_cast<qsizetype>(okunan.metin.size()));
  // Strict: a page that is not valid UTF-8 is no page at all, rather than one shown garbled.
  QStringDecoder cozucu(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString metin = cozucu.decode(baytlar);
  if (cozucu.hasError()) return bulunamadi();
  return ceviri::isletime_gore(metin);
}

QVariant _Metin::loadResource(int, const QUrl&) { return {}; }

namespace {

// Qt's image handler reads an image straight from its file name when no resource comes back,
// as soon as the page is laid out: so images leave the document before it is shown.
void resimleri_cikar(QTextDocument& belge) {
  for (QTextBlock blok = belge.begin(); blok.isValid(); blok = blok.next()) {
    for (auto it = blok.begin(); !it.atEnd();) {
      const QTextFragment parca = it.fragment();
      ++it;
      if (!parca.isValid() || !parca.charFormat().isImageFormat()) continue;
      QTextCursor imlec(&belge);
      imlec.setPosition(parca.position());
      imlec.setPosition(parca.position() + parca.length(), QTextCursor::KeepAnchor);
      const QString alternatif = parca.charFormat().property(QTextFormat::ImageAltText).toString();
      imlec.insertText(alternatif, QTextCharFormat());
      it = blok.begin();  // the block's fragments changed
    }
  }
}

}  // namespace

void _Metin::sayfa_goster(const QString& markdown) {
  // Built apart from the view, which lays out (and so loads) whatever its document holds.
  auto* belge = new QTextDocument(this);
  belge->setMarkdown(
      markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub) | QTextDocument::MarkdownNoHTML);
  resimleri_cikar(*belge);
  // The view deletes a document its text control owns (the first one); ours are ours to delete.
  QTextDocument* eski = document();
  const bool bizim = eski->parent() == this;
  setDocument(belge);
  if (bizim) delete eski;
  verticalScrollBar()->setValue(0);
}

YardimPenceresi::YardimPenceresi(QWidget* ebeveyn, std::string_view konu) : QDialog(ebeveyn) {
  setWindowTitle(D("yardim.baslik"));
  resize(820, 600);

  konular = new QListWidget;
  konular->setObjectName(QStringLiteral("konular"));
  konular->setFixedWidth(200);
  konular->setFrameShape(QFrame::NoFrame);
  for (const auto& [dosya, anahtar] : KONULAR) konular->addItem(D(anahtar));
  connect(konular, &QListWidget::currentRowChanged, this,
          [this](int satir) { koru("yardim.konu", [&] { _konu_degisti(satir); }); });

  metin = new _Metin;
  metin->setObjectName(QStringLiteral("metin"));
  metin->setOpenLinks(false);
  connect(metin, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& adres) { koru("yardim.bag", [&] { _bag_tiklandi(adres); }); });

  auto* govde = new QHBoxLayout;
  govde->setSpacing(BOSLUK_12);
  govde->addWidget(konular);
  govde->addWidget(metin, 1);

  auto* dugmeler = new QDialogButtonBox(QDialogButtonBox::Close);
  dugmeler->button(QDialogButtonBox::Close)->setText(D("genel.kapat"));
  connect(dugmeler, &QDialogButtonBox::rejected, this, [this] { koru("yardim.kapat", [&] { close(); }); });

  auto* duzen = new QVBoxLayout(this);
  duzen->setContentsMargins(BOSLUK_16, BOSLUK_16, BOSLUK_16, BOSLUK_16);
  duzen->setSpacing(BOSLUK_16);
  duzen->addLayout(govde, 1);
  duzen->addWidget(dugmeler);

  konuya_git(konu);
}

void YardimPenceresi::konuya_git(std::string_view ad) { konular->setCurrentRow(satir_no(ad)); }

void YardimPenceresi::_konu_degisti(int satir) {
  if (satir < 0 || satir >= static_cast<int>(KONULAR.size())) return;
  metin->sayfa_goster(konu_metni(KONULAR[static_cast<std::size_t>(satir)].first));
}

void YardimPenceresi::_bag_tiklandi(const QUrl& adres) {
  if (adres.isRelative()) {
    QString ad = adres.toString();
    if (ad.endsWith(QStringLiteral(".md"))) ad.chop(3);
    konuya_git(ad.toStdString());
    return;
  }
  adres::ac(adres.toString());
}

void YardimPenceresi::keyPressEvent(QKeyEvent* olay) {
  if (olay->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(olay);
}

}  // namespace norvasta::arayuz::yardim_penceresi
