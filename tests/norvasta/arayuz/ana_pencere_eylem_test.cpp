// The main window's shared actions and its menu bar; the address opener and the log folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QAction>
#include <QDesktopServices>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "norvasta/arayuz/adres.h"
#include "norvasta/ceviri.h"
#ifndef _WIN32
#include "norvasta/platform/linux/surec_linux.h"
#endif
#include "tests/norvasta/arayuz/ana_pencere_ortami.h"

namespace {

using norvasta::arayuz::ana_pencere::AnaPencere;
using norvasta::ceviri::D;

// Records what the desktop services were asked to open, per scheme.
class Yakalayici : public QObject {
  Q_OBJECT
 public:
  // In the order of the calls; tests empty it between cases to count from zero.
  std::vector<QUrl> acilan;
 public slots:
  // Must stay a slot of this name: setUrlHandler finds it by the text "ac" through the
  // meta-object, which is also why the class needs Q_OBJECT and the moc include at the end.
  void ac(const QUrl& url) { acilan.push_back(url); }
};

// Catches both ways out of the program, Qt's desktop services and the address module's own opener,
// in one recorder. An empty record therefore means that neither was used for these schemes, and no
// test starts a real browser or mail program.
struct Eylemler : norvasta::test::PencereOrtami {
  Eylemler() {
    // "c" is in the list because QUrl reads the drive letter of a path such as C:\x as a scheme.
    for (const char* sema : {"https", "http", "mailto", "file", "c", "javascript"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(sema), &yakalayici, "ac");
    }
    // Returning true reports the address as opened, so the caller takes its success path.
    norvasta::arayuz::adres::acici_ayarla([this](const QUrl& u) {
      yakalayici.ac(u);
      return true;
    });
  }
  ~Eylemler() override {
    // The opener holds this fixture's pointer and the handlers hold yakalayici's, so all of them
    // must be removed while the object still exists.
    norvasta::arayuz::adres::acici_ayarla(nullptr);
    for (const char* sema : {"https", "http", "mailto", "file", "c", "javascript"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(sema));
    }
  }
  // Looks only at the menu's direct entries and gives nullptr when none has the name. The callers
  // use the result without a check, so the object name must match the one the window sets.
  static QAction* oge(QMenu* menu, const char* ad) {
    for (QAction* a : menu->actions()) {
      if (a->objectName() == QLatin1String(ad)) return a;
    }
    return nullptr;
  }
  // Registered by address with the desktop services, so it must live until the destructor body has
  // unset every handler.
  Yakalayici yakalayici;
};

TEST_F(Eylemler, TheTenActions) {
  AnaPencere& p = kur();
  // One expected action; metin and ipucu are translation keys, looked up in the current language
  // when compared.
  struct Beklenen {
    QAction* eylem;
    const char* metin;
    bool simgeli;
    bool secilebilir;
    bool secili;
    const char* ipucu;  // nullptr: none
    bool etkin;
  };
  const Beklenen beklenen[] = {
      {p.eylem_ekle, "eylem.ekle", true, false, false, "eylem.ekle.ipucu", true},
      // The constructor's refresh ran: no row is selected and no rule is stored.
      {p.eylem_kural, "eylem.kural", true, false, false, "eylem.kural.ipucu", false},
      {p.eylem_engel, "eylem.kes", true, false, false, "eylem.kes.ipucu", false},
      {p.eylem_sifirla, "eylem.kural_kaldir", true, false, false, "eylem.kural_kaldir.ipucu", false},
      {p.eylem_konum, "eylem.konum", true, false, false, nullptr, false},
      {p.eylem_temizle, "eylem.temizle", true, false, false, "eylem.temizle.ipucu", false},
      {p.eylem_limitler, "salter.limitler", false, true, true, "salter.limitler.ipucu", true},
      {p.eylem_engeller, "salter.engeller", false, true, true, "salter.engeller.ipucu", true},
      {p.eylem_panel, "panel.goster", false, true, true, nullptr, true},
      {p.eylem_baslangic, "eylem.baslangic", false, true, false, nullptr, false},
  };
  for (const auto& b : beklenen) {
    SCOPED_TRACE(b.metin);
    ASSERT_NE(b.eylem, nullptr);
    // Being a child of the window ties the action's lifetime to it and lets findChildren reach it
    // in the shortcut test below.
    EXPECT_EQ(b.eylem->parent(), &p);
    EXPECT_EQ(b.eylem->text(), D(b.metin));
    EXPECT_EQ(!b.eylem->icon().isNull(), b.simgeli);
    EXPECT_EQ(b.eylem->isCheckable(), b.secilebilir);
    EXPECT_EQ(b.eylem->isChecked(), b.secili);
    // A QAction without a tooltip of its own reports its text.
    EXPECT_EQ(b.eylem->toolTip(), b.ipucu != nullptr ? D(b.ipucu) : b.eylem->text());
    // A status tip would appear in the status bar as a temporary message and hide the widgets that
    // normally stand there.
    EXPECT_TRUE(b.eylem->statusTip().isEmpty());
    // Only eylem_ekle has a key here; an action without one returns an empty sequence.
    EXPECT_EQ(b.eylem->shortcut(), b.eylem == p.eylem_ekle ? QKeySequence(Qt::CTRL | Qt::Key_N) : QKeySequence());
    EXPECT_EQ(b.eylem->isEnabled(), b.etkin);
  }
}

TEST_F(Eylemler, MenusInOrder) {
  AnaPencere& p = kur();
  using Satir = std::vector<QString>;  // item texts, "-" for a separator
  // Flattens a menu into texts, so a single comparison checks the entries, their order and the
  // separators.
  auto ogeler = [](QMenu* m) {
    Satir s;
    for (const QAction* a : m->actions()) s.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
    return s;
  };
  const auto menuler = p.menuBar()->actions();
  // Fatal, because the loops below index the menus from 0 to 4.
  ASSERT_EQ(menuler.size(), 5);
  const char* basliklar[] = {"menu.dosya", "menu.duzen", "menu.gorunum", "menu.araclar", "menu.yardim"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(menuler.at(i)->text(), D(basliklar[i]));
  const QString ayrac = QStringLiteral("-");
  const Satir beklenen[] = {
      {D("eylem.ekle"), ayrac, D("eylem.temizle"), ayrac, D("menu.cikis")},
      {D("eylem.kural"), D("eylem.kes"), D("eylem.kural_kaldir"), ayrac, D("eylem.konum")},
      {D("panel.goster"), ayrac, D("menu.ara")},
      {D("salter.limitler"), D("salter.engeller"), ayrac, D("ayarlar.baslik")},
      {D("menu.kilavuz"), D("menu.sss"), ayrac, D("hakkinda.log_klasoru"), D("menu.destek"), ayrac,
       D("menu.hakkinda", {{"ad", "Norvasta"}})},
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ogeler(menuler.at(i)->menu()), beklenen[i]) << basliklar[i];
  // The shared actions are the very objects, not copies.
  EXPECT_EQ(menuler.at(0)->menu()->actions().at(0), p.eylem_ekle);
  EXPECT_EQ(menuler.at(1)->menu()->actions().at(1), p.eylem_engel);
  EXPECT_EQ(menuler.at(3)->menu()->actions().at(0), p.eylem_limitler);
  // Start at logon is reached through the settings popup and the tray only.
  for (const QAction* m : menuler) EXPECT_FALSE(m->menu()->actions().contains(p.eylem_baslangic));
}

TEST_F(Eylemler, EachSequenceIsBoundOnceAndCtrlFIsNeverAmbiguous) {
  AnaPencere& p = kur();
  QMenu* dosya = p.menuBar()->actions().at(0)->menu();
  // The platform decides which keys mean Quit and how many there are, so the whole list is
  // compared and not one fixed key.
  EXPECT_EQ(oge(dosya, "menu_cikis")->shortcuts(), QKeySequence::keyBindings(QKeySequence::Quit));
  QMenu* yardim = p.menuBar()->actions().at(4)->menu();
  EXPECT_EQ(oge(yardim, "menu_kilavuz")->shortcuts(), QKeySequence::keyBindings(QKeySequence::HelpContents));

  // Counts how many actions and shortcut objects anywhere under the window claim each sequence. Qt
  // treats a key claimed twice in one context as ambiguous and triggers neither action.
  std::map<QString, int> bagli;
  for (const QAction* a : p.findChildren<QAction*>()) {
    for (const QKeySequence& k : a->shortcuts()) ++bagli[k.toString()];
  }
  for (const QShortcut* k : p.findChildren<QShortcut*>()) ++bagli[k->key().toString()];
  for (const auto& [dizi, kez] : bagli) EXPECT_EQ(kez, 1) << dizi.toStdString();
  // The loop above sees only keys that exist. Here operator[] adds a missing key with 0, so an
  // unbound Ctrl+F fails as well.
  EXPECT_EQ(bagli[QKeySequence(Qt::CTRL | Qt::Key_F).toString()], 1);
  EXPECT_EQ(bagli[QKeySequence(Qt::CTRL | Qt::Key_N).toString()], 1);

  p.show();
  p.activateWindow();
  // Window shortcuts are only matched in the active window, so the key press has to wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
  QAction* ara = oge(p.menuBar()->actions().at(2)->menu(), "menu_ara");
  QSignalSpy tetik(ara, &QAction::triggered);
  // QSignalSpy can be neither copied nor moved, so the vector holds pointers.
  std::vector<std::unique_ptr<QSignalSpy>> belirsiz;
  for (QShortcut* k : p.findChildren<QShortcut*>()) {
    belirsiz.push_back(std::make_unique<QSignalSpy>(k, &QShortcut::activatedAmbiguously));
  }
  QTest::keyClick(&p, Qt::Key_F, Qt::ControlModifier);
  // The press must arrive through the menu's own action, exactly once, with no QShortcut reporting
  // a conflict.
  EXPECT_EQ(tetik.count(), 1);
  for (const auto& s : belirsiz) EXPECT_EQ(s->count(), 0);
}

TEST_F(Eylemler, NoAccessKeyRepeatsWithinAMenuInAnyLanguage) {
  for (const auto& dil : norvasta::ceviri::KODLAR) {
    SCOPED_TRACE(dil);
    // Set before the window is built, so the menus checked are made in this language.
    norvasta::ceviri::dili_ayarla(std::string(dil));
    AnaPencere& p = kur();
    for (const QAction* m : p.menuBar()->actions()) {
      // New for each menu: the same access key may appear in two different menus.
      std::set<QChar> tuslar;
      for (const QAction* a : m->menu()->actions()) {
        const QString metin = a->text();
        const qsizetype i = metin.indexOf(QLatin1Char('&'));
        // Finds the letter after the first "&": "&File" gives F. A text without the sign, with the
        // sign at its very end, or with "&&", which draws a plain ampersand, has no access key at
        // that place and is skipped.
        if (i < 0 || i + 1 >= metin.size() || metin.at(i + 1) == QLatin1Char('&')) continue;
        // insert reports false for a letter already present. Lower case makes "&A" and "&a" count
        // as the same key, as they are on the keyboard.
        EXPECT_TRUE(tuslar.insert(metin.at(i + 1).toLower()).second) << metin.toStdString();
      }
    }
  }
  // The language is kept outside the window, so English is restored for the tests that follow.
  norvasta::ceviri::dili_ayarla("en");
}

// Runs without the fixture and so registers and removes the handlers itself; y is a local and must
// not be left registered.
TEST(Adres, OnlyHttpsWithAHostAndMailtoAreOpened) {
  Yakalayici y;
  for (const char* sema : {"https", "http", "mailto", "file", "c", "javascript"}) {
    QDesktopServices::setUrlHandler(QString::fromLatin1(sema), &y, "ac");
  }
  norvasta::arayuz::adres::acici_ayarla([&y](const QUrl& u) {
    y.ac(u);
    return true;
  });
  struct Durum {
    const char* adres;
    bool acilir;
  };
  // The pairs mark the borders of the rule: letter case and outer blanks do not matter, but
  // "https:x" is refused because x is a path and not a host, and "mailto:" because it names no
  // recipient. Local paths, network shares and other schemes are refused whatever follows.
  const Durum durumlar[] = {
      {"https://norvasta.example/en/faq", true},
      {"HTTPS://norvasta.example/x", true},
      {"  https://norvasta.example/trimmed  ", true},
      {"https:x", false},
      {"https://", false},
      {"http://norvasta.example/", false},
      {"mailto:destek@norvasta.example", true},
      {"mailto:", false},
      {"file:///etc/passwd", false},
      {"C:\\Windows\\system32\\cmd.exe", false},
      {"\\\\sunucu\\pay\\x.exe", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.adres);
    y.acilan.clear();
    EXPECT_EQ(norvasta::arayuz::adres::ac(QString::fromUtf8(d.adres)), d.acilir);
    // The return value alone is not enough: a refused address must never reach the opener, and an
    // accepted one must reach it once.
    EXPECT_EQ(y.acilan.size(), d.acilir ? 1u : 0u);
  }
  for (const char* sema : {"https", "http", "mailto", "file", "c", "javascript"}) {
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(sema));
  }
  norvasta::arayuz::adres::acici_ayarla(nullptr);
}

TEST_F(Eylemler, TheHelpAddressesComeFromTheLanguageFileThroughTheSafeOpener) {
  AnaPencere& p = kur();
  QMenu* yardim = p.menuBar()->actions().at(4)->menu();
  oge(yardim, "menu_sss")->trigger();
  oge(yardim, "menu_destek")->trigger();
  // trigger() runs the action before it returns, so both addresses are already recorded; the size
  // check guards the two index reads.
  ASSERT_EQ(yakalayici.acilan.size(), 2u);
  EXPECT_EQ(yakalayici.acilan[0], QUrl(D("menu.sss_adres")));
  EXPECT_EQ(yakalayici.acilan[1], QUrl(D("menu.destek_adres")));
  yakalayici.acilan.clear();
  // Calls the window's method directly, to show that the refusal does not depend on which menu
  // entry supplied the address.
  p._adresi_ac(QStringLiteral("C:\\Windows\\x.exe"));
  p._adresi_ac(QStringLiteral("file:///bin/sh"));
  EXPECT_TRUE(yakalayici.acilan.empty());
}

#ifndef _WIN32
// The Linux body's file manager, started as the desktop's user.
// The file manager starts by its absolute path; one of the same name on PATH never runs. When it
// cannot start, nothing else opens the folder: Qt's own opener would run as root.
TEST_F(Eylemler, TheLogFolderOpensThroughTheAbsolutePathOnly) {
  namespace fs = std::filesystem;
  namespace surec = norvasta::platform::surec;
  // Two programs, two marker files: the one in araclar is configured by its full path, the one in
  // yoldaki can only be found through PATH. The marker that appears tells which one ran.
  const fs::path araclar = klasor / "araclar";
  const fs::path yoldaki = klasor / "yol";
  const fs::path iz = klasor / "acildi.txt";
  const fs::path yol_izi = klasor / "yoldan_acildi.txt";
  fs::create_directories(araclar);
  fs::create_directories(yoldaki);
  norvasta::test::dosya_yaz(araclar / "acici", "#!/bin/sh\necho \"$1\" > '" + iz.string() + "'\n");
  norvasta::test::dosya_yaz(yoldaki / "xdg-open", "#!/bin/sh\necho \"$1\" > '" + yol_izi.string() + "'\n");
  for (const fs::path& f : {araclar / "acici", yoldaki / "xdg-open"}) {
    // Without the execute bit the script on PATH could not start either, and its missing marker
    // would prove nothing.
    fs::permissions(f, fs::perms::owner_all);
  }
  const std::string eski_yol = qEnvironmentVariable("PATH").toStdString();
  // Put in front, so a lookup by name would find the test's script before an installed one.
  norvasta::test::ortam_ayarla("PATH", yoldaki.string() + ":" + eski_yol);

  AnaPencere& p = kur();
  // Answers with the test's own effective user and group, so no desktop session is needed to find
  // a user.
  surec::masaustu_kancasi_ayarla([] { return surec::MasaustuKullanicisi{::geteuid(), ::getegid(), {}, "/", {}}; });
  surec::dosya_yoneticisi_ayarla(araclar / "acici");
  p._log_klasorunu_ac();
  // The script runs in another process, hence the wait. The shell creates the file before echo
  // writes to it, so existence alone could be seen too early.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(iz) && fs::file_size(iz) > 0; }, 10000));
  // echo ends its output with a newline, which is why one is added to the expected folder.
  EXPECT_EQ(norvasta::test::dosya_oku(iz), norvasta::yollar::veri_dizini().string() + "\n");
  EXPECT_TRUE(yakalayici.acilan.empty());

  // Nothing exists at this path, so the start fails; the empty record shows that Qt's opener was
  // not used instead.
  surec::dosya_yoneticisi_ayarla(klasor / "yok" / "xdg-open");
  p._log_klasorunu_ac();
  EXPECT_TRUE(yakalayici.acilan.empty());

  // The program path, the user hook and PATH are process-wide and are restored before the last
  // check.
  surec::dosya_yoneticisi_ayarla({});
  surec::masaustu_kancasi_ayarla(nullptr);
  norvasta::test::ortam_ayarla("PATH", eski_yol);
  QTest::qWait(0);
  // Covers both attempts, the one that started and the one that failed.
  EXPECT_FALSE(fs::exists(yol_izi));
}
#endif

}  // namespace

#include "ana_pencere_eylem_test.moc"
