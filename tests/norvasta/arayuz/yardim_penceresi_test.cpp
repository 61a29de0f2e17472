// The help window: finding and reading pages, topics, links, rendering and keys.
#include "norvasta/arayuz/yardim_penceresi.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include "norvasta/ceviri.h"
#include "tests/norvasta/arayuz/adres_kaydi.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::arayuz::yardim_penceresi {
namespace {

using ceviri::D;
namespace fs = std::filesystem;

// Whether a file was read since eskit: its access time moved (POSIX; elsewhere never seen).
#ifndef _WIN32
constexpr bool OKUMA_IZLENIR = true;
// Puts the access time at 1,000,000 seconds after the epoch and leaves the modification time alone
// through UTIME_OMIT. The stamp has to be older than the modification time, because a file system
// mounted with relatime may otherwise skip updating it on a read.
void eskit(const fs::path& yol) {
  struct timespec zamanlar[2] = {{1000000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, yol.c_str(), zamanlar, 0), 0);
}
// Compares with the stamp that eskit wrote, so the answer means something only after eskit has run
// on the same file. If stat fails, the zeroed st also reads as "was read", on top of the failed
// EXPECT.
bool okundu_mu(const fs::path& yol) {
  struct stat st {};
  EXPECT_EQ(::stat(yol.c_str(), &st), 0);
  return st.st_atim.tv_sec != 1000000;
}
#else
constexpr bool OKUMA_IZLENIR = false;
void eskit(const fs::path&) {}
// Answers false without looking, so a check that a file was not read passes here by itself;
// OKUMA_IZLENIR lets a test excuse the opposite check.
bool okundu_mu(const fs::path&) { return false; }
#endif

// Gives each test its own help folder, with English as the active language. Both settings outlive
// a test, so TearDown resets them, or the next test would look for its pages in this one's folder.
class YardimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kok_ = test::yeni_klasor("yardim");
    klasor_ayarla(kok_);
    ceviri::dili_ayarla("en");
  }
  void TearDown() override {
    klasor_ayarla(std::nullopt);
    ceviri::dili_ayarla("en");
  }
  // Writes the page where the lookup expects it, as in kok_/en/gizlilik.md, creating the language
  // folder first. Tests call it again for the same page to change its text under an open window.
  void sayfa(const std::string& dil, const std::string& konu, const std::string& icerik) {
    fs::create_directories(kok_ / dil);
    test::dosya_yaz(kok_ / dil / (konu + ".md"), icerik);
  }
  fs::path kok_;
};

// A page holds the paragraphs of this OS only, without their fences.
TEST_F(YardimTest, IsletimParagraflari) {
  sayfa("en", "gizlilik", "# Privacy\n\n::: windows\nIn ProgramData.\n:::\n::: linux\nIn /var/lib.\n:::\nEnd.\n");
  // Whatever is not "linux" is expected to show the windows paragraph. In both cases the fence
  // lines go together with their line ends, so "End." follows directly on the kept paragraph.
  const bool linux_mu = ceviri::ISLETIM == "linux";
  EXPECT_EQ(konu_metni("gizlilik"), linux_mu ? QStringLiteral("# Privacy\n\nIn /var/lib.\nEnd.\n")
                                             : QStringLiteral("# Privacy\n\nIn ProgramData.\nEnd.\n"));
}

// With German active, the table covers each outcome of the lookup: the German page wins when both
// exist, the English one steps in when the German one is missing or is a folder, and without
// either there is no path and the text is the not-found message.
TEST_F(YardimTest, SayfaAramaTablosu) {
  ceviri::dili_ayarla("de");
  sayfa("en", "gizlilik", "# Privacy\n");
  sayfa("de", "kisayollar", "# Tastenkürzel\n");
  sayfa("en", "kisayollar", "# Keyboard shortcuts\n");
  fs::create_directories(kok_ / "de" / "baslarken.md");  // a folder named like the page
  sayfa("en", "baslarken", "# Getting started\n");
  // The page starts with a UTF-8 byte order mark. The expected text begins at "#", so the mark
  // must be dropped, or the heading would not be recognised as one.
  sayfa("en", "sorun-giderme", "\xEF\xBB\xBF# Troubleshooting\n");
  struct Durum {
    const char* konu;
    std::optional<fs::path> dosya;
    QString metin;
  };
  const Durum durumlar[] = {
      {"gizlilik", kok_ / "en" / "gizlilik.md", QStringLiteral("# Privacy\n")},
      {"kisayollar", kok_ / "de" / "kisayollar.md", QStringLiteral(u"# Tastenkürzel\n")},
      {"baslarken", kok_ / "en" / "baslarken.md", QStringLiteral("# Getting started\n")},
      {"limit-ve-engel", std::nullopt, D("yardim.bulunamadi")},
      {"sorun-giderme", kok_ / "en" / "sorun-giderme.md", QStringLiteral("# Troubleshooting\n")},
  };
  for (const auto& d : durumlar) {
    EXPECT_EQ(konu_dosyasi(d.konu), d.dosya) << d.konu;
    EXPECT_EQ(konu_metni(d.konu), d.metin) << d.konu;
  }
  // If D handed back the key itself for a missing text, both sides of the comparisons above would
  // still agree; this makes sure a real message is shown.
  EXPECT_NE(D("yardim.bulunamadi"), QStringLiteral("yardim.bulunamadi")) << "the key has a text";

  // A missing help folder: every topic reads as not found.
  klasor_ayarla(kok_ / "yok");
  for (const auto& [ad, anahtar] : KONULAR) EXPECT_EQ(konu_metni(ad), D("yardim.bulunamadi")) << ad;
}

// One bad sequence anywhere turns the whole page into the not-found message; no replacement
// characters and no partial text are accepted.
TEST_F(YardimTest, GecersizUtf8SayfaBulunamaz) {
  const char* bozuklar[] = {
      "# a \xFF b\n",          // never a UTF-8 byte
      "# a \xC0\x80 b\n",      // overlong NUL
      "# a \xED\xA0\x80 b\n",  // a surrogate
      "# a \xE2\x82",          // cut short at the end
      "# a \xF4\x90\x80\x80",  // beyond U+10FFFF
  };
  for (const char* bozuk : bozuklar) {
    sayfa("en", "gizlilik", bozuk);
    // PrintToString escapes the bytes, so a failure message stays readable although the page is
    // not valid text.
    EXPECT_EQ(konu_metni("gizlilik"), D("yardim.bulunamadi")) << ::testing::PrintToString(std::string(bozuk));
  }
  // A page of the active language that is bad does not fall back either: it exists.
  sayfa("en", "gizlilik", "# Privacy\n");
  ceviri::dili_ayarla("de");
  // The good English page is already in place, so a fallback would return "# Privacy" and fail the
  // check below.
  sayfa("de", "gizlilik", "# a \xFF\n");
  EXPECT_EQ(konu_metni("gizlilik"), D("yardim.bulunamadi"));
}

TEST_F(YardimTest, PencereKurulumu) {
  sayfa("en", "baslarken", "# Getting started\n\nHello.\n");
  YardimPenceresi p;
  EXPECT_EQ(p.windowTitle(), D("yardim.baslik"));
  EXPECT_EQ(p.size(), QSize(820, 600));
  EXPECT_FALSE(p.isModal());
  EXPECT_FALSE(p.isVisible());
  ASSERT_EQ(p.konular->count(), 6);
  // Rows follow the order of KONULAR, so a row number is also an index into it. The row numbers in
  // the other tests, such as 3 for kisayollar and 5 for sorun-giderme, rest on this.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.konular->item(i)->text(), D(KONULAR[static_cast<std::size_t>(i)].second));
  EXPECT_EQ(p.konular->width(), 200);
  EXPECT_EQ(p.konular->frameShape(), QFrame::NoFrame);
  // With openLinks off the text browser does not navigate by itself but still emits anchorClicked,
  // which leaves the decision about each address to the window.
  EXPECT_FALSE(p.metin->openLinks());
  EXPECT_EQ(p.konular->currentRow(), 0);
  // The plain text has one line per block, so the blank line of the Markdown source does not
  // appear in it.
  EXPECT_EQ(p.metin->toPlainText(), QStringLiteral("Getting started\nHello."));
  auto* kutu = p.findChild<QDialogButtonBox*>();
  ASSERT_NE(kutu, nullptr);
  EXPECT_EQ(kutu->button(QDialogButtonBox::Close)->text(), D("genel.kapat"));
}

TEST_F(YardimTest, KonuyaGit) {
  std::string uzun = "# Troubleshooting\n\n";
  // Makes the page far taller than the 600 pixel window. Without a scroll range, the checks on the
  // scroll position would pass whatever the window did.
  for (int i = 0; i < 300; ++i) uzun += "Line " + std::to_string(i) + "\n\n";
  sayfa("en", "sorun-giderme", uzun);
  sayfa("en", "baslarken", "# Getting started\n");
  YardimPenceresi p(nullptr, "sorun-giderme");
  p.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  EXPECT_EQ(p.konular->currentRow(), 5);
  auto* kaydirma = p.metin->verticalScrollBar();
  ASSERT_GT(kaydirma->maximum(), 0);
  EXPECT_EQ(kaydirma->value(), 0);

  // The current topic again: not reread, the scroll position stays.
  kaydirma->setValue(kaydirma->maximum() / 2);
  const int orta = kaydirma->value();
  // The file changes while its topic is open. The old heading must still show after the next call,
  // and "Changed" only after another topic has been visited.
  sayfa("en", "sorun-giderme", "# Changed\n");
  p.konuya_git("sorun-giderme");
  EXPECT_EQ(kaydirma->value(), orta);
  EXPECT_TRUE(p.metin->toPlainText().startsWith(QStringLiteral("Troubleshooting")));

  // Unknown names, compared exactly: the first topic.
  for (const char* ad : {"SORUN-GIDERME", "yok", "", "sorun-giderme.md"}) {
    // Goes back to row 5 first, so that row 0 can only come from the unknown name and not from the
    // previous round.
    p.konuya_git("sorun-giderme");
    p.konuya_git(ad);
    EXPECT_EQ(p.konular->currentRow(), 0) << ad;
  }
  // Another topic and back: read again, from the top.
  p.konuya_git("sorun-giderme");
  EXPECT_EQ(p.metin->toPlainText(), QStringLiteral("Changed"));
  EXPECT_EQ(kaydirma->value(), 0);

  // Arrow keys in the list change the page as clicks do.
  p.konular->setFocus();
  p.konuya_git("baslarken");
  QTest::keyClick(p.konular, Qt::Key_Down);
  EXPECT_EQ(p.konular->currentRow(), 1);
  // No page was written for the topic in row 1, so its text is the not-found message.
  EXPECT_EQ(p.metin->toPlainText(), D("yardim.bulunamadi"));
}

// Starts each case on gizlilik, row 4. A relative address goes through the topic lookup, with or
// without ".md", so kisayollar.md gives row 3, while one that matches no topic exactly, such as
// kisayollar.md#a, ends on row 0. An address with a scheme leaves the row at 4, and only https and
// mailto reach the desktop.
TEST_F(YardimTest, BaglantiTablosu) {
  sayfa("en", "baslarken", "# Getting started\n");
  YardimPenceresi p(nullptr, "gizlilik");
  // The schemes expected to be refused are recorded too, so that opening one would show up in
  // acilan.
  test::AdresKaydi adresler{"https", "mailto", "file", "javascript", "http"};
  struct Durum {
    const char* adres;
    int satir;           // the row afterwards
    const char* acilan;  // what reached the desktop, or null
  };
  const Durum durumlar[] = {
      {"kisayollar.md", 3, nullptr},
      {"kisayollar", 3, nullptr},
      {"#a", 0, nullptr},
      {"kisayollar.md#a", 0, nullptr},
      {"a/b.md", 0, nullptr},
      {"KISAYOLLAR.MD", 0, nullptr},
      {"kisayollar.md?x=1", 0, nullptr},
      {"https://norvasta.example/en/privacy", 4, "https://norvasta.example/en/privacy"},
      {"mailto:destek@norvasta.example", 4, "mailto:destek@norvasta.example"},
      {"http://norvasta.example/", 4, nullptr},
      {"file:///etc/passwd", 4, nullptr},
      {"javascript:alert(1)", 4, nullptr},
  };
  for (const auto& d : durumlar) {
    p.konuya_git("gizlilik");
    adresler.acilan.clear();
    // Emitting the signal directly tests addresses that the page does not contain and needs no
    // visible window.
    emit p.metin->anchorClicked(QUrl(QString::fromUtf8(d.adres)));
    EXPECT_EQ(p.konular->currentRow(), d.satir) << d.adres;
    if (d.acilan == nullptr) {
      EXPECT_TRUE(adresler.acilan.empty()) << d.adres;
    } else {
      EXPECT_EQ(adresler.acilan, std::vector<QString>{QString::fromUtf8(d.acilan)}) << d.adres;
    }
  }
}

// Tab moves the focus to the link and Return follows it, which needs a shown window and the focus
// in the text.
TEST_F(YardimTest, KlavyeIleBaglantiIzlenir) {
  sayfa("en", "baslarken", "# Getting started\n\nSee [the keys](kisayollar.md).\n");
  YardimPenceresi p;
  p.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  p.metin->setFocus();
  QTest::keyClick(p.metin, Qt::Key_Tab);
  QTest::keyClick(p.metin, Qt::Key_Return);
  EXPECT_EQ(p.konular->currentRow(), 3);
}

TEST_F(YardimTest, HtmlVeResimMetinKalir) {
  // A picture of one plain colour that the page points at in every way Markdown allows: none of
  // it may show, and the file may not even be read (its access time stays before its change).
  const fs::path resim_yolu = kok_ / "kirmizi.png";
  QImage kirmizi(64, 64, QImage::Format_RGB32);
  kirmizi.fill(QColor(255, 0, 0));
  ASSERT_TRUE(kirmizi.save(QString::fromStdString(resim_yolu.string())));
  eskit(resim_yolu);
  {
    // Loads the picture once to prove that a read moves the access time. On a mount that does not
    // record reads the test stops here, instead of passing its last check for nothing.
    QImage deneme(QString::fromStdString(resim_yolu.string()));
    ASSERT_TRUE(okundu_mu(resim_yolu) || !OKUMA_IZLENIR) << "this file system records reads";
  }
  // The trial load moved the access time, so it is set back before the window gets its chance to
  // read the file.
  eskit(resim_yolu);
  const std::string adres = "file://" + resim_yolu.string();
  sayfa("en", "baslarken",
        "# Getting started\n\na <b>kalin</b> <img src=\"" + resim_yolu.string() + "\"> b\n\n![alt1](" + adres +
            ")\n\n![alt2](" + resim_yolu.string() + ")\n\n[![](" + adres + ")](kisayollar.md)\n\n<script>x</script>\n");
  YardimPenceresi p;
  p.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  const QImage goruntu = test::yakala(p);
  const QString duz = p.metin->toPlainText();
  EXPECT_TRUE(duz.contains(QStringLiteral("<b>kalin</b>"))) << duz.toStdString();
  EXPECT_TRUE(duz.contains(QStringLiteral("<img src="))) << duz.toStdString();
  EXPECT_TRUE(duz.contains(QStringLiteral("<script>x</script>"))) << duz.toStdString();
  EXPECT_TRUE(duz.contains(QStringLiteral("alt1"))) << duz.toStdString();
  // Walks the document as well as the pixels, since an image object that failed to load would not
  // show any red.
  for (auto blok = p.metin->document()->begin(); blok.isValid(); blok = blok.next()) {
    for (auto it = blok.begin(); !it.atEnd(); ++it) {
      const QTextFragment parca = it.fragment();
      EXPECT_FALSE(parca.charFormat().isImageFormat()) << parca.text().toStdString();
      if (parca.text().contains(QStringLiteral("kalin"))) {
        EXPECT_NE(parca.charFormat().fontWeight(), QFont::Bold);
      }
    }
  }
  EXPECT_EQ(test::renk_sayisi(goruntu, QColor(255, 0, 0)), 0);
  EXPECT_FALSE(okundu_mu(resim_yolu));
}

TEST_F(YardimTest, EscapeVeKapatGizler) {
  YardimPenceresi p;
  // Escape must hide the window with modifiers held too, and while the text, not the dialog, has
  // the focus.
  for (Qt::KeyboardModifiers tuslar : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                       Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)}) {
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.metin->setFocus();
    QTest::keyClick(p.metin, Qt::Key_Escape, tuslar);
    EXPECT_FALSE(p.isVisible()) << tuslar.toInt();
  }
  p.show();
  QTest::mouseClick(p.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close), Qt::LeftButton);
  EXPECT_FALSE(p.isVisible());
  // Hidden, not destroyed: it shows again on the topic asked for.
  p.konuya_git("kisayollar");
  p.show();
  EXPECT_EQ(p.konular->currentRow(), 3);
}

// The shipped pages as the window shows them, in every language: a level-1 heading with the
// topic's title first, no image, no Markdown left unrendered, and every link leads somewhere.
TEST(YardimSayfalari, HepsiPenceredeIslenir) {
  klasor_ayarla(fs::path(std::getenv("NORVASTA_CIKTI")) / "norvasta" / "yardim");
  test::AdresKaydi adresler{"https", "mailto"};
  for (const auto kod : ceviri::KODLAR) {
    ceviri::dili_ayarla(kod);
    // Built after the language is set, one window per language.
    YardimPenceresi p;
    for (std::size_t satir = 0; satir < KONULAR.size(); ++satir) {
      const auto& [konu, baslik] = KONULAR[satir];
      SCOPED_TRACE(std::string(kod) + "/" + std::string(konu));
      // The path must lie in this language's own folder; otherwise a missing translation would
      // pass unnoticed on the English page.
      ASSERT_EQ(konu_dosyasi(konu), KLASOR() / std::string(kod) / (std::string(konu) + ".md"));
      p.konuya_git(konu);
      const QTextDocument* belge = p.metin->document();
      const QTextBlock ilk = belge->begin();
      EXPECT_EQ(ilk.blockFormat().headingLevel(), 1);
      EXPECT_EQ(ilk.text(), D(baslik));
      const QString duz = belge->toPlainText();
      EXPECT_FALSE(duz.contains(QStringLiteral("**"))) << "unrendered emphasis";
      EXPECT_FALSE(duz.contains(QStringLiteral("](")));
      // Links are collected before any is followed, because following one loads another page into
      // the document being walked.
      std::vector<QString> baglar;
      for (auto blok = belge->begin(); blok.isValid(); blok = blok.next()) {
        for (auto it = blok.begin(); !it.atEnd(); ++it) {
          const QTextCharFormat bicim = it.fragment().charFormat();
          EXPECT_FALSE(bicim.isImageFormat());
          if (bicim.isAnchor() && !bicim.anchorHref().isEmpty()) baglar.push_back(bicim.anchorHref());
        }
      }
      for (const QString& bag : baglar) {
        adresler.acilan.clear();
        emit p.metin->anchorClicked(QUrl(bag));
        if (QUrl(bag).isRelative()) {
          // Compares the topic of the row reached with the link itself. Checking only that some
          // row is selected would not do, since an unknown topic also selects row 0.
          EXPECT_EQ(QString::fromUtf8(KONULAR[static_cast<std::size_t>(p.konular->currentRow())].first.data()) +
                        QStringLiteral(".md"),
                    bag);
        } else {
          EXPECT_EQ(adresler.acilan, std::vector<QString>{bag});
        }
        // Returns to the page under test, so that each link is followed from there.
        p.konuya_git(konu);
      }
    }
  }
  // This test does not use the fixture, so it resets the folder and the language itself.
  klasor_ayarla(std::nullopt);
  ceviri::dili_ayarla("en");
}

}  // namespace
}  // namespace norvasta::arayuz::yardim_penceresi
