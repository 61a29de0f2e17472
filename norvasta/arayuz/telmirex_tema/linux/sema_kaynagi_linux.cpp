/*
 * Supplies the light/dark scheme on Linux from the desktop portal over the session bus. The
 * constructor starts from the palette's lightness, lets a successful first read replace it and
 * then subscribes to changes. The read and the later signals both pass through ic_deger and
 * degerden, so they are interpreted alike. A source whose first read fails keeps the palette's
 * scheme and gets no change notifications.
 */
#include "norvasta/arayuz/telmirex_tema/linux/sema_kaynagi_linux.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QVariant>

#include "norvasta/arayuz/telmirex_tema/sistem_bilgisi.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"

namespace norvasta::arayuz::telmirex_tema {
namespace {

const QString SERVIS = QStringLiteral("org.freedesktop.portal.Desktop");
const QString YOL = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ARAYUZ = QStringLiteral("org.freedesktop.portal.Settings");
const QString AD_ALANI = QStringLiteral("org.freedesktop.appearance");
const QString ANAHTAR = QStringLiteral("color-scheme");

// Read answers a variant inside a variant (older portals) or a plain one.
QVariant ic_deger(QVariant v) {
  // A value of 1 inside two QDBusVariant layers takes two passes, a single layer one; at most
  // three are removed.
  for (int i = 0; i < 3 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i) {
    v = qvariant_cast<QDBusVariant>(v).variant();
  }
  return v;
}

}  // namespace

namespace tema {

PortalSemaKaynagi::PortalSemaKaynagi(QObject* ebeveyn) : SemaKaynagi(ebeveyn), sema_(paletin_semasi()) {
  QDBusConnection hat = QDBusConnection::sessionBus();
  if (!hat.isConnected()) return;
  QDBusMessage istek = QDBusMessage::createMethodCall(SERVIS, YOL, ARAYUZ, QStringLiteral("Read"));
  istek << AD_ALANI << ANAHTAR;
  const QDBusMessage yanit = hat.call(istek, QDBus::Block, OKUMA_SURESI_MS);
  if (yanit.type() != QDBusMessage::ReplyMessage || yanit.arguments().isEmpty()) return;
  const QVariant deger = ic_deger(yanit.arguments().constFirst());
  bool sayi = false;
  const uint u = deger.toUInt(&sayi);
  if (!sayi) return;
  portal_var_ = true;
  // A portal answer of 0 replaces the palette's scheme with Bilinmiyor, which the theme then
  // treats as light.
  sema_ = degerden(u);
  hat.connect(SERVIS, YOL, ARAYUZ, QStringLiteral("SettingChanged"), this,
              SLOT(ayar_degisti(QString, QString, QDBusVariant)));
}

RenkSemasi PortalSemaKaynagi::renk_semasi() const { return sema_; }

RenkSemasi PortalSemaKaynagi::degerden(uint deger) {
  switch (deger) {
    case 1:
      return RenkSemasi::Koyu;
    case 2:
      return RenkSemasi::Acik;
    default:
      return RenkSemasi::Bilinmiyor;
  }
}

void PortalSemaKaynagi::ayar_degisti(const QString& ad_alani, const QString& anahtar, const QDBusVariant& deger) {
  try {
    // SettingChanged reports other settings too, so both names must match.
    if (ad_alani != AD_ALANI || anahtar != ANAHTAR) return;
    bool sayi = false;
    const uint u = ic_deger(deger.variant()).toUInt(&sayi);
    if (!sayi) return;
    // Stored before the signal goes out, because the theme's handler asks renk_semasi() again
    // instead of using the argument.
    sema_ = degerden(u);
    emit renk_semasi_degisti(sema_);
  } catch (...) {
    hata_bildir(std::current_exception());
  }
}

std::unique_ptr<SemaKaynagi> sistem_sema_kaynagi() { return std::make_unique<PortalSemaKaynagi>(); }

}  // namespace tema

namespace sistem_bilgisi {

QString ad() { return QStringLiteral("Linux"); }
int windows_derlemesi() { return 0; }

}  // namespace sistem_bilgisi
}  // namespace norvasta::arayuz::telmirex_tema
