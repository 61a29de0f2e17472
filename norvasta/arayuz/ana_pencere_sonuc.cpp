// Command results, the busy state, the confirmation box and the two start-up callbacks.
#include "norvasta/arayuz/ana_pencere.h"

#include <optional>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStringList>

#include "norvasta/arayuz/uyari_kutusu.h"
#include "norvasta/arayuz/yakalama.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::ana_pencere {

using ceviri::D;

namespace {

QString sonuc_basligi() {
  return QString::fromUtf8(ayarlar::UYGULAMA_ADI.data(), qsizetype(ayarlar::UYGULAMA_ADI.size()));
}

}  // namespace

void AnaPencere::_sonuc(std::optional<Sonuc> sonuc, std::optional<IsciHatasi> hata) {
  yakalama::koru("_sonuc", [&] {
    if (hata) {
      uyari_kutusu::goster(this, D("hata.beklenmeyen", {{"hata", hata->metin}}));
      return;
    }
    if (!sonuc) return;  // every job that ends here returns a pair
    if (sonuc->tamam && sonuc->mesaj.isEmpty()) return;
    if (sonuc->tamam) {
      statusBar()->showMessage(sonuc->mesaj, 5000);
    } else {
      uyari_kutusu::goster(this, sonuc->mesaj);
    }
    tazele(true);
  });
}

void AnaPencere::_mesgul_degisti(bool mesgul) {
  yakalama::koru("_mesgul_degisti", [&] {
    if (mesgul) {
      _mesgul_imleci.it();
      statusBar()->showMessage(D("durum.isleniyor"));
    } else {
      _mesgul_imleci.birak();
      if (statusBar()->currentMessage() == D("durum.isleniyor")) statusBar()->clearMessage();
    }
    _eylemleri_tazele();
  });
}

bool AnaPencere::_onay(const QString& metin, const QString& evet_metni) {
  QMessageBox kutu(this);
  kutu.setIcon(QMessageBox::Warning);
  kutu.setWindowTitle(sonuc_basligi());
  kutu.setTextFormat(Qt::PlainText);
  kutu.setText(metin);
  QPushButton* evet = kutu.addButton(evet_metni, QMessageBox::AcceptRole);
  QPushButton* iptal = kutu.addButton(D("genel.iptal"), QMessageBox::RejectRole);
  kutu.setDefaultButton(iptal);
  kutu.setEscapeButton(iptal);
  kutu.exec();
  return kutu.clickedButton() == evet;
}

void AnaPencere::_baslangic_durumu_geldi(std::optional<bool> acik, std::optional<IsciHatasi> hata) {
  yakalama::koru("_baslangic_durumu_geldi", [&] {
    {
      // Setting the mark must not start the start-at-logon command.
      const QSignalBlocker engel(eylem_baslangic);
      eylem_baslangic->setChecked(!hata && acik.value_or(false));
    }
    eylem_baslangic->setEnabled(true);
  });
}

void AnaPencere::_senkron_bitti(std::optional<std::vector<QString>> uyarilar, std::optional<IsciHatasi> hata) {
  yakalama::koru("_senkron_bitti", [&] {
    if (hata) {
      _sonuc(std::nullopt, std::move(hata));
      return;
    }
    if (!uyarilar || uyarilar->empty()) return;
    const QStringList satirlar(uyarilar->begin(), uyarilar->end());
    statusBar()->showMessage(D("senkron.uyari", {{"ayrinti", satirlar.join(QStringLiteral("; "))}}), 10000);
  });
}

void AnaPencere::MesgulImleci::it() {
  if (itildi) return;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  itildi = true;
}

void AnaPencere::MesgulImleci::birak() noexcept {
  if (!itildi) return;
  QApplication::restoreOverrideCursor();
  itildi = false;
}

AnaPencere::MesgulImleci::~MesgulImleci() { birak(); }

}  // namespace norvasta::arayuz::ana_pencere
