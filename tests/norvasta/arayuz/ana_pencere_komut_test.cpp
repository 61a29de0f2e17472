// The rule and switch commands on a real window: what reaches the worker for each selection and
// busy state, the clear-all question, the three switches, the preference choices on a full disk
// and showing a program's file.
#include <fstream>
#include <functional>
#include <vector>
#include <system_error>

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/karsilama.h"
#include "norvasta/arayuz/kural_dialog.h"
#include "norvasta/arayuz/kurallar_sekmesi.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#ifndef _WIN32
#include "norvasta/platform/linux/surec_linux.h"
#endif
#include "norvasta/yollar.h"
#include "tests/norvasta/arayuz/ana_pencere_komut_ortami.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::test {
namespace {

using kurallar::Kural;

struct SalterKomutu : KomutPencereOrtami {
  ~SalterKomutu() override {
    yollar::yazma_kancasi_ayarla(nullptr);
#ifndef _WIN32
    platform::surec::dosya_yoneticisi_ayarla({});
    platform::surec::masaustu_kancasi_ayarla(nullptr);
#endif
  }
#ifndef _WIN32
  // The Linux body's file manager, started as the desktop's user.
  // A file manager of the test's own; its arguments land in the returned file, one a line.
  std::filesystem::path sahte_yonetici() {
    const auto exe = klasor / "yonetici";
    dosya_yaz(exe,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.kayit\"\n");
    ::chmod(exe.c_str(), 0700);
    platform::surec::dosya_yoneticisi_ayarla(exe);
    platform::surec::masaustu_kancasi_ayarla(
        [] { return platform::surec::MasaustuKullanicisi{::geteuid(), ::getegid(), {}, "/", {}}; });
    return klasor / "yonetici.kayit";
  }
  static std::string bekle_oku(const std::filesystem::path& kayit) {
    for (int i = 0; i < 1000 && !std::filesystem::exists(kayit); ++i) ::usleep(10000);
    return std::filesystem::exists(kayit) ? dosya_oku(kayit) : std::string("(none)");
  }
#endif
};

TEST_F(SalterKomutu, RowCommandsBySelectionAndBusyState) {
  const std::string oyun = program("oyun");
  kural(Kural(anahtar(oyun), oyun, "Oyun", false, 1000, 0));
  kural(Kural("<sistem>", std::nullopt, "Sistem", false, 1000, 0));
  const std::string toplam = arayuz::tablo_modeli::TOPLAM_ANAHTAR.toString().toStdString();
  enum Komut { engel, sifirla };
  struct Durum {
    const char* ad;
    Komut komut;
    std::optional<std::string> secim;
    bool mesgul;
    bool etki;  // the rule set or the firewall changed
  };
  const std::vector<Durum> durumlar{
      {"block, nothing selected", engel, std::nullopt, false, false},
      {"block, computer row", engel, toplam, false, false},
      {"block, no path", engel, "<sistem>", false, false},
      {"block, busy", engel, anahtar(oyun), true, false},
      {"block", engel, anahtar(oyun), false, true},
      {"remove, nothing selected", sifirla, std::nullopt, false, false},
      {"remove, computer row", sifirla, toplam, false, false},
      {"remove, busy", sifirla, anahtar(oyun), true, false},
      {"remove", sifirla, anahtar(oyun), false, true},
      {"remove, no path", sifirla, "<sistem>", false, true},
  };
  ac();
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    sec(d.secim);
    const auto kurallar = depo.hepsi();
    const auto fw_once = fw(oyun);
    std::optional<std::promise<void>> birak;
    if (d.mesgul) birak = mesgul_et(*pencere->isci);
    if (d.komut == engel) {
      pencere->_engeli_degistir();
    } else {
      pencere->_kurali_sifirla();
    }
    if (birak) birak->set_value();
    bosalt();
    EXPECT_EQ(depo.hepsi() != kurallar || fw(oyun) != fw_once, d.etki);
    EXPECT_EQ(modal.beklenmeyen(), 0);  // no question for either
  }
  // The rules tab's remove: nothing while busy, else at once.
  kural(Kural(anahtar(oyun), oyun, "Oyun", false, 1000, 0));
  auto birak = mesgul_et(*pencere->isci);
  emit pencere->kurallar_sekmesi->kaldir_istendi(QString::fromStdString(anahtar(oyun)));
  birak.set_value();
  bosalt();
  EXPECT_TRUE(depo.al(anahtar(oyun)));
  emit pencere->kurallar_sekmesi->kaldir_istendi(QString::fromStdString(anahtar(oyun)));
  bosalt();
  EXPECT_FALSE(depo.al(anahtar(oyun)));
}

TEST_F(SalterKomutu, BlockingASystemProgramAsksUnblockingDoesNot) {
  const std::string svc = program("svc.exe", true);
  kural(Kural(anahtar(svc), svc, "svc", false, 1000, 0));
  ac();
  sec(anahtar(svc));
  modal.ekle(tusa_bas(Qt::Key_Return));  // Cancel is the default
  pencere->_engeli_degistir();
  bosalt();
  EXPECT_TRUE(fw(svc).empty());
  modal.ekle(dugmeye_bas(QStringLiteral("engelle")));
  sec(anahtar(svc));
  pencere->_engeli_degistir();
  bosalt();
  EXPECT_EQ(fw(svc).size(), 2u);
  sec(anahtar(svc));
  pencere->_engeli_degistir();  // unblock
  bosalt();
  EXPECT_TRUE(fw(svc).empty());
  EXPECT_EQ(modal.yanitlanan(), 2);
  EXPECT_EQ(modal.beklenmeyen(), 0);
}

TEST_F(SalterKomutu, ClearAllAsksYesOrNo) {
  struct Durum {
    const char* ad;
    std::function<ModalYanitlari::Yanit()> yanit;
    bool temizlendi;
  };
  const std::string oyun = program("oyun");
  ac();
  for (const auto& d : std::vector<Durum>{{"no", [] { return standart_dugme(QMessageBox::No); }, false},
                                          {"return", [] { return tusa_bas(Qt::Key_Return); }, false},
                                          {"yes", [] { return standart_dugme(QMessageBox::Yes); }, true}}) {
    SCOPED_TRACE(d.ad);
    kural(Kural(anahtar(oyun), oyun, "Oyun", true, 0, 0));
    ASSERT_TRUE(motor->gecici_engel(oyun, true).tamam);
    modal.sifirla();
    modal.ekle(d.yanit());
    emit pencere->kurallar_sekmesi->hepsini_kaldir_istendi();
    bosalt();
    ASSERT_EQ(modal.basliklar.size(), 1u);
    EXPECT_EQ(modal.basliklar[0], ceviri::D("temizle.baslik") + QStringLiteral("|") + ceviri::D("temizle.soru"));
    EXPECT_EQ(depo.hepsi().empty(), d.temizlendi);
    EXPECT_EQ(fw(oyun).empty(), d.temizlendi);
  }
}

TEST_F(SalterKomutu, ABlockQueuedBeforeAClearAllReachesTheFirewallFirst) {
  const std::string oyun = program("oyun");
  kural(Kural(anahtar(oyun), oyun, "Oyun", false, 1000, 0));
  ac();
  sec(anahtar(oyun));
  arac.kayitlari_sil();
  auto birak = mesgul_et(*pencere->isci);
  pencere->isci->calistir([] {}, [](std::optional<arayuz::isci::Hata>) {});
  birak.set_value();
  bosalt();
  sec(anahtar(oyun));
  pencere->_engeli_degistir();
  modal.ekle(standart_dugme(QMessageBox::Yes));
  pencere->_hepsini_temizle();  // no busy test: it waits behind the block
  bosalt();
  const auto kayit = netsh();
  std::size_t ekle = kayit.size(), sil = kayit.size();
  for (std::size_t i = 0; i < kayit.size(); ++i) {
    const auto& a = kayit[i];
    if (std::find(a.begin(), a.end(), "add") != a.end() && ekle == kayit.size()) ekle = i;
    if (std::find(a.begin(), a.end(), "delete") != a.end()) sil = i;
  }
  ASSERT_LT(ekle, kayit.size());
  ASSERT_LT(sil, kayit.size());
  EXPECT_LT(ekle, sil);
  EXPECT_TRUE(fw(oyun).empty());
  EXPECT_TRUE(depo.hepsi().empty());
}

TEST_F(SalterKomutu, TheLimitsSwitchWritesItsPreferenceAndShowsItsMessage) {
  const std::string oyun = program("oyun");
  kural(Kural(anahtar(oyun), oyun, "Oyun", false, 1000, 0));
  ac();
  pencere->eylem_limitler->setChecked(false);
  EXPECT_FALSE(pencere->isci->mesgul_mu());  // on this thread, no job
  EXPECT_EQ(ayarlar::ayarlari_oku().value("limitler_acik", true), false);
  EXPECT_FALSE(motor->limitler_acik());
  EXPECT_EQ(pencere->statusBar()->currentMessage(), ceviri::D("salter.limit_kapali"));
  EXPECT_EQ(depo.hepsi().size(), 1u);
  // The state the engine already has: nothing shown.
  pencere->statusBar()->clearMessage();
  pencere->_limitleri_degistir(false);
  EXPECT_EQ(pencere->statusBar()->currentMessage(), QString());
}

TEST_F(SalterKomutu, TheBlocksPreferenceIsWrittenBeforeTheJob) {
  ac();
  auto birak = mesgul_et(*pencere->isci);
  auto* kutu = pencere->findChild<QCheckBox*>(QStringLiteral("eylem_engeller_kutusu"));
  ASSERT_NE(kutu, nullptr);
  kutu->click();  // the toolbar's mirror runs the action's slot
  EXPECT_FALSE(pencere->eylem_engeller->isChecked());
  EXPECT_EQ(ayarlar::ayarlari_oku().value("engeller_acik", true), false);
  EXPECT_TRUE(motor->engeller_acik());  // the job has not run yet
  birak.set_value();
  bosalt();
  EXPECT_FALSE(motor->engeller_acik());
  EXPECT_FALSE(pencere->isci->mesgul_mu());
}

#ifndef _WIN32
// A disk that is full (root: a tiny file system of this process's own over the data folder):
// each command that stores a preference leaves everything as it was, with a box that says why,
// and nothing reaches the crash hooks.
TEST_F(SalterKomutu, AFullDiskPutsTheMarkBackWithABox) {
  // Rules of each kind and a profile, for the commands that write the rules and profiles files.
  const std::string oyun = program("oyun"), engelli = program("engelli"), kotali = program("kotali");
  kural(Kural(anahtar(oyun), oyun, "Oyun", false, 1000, 0));
  ac();
  ASSERT_TRUE(motor->engel_uygula(anahtar(engelli), engelli, "Engelli", true).tamam);
  ASSERT_TRUE(motor->kural_uygula(anahtar(kotali), kotali, "Kotali", false, 0, 0,
                                  kurallar::Json{{"kota_bayt", 1000000}, {"kota_donem", "gunluk"}})
                  .tamam);
  ASSERT_TRUE(pencere->profiller->yaz("Profil", depo.hepsi()));
  const auto& d = yollar::veri_dizini();
  const std::size_t log = gunluk_boyutu();
  // The preferences and profiles as they stand go under the mount too: the introduction reads
  // the preferences 400 ms after the window is made, which a slow run reaches only after the mount.
  const std::string tercihler = dosya_oku(yollar::ayarlar_dosyasi());
  const std::string profil_dosyasi = dosya_oku(yollar::profiller_dosyasi());
  // The rules file lies in the test's folder, which goes under a mount of its own, with its files.
  const auto yedek = yeni_klasor("dolu-disk-yedek");
  std::filesystem::copy(klasor, yedek, std::filesystem::copy_options::recursive);
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", d.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
    GTEST_SKIP() << "needs root and a mount namespace";
  }
  ASSERT_EQ(::mount("tmpfs", klasor.c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0);
  std::filesystem::copy(yedek, klasor, std::filesystem::copy_options::recursive);
  // The mounts are this thread's: the worker's next job must run on a thread made after them.
  pencere->isci->havuz()->waitForDone();
  dosya_yaz(yollar::ayarlar_dosyasi(), tercihler);
  dosya_yaz(yollar::profiller_dosyasi(), profil_dosyasi);
  for (const auto& kok : {d, klasor}) {
    // Fill it to the last byte.
    std::ofstream dolgu(kok / "dolgu", std::ios::binary);
    const std::string parca(4096, 'x');
    for (int i = 0; i < 64 && dolgu; ++i) dolgu << parca << std::flush;
  }
  const auto kural_haritasi = depo.hepsi();
  const std::string kural_dosyasi = dosya_oku(depo.dosya());
  const auto duvar = arac.durum();
  const auto sinirlar = limitler();
  const auto profil_adlari = pencere->profiller->adlar();
  const QString disk_dolu = QString::fromStdString(std::make_error_code(std::errc::no_space_on_device).message());
  const std::string birim = arayuz::bicim::secili_birim();
  const std::string dil = ceviri::aktif_dil();
  // A switch's mark and its toolbar box.
  const auto isaretler = [this](QAction* eylem, bool durum) {
    auto* kutu = pencere->findChild<QCheckBox*>(eylem->objectName() + QStringLiteral("_kutusu"));
    EXPECT_EQ(eylem->isChecked(), durum);
    if (kutu != nullptr) {
      EXPECT_EQ(kutu->isChecked(), durum);
    }
  };
  struct Durum {
    const char* ad;
    const char* metin;  // the box's text key
    std::function<void()> calistir;
    std::function<void()> degismedi = [] {};
    std::vector<ModalYanitlari::Yanit> once = {};   // the windows before the box
    std::vector<ModalYanitlari::Yanit> sonra = {};  // and after it
  };
  // The quota group of the rule dialog switched off.
  const auto kotasiz = [](QWidget* w) {
    auto* dialog = dynamic_cast<arayuz::kural_dialog::KuralDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->kota_grubu->ac->setChecked(false);
    dialog->accept();
  };
  // Clicked once the answering timer's turn is over, so the box it opens gets its own answer.
  const auto sonra_tikla = [](const QString& ad) {
    return [ad](QWidget* w) {
      QTimer::singleShot(0, w, [w, ad] { w->findChild<QAbstractButton*>(ad)->click(); });
    };
  };
  const auto karsilama = [this] {
    arayuz::karsilama::Karsilama k(pencere.get());
    k.exec();
    EXPECT_EQ(k.result(), QDialog::Rejected) << "left with Escape after the box";
  };
  const std::vector<Durum> durumlar{
      {"limits switch", "hata.salter_yazilamadi",
       [&] { pencere->findChild<QCheckBox*>(QStringLiteral("eylem_limitler_kutusu"))->click(); },
       [&] {
         isaretler(pencere->eylem_limitler, true);
         EXPECT_TRUE(motor->limitler_acik());
       }},
      {"blocks switch", "hata.salter_yazilamadi",
       [&] { pencere->findChild<QCheckBox*>(QStringLiteral("eylem_engeller_kutusu"))->click(); },
       [&] {
         isaretler(pencere->eylem_engeller, true);
         EXPECT_TRUE(motor->engeller_acik());
       }},
      {"info panel", "hata.tercih_yazilamadi", [&] { pencere->eylem_panel->setChecked(false); },
       [&] {
         EXPECT_TRUE(pencere->eylem_panel->isChecked());
         EXPECT_TRUE(pencere->_panel_acik);
         EXPECT_TRUE(pencere->panel_kart->isVisibleTo(pencere->icerik->widget(0)));
       }},
      {"unit", "hata.tercih_yazilamadi",
       [&] { pencere->_birimi_degistir(QString::fromStdString(birim == "kb" ? "mb" : "kb")); },
       [&] { EXPECT_EQ(arayuz::bicim::secili_birim(), birim); }},
      {"language", "hata.tercih_yazilamadi",
       [&] { pencere->_dili_degistir(QString::fromStdString(dil == "de" ? "fr" : "de")); },
       [&] {
         EXPECT_EQ(ceviri::aktif_dil(), dil);
         EXPECT_FALSE(pencere->_yeniden_kuruluyor);
       }},
      {"block", "hata.kural_yazilamadi",
       [&] {
         sec(anahtar(oyun));
         pencere->_engeli_degistir();
       }},
      {"unblock", "hata.kural_yazilamadi",
       [&] {
         sec(anahtar(engelli));
         pencere->_engeli_degistir();
       }},
      {"edit a limit", "hata.kural_yazilamadi",
       [&] { pencere->_kurali_anahtarla_duzenle(QString::fromStdString(anahtar(oyun))); }, [] {},
       {kural_gir(false, 500)}},
      {"reset a quota", "hata.kural_yazilamadi",
       [&] { pencere->_kurali_anahtarla_duzenle(QString::fromStdString(anahtar(kotali))); }, [] {}, {kotasiz}},
      {"remove a rule", "hata.kural_yazilamadi",
       [&] { emit pencere->kurallar_sekmesi->kaldir_istendi(QString::fromStdString(anahtar(engelli))); }},
      {"remove all", "hata.kural_yazilamadi", [&] { pencere->_hepsini_temizle(); }, [] {},
       {standart_dugme(QMessageBox::Yes)}},
      {"apply a profile", "hata.kural_yazilamadi", [&] { pencere->_profili_uygula(QStringLiteral("Profil")); }, [] {},
       {metinli_dugme(ceviri::D("profil.uygula_evet"))}},
      {"delete a profile", "profil.silinemedi", [&] { pencere->_profili_sil(QStringLiteral("Profil")); }, [] {},
       {metinli_dugme(ceviri::D("profil.sil_evet"))}},
      {"save a profile", "profil.yazilamadi", [&] { pencere->_profili_kaydet(); }, [] {},
       {metin_gir(QStringLiteral("Yeni"))}},
      // The preferences file, checked below, is whole: the flag the window's set-up wrote stays.
      {"introduction", "hata.tercih_yazilamadi", karsilama, [] {},
       {sonra_tikla(QStringLiteral("atla"))}, {tusa_bas(Qt::Key_Escape)}},
  };
  for (const Durum& durum : durumlar) {
    SCOPED_TRACE(durum.ad);
    QString kutu_metni;
    for (const auto& yanit : durum.once) modal.ekle(yanit);
    modal.ekle([&](QWidget* w) {
      if (auto* k = qobject_cast<QMessageBox*>(w)) kutu_metni = k->text();
      tusa_bas(Qt::Key_Return)(w);
    });
    for (const auto& yanit : durum.sonra) modal.ekle(yanit);
    durum.calistir();
    bosalt();
    EXPECT_EQ(kutu_metni, ceviri::D(durum.metin, {{"hata", disk_dolu}}));
    durum.degismedi();
    EXPECT_FALSE(pencere->isci->mesgul_mu());
    // Memory as the files: rules, firewall, shaper and profiles as they were.
    EXPECT_EQ(depo.hepsi(), kural_haritasi);
    EXPECT_EQ(dosya_oku(depo.dosya()), kural_dosyasi);
    EXPECT_EQ(arac.durum(), duvar);
    EXPECT_EQ(limitler(), sinirlar);
    EXPECT_EQ(pencere->profiller->adlar(), profil_adlari);
    EXPECT_EQ(dosya_oku(yollar::profiller_dosyasi()), profil_dosyasi);
  }
  std::string gelenler;
  for (const auto& b : modal.basliklar) gelenler += b.toStdString() + "\n";
  EXPECT_EQ(modal.beklenmeyen(), 0) << gelenler;
  // The failed writes left the file whole.
  EXPECT_EQ(dosya_oku(yollar::ayarlar_dosyasi()), tercihler);
  EXPECT_FALSE(std::filesystem::exists(yollar::ayarlar_dosyasi().string() + ".yeni"));
  EXPECT_EQ(profiller::ProfilDeposu().adlar(), profil_adlari);
  EXPECT_EQ(kurallar::KuralDeposu(depo.dosya()).hepsi(), kural_haritasi);
  // The log lies under the mount, in the folder as it was.
  ASSERT_EQ(::umount2(klasor.c_str(), MNT_DETACH), 0);
  ASSERT_EQ(::umount2(d.c_str(), MNT_DETACH), 0);
  // Each failed write is logged as an uncaught error is: its type, never a path.
  for (const auto& satir : yeni_gunluk_satirlari(log)) {
    if (satir.find("yakalanmamis") == std::string::npos) continue;
    EXPECT_NE(satir.find("yakalanmamis istisna nereden=ana tur=std::system_error"), std::string::npos) << satir;
    EXPECT_EQ(satir.find(klasor.string()), std::string::npos) << satir;
  }
}
#endif

TEST_F(SalterKomutu, AFailingLogonTaskPutsTheMarkBackAndRunsOnce) {
  ac();
  pencere->eylem_baslangic->setEnabled(true);
  arac.senaryo_ekle({{"arac", "schtasks"}, {"alt", "/create"}, {"kod", 1}, {"cikti", "erisim reddedildi"}});
  QString kutu_metni;
  modal.ekle([&](QWidget* w) {
    if (auto* k = qobject_cast<QMessageBox*>(w)) kutu_metni = k->text();
    tusa_bas(Qt::Key_Return)(w);
  });
  pencere->eylem_baslangic->setChecked(true);
  bosalt();
  EXPECT_FALSE(pencere->eylem_baslangic->isChecked());
  EXPECT_TRUE(kutu_metni.contains(QStringLiteral("erisim reddedildi"))) << kutu_metni.toStdString();
  int olustur = 0;
  for (const auto& k : arac.kayitlar()) olustur += k.size() > 1 && k[0] == "schtasks" && k[1] == "/create";
  EXPECT_EQ(olustur, 1);
  // Deleting a task that does not exist is a success.
  pencere->_baslangici_degistir(false);
  bosalt();
  EXPECT_EQ(pencere->statusBar()->currentMessage(), ceviri::D("baslangic.zaten_kapali"));
}

#ifndef _WIN32
TEST_F(SalterKomutu, OpenLocationGivesTheFolderAsOneArgument) {
  const auto klasoru = klasor / "Bir Oyun";
  std::filesystem::create_directories(klasoru);
  dosya_yaz(klasoru / "oyun", "x");
  const std::string oyun = (klasoru / "oyun").string();
  kural(Kural(anahtar(oyun), oyun, "Oyun", false, 1000, 0));
  ac();
  const auto kayit = sahte_yonetici();
  sec(std::nullopt);
  pencere->_konumu_ac();  // nothing selected: nothing started
  sec(anahtar(oyun));
  auto birak = mesgul_et(*pencere->isci);
  pencere->_konumu_ac();  // no busy test
  birak.set_value();
  EXPECT_EQ(bekle_oku(kayit), klasoru.string() + "\n");

  // A file manager that cannot start leaves one warning, without the path.
  const std::size_t gunluk_basi = gunluk_boyutu();
  platform::surec::dosya_yoneticisi_ayarla(klasor / "yok");
  pencere->_konumu_ac();
  const auto satirlar = yeni_gunluk_satirlari(gunluk_basi);
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_NE(satirlar[0].find("dosya yoneticisi baslatilamadi"), std::string::npos) << satirlar[0];
  EXPECT_EQ(satirlar[0].find("Bir Oyun"), std::string::npos);
}
#endif

}  // namespace
}  // namespace norvasta::test
