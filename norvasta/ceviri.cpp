#include "norvasta/ceviri.h"

// Placeholder until the catalogue lands: every lookup gives its key.
namespace norvasta::ceviri {

Deger::Deger(double d) : metin_(QString::number(d)) {}

QString D(std::string_view anahtar) { return QString::fromUtf8(anahtar.data(), static_cast<qsizetype>(anahtar.size())); }

QString D(std::string_view anahtar, Degerler) { return D(anahtar); }

}  // namespace norvasta::ceviri
