#pragma once
// The desktop portal's org.freedesktop.appearance color-scheme (0 no preference, 1 dark,
// 2 light), read once with a short time-out and then followed through SettingChanged. Without
// a portal: the platform palette's lightness, read when the source is made.

#include <QDBusVariant>
#include <QString>

#include "norvasta/arayuz/telmirex_tema/sema_kaynagi.h"

namespace norvasta::arayuz::telmirex_tema::tema {

class PortalSemaKaynagi final : public SemaKaynagi {
  Q_OBJECT
 public:
  // How long the first read may wait for the portal.
  static constexpr int OKUMA_SURESI_MS = 500;

  explicit PortalSemaKaynagi(QObject* ebeveyn = nullptr);
  RenkSemasi renk_semasi() const override;
  // True when the portal answered the first read.
  bool portal_var() const noexcept { return portal_var_; }

  // The portal's value as a scheme.
  static RenkSemasi degerden(uint deger);

 private slots:
  // The portal's signal; connected by name, as QtDBus requires.
  void ayar_degisti(const QString& ad_alani, const QString& anahtar, const QDBusVariant& deger);

 private:
  RenkSemasi sema_;
  bool portal_var_ = false;
};

}  // namespace norvasta::arayuz::telmirex_tema::tema
