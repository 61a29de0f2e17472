// A stand-in desktop portal for the light/dark source: owns org.freedesktop.portal.Desktop on
// the session bus, answers Settings.Read for the appearance colour scheme, and emits
// SettingChanged for each line on standard input ("<value>" or "<namespace> <key> <value>").
// Prints "hazir" once it owns the name.
#include <cstdio>
#include <iostream>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>

namespace {

const QString AD_ALANI = QStringLiteral("org.freedesktop.appearance");
const QString ANAHTAR = QStringLiteral("color-scheme");

class Ayarlar : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
 public:
  explicit Ayarlar(uint deger) : deger_(deger) {}
  void degistir(const QString& ad_alani, const QString& anahtar, uint deger) {
    if (ad_alani == AD_ALANI && anahtar == ANAHTAR) deger_ = deger;
    emit SettingChanged(ad_alani, anahtar, QDBusVariant(QVariant::fromValue(deger)));
  }

 public slots:
  // Older portals wrap the value in a second variant, as this one does.
  QDBusVariant Read(const QString& ad_alani, const QString& anahtar) {
    if (ad_alani != AD_ALANI || anahtar != ANAHTAR) return QDBusVariant(QVariant());
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(deger_))));
  }

 signals:
  void SettingChanged(const QString& ad_alani, const QString& anahtar, const QDBusVariant& deger);

 private:
  uint deger_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication uygulama(argc, argv);
  const uint ilk = argc > 1 ? QString::fromLocal8Bit(argv[1]).toUInt() : 0;
  Ayarlar ayarlar(ilk);
  QDBusConnection hat = QDBusConnection::sessionBus();
  if (!hat.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &ayarlar,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
      !hat.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fputs("sahte_portal: cannot register\n", stderr);
    return 1;
  }
  QSocketNotifier girdi(0, QSocketNotifier::Read);
  QObject::connect(&girdi, &QSocketNotifier::activated, &ayarlar, [&] {
    std::string satir;
    if (!std::getline(std::cin, satir)) {
      QCoreApplication::quit();
      return;
    }
    const QStringList parca = QString::fromStdString(satir).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parca.size() == 1) ayarlar.degistir(AD_ALANI, ANAHTAR, parca[0].toUInt());
    if (parca.size() == 3) ayarlar.degistir(parca[0], parca[1], parca[2].toUInt());
    std::fputs("tamam\n", stdout);
    std::fflush(stdout);
  });
  std::fputs("hazir\n", stdout);
  std::fflush(stdout);
  return QCoreApplication::exec();
}

#include "sahte_portal.moc"
