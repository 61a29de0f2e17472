// Step 11 of the tick: the stat boxes, the rule summary with the engine's diagnostics, the driver
// error indicator, and the tray's tooltip and state dot.
#include "norvasta/arayuz/ana_pencere.h"

#include <optional>
#include <string>

#include <QLabel>
#include <QStringList>
#include <QSystemTrayIcon>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/kurallar.h"
#include "norvasta/sistem/motor.h"

namespace norvasta::arayuz::ana_pencere {

using ceviri::D;

namespace {

const QString UZUN_AYRAC = QStringLiteral("   \u00B7   ");
const QString KISA_AYRAC = QStringLiteral(" \u00B7 ");

bool dolu(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace

QString AnaPencere::_uclu_grupla(qint64 sayi) {
  // As unsigned, so that the smallest value has a magnitude too.
  quint64 kalan = sayi < 0 ? 0 - static_cast<quint64>(sayi) : static_cast<quint64>(sayi);
  QString s;
  int basamak = 0;
  do {
    if (basamak > 0 && basamak % 3 == 0) s.prepend(QLatin1Char(','));
    s.prepend(QLatin1Char(static_cast<char>('0' + kalan % 10)));
    kalan /= 10;
    ++basamak;
  } while (kalan != 0);
  if (sayi < 0) s.prepend(QLatin1Char('-'));
  return s;
}

void AnaPencere::_ozeti_tazele() {
  const auto [indirme, yukleme] = _toplam;
  const auto sayi = motor.kurallar().sayimlar();

  // Counts in the digits of the rates beside them (Arabic-Indic in Arabic), not a placeholder's.
  QStringList parcalar;
  if (sayi.limit > 0) parcalar << D("ozet.limit", {{"sayi", bicim::sayi(sayi.limit)}});
  if (sayi.engel > 0) parcalar << D("ozet.engel", {{"sayi", bicim::sayi(sayi.engel)}});
  if (sayi.kota > 0) parcalar << D("ozet.kota", {{"sayi", bicim::sayi(sayi.kota)}});
  const QString ozet = parcalar.join(UZUN_AYRAC);

  ist_indirme->ayarla(bicim::hiz_sifirli(indirme));
  ist_yukleme->ayarla(bicim::hiz_sifirli(yukleme));
  ist_kural->ayarla(bicim::sayi(sayi.kutu), ozet);
  ozet_etiketi->setText(ozet);

  const auto saglik = motor.saglik();
  const QString mod = D(saglik.mod == "divert" ? "tani.mod.divert" : "tani.mod.sniff");
  const QStringList tani{D("tani.baslik"), D("tani.mod", {{"mod", mod}}),
                         D("tani.paket", {{"sayi", _uclu_grupla(saglik.islenen_paket)}}),
                         D("tani.kuyruk", {{"sayi", static_cast<long long>(saglik.bekleyen_kuyruk)}}),
                         D("tani.dusurulen", {{"sayi", static_cast<long long>(saglik.dusurulen)}})};
  ozet_etiketi->setToolTip(tani.join(QLatin1Char('\n')));

  const auto& hata = dolu(saglik.motor_hatasi) ? saglik.motor_hatasi : saglik.izleyici_hatasi;
  if (dolu(hata)) {
    // The engine's raw text; a tooltip that looks like markup would be shown as rich text.
    const QString ipucu =
        Qt::convertFromPlainText(QString::fromUtf8(hata->data(), static_cast<qsizetype>(hata->size())));
    hata_etiketi->setText(D("durum.surucu_hatasi"));
    hata_etiketi->setToolTip(ipucu);
    hata_ikonu->setToolTip(ipucu);
    hata_etiketi->show();
    hata_ikonu->show();
  } else {
    hata_etiketi->hide();
    hata_ikonu->hide();
  }

  QString ipucu = QString::fromUtf8(ayarlar::UYGULAMA_ADI.data(), qsizetype(ayarlar::UYGULAMA_ADI.size())) +
                  QStringLiteral("\n\u2193 ") + bicim::hiz_sifirli(indirme) + QStringLiteral("   \u2191 ") +
                  bicim::hiz_sifirli(yukleme);
  if (!ozet.isEmpty()) ipucu += QLatin1Char('\n') + QString(ozet).replace(UZUN_AYRAC, KISA_AYRAC);
  // The tray redraws its tooltip on every set; most ticks bring the same text.
  if (tepsi->toolTip() != ipucu) tepsi->setToolTip(ipucu);

  _tepsi_rozetini_tazele(sayi.limit, sayi.engel);
}

void AnaPencere::_tepsi_rozetini_tazele(qint64 limit, qint64 engel) {
  const QString kelime = engel > 0 ? QStringLiteral("engelli") : limit > 0 ? QStringLiteral("limitli") : QString();
  // The icon is drawn at every size: only when the state changes, not once a second.
  if (_tepsi_durumu == kelime) return;
  _tepsi_durumu = kelime;
  std::optional<QColor> renk;
  if (!kelime.isEmpty()) {
    const auto renkler = gorsel::durum_renkleri();
    if (const auto bulunan = renkler->find(kelime); bulunan != renkler->end()) renk = bulunan->second;
  }
  tepsi->setIcon(gorsel::uygulama_ikonu(renk));
}

}  // namespace norvasta::arayuz::ana_pencere
