// The window's own keys, the table's row menu, and search.
#include "norvasta/arayuz/ana_pencere.h"

#include <QAction>
#include <QFont>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QShortcut>

#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/ceviri.h"

namespace norvasta::arayuz::ana_pencere {

void AnaPencere::_kisayollari_kur() {
  // Each bound to one widget: it acts only while that widget has the focus, so Return in the
  // search box or Delete while editing its text never reaches a rule.
  const auto tus = [this](QWidget* hedef, Qt::Key tus, void (AnaPencere::*islem)()) {
    auto* kisayol = new QShortcut(QKeySequence(tus), hedef);
    kisayol->setContext(Qt::WidgetShortcut);
    _bagla(kisayol, &QShortcut::activated, [this, islem] { (this->*islem)(); });
  };
  tus(tablo, Qt::Key_Return, &AnaPencere::_kurali_duzenle);
  tus(tablo, Qt::Key_Enter, &AnaPencere::_kurali_duzenle);
  tus(tablo, Qt::Key_Delete, &AnaPencere::_kurali_sifirla);
  auto* temizle = new QShortcut(QKeySequence(Qt::Key_Escape), arama);
  temizle->setContext(Qt::WidgetShortcut);
  _bagla(temizle, &QShortcut::activated, [this] { arama->clear(); });
}

void AnaPencere::_menu_goster(const QPoint& konum) {
  if (!tablo->indexAt(konum).isValid()) return;
  if (!_secili_satir().has_value()) return;
  _eylemleri_tazele();

  // Built for this request and deleted when it returns, however it ends.
  QPointer<QMenu> menu = new QMenu(this);
  QAction* duzenle = menu->addAction(ceviri::D("eylem.kural_duzenle"));
  QFont kalin = duzenle->font();
  kalin.setBold(true);
  duzenle->setFont(kalin);
  duzenle->setEnabled(eylem_kural->isEnabled());
  _bagla(duzenle, &QAction::triggered, [this] { _kurali_duzenle(); });
  menu->addAction(eylem_engel);
  menu->addSeparator();
  menu->addAction(eylem_sifirla);
  menu->addSeparator();
  menu->addAction(eylem_konum);

  // The tick holds the rows still while the menu runs; an error inside must not leave it so.
  struct Kapanis {
    QPointer<AnaPencere> pencere;
    QPointer<QMenu>& menu;
    ~Kapanis() {
      if (!pencere.isNull()) pencere->_menu_acik = false;
      delete menu.data();
    }
  } kapanis{this, menu};
  _menu_acik = true;
  menu->exec(tablo->viewport()->mapToGlobal(konum));
}

void AnaPencere::_aramaya_odaklan() {
  _pencereyi_goster();
  arama->setFocus();
  arama->selectAll();
}

void AnaPencere::_arama_degisti(const QString& metin) {
  filtre->arama_ayarla(metin);
  _bos_durumu_tazele();
}

void AnaPencere::_yalniz_etkin_degisti(bool acik) {
  filtre->yalniz_etkin_ayarla(acik);
  _bos_durumu_tazele();
}

}  // namespace norvasta::arayuz::ana_pencere
