// The profile commands on a real window: apply, save under a typed name, delete.
#include <algorithm>
#include <system_error>

#include <QMessageBox>
#include <QStatusBar>

#include "norvasta/arayuz/bicim.h"
#include "norvasta/arayuz/kurallar_sekmesi.h"
#include "norvasta/ceviri.h"
#include "norvasta/profiller.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/arayuz/ana_pencere_komut_ortami.h"

namespace norvasta::test {
namespace {

using kurallar::Kural;

// Runs the window's apply, save and delete commands with scripted dialog answers, then checks the
// profile store, the rules in force and the status bar. Apply and delete are started by the
// signals of the rules tab, save by a direct call. A command waits inside its dialog, so the
// answers are queued in modal beforehand, in the order the dialogs appear. The profile store
// belongs to the window, so ac() comes before any use of it. The destructor takes the write hook
// away even when a failed assertion ends a test early; otherwise later writes in the process would
// fail too.
struct ProfilKomutu : KomutPencereOrtami {
  ~ProfilKomutu() override { yollar::yazma_kancasi_ayarla(nullptr); }
  std::string oyun = program("oyun");
  void oyun_kurali() { kural(Kural(anahtar(oyun), oyun, "Oyun", false, 1000, 0)); }
  QString mesaj() const { return pencere->statusBar()->currentMessage(); }
};

TEST_F(ProfilKomutu, ApplyingAsksOnlyOverRulesAndNeverForAnUnknownName) {
  ac();
  ASSERT_TRUE(pencere->profiller->yaz("bos", {}));
  oyun_kurali();
  // Stored after the rule was written, so dolu holds one rule while bos holds none.
  ASSERT_TRUE(pencere->profiller->yaz("dolu", depo.hepsi()));
  struct Durum {
    const char* ad;
    QString profil;
    bool kurallar_var;
    bool mesgul;
    std::function<ModalYanitlari::Yanit()> yanit;  // none: nothing may be asked
    bool bos_kaldi;                                // afterwards no rule is in force
  };
  const QString evet = ceviri::D("profil.uygula_evet");
  // Return is sent as well as Escape because the default button must not remove rules; only the
  // button with the confirming text does. In the last row the store starts empty and dolu brings
  // its one rule without a question, so rules are in force afterwards.
  const std::vector<Durum> durumlar{
      {"cancel keeps the rules", QStringLiteral("bos"), true, false, [] { return tusa_bas(Qt::Key_Escape); }, false},
      {"return keeps the rules", QStringLiteral("bos"), true, false, [] { return tusa_bas(Qt::Key_Return); }, false},
      {"busy: nothing", QStringLiteral("bos"), true, true, nullptr, false},
      {"unknown name: nothing", QStringLiteral("yok"), true, false, nullptr, false},
      {"an empty profile removes every rule", QStringLiteral("bos"), true, false,
       [evet] { return metinli_dugme(evet); }, true},
      {"no rules: no question", QStringLiteral("dolu"), false, false, nullptr, false},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Brings the store to a known state whatever the row before left in it: empty, or holding just
    // this one rule when the row asks for it.
    depo.sil(anahtar(oyun));
    if (d.kurallar_var) oyun_kurali();
    // Resets the counts, so that yanitlanan() below speaks for this row alone.
    modal.sifirla();
    if (d.yanit) modal.ekle(d.yanit());
    std::optional<std::promise<void>> birak;
    if (d.mesgul) birak = mesgul_et(*pencere->isci);
    emit pencere->kurallar_sekmesi->profil_uygula_istendi(d.profil);
    // Released only after the signal was handled, so the command met a worker that was still
    // occupied.
    if (birak) birak->set_value();
    bosalt();
    EXPECT_EQ(modal.yanitlanan(), d.yanit ? 1 : 0);
    EXPECT_EQ(modal.beklenmeyen(), 0);
    EXPECT_EQ(depo.hepsi().empty(), d.bos_kaldi);
  }
}

TEST_F(ProfilKomutu, SavingTakesTheTrimmedNameAndRefusesBadOnes) {
  oyun_kurali();
  ac();
  struct Durum {
    const char* ad;
    std::function<ModalYanitlari::Yanit()> yanit;
    std::vector<std::string> adlar;
  };
  // A row without names expects nothing stored and no message. The successful row has to stay
  // last: its profile remains in the store, and adlar() would no longer be empty for a row after
  // it.
  const std::vector<Durum> durumlar{
      {"cancelled", [] { return iptal_et(); }, {}},
      {"empty", [] { return metin_gir(QString()); }, {}},
      {"blanks only", [] { return metin_gir(QStringLiteral("   ")); }, {}},
      {"41 characters", [] { return metin_gir(QString(41, QLatin1Char('a'))); }, {}},
      {"trimmed", [] { return metin_gir(QStringLiteral("  Ev  ")); }, {"Ev"}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Removes the text of an earlier step, so a message found after the save comes from that save.
    pencere->statusBar()->clearMessage();
    modal.ekle(d.yanit());
    pencere->_profili_kaydet();
    EXPECT_EQ(pencere->profiller->adlar(), d.adlar);
    EXPECT_EQ(mesaj(), d.adlar.empty() ? QString() : ceviri::D("profil.anlik"));
  }
  EXPECT_EQ(modal.beklenmeyen(), 0);
}

TEST_F(ProfilKomutu, OverwritingAsksAndAFullStoreOrAFailedWriteSaySo) {
  ac();
  ASSERT_TRUE(pencere->profiller->yaz("Ev", {}));
  oyun_kurali();
  // Cancel keeps the stored profile; confirming replaces it with the rules in force.
  modal.ekle(metin_gir(QStringLiteral("Ev")));
  // Answers the second dialog: the first asks for the name, the next whether to overwrite.
  modal.ekle(tusa_bas(Qt::Key_Escape));
  pencere->_profili_kaydet();
  // The stored Ev is empty while one rule is in force, so the size tells the outcome: 0 means
  // kept, 1 means replaced.
  EXPECT_TRUE(pencere->profiller->al("Ev").empty());
  modal.ekle(metin_gir(QStringLiteral("Ev")));
  modal.ekle(metinli_dugme(ceviri::D("profil.uzerine_evet")));
  pencere->_profili_kaydet();
  EXPECT_EQ(pencere->profiller->al("Ev").size(), 1u);

  // Ev already takes one place, so the loop starts at 1. With the limit of 20 named in the message
  // below, p1 to p19 and Ev fill the store exactly.
  for (int i = 1; i < profiller::EN_COK_PROFIL; ++i) ASSERT_TRUE(pencere->profiller->yaz("p" + std::to_string(i), {}));
  modal.ekle(metin_gir(QStringLiteral("yirmi bir")));
  pencere->_profili_kaydet();
  // The full store is reported in the status bar, so no answer for a further box is queued.
  EXPECT_EQ(mesaj(), ceviri::D("profil.dolu", {{"sayi", 20}}));
  EXPECT_FALSE(pencere->profiller->var_mi("yirmi bir"));

  // A write that fails is not a full store.
  pencere->profiller->sil("p1");
  // The hook is set after p1 was deleted. That deletion frees a place, without which the save
  // would end at the full store and never reach the write.
  yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi adim) {
    if (adim == yollar::YazmaAdimi::yaz) throw std::system_error(std::make_error_code(std::errc::no_space_on_device));
  });
  modal.ekle(metin_gir(QStringLiteral("yeni")));
  modal.ekle(standart_dugme(QMessageBox::Ok));
  pencere->_profili_kaydet();
  // Taken off before the checks, so that nothing later in the test runs into the failure.
  yollar::yazma_kancasi_ayarla(nullptr);
  // Nothing was saved: the box says so, and the selector holds what the file holds.
  const QString yazilamadi = ceviri::D(
      "profil.yazilamadi", {{"hata", std::make_error_code(std::errc::no_space_on_device).message()}});
  // modal is not reset during this test, so the list still holds entries of earlier dialogs and
  // the whole of it is searched.
  EXPECT_NE(std::find_if(modal.basliklar.begin(), modal.basliklar.end(),
                         [&](const QString& m) { return m.contains(yazilamadi); }),
            modal.basliklar.end());
  EXPECT_FALSE(pencere->profiller->var_mi("yeni"));

  // A file past its figure (refused before it is touched; the store's own tests refuse it at the
  // real figure): the box names the figure.
  yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi adim) {
    constexpr auto SINIR = profiller::EN_BUYUK_DOSYA;
    // Thrown at the klasor step, not at yaz as above, so the write ends before any content is
    // written. SINIR + 1 is the smallest size over the limit; the box must name SINIR itself.
    if (adim == yollar::YazmaAdimi::klasor) throw yollar::DosyaCokBuyuk(SINIR + 1, SINIR);
  });
  modal.ekle(metin_gir(QStringLiteral("yeni")));
  modal.ekle(standart_dugme(QMessageBox::Ok));
  pencere->_profili_kaydet();
  yollar::yazma_kancasi_ayarla(nullptr);
  const QString cok_buyuk = ceviri::D(
      "profil.cok_buyuk", {{"boyut", arayuz::bicim::boyut(static_cast<double>(profiller::EN_BUYUK_DOSYA))}});
  EXPECT_NE(std::find_if(modal.basliklar.begin(), modal.basliklar.end(),
                         [&](const QString& m) { return m.contains(cok_buyuk); }),
            modal.basliklar.end());
  EXPECT_FALSE(pencere->profiller->var_mi("yeni"));
  EXPECT_EQ(modal.beklenmeyen(), 0);
}

TEST_F(ProfilKomutu, DeletingAsksFirst) {
  ac();
  ASSERT_TRUE(pencere->profiller->yaz("Ev", {}));
  // Return presses the default button, which must not delete: Ev is still there after the first
  // signal and goes only when the button with the confirming text is pressed.
  modal.ekle(tusa_bas(Qt::Key_Return));
  emit pencere->kurallar_sekmesi->profil_sil_istendi(QStringLiteral("Ev"));
  EXPECT_TRUE(pencere->profiller->var_mi("Ev"));
  modal.ekle(metinli_dugme(ceviri::D("profil.sil_evet")));
  emit pencere->kurallar_sekmesi->profil_sil_istendi(QStringLiteral("Ev"));
  EXPECT_FALSE(pencere->profiller->var_mi("Ev"));
  EXPECT_EQ(modal.beklenmeyen(), 0);
}

}  // namespace
}  // namespace norvasta::test
