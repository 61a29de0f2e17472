// The rule editing command on a real window: entry points, the dialog's values reaching the
// store, the shaper and the firewall, the system-file question and the add command's file dialog.
#include <filesystem>
#include <future>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

#include "norvasta/arayuz/kural_dialog.h"
#include "norvasta/arayuz/kurallar_sekmesi.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/ceviri.h"
#include "tests/norvasta/arayuz/ana_pencere_komut_ortami.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::test {
namespace {

using arayuz::kural_dialog::KuralDialog;
using kurallar::Kural;

// Drives the window's rule commands through their modal dialogs and compares what ends up in the
// rule store, the shaper's limits and the firewall. Starting rules go into the store before ac()
// builds the window. Answers are queued with modal.ekle in the order the dialogs will open, and
// before the command runs, because the dialogs are answered while that command is still executing.
// A command leaves its work to the window's worker, so bosalt() has to come before results are
// read. A zero beklenmeyen() then shows that no extra question appeared.
struct KuralKomutu : KomutPencereOrtami {};

TEST_F(KuralKomutu, EntryPointsBySelectionAndBusyState) {
  const std::string oyun = program("oyun");
  kural(Kural(anahtar(oyun), oyun, "Oyun", false, 0, 4096));
  ac();
  struct Durum {
    const char* ad;
    bool sekmeden;                     // the rules tab's edit signal, else the table's command
    std::optional<std::string> secim;  // the selected row's key
    bool mesgul;
    bool dialog;
  };
  // The computer row has a key like any other row, so this case has a real selection; the command
  // must refuse the key itself, not just an empty selection.
  const std::string toplam = arayuz::tablo_modeli::TOPLAM_ANAHTAR.toString().toStdString();
  const std::vector<Durum> durumlar{
      {"no selection", false, std::nullopt, false, false},
      {"computer row", false, toplam, false, false},
      {"application row", false, anahtar(oyun), false, true},
      {"application row while busy", false, anahtar(oyun), true, false},
      {"rules tab", true, std::nullopt, false, true},
      {"rules tab while busy", true, std::nullopt, true, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    sec(d.secim);
    // Filled only in the busy cases. The worker stays occupied until the promise is fulfilled, so
    // the promise has to live through the command under test.
    std::optional<std::promise<void>> birak;
    if (d.mesgul) birak = mesgul_et(*pencere->isci);
    modal.sifirla();
    // Queued even where no dialog is expected: one that opens wrongly is then answered and shows
    // up as a count of 1 instead of 0.
    modal.ekle(iptal_et());
    if (d.sekmeden) {
      emit pencere->kurallar_sekmesi->duzenle_istendi(QString::fromStdString(anahtar(oyun)));
    } else {
      pencere->_kurali_duzenle();
    }
    EXPECT_EQ(modal.yanitlanan(), d.dialog ? 1 : 0);
    EXPECT_EQ(modal.beklenmeyen(), 0);
    modal.sifirla();
    // Releases the worker before bosalt() drains it; the next case shares this window and must
    // find it idle.
    if (birak) birak->set_value();
    bosalt();
  }
  // A removed rule's key opens nothing.
  pencere->_kurali_anahtarla_duzenle(QStringLiteral("\\yok\\boyle"));
  // No answer was queued for this call, so a dialog for the missing rule would be counted as
  // unexpected.
  EXPECT_EQ(modal.beklenmeyen(), 0);
}

TEST_F(KuralKomutu, CancellingQueuesNothing) {
  const std::string oyun = program("oyun");
  kural(Kural(anahtar(oyun), oyun, "Oyun", false, 0, 4096));
  ac();
  sec(anahtar(oyun));
  // Counted after the window has started, so tool runs made by the start-up do not blur the
  // comparison below.
  const auto calisma = arac.kayitlar().size();
  modal.ekle(tusa_bas(Qt::Key_Escape));
  pencere->_kurali_duzenle();
  EXPECT_EQ(modal.yanitlanan(), 1);
  // Asked before bosalt(), since an idle worker after draining would prove nothing about what was
  // queued.
  EXPECT_FALSE(pencere->isci->mesgul_mu());
  bosalt();
  EXPECT_EQ(arac.kayitlar().size(), calisma);
  EXPECT_EQ(depo.al(anahtar(oyun))->yukleme, 4096);
}

TEST_F(KuralKomutu, AcceptanceReachesStoreShaperAndFirewall) {
  const std::string oyun = program("oyun");
  kural(Kural(anahtar(oyun), oyun, "Oyun", false, 0, 4096));
  ac();
  sec(anahtar(oyun));
  std::optional<QString> baslik;
  modal.ekle(kural_gir(true, 100, &baslik));
  pencere->_kurali_duzenle();
  EXPECT_TRUE(pencere->isci->mesgul_mu());  // busy until the result is shown
  bosalt();
  EXPECT_EQ(modal.beklenmeyen(), 0);  // a program outside the Windows folder: no question
  ASSERT_TRUE(baslik);
  EXPECT_TRUE(baslik->contains(QStringLiteral("Oyun")));
  const auto k = depo.al(anahtar(oyun));
  ASSERT_TRUE(k);
  EXPECT_TRUE(k->engelli);
  // The dialog's figure is in units of 1024 bytes: 100 entered is stored as 100 * 1024 = 102400.
  EXPECT_EQ(k->indirme, 102400);
  EXPECT_EQ(k->yukleme, 4096);  // left as the dialog showed it
  // Download comes first in the pair, upload second. Both must arrive, although only the download
  // was edited.
  EXPECT_EQ(limitler().at(anahtar(oyun)), std::make_pair(std::int64_t{102400}, std::int64_t{4096}));
  EXPECT_EQ(fw(oyun), (std::vector<std::string>{"yes", "yes"}));
  EXPECT_EQ(pencere->statusBar()->currentMessage(), ceviri::D("cekirdek.engellendi_ad", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("Oyun"))}}));
}

TEST_F(KuralKomutu, NewlyBlockingASystemProgramAsksOnce) {
  struct Durum {
    const char* ad;
    std::function<ModalYanitlari::Yanit()> yanit;
    bool engellendi;
  };
  // Only the explicit block button goes through. Return counts as a refusal because Cancel is the
  // question's default button.
  const std::vector<Durum> durumlar{
      {"block", [] { return dugmeye_bas(QStringLiteral("engelle")); }, true},
      {"cancel", [] { return dugmeye_bas(QStringLiteral("iptal")); }, false},
      {"return", [] { return tusa_bas(Qt::Key_Return); }, false},
      {"escape", [] { return tusa_bas(Qt::Key_Escape); }, false},
  };
  const std::string svc = program("svc.exe", true);
  ac();
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // The block case leaves a rule and firewall entries behind. Without clearing both, the next
    // case would start with an already blocked program, which is not asked about.
    depo.sil(anahtar(svc));
    arac.durum_yaz(nlohmann::json::object());
    pencere->_kural_dialogu(QString::fromStdString(anahtar(svc)), QStringLiteral("<b>svc</b>"),
                            QString::fromStdString(svc));
    modal.sifirla();
    modal.ekle(kural_gir(true, 64));
    modal.ekle(d.yanit());
    pencere->_kural_dialogu(QString::fromStdString(anahtar(svc)), QStringLiteral("<b>svc</b>"),
                            QString::fromStdString(svc));
    bosalt();
    EXPECT_EQ(modal.yanitlanan(), 2);
    EXPECT_EQ(modal.beklenmeyen(), 0);
    // An assertion rather than an expectation, because the next check reads index 1: the rule
    // dialog's title is recorded first, the question's second.
    ASSERT_EQ(modal.basliklar.size(), 2u);
    EXPECT_EQ(modal.basliklar[1],
              ceviri::D("sistem.baslik") + QStringLiteral("|") + ceviri::D("sistem.metin", {{"ad", norvasta::ceviri::yalitilmis(QString::fromUtf8("<b>svc</b>"))}}));
    // Refused: the limits chosen in the same dialog are dropped too.
    EXPECT_EQ(depo.al(anahtar(svc)).has_value(), d.engellendi);
    EXPECT_EQ(fw(svc).size(), d.engellendi ? 2u : 0u);
  }
  // Already blocked: editing its limits, or unblocking it, asks nothing.
  depo.yaz(Kural(anahtar(svc), svc, "svc", true, 0, 0));
  // The order matters: the first pass keeps the block and changes the limit, the second lifts the
  // block the first one left. Neither is a new block, so one queued answer is enough.
  for (bool engel : {true, false}) {
    modal.sifirla();
    modal.ekle(kural_gir(engel, 32));
    pencere->_kural_dialogu(QString::fromStdString(anahtar(svc)), QStringLiteral("svc"), QString::fromStdString(svc));
    bosalt();
    EXPECT_EQ(modal.yanitlanan(), 1);
    EXPECT_EQ(modal.beklenmeyen(), 0);
    EXPECT_EQ(depo.al(anahtar(svc))->engelli, engel);
  }
}

TEST_F(KuralKomutu, TheSystemQuestionShowsTheNameAsPlainText) {
  const std::string svc = program("svc.exe", true);
  ac();
  // Set only while the box is open, so it stays false and fails the test if the question never
  // appears.
  bool duz = false;
  modal.ekle([&](QWidget* w) {
    auto* kutu = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(kutu, nullptr);
    duz = kutu->textFormat() == Qt::PlainText;
    EXPECT_EQ(kutu->defaultButton()->objectName(), QStringLiteral("iptal"));
    kutu->reject();
  });
  EXPECT_FALSE(pencere->_sistem_dosyasi_onayi(QStringLiteral("<img src=x>"), QString::fromStdString(svc)));
  EXPECT_TRUE(duz);
  // Outside the Windows folder nothing is asked.
  EXPECT_TRUE(pencere->_sistem_dosyasi_onayi(QStringLiteral("oyun"), QString::fromStdString(program("oyun"))));
#ifndef _WIN32
  // A Linux system program asks the same question, Cancel first.
  modal.ekle([](QWidget* w) {
    auto* kutu = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(kutu, nullptr);
    EXPECT_EQ(kutu->defaultButton()->objectName(), QStringLiteral("iptal"));
    kutu->reject();
  });
  EXPECT_FALSE(pencere->_sistem_dosyasi_onayi(QStringLiteral("NetworkManager"), QStringLiteral("/usr/sbin/NetworkManager")));
#endif
  EXPECT_EQ(modal.beklenmeyen(), 0);
}

TEST_F(KuralKomutu, AProcessWithoutAPathKeepsLimitsUnderItsBracketKey) {
  kural(Kural("<sistem>", std::nullopt, "Sistem", false, 0, 2048));
  ac();
  arac.kayitlari_sil();  // the start-up repair's listing
  sec("<sistem>");
  bool kutu_kapali = false;
  modal.ekle([&](QWidget* w) {
    auto* d = dynamic_cast<KuralDialog*>(w);
    ASSERT_NE(d, nullptr);
    kutu_kapali = !d->engel->isEnabled();
    // Calls the ready-made answer directly, after the box state has been read, because it fills in
    // and closes the dialog. The whole handler still counts as one answered dialog.
    kural_gir(false, 8)(w);
  });
  pencere->_kurali_duzenle();
  bosalt();
  EXPECT_TRUE(kutu_kapali);
  EXPECT_EQ(modal.yanitlanan(), 1);  // no system-file question
  const auto k = depo.al("<sistem>");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->indirme, 8192);
  // The start-up records were deleted above, so this covers the edit alone: saving a limit for a
  // process without a path must not run netsh.
  EXPECT_TRUE(netsh().empty());
}

TEST_F(KuralKomutu, TheAddCommandStartsInTheProgramFilesFolder) {
  const auto programlar = klasor / "Program Files";
  std::filesystem::create_directories(programlar);
  ac();
  // Both passes use one window, so the variable has to be read at each command; a value kept from
  // the start would give the second pass the wrong folder.
  for (const bool ayarli : {true, false}) {
    SCOPED_TRACE(ayarli);
    if (ayarli) {
      ortam_ayarla("ProgramFiles", programlar.string());
    } else {
      ortam_sil("ProgramFiles");
    }
    QString klasoru;
    modal.ekle([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      klasoru = d->directory().absolutePath();
      d->reject();
    });
    pencere->_uygulama_ekle();
    // Compared as paths: the dialog spells Windows separators as '/'.
#ifdef _WIN32
    const std::filesystem::path varsayilan = "C:\\Program Files";
#else
    const std::filesystem::path varsayilan = "/usr/bin";
#endif
    // Only the fallback depends on the platform: a set ProgramFiles decides the folder on Linux
    // too.
    EXPECT_EQ(std::filesystem::path(klasoru.toStdU16String()), ayarli ? programlar : varsayilan);
    EXPECT_EQ(modal.beklenmeyen(), 0);  // cancelled: no rule dialog
  }
}

TEST_F(KuralKomutu, AProgramChosenThroughAnotherSpellingOpensItsRule) {
  const std::string oyun = program("oyun");
  kural(Kural(anahtar(oyun), oyun, "Oyun", true, 0, 0));
  ac();
  // The "." stays in place and ".." leaves Programlar only to enter it again, so this names the
  // same file as oyun with different text. It finds the stored rule only if the key does not
  // depend on the spelling.
  const auto dolambacli = (klasor / "Programlar" / "." / ".." / "Programlar" / "oyun").string();
  modal.ekle([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->selectFile(QString::fromStdString(dolambacli));
    // QFileDialog::accept is protected, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
  });
  bool engel_isaretli = false;
  modal.ekle([&](QWidget* w) {
    auto* d = dynamic_cast<KuralDialog*>(w);
    ASSERT_NE(d, nullptr);
    engel_isaretli = d->engel->isChecked();
    kural_gir(true, 16)(w);
  });
  pencere->_uygulama_ekle();
  bosalt();
  EXPECT_EQ(modal.yanitlanan(), 2);
  EXPECT_TRUE(engel_isaretli);  // the stored rule's block
  const auto hepsi = depo.hepsi();
  // A key built from the raw spelling would have added a second rule beside the stored one.
  ASSERT_EQ(hepsi.size(), 1u);
  EXPECT_EQ(hepsi.begin()->second.indirme, 16384);
  // The rule keeps the plain path, not the roundabout one chosen in the file dialog.
  EXPECT_EQ(hepsi.begin()->second.yol, oyun);
}

}  // namespace
}  // namespace norvasta::test
