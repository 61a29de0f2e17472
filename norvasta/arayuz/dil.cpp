#include "norvasta/arayuz/dil.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::dil {
namespace {

QPointer<QTranslator> cevirmen_;
std::optional<QString> dizin_;

QString qmetin(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The standard buttons' texts from the catalogue, in every language: Qt has no translation for
// some of ours, and a cut one for others; a dialog's own buttons read as ours do.
class DugmeCevirmeni : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* baglam, const char* kaynak, const char* /*ayrim*/, int /*n*/) const override {
    if (baglam == nullptr || kaynak == nullptr || std::string_view(baglam) != "QPlatformTheme") return {};
    static constexpr std::pair<std::string_view, std::string_view> DUGMELER[] = {
        {"OK", "genel.tamam"},  {"Cancel", "genel.iptal"}, {"Close", "genel.kapat"},
        {"Apply", "genel.uygula"}, {"&Yes", "genel.evet"}, {"&No", "genel.hayir"},
        // The GNOME theme's forms.
        {"&OK", "genel.tamam"}, {"&Cancel", "genel.iptal"}, {"&Close", "genel.kapat"},
    };
    for (const auto& [metin, anahtar] : DUGMELER)
      if (metin == kaynak) return ceviri::D(anahtar);
    return {};
  }
};

}  // namespace

std::string uygula(QApplication& uygulama, std::string_view istenen) {
  const std::string kod = ceviri::dili_ayarla(istenen);
  const QLocale yerel(qmetin(ceviri::yerel_ayar(kod)));
  QLocale::setDefault(yerel);

  // A translator that is replaced or failed to load is deleted: each would otherwise stay a
  // child of the application for the rest of the run.
  if (cevirmen_) {
    QCoreApplication::removeTranslator(cevirmen_.data());
    delete cevirmen_.data();
  }
  const QString dizin = qt_ceviri_dizini();
  auto* yeni = new QTranslator(&uygulama);
  if (yeni->load(yerel, QStringLiteral("qtbase"), QStringLiteral("_"), dizin)) {
    QCoreApplication::installTranslator(yeni);
    cevirmen_ = yeni;
  } else {
    delete yeni;
    if (kod != "en") {
      const QByteArray satir =
          "Qt cevirisi yuklenemedi (" + QByteArray::fromStdString(kod) + "): " + dizin.toUtf8() + '\n';
      std::fwrite(satir.constData(), 1, static_cast<std::size_t>(satir.size()), stderr);
      std::fflush(stderr);
    }
  }

  // Searched before Qt's, so it goes in after it. It answers from the catalogue, so one serves
  // every language.
  static DugmeCevirmeni dugme_cevirmeni;
  QCoreApplication::removeTranslator(&dugme_cevirmeni);
  QCoreApplication::installTranslator(&dugme_cevirmeni);

  QGuiApplication::setLayoutDirection(ceviri::sagdan_sola(kod) ? Qt::RightToLeft : Qt::LeftToRight);
  return kod;
}

std::optional<std::string> ayarlar_dili() {
  const auto tercihler = ayarlar::ayarlari_oku();
  if (!tercihler.is_object()) return std::nullopt;
  const auto it = tercihler.find("dil");
  if (it == tercihler.end() || !it->is_string()) return std::nullopt;
  const auto& kod = it->get_ref<const std::string&>();
  if (std::find(ceviri::KODLAR.begin(), ceviri::KODLAR.end(), kod) == ceviri::KODLAR.end()) return std::nullopt;
  return kod;
}

std::string baslangic_dili() {
  if (auto kayitli = ayarlar_dili(); kayitli && !kayitli->empty()) return *kayitli;
  return ceviri::sistem_dili();
}

QString qt_ceviri_dizini() { return dizin_ ? *dizin_ : _varsayilan_qt_ceviri_dizini(); }

void qt_ceviri_dizini_ayarla(std::optional<QString> dizin) { dizin_ = std::move(dizin); }

}  // namespace norvasta::arayuz::dil
