// Openers of the secondary windows and context help.
#include "norvasta/arayuz/ana_pencere.h"

#include <string_view>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include "norvasta/arayuz/ayarlar_penceresi.h"
#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/hakkinda.h"
#include "norvasta/arayuz/karsilama.h"
#include "norvasta/arayuz/yardim_penceresi.h"

namespace norvasta::arayuz::ana_pencere {

namespace {

// A modal child lives on the heap: a language change inside it retires this window, which
// takes the dialog along once the dialog's loop has ended.
template <class Pencere>
void modal_calistir(Pencere* pencere) {
  const QPointer<Pencere> tutucu(pencere);
  tutucu->exec();
  delete tutucu.data();
}

}  // namespace

void AnaPencere::_karsilamayi_goster() {
  if (!karsilama::gosterilsin_mi()) return;
  const bool verilen = eylem_baslangic->isChecked();
  auto* pencere = new karsilama::Karsilama(this, verilen);
  _bagla(pencere, &karsilama::Karsilama::uygulama_ekle_istendi, [this] { _uygulama_ekle(); });
  // The logon-task query may answer while the introduction is open: an unchanged box must not
  // undo what the query found.
  connect(pencere, &karsilama::Karsilama::baslangic_istendi, this, [this, verilen](bool istenen) {
    _sinirda([&] {
      if (istenen != verilen) eylem_baslangic->setChecked(istenen);
    });
  });
  modal_calistir(pencere);
}

void AnaPencere::_yardimi_ac() {
  if (_yardim != nullptr && _yardim->isActiveWindow()) return;
  const std::string_view konu = gezinme->currentRow() == 1 ? "kurallar-ve-profiller" : "limit-ve-engel";
  if (_yardim == nullptr) {
    _yardim = new yardim_penceresi::YardimPenceresi(this, konu);
  } else {
    _yardim->konuya_git(konu);
  }
  _yardim->show();
  _yardim->raise();
  _yardim->activateWindow();
}

void AnaPencere::_ayarlari_ac() {
  modal_calistir(new ayarlar_penceresi::AyarlarPenceresi(*this));
  // A language chosen there retired this window: the settings stay open, in the new window's
  // language, opened from the event loop once this window's call has returned.
  if (!_yeniden_kuruluyor) return;
  auto* yeni = qobject_cast<AnaPencere*>(qApp->property("ana_pencere").value<QObject*>());
  if (yeni == nullptr || yeni == this) return;
  QTimer::singleShot(0, yeni, [yeni] { yeni->_sinirda([yeni] { yeni->_ayarlari_ac(); }); });
}

void AnaPencere::_hakkinda_goster() { modal_calistir(new hakkinda::HakkindaPenceresi(this)); }

}  // namespace norvasta::arayuz::ana_pencere
