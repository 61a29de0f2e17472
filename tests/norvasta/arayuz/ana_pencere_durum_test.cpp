// The status bar, the icons drawn again after a light/dark switch, and the application icons.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/telmirex_tema/belirtecler.h"
#include "norvasta/arayuz/telmirex_tema/simgeler.h"
#include "tests/norvasta/arayuz/ana_pencere_davranis_ortami.h"

namespace {

using namespace norvasta::test;
using norvasta::arayuz::telmirex_tema::belirtecler::ACIK;
using norvasta::arayuz::telmirex_tema::belirtecler::KOYU;
using norvasta::arayuz::telmirex_tema::tema::RenkSemasi;
namespace simgeler = norvasta::arayuz::telmirex_tema::simgeler;

// Checks the parts of the main window whose look changes at run time: the status bar, the theme
// icons and the cache of application icons. The redraw tests read one colour from each icon
// through simgeler_simdi and compare the set with the palette's text colour before and after
// sema_ayarla. The colour scheme and the icon folder outlive a single window, so a test that
// changes either has to put it back.
struct DurumTest : PencereOrtami {
  // Runs before the base fixture's members are destroyed, and also after a failed assertion, so
  // the next test starts in the light scheme.
  ~DurumTest() override { sema_ayarla(RenkSemasi::Acik); }
};

// Every theme icon the window holds, by name, as it is now.
std::vector<std::pair<std::string, QColor>> simgeler_simdi(AnaPencere& p) {
  // Holds sampled colours, not icons, so a later switch cannot change a list already taken. Labels
  // only have a pixmap, which is wrapped in a QIcon to go through the same sampler.
  std::vector<std::pair<std::string, QColor>> s{
      {"eylem_konum", simge_rengi(p.eylem_konum->icon())},
      {"eylem_ekle", simge_rengi(p.eylem_ekle->icon())},
      {"eylem_kural", simge_rengi(p.eylem_kural->icon())},
      {"eylem_sifirla", simge_rengi(p.eylem_sifirla->icon())},
      {"eylem_temizle", simge_rengi(p.eylem_temizle->icon())},
      {"ayar_dugmesi", simge_rengi(p.ayar_dugmesi->icon())},
      {"arama_ikonu", simge_rengi(p.arama_ikonu->icon(), 16)},
      {"hata_ikonu", simge_rengi(QIcon(p.hata_ikonu->pixmap()), 16)},
      {"bos_ikon", simge_rengi(QIcon(p.tablo->bos_ikon->pixmap()), 48)},
  };
  // The rows are counted at run time, so a page added to the navigation is covered too, as
  // "gezinme0", "gezinme1" and so on.
  for (int i = 0; i < p.gezinme->count(); ++i) s.emplace_back("gezinme" + std::to_string(i), simge_rengi(p.gezinme->item(i)->icon()));
  return s;
}

TEST_F(DurumTest, StatusBarWidgetsInOrderWithTheirSettings) {
  AnaPencere& p = pencere_ac();
  EXPECT_FALSE(p.hata_ikonu->isVisible());
  EXPECT_FALSE(p.hata_etiketi->isVisible());
  EXPECT_TRUE(p.ozet_etiketi->isVisible());
  EXPECT_FALSE(p.statusBar()->isSizeGripEnabled());
  EXPECT_EQ(p.ozet_etiketi->minimumWidth(), 320);
  EXPECT_EQ(p.ozet_etiketi->alignment(), Qt::AlignRight | Qt::AlignVCenter);
  EXPECT_EQ(p.hata_etiketi->foregroundRole(), QPalette::BrightText);
  // With QLabel's default format, an error text that looks like markup would be rendered; plain
  // text shows it letter for letter.
  EXPECT_EQ(p.hata_etiketi->textFormat(), Qt::PlainText);
  EXPECT_EQ(p.hata_ikonu->contentsMargins(), QMargins(8, 0, 0, 0));
  EXPECT_EQ(p.hata_etiketi->contentsMargins(), QMargins(8, 0, 8, 0));
  EXPECT_EQ(p.ozet_etiketi->contentsMargins(), QMargins(8, 0, 8, 0));
  // Left to right: icon, label, summary.
  p.hata_ikonu->show();
  // A hidden widget gets no place in a layout, so both the icon and the label must be shown before
  // their positions mean anything.
  p.hata_etiketi->setText(QStringLiteral("x"));
  p.hata_etiketi->show();
  // Showing a widget only posts a layout request. Delivering it and activating the layout brings
  // the x() values up to date.
  QCoreApplication::sendPostedEvents();
  p.statusBar()->layout()->activate();
  EXPECT_LT(p.hata_ikonu->x(), p.hata_etiketi->x());
  EXPECT_LT(p.hata_etiketi->x(), p.ozet_etiketi->x());
}

TEST_F(DurumTest, ADarkSwitchRedrawsEveryIconAndTheTrayState) {
  AnaPencere& p = pencere_ac();
  for (const auto& [ad, renk_] : simgeler_simdi(p)) EXPECT_TRUE(yakin(renk_, renk(ACIK.metin))) << ad;
  // Given a value first, so that the empty state checked at the end can only come from the switch.
  p._tepsi_durumu = QStringLiteral("etkin");
  sema_ayarla(RenkSemasi::Koyu);
  for (const auto& [ad, renk_] : simgeler_simdi(p)) EXPECT_TRUE(yakin(renk_, renk(KOYU.metin))) << ad;
  EXPECT_FALSE(p._tepsi_durumu.has_value());
}

TEST_F(DurumTest, AMissingIconFileEndsTheRedrawWithOneLogLine) {
  AnaPencere& p = pencere_ac();
  // The folder is shared by the whole process; it is put back right after the switch, before
  // anything is checked.
  const QString eski = simgeler::SIMGELER_KLASORU();
  QTemporaryDir bos;
  simgeler::dizin_ayarla(bos.path());
  sema_ayarla(RenkSemasi::Koyu);
  simgeler::dizin_ayarla(eski);
  // The exception does not reach the test. One line, not one per icon, shows that the redraw
  // stopped at the first failure.
  EXPECT_EQ(satir_sayisi("yakalanmamis istisna nereden=ana"), 1);
  // Nothing drawn in its place: the first icon keeps the light one it had.
  EXPECT_TRUE(yakin(simge_rengi(p.eylem_konum->icon()), renk(ACIK.metin)));
}

TEST_F(DurumTest, ApplicationIconsAreCachedByThePathAsGiven) {
  AnaPencere& p = pencere_ac();
  const QIcon bilgisayar = p._ikon_std(QStringLiteral("SP_ComputerIcon"));
  const auto klasor = yeni_klasor("ikon");
  const QString var = QString::fromStdString((klasor / "var.exe").string());
  const QString sonra = QString::fromStdString((klasor / "sonra.exe").string());
  dosya_yaz((klasor / "var.exe").string(), "x");
  // Emptied so that the sizes below count only this test's requests.
  p._ikon_onbellek.clear();

  // A missing and an empty path share one entry: the computer icon.
  EXPECT_EQ(p._ikon(std::nullopt).cacheKey(), p._ikon(QString()).cacheKey());
  // Equal cache keys prove that one stored icon is returned; the pixels are compared to prove that
  // two separate icons look alike.
  EXPECT_EQ(p._ikon(std::nullopt).pixmap(16).toImage(), bilgisayar.pixmap(16).toImage());
  EXPECT_EQ(p._ikon_onbellek.size(), 1);

  // A file that appears after the first request keeps the computer icon.
  const QIcon once = p._ikon(sonra);
  dosya_yaz((klasor / "sonra.exe").string(), "x");
  EXPECT_EQ(p._ikon(sonra).cacheKey(), once.cacheKey());
  EXPECT_EQ(once.pixmap(16).toImage(), bilgisayar.pixmap(16).toImage());

  // An existing file gets its own icon; another spelling of the same path is another entry.
  const QIcon dosya_ikonu = p._ikon(var);
  EXPECT_NE(dosya_ikonu.pixmap(16).toImage(), bilgisayar.pixmap(16).toImage());
  // The path operator does not normalise, so the "." stays in the text although both spellings
  // name one file.
  const QString baska_yazim = QString::fromStdString((klasor / "." / "var.exe").string());
  p._ikon(baska_yazim);
  // One entry for the missing and empty path, then sonra.exe, var.exe and its second spelling: 1 +
  // 1 + 1 + 1 = 4.
  EXPECT_EQ(p._ikon_onbellek.size(), 4);
  EXPECT_EQ(p._ikon(var).cacheKey(), dosya_ikonu.cacheKey());
}

}  // namespace
