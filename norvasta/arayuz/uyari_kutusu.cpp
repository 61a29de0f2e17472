#include "norvasta/arayuz/uyari_kutusu.h"

#include <QMessageBox>
#include <QString>

#include "norvasta/ayarlar.h"

namespace norvasta::arayuz::uyari_kutusu {

void goster(QWidget* ebeveyn, const QString& metin) {
  const QString baslik = QString::fromUtf8(ayarlar::UYGULAMA_ADI.data(), qsizetype(ayarlar::UYGULAMA_ADI.size()));
  QMessageBox kutu(QMessageBox::Warning, baslik, QString(), QMessageBox::Ok, ebeveyn);
  kutu.setTextFormat(Qt::PlainText);
  kutu.setText(metin);
  kutu.exec();
}

}  // namespace norvasta::arayuz::uyari_kutusu
