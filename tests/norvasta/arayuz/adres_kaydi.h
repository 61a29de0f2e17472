#pragma once
// Test support: records every address the one opener or the desktop services are asked to open,
// for the schemes given, instead of opening it. Listed among a test's sources so that it gets its
// moc.

#include <initializer_list>
#include <vector>

#include <QDesktopServices>
#include <QObject>
#include <QString>
#include <QUrl>

#include "norvasta/arayuz/adres.h"

namespace norvasta::test {

class AdresKaydi : public QObject {
  Q_OBJECT

 public:
  explicit AdresKaydi(std::initializer_list<const char*> semalar) {
    for (const char* s : semalar) {
      semalar_.push_back(QString::fromLatin1(s));
      QDesktopServices::setUrlHandler(semalar_.back(), this, "ac");
    }
    arayuz::adres::acici_ayarla([this](const QUrl& adres) {
      for (const auto& s : semalar_) {
        if (s == adres.scheme()) ac(adres);
      }
      return true;
    });
  }
  ~AdresKaydi() override {
    arayuz::adres::acici_ayarla(nullptr);
    for (const auto& s : semalar_) QDesktopServices::unsetUrlHandler(s);
  }
  std::vector<QString> acilan;

 public slots:
  void ac(const QUrl& adres) { acilan.push_back(adres.toString()); }

 private:
  std::vector<QString> semalar_;
};

}  // namespace norvasta::test
