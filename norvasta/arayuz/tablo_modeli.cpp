/*
 * Turns the engine's rows into rows with Qt texts, holds them in a table model and answers the
 * views cell by cell and role by role. guncelle matches incoming rows to held ones by position or
 * by key; _satiri_yenile then works out the status, stores the row and reports it to _bildir,
 * which joins neighbouring rows into one range. The waiting range goes out through
 * _bildirimi_gonder, so each way through guncelle has to end with that call. konum_ maps every key
 * to its place in satirlar_, and the two have to change together.
 */
#include "norvasta/arayuz/tablo_modeli.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <QFont>
#include <QTextDocument>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "norvasta/ceviri.h"
#include "norvasta/cokme.h"
#include "norvasta/gunluk.h"
#include "norvasta/platform/cokme.h"

namespace norvasta::arayuz::tablo_modeli {

using ceviri::D;

namespace {

using bicim::metin;

QString ceviri_metni(const QString& anahtar) {
  // The bytes stay in a local because the view passed to D only points into them.
  const QByteArray utf8 = anahtar.toUtf8();
  return D(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

bool bos_yol(const std::optional<QString>& yol) { return !yol || yol->isEmpty(); }

// Qt shows a tooltip that looks like markup as rich text; outside text must show literally.
QString duz_ipucu(const QString& s) {
  return Qt::mightBeRichText(s) ? Qt::convertFromPlainText(s, Qt::WhiteSpaceNoWrap) : s;
}

// The row's numbers and flags; the texts are the caller's.
void sayilari_aktar(const sistem::motor::UygulamaSatiri& satir, UygulamaSatiri& s) {
  // The status is not set here; the model works it out before it stores the row.
  s.indirme_hiz = satir.indirme_hiz;
  s.yukleme_hiz = satir.yukleme_hiz;
  s.toplam_indirme = satir.toplam_indirme;
  s.toplam_yukleme = satir.toplam_yukleme;
  s.sessiz_sn = satir.sessiz_sn;
  s.kurali_var = satir.kurali_var;
  s.engelli = satir.engelli;
  s.indirme_limiti = satir.indirme_limiti;
  s.yukleme_limiti = satir.yukleme_limiti;
}

// Compared without converting: the comparison decodes as the conversion does.
bool ayni_metin(const QString& q, std::string_view utf8) {
  return QAnyStringView::equal(q, QUtf8StringView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace

UygulamaSatiri satira_cevir(const sistem::motor::UygulamaSatiri& satir) {
  UygulamaSatiri s;
  s.anahtar = metin(satir.anahtar);
  s.ad = metin(satir.ad);
  if (satir.yol) s.yol = metin(*satir.yol);
  sayilari_aktar(satir, s);
  return s;
}

// onceki is read and written: it brings the texts of an earlier conversion and leaves with the
// current ones. Only a text that differs is decoded again. A record taken from another row costs
// conversions but still ends with the right texts.
UygulamaSatiri satira_cevir(const sistem::motor::UygulamaSatiri& satir, SatirMetinleri& onceki) {
  if (!ayni_metin(onceki.anahtar, satir.anahtar)) onceki.anahtar = metin(satir.anahtar);
  if (!ayni_metin(onceki.ad, satir.ad)) onceki.ad = metin(satir.ad);
  if (!satir.yol) {
    onceki.yol.reset();
  } else if (!onceki.yol || !ayni_metin(*onceki.yol, *satir.yol)) {
    onceki.yol = metin(*satir.yol);
  }
  UygulamaSatiri s;
  // Copying a QString shares its buffer, so an unchanged text costs no new allocation.
  s.anahtar = onceki.anahtar;
  s.ad = onceki.ad;
  s.yol = onceki.yol;
  sayilari_aktar(satir, s);
  return s;
}

bool toplam_satiri_mi(const UygulamaSatiri& satir) { return satir.anahtar == TOPLAM_ANAHTAR; }

// The first match wins, so a blocked application that also has a limit is "engelli", and a limited
// one that is transferring is "limitli", not "etkin". The result is an internal word that is used
// to find the colour and to build translation keys. It is empty for the total row and for an
// application that has been quiet longer than TAZE_SN with none of the other states.
QString _durum(const UygulamaSatiri& satir) {
  if (toplam_satiri_mi(satir)) return QString();
  if (satir.engelli) return QStringLiteral("engelli");
  if (satir.zamanlama_disi_mi()) return QStringLiteral("zamanlama");
  if (satir.kota_engelli_mi() || satir.kota_yavas_mi()) return QStringLiteral("kota");
  if (satir.indirme_limiti != 0 || satir.yukleme_limiti != 0) return QStringLiteral("limitli");
  if (satir.sessiz_sn <= TAZE_SN) return QStringLiteral("etkin");
  return QString();
}

std::optional<QColor> _durum_rengi(const QString& durum) {
  if (durum.isEmpty()) return std::nullopt;
  const auto renkler = gorsel::durum_renkleri();
  const auto bulunan = renkler->find(durum);
  if (bulunan == renkler->end()) return std::nullopt;
  return bulunan->second;
}

UygulamaModeli::UygulamaModeli(IkonSaglayici ikon_saglayici, QObject* ebeveyn)
    : QAbstractTableModel(ebeveyn), ikon_(std::move(ikon_saglayici)) {}

// With yapisal, rows missing from the feed are removed and new ones appended; without it, only
// rows already held are refreshed. Held rows never change places: A, B, C fed with C, A, D becomes
// A, C, D with yapisal, and stays A, B, C without it, B keeping its old values.
void UygulamaModeli::guncelle(std::vector<UygulamaSatiri> yeni, bool yapisal) {
  // The usual tick: the same keys in the same order as the rows held. Nothing comes, goes or
  // repeats, so the look-ups by key below would all find row i; the keys are compared in place.
  bool ayni_sira = yeni.size() == satirlar_.size();
  for (std::size_t i = 0; ayni_sira && i < yeni.size(); ++i) ayni_sira = yeni[i].anahtar == satirlar_[i].anahtar;
  if (ayni_sira) {
    for (std::size_t i = 0; i < yeni.size(); ++i) _satiri_yenile(static_cast<int>(i), std::move(yeni[i]));
    _bildirimi_gonder();
    return;
  }

  // In place, ordered by first occurrence: a later row of the same key moves into the earlier
  // one's slot and its own slot is skipped. No second list of rows is built.
  QHash<QString, int> gelen_konum;
  // For a feed of A, B, A the third row moves into slot 0 and slot 2 is marked in atla: the last
  // values win at the first position.
  gelen_konum.reserve(static_cast<qsizetype>(yeni.size()));
  std::vector<bool> atla(yeni.size(), false);
  for (std::size_t i = 0; i < yeni.size(); ++i) {
    const auto yer = gelen_konum.constFind(yeni[i].anahtar);
    if (yer == gelen_konum.cend()) {
      gelen_konum.insert(yeni[i].anahtar, static_cast<int>(i));
    } else {
      yeni[static_cast<std::size_t>(*yer)] = std::move(yeni[i]);
      atla[i] = true;
    }
  }

  if (yapisal) {
    // Backwards, so that an erase does not shift the rows still to be checked. Each removal has
    // its own begin and end call, with the erase between them as the model contract demands.
    for (int i = static_cast<int>(satirlar_.size()) - 1; i >= 0; --i) {
      if (gelen_konum.contains(satirlar_[static_cast<std::size_t>(i)].anahtar)) continue;
      beginRemoveRows(QModelIndex(), i, i);
      satirlar_.erase(satirlar_.begin() + i);
      endRemoveRows();
    }
    // Every removal moves the rows behind it up, so the index is rebuilt once after the last one
    // instead of being corrected each time.
    konum_.clear();
    konum_.reserve(static_cast<qsizetype>(satirlar_.size()));
    for (std::size_t i = 0; i < satirlar_.size(); ++i) konum_.insert(satirlar_[i].anahtar, static_cast<int>(i));
  }

  for (std::size_t i = 0; i < yeni.size(); ++i) {
    if (atla[i]) continue;
    auto& veri = yeni[i];
    const auto bulunan = konum_.constFind(veri.anahtar);
    if (bulunan == konum_.cend()) {
      if (!yapisal) continue;
      // A new row does not pass through _satiri_yenile, so its status is set here.
      veri.durum = _durum(veri);
      _bildirimi_gonder();  // notifications keep their order around an insertion
      const int n = static_cast<int>(satirlar_.size());
      beginInsertRows(QModelIndex(), n, n);
      // The key has to be read before the next line moves the row away.
      konum_.insert(veri.anahtar, n);
      satirlar_.push_back(std::move(veri));
      endInsertRows();
      continue;
    }
    _satiri_yenile(*bulunan, std::move(veri));
  }
  _bildirimi_gonder();
}

// The status is worked out before the comparison: a fresh row carries none yet and would otherwise
// differ from every held row that has one.
void UygulamaModeli::_satiri_yenile(int n, UygulamaSatiri veri) {
  veri.durum = _durum(veri);
  auto& eski = satirlar_[static_cast<std::size_t>(n)];
  const bool tum_satir = eski.durum != veri.durum || eski.indirme_limiti != veri.indirme_limiti ||
                         eski.yukleme_limiti != veri.yukleme_limiti || eski.ad != veri.ad;
  // An unchanged row keeps its record: no texts are freed and made again.
  if (tum_satir || !(eski == veri)) eski = std::move(veri);
  // An unchanged row is reported as well, so it does not split the range of neighbours whose
  // speeds alone were refreshed.
  _bildir(n, tum_satir);
}

// Only the next row with the same kind of change extends the waiting range. If row 2 of rows 0 to
// 4 needs the whole row, the ranges are 0-1, 2 and 3-4.
void UygulamaModeli::_bildir(int n, bool tum_satir) {
  // A notification per row cost the proxy, the view and both headers more than the rest of a
  // tick over 100,000 rows; a range tells them the same.
  if (bekleyen_.ilk >= 0 && bekleyen_.tum_satir == tum_satir && n == bekleyen_.son + 1) {
    bekleyen_.son = n;
    return;
  }
  _bildirimi_gonder();
  bekleyen_ = {n, n, tum_satir};
}

void UygulamaModeli::_bildirimi_gonder() {
  if (bekleyen_.ilk < 0) return;
  // The range is taken out before the signal goes, so a slot that comes back into the model cannot
  // send it a second time.
  const Bildirim b = std::exchange(bekleyen_, Bildirim{});
  if (b.tum_satir) {
    emit dataChanged(index(b.ilk, 0), index(b.son, static_cast<int>(KOLONLAR.size()) - 1));
  } else {
    emit dataChanged(index(b.ilk, K_IND), index(b.son, K_T_YUK));
  }
}

// A copy, which outlives the next guncelle. satir_no returns a reference into the rows instead,
// which is good only until they change, and throws for a row out of range.
std::optional<UygulamaSatiri> UygulamaModeli::satir(const QString& anahtar) const {
  const auto bulunan = konum_.constFind(anahtar);
  if (bulunan == konum_.cend()) return std::nullopt;
  return satirlar_[static_cast<std::size_t>(*bulunan)];
}

const UygulamaSatiri& UygulamaModeli::satir_no(int satir) const { return satirlar_.at(static_cast<std::size_t>(satir)); }

int UygulamaModeli::satir_konumu(const QString& anahtar) const { return konum_.value(anahtar, -1); }

// For callers without an index. The row is checked by at(), but kolon has to be a valid column, as
// _veri does not check it, and an exception reaches the caller.
QVariant UygulamaModeli::hucre(int satir, int kolon, int rol) const {
  return _veri(satirlar_.at(static_cast<std::size_t>(satir)), kolon, rol);
}

int UygulamaModeli::rowCount(const QModelIndex& ebeveyn) const {
  return ebeveyn.isValid() ? 0 : static_cast<int>(satirlar_.size());
}

int UygulamaModeli::columnCount(const QModelIndex& ebeveyn) const {
  return ebeveyn.isValid() ? 0 : static_cast<int>(KOLONLAR.size());
}

QVariant UygulamaModeli::headerData(int bolum, Qt::Orientation yon, int rol) const {
  if (yon != Qt::Horizontal || rol != Qt::DisplayRole) return {};
  if (bolum < 0 || bolum >= static_cast<int>(KOLONLAR.size())) return {};
  return D(KOLONLAR[static_cast<std::size_t>(bolum)].baslik);
}

QVariant UygulamaModeli::data(const QModelIndex& indeks, int rol) const {
  // The plain test comes first because checkIndex logs a warning for an invalid index. checkIndex
  // then proves that row and column are in range, which the unchecked accesses below and in _veri
  // depend on.
  if (!indeks.isValid()) return {};
  if (!checkIndex(indeks, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  try {
    return _veri(satirlar_[static_cast<std::size_t>(indeks.row())], indeks.column(), rol);
  } catch (...) {
    // Asked from inside a paint: nothing may cross the event loop.
    cokme::yakalanmamis(cokme::ANA, std::current_exception());
    return {};
  }
}

QVariant UygulamaModeli::_simge(const UygulamaSatiri& s) const {
  // Caught here rather than in data(), whose handler would report the same failure at every
  // repaint.
  try {
    if (toplam_satiri_mi(s)) return telmirex_tema::simgeler::simge(QStringLiteral("arrow_sync"), 16);
    if (!ikon_) return {};
    return ikon_(s.yol);
  } catch (...) {
    // A missing icon file must not end a paint; the cell goes without an icon, logged once.
    if (!simge_hatasi_yazildi_) {
      simge_hatasi_yazildi_ = true;
      gunluk::g().uyari("simge alinamadi tur=%s", platform::cokme::tur_adi(std::current_exception()));
    }
    return {};
  }
}

QVariant UygulamaModeli::_veri(const UygulamaSatiri& s, int kolon, int rol) const {
  const bool toplam = toplam_satiri_mi(s);
  const bool sayisal = KOLONLAR[static_cast<std::size_t>(kolon)].sayisal;
  switch (rol) {
    case DURUM_ROLU:
      return s.durum;
    case ANAHTAR_ROLU:
      return s.anahtar;
    case Qt::FontRole: {
      if (!toplam) return {};
      QFont kalin;
      kalin.setBold(true);
      return kalin;
    }
    case Qt::DecorationRole:
      return kolon == K_AD ? _simge(s) : QVariant();
    case Qt::ForegroundRole: {
      // Only blocked and limited rows are coloured; the other states keep the view's normal text
      // colour, even if the colour map has an entry for them.
      if (kolon != K_DURUM || (s.durum != QLatin1String("engelli") && s.durum != QLatin1String("limitli"))) return {};
      const auto renk = _durum_rengi(s.durum);
      return renk ? QVariant(*renk) : QVariant();
    }
    case Qt::TextAlignmentRole:
      return sayisal ? QVariant(static_cast<int>(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::ToolTipRole:
      // Comes before the column checks, so the total row has this one tooltip in every column.
      if (toplam) return D("toplam.ipucu");
      if (kolon == K_AD || kolon == K_YOL) {
        return bos_yol(s.yol) ? D("ipucu.sistem_sureci") : duz_ipucu(bicim::gorunen_yol(*s.yol));
      }
      if (kolon == K_DURUM && !s.durum.isEmpty()) return ceviri_metni(QStringLiteral("ipucu.") + s.durum);
      return {};
    // Raw values, not the shown texts: as text, "10" would come before "9". Names, paths and
    // states are lower-cased so that case does not split them, and a state sorts by its internal
    // word, whatever the language. A missing path sorts as an empty one. The total row gets no
    // special value, so this role alone does not hold it in place.
    case SIRALAMA_ROLU:
      switch (kolon) {
        case K_AD: return s.ad.toLower();
        case K_IND: return s.indirme_hiz;
        case K_YUK: return s.yukleme_hiz;
        case K_IND_LIM: return static_cast<double>(s.indirme_limiti);
        case K_YUK_LIM: return static_cast<double>(s.yukleme_limiti);
        case K_KOTA: return s.kota_yuzdesi();
        case K_DURUM: return s.durum.toLower();
        case K_T_IND: return static_cast<double>(s.toplam_indirme);
        case K_T_YUK: return static_cast<double>(s.toplam_yukleme);
        case K_YOL: return s.yol.value_or(QString()).toLower();
        default: return {};
      }
    case Qt::DisplayRole:
      // These cells have no meaning for a sum. Without this line the path column would call the
      // total row a system process when it has no path.
      if (toplam && (kolon == K_IND_LIM || kolon == K_YUK_LIM || kolon == K_KOTA || kolon == K_YOL)) return QString();
      switch (kolon) {
        case K_AD: return toplam ? s.ad : ceviri::yonler_gorunur(s.ad);
        case K_IND: return bicim::hiz(s.indirme_hiz);
        case K_YUK: return bicim::hiz(s.yukleme_hiz);
        case K_IND_LIM: return bicim::limit(s.indirme_limiti);
        case K_YUK_LIM: return bicim::limit(s.yukleme_limiti);
        case K_KOTA: return bicim::soldan_saga(s.kota_metni());
        case K_DURUM: return s.durum.isEmpty() ? QString() : ceviri_metni(QStringLiteral("durum.") + s.durum);
        case K_T_IND: return bicim::toplam(s.toplam_indirme);
        case K_T_YUK: return bicim::toplam(s.toplam_yukleme);
        case K_YOL: return bos_yol(s.yol) ? D("tablo.sistem_sureci") : bicim::soldan_saga(bicim::gorunen_yol(*s.yol));
        default: return {};
      }
    default:
      return {};
  }
}

}  // namespace norvasta::arayuz::tablo_modeli
