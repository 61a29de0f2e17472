#include "norvasta/arayuz/bicim.h"

#include <algorithm>

#include <QLocale>

#include "norvasta/ceviri.h"
#include "norvasta/platform/yol.h"

namespace norvasta::arayuz::bicim {
namespace {

using ceviri::D;

const SabitBirim* sabit_birim(std::string_view kod) {
  for (const auto& b : SABIT_BIRIMLER) {
    if (b.kod == kod) return &b;
  }
  return nullptr;
}

// The unit in force, or null for the automatic one.
const SabitBirim* secili_ = nullptr;

// boyut in a given unit; toplam passes the automatic one instead of switching the module's unit.
QString birimle(double bayt, const SabitBirim* birim) {
  // -0.0 would show as "-0".
  double deger = bayt == 0.0 ? 0.0 : bayt;
  std::string_view anahtar;
  int basamak = 0;
  if (birim != nullptr) {
    anahtar = birim->anahtar;
    deger /= birim->bolen;
    basamak = deger >= 100 ? 0 : deger >= 1 ? 1 : 2;
  } else {
    std::size_t i = 0;
    while (deger >= 1024 && i + 1 < BIRIM_ANAHTARLARI.size()) {
      deger /= 1024;
      ++i;
    }
    anahtar = BIRIM_ANAHTARLARI[i];
    basamak = (i == 0 || deger >= 100) ? 0 : 1;
  }
  return _sayi(deger, basamak) + QLatin1Char(' ') + D(anahtar);
}

}  // namespace

std::string birim_ayarla(std::string_view kod) {
  secili_ = sabit_birim(kod);
  return secili_birim();
}

std::string secili_birim() { return std::string(secili_ != nullptr ? secili_->kod : OTOMATIK); }

QString _sayi(double deger, int basamak) { return QLocale().toString(deger, 'f', basamak); }

QString boyut(double bayt) { return birimle(bayt, secili_); }

QString hiz(double bayt_sn) {
  if (!(bayt_sn >= 1)) return {};
  return boyut(bayt_sn) + D("birim.sn");
}

QString hiz_sifirli(double bayt_sn) { return boyut(bayt_sn > 0 ? bayt_sn : 0.0) + D("birim.sn"); }

QString limit(std::int64_t bayt_sn) {
  if (bayt_sn == 0) return {};
  return boyut(static_cast<double>(bayt_sn)) + D("birim.sn");
}

QString toplam(std::int64_t bayt) {
  if (bayt == 0) return {};
  return birimle(static_cast<double>(bayt), nullptr);
}

QString soldan_saga(const QString& metin) {
  if (metin.isEmpty()) return metin;
  return QChar(0x2066) + metin + QChar(0x2069);  // LEFT-TO-RIGHT ISOLATE ... POP DIRECTIONAL ISOLATE
}

QString gorunen_yol(const QString& yol) {
  const bool kacisli =
      std::any_of(yol.begin(), yol.end(), [](QChar c) { return c.unicode() >= 0xEF80 && c.unicode() <= 0xEFFF; });
  // A control in a file name must not turn the path around ("exe.jpg").
  if (!kacisli) return ceviri::yonler_gorunur(yol);
  return ceviri::yonler_gorunur(QString::fromStdString(platform::yol::gorunen_yol(yol.toStdString())));
}

QString sayi(qint64 deger) { return ceviri::Deger(static_cast<long long>(deger)).metin(); }

QString metin(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace norvasta::arayuz::bicim
