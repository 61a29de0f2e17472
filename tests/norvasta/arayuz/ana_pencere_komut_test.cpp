// The rule and switch commands on a real window: what reaches the worker for each selection and
// busy state, the clear-all question, the three switches and showing a program's file.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QStatusBar>

#include "norvasta/arayuz/kurallar_sekmesi.h"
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

TEST_F(SalterKomutu, AFailedPreferenceWritePutsTheMarkBack) {
  ac();
  for (QAction* eylem : {pencere->eylem_limitler, pencere->eylem_engeller}) {
    SCOPED_TRACE(eylem->objectName().toStdString());
    auto* kutu = pencere->findChild<QCheckBox*>(eylem->objectName() + QStringLiteral("_kutusu"));
    ASSERT_NE(kutu, nullptr);
    yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi adim) {
      if (adim == yollar::YazmaAdimi::yaz) throw std::system_error(std::make_error_code(std::errc::no_space_on_device));
    });
    const std::size_t log = gunluk_boyutu();
    kutu->click();
    yollar::yazma_kancasi_ayarla(nullptr);
    bosalt();
    EXPECT_TRUE(eylem->isChecked());
    EXPECT_TRUE(kutu->isChecked());
    EXPECT_TRUE(motor->limitler_acik());
    EXPECT_TRUE(motor->engeller_acik());
    const auto satirlar = yeni_gunluk_satirlari(log);
    EXPECT_TRUE(std::any_of(satirlar.begin(), satirlar.end(),
                            [](const auto& s) { return s.find("yakalanmamis istisna nereden=ana") != s.npos; }));
  }
  const auto tercihler = ayarlar::ayarlari_oku();
  EXPECT_FALSE(tercihler.contains("limitler_acik")) << tercihler.dump();
  EXPECT_FALSE(tercihler.contains("engeller_acik"));
}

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
