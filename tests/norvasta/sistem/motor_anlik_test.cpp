/*
 * Checks what the engine reports to its reader: the per-application rows of a snapshot, the
 * connection and service lookups, and the health record. Each test feeds some of three sources
 * (the traffic counter, the rule store and the process scanner), then reads the merged result from
 * the engine. The driver and the process information are fakes, so errors, process lists and
 * sockets are set by the test itself. Most tests leave the engine unstarted, since counting,
 * scanning and snapshots work without it; those that need handles or their errors call basla
 * first.
 */
#include "norvasta/sistem/motor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"
#include "tests/yardimci/sahte_surec_bilgisi.h"

namespace {

using namespace norvasta::sistem::motor;
namespace ps = norvasta::platform::paket_surucusu;
namespace sv = norvasta::platform::sanal_surucu;
using norvasta::cekirdek::uygulama::Uygulama;
using norvasta::kurallar::Kural;
using norvasta::kurallar::KuralDeposu;
using norvasta::yollar::yol_anahtari;

const std::string TARAYICI = "C:\\Programlar\\Tarayici\\tarayici.exe";
const std::string OYUN = "C:\\Oyun\\oyun.exe";
const std::string EDITOR = "C:\\Araclar\\editor.exe";

struct AnlikTest : ::testing::Test {
  KuralDeposu depo{norvasta::test::yeni_klasor("anlik") / "kurallar.json"};
  std::shared_ptr<sv::SanalSurucu> surucu = std::make_shared<sv::SanalSurucu>();
  std::shared_ptr<norvasta::test::SahteSurecBilgisi> bilgi = std::make_shared<norvasta::test::SahteSurecBilgisi>();
  // Declared after depo, so it is destroyed first: the engine reads that store and must not
  // outlive it.
  std::unique_ptr<Motor> motor;

  AnlikTest() {
    Motor::Secenekler s;
    s.surucu = surucu;
    s.bilgi = bilgi;
    s.tarama_sn = 3600;
    s.hata_beklemesi = std::chrono::milliseconds(10);
    motor = std::make_unique<Motor>(depo, std::move(s));
  }
  // Runs also for tests that never started the engine and for one that already stopped it, so
  // durdur has to accept both.
  ~AnlikTest() override { motor->durdur(); }

  // The fake list has to be in place before the scan that reads it; the explicit scan makes the
  // change visible at once instead of after the 3600 scan period.
  void calisanlar(std::vector<norvasta::platform::surec_bilgisi::Surec> s) {
    bilgi->surecler_ayarla(std::move(s));
    motor->surecler().tara(true);
  }
};

TEST_F(AnlikTest, EmptySourcesGiveNoRows) { EXPECT_TRUE(motor->anlik_durum().empty()); }

#ifndef _WIN32
// Linux paths are case-sensitive: programs whose paths differ only in case are two applications,
// each with its own row, rule and limits.
TEST_F(AnlikTest, HarfiFarkliYollarAyriUygulamalar) {
  const std::string buyuk = "/x/Fetch", kucuk = "/x/fetch";
  motor->sayac().ekle(Uygulama(buyuk, "Fetch"), true, 1000);
  motor->sayac().ekle(Uygulama(kucuk, "fetch"), true, 7);
  calisanlar({{10, "Fetch", buyuk}, {11, "fetch", kucuk}});
  ASSERT_TRUE(motor->kural_uygula(yol_anahtari(buyuk), buyuk, "Fetch", false, 1000, 0).tamam);
  ASSERT_TRUE(motor->kural_uygula(yol_anahtari(kucuk), kucuk, "fetch", false, 0, 500).tamam);

  EXPECT_EQ(depo.hepsi().size(), 2u);
  const auto limitler = motor->sekillendirici().limitler();
  ASSERT_EQ(limitler.size(), 2u);
  EXPECT_EQ(limitler.at(yol_anahtari(buyuk)), std::make_pair(std::int64_t{1000}, std::int64_t{0}));
  EXPECT_EQ(limitler.at(yol_anahtari(kucuk)), std::make_pair(std::int64_t{0}, std::int64_t{500}));
  const auto satirlar = motor->anlik_durum();
  ASSERT_EQ(satirlar.size(), 2u);
  // Rows are told apart by path, not by index, so this test does not depend on the order of the
  // two counted keys.
  for (const auto& s : satirlar) {
    SCOPED_TRACE(s.anahtar);
    ASSERT_TRUE(s.yol);
    // Expected total, download limit and upload limit are 1000, 1000, 0 for "Fetch" and 7, 0, 500
    // for "fetch"; if the keys were folded together, the values would mix.
    const bool b = *s.yol == buyuk;
    EXPECT_EQ(s.anahtar, yol_anahtari(*s.yol));
    EXPECT_EQ(s.toplam_indirme, b ? 1000 : 7);
    EXPECT_EQ(s.indirme_limiti, b ? 1000 : 0);
    EXPECT_EQ(s.yukleme_limiti, b ? 0 : 500);
  }
}
#endif

// Counter keys first (with their rule's fields), then rule-only keys, then process-only keys;
// a key known to several sources is listed once, from the first that knows it.
TEST_F(AnlikTest, ThreeSourcesMergeInOrderEachKeyOnce) {
  motor->sayac().ekle(Uygulama(TARAYICI, "tarayici.exe"), true, 1500);
  motor->sayac().ekle(Uygulama(TARAYICI, "tarayici.exe"), false, 40);
  motor->sayac().ekle(Uygulama(std::nullopt, "Gizli"), true, 10);
  depo.yaz(Kural(yol_anahtari(TARAYICI), TARAYICI, "Tarayicim", true, 1000, 2000));
  depo.yaz(Kural(yol_anahtari(OYUN), OYUN, "Oyun", false, 0, 500));
  // Process 13 has no path and adds no row of its own: two counted keys, one more from the rules
  // and one more from the processes make 4.
  calisanlar({{10, "tarayici.exe", TARAYICI}, {11, "oyun.exe", OYUN}, {12, "editor.exe", EDITOR}, {13, "x", std::nullopt}});

  const auto satirlar = motor->anlik_durum();
  ASSERT_EQ(satirlar.size(), 4u);

  const UygulamaSatiri& t = satirlar[0];
  // Expected keys go through yol_anahtari rather than being spelled out, because the form of a key
  // depends on the platform's case rules.
  EXPECT_EQ(t.anahtar, yol_anahtari(TARAYICI));
  EXPECT_EQ(t.ad, "tarayici.exe");  // the counter's record, not the rule's name
  EXPECT_EQ(t.yol, TARAYICI);
  EXPECT_EQ(t.toplam_indirme, 1500);
  EXPECT_EQ(t.toplam_yukleme, 40);
  // Traffic was counted for this key, so the quiet time is a finite number; a row that was never
  // counted holds infinity, as the game's row shows below.
  EXPECT_TRUE(std::isfinite(t.sessiz_sn));
  EXPECT_TRUE(t.kurali_var);
  EXPECT_TRUE(t.engelli);
  EXPECT_EQ(t.indirme_limiti, 1000);
  EXPECT_EQ(t.yukleme_limiti, 2000);

  const UygulamaSatiri& g = satirlar[1];
  EXPECT_EQ(g.anahtar, "<gizli>");
  EXPECT_EQ(g.yol, std::nullopt);
  EXPECT_FALSE(g.kurali_var);
  EXPECT_FALSE(g.engelli);
  EXPECT_EQ(g.indirme_limiti, 0);

  // Starting from an empty row and setting just the two rule fields makes the whole-row comparison
  // also prove that the rest kept its defaults. Infinity equals itself, so the quiet time does not
  // break the comparison.
  UygulamaSatiri oyun = Motor::_bos_satir(yol_anahtari(OYUN), "Oyun", OYUN, nullptr);
  oyun.kurali_var = true;
  oyun.yukleme_limiti = 500;
  EXPECT_EQ(satirlar[2], oyun);
  EXPECT_TRUE(std::isinf(satirlar[2].sessiz_sn));

  const UygulamaSatiri editor = Motor::_bos_satir(yol_anahtari(EDITOR), "editor.exe", EDITOR, nullptr);
  EXPECT_EQ(satirlar[3], editor);
  EXPECT_EQ(editor.indirme_hiz, 0.0);
  EXPECT_EQ(editor.toplam_yukleme, 0);
  EXPECT_FALSE(editor.kurali_var);
}

// A list refilled in place reads as a new one: nothing of the rows it held before stays, whether
// it held more rows than the snapshot or fewer.
TEST_F(AnlikTest, ARefilledListReadsAsANewOne) {
  depo.yaz(Kural(yol_anahtari(OYUN), OYUN, "Oyun", false, 0, 500));
  calisanlar({{11, "oyun.exe", OYUN}, {12, "editor.exe", EDITOR}});
  const auto yeni = motor->anlik_durum();
  ASSERT_EQ(yeni.size(), 2u);

  // The stale values differ from what the snapshot holds, so a field left unwritten shows up in
  // the comparison, for example a block flag on the game's row.
  UygulamaSatiri bayat = Motor::_bos_satir("bayat anahtar", "bayat ad", TARAYICI, nullptr);
  bayat.indirme_hiz = bayat.yukleme_hiz = 9.0;
  bayat.toplam_indirme = bayat.toplam_yukleme = 9;
  bayat.sessiz_sn = 1.0;
  bayat.kurali_var = bayat.engelli = true;
  bayat.indirme_limiti = bayat.yukleme_limiti = 9;
  // The snapshot has 2 rows: a list of 5 must shrink and have its first two overwritten, a list of
  // 1 must overwrite its row and grow.
  for (const std::size_t once : {std::size_t{5}, std::size_t{1}}) {
    SCOPED_TRACE(once);
    std::vector<UygulamaSatiri> v(once, bayat);
    motor->anlik_durum(v);
    EXPECT_EQ(v, yeni);
  }
}

TEST_F(AnlikTest, ACountedProgramThatNoLongerRunsKeepsItsRow) {
  motor->sayac().ekle(Uygulama(OYUN, "oyun.exe"), true, 5);
  calisanlar({{11, "oyun.exe", OYUN}});
  ASSERT_EQ(motor->anlik_durum().size(), 1u);
  // With the process gone, the counter is the only source left that knows the key.
  calisanlar({});
  const auto satirlar = motor->anlik_durum();
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_EQ(satirlar[0].toplam_indirme, 5);
}

TEST_F(AnlikTest, ForwardersAskTheScanner) {
  calisanlar({{11, "oyun.exe", OYUN}});
  EXPECT_TRUE(motor->hizmetler(yol_anahtari(OYUN)).empty());
  EXPECT_TRUE(motor->baglantilar(yol_anahtari(OYUN)).empty());
  motor->baglanti_toplama(true);
  norvasta::platform::surec_bilgisi::Soket s;
  s.yerel = {"10.0.0.1", 5000};
  s.uzak = norvasta::platform::surec_bilgisi::Uc{"1.2.3.4", 443};
  s.durum = "ESTABLISHED";
  // The owner is the process id given to the game above, which is what ties the socket to the
  // game's key.
  s.sahip = 11;
  bilgi->soketler_ayarla({s});
  motor->surecler().tara(true);
  const auto b = motor->baglantilar(yol_anahtari(OYUN));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].uzak_adres, "1.2.3.4:443");
  // The test leaves the socket in the fake, so the empty answer after the next scan comes from
  // collection being off, not from a missing socket.
  motor->baglanti_toplama(false);
  motor->surecler().tara(true);
  EXPECT_TRUE(motor->baglantilar(yol_anahtari(OYUN)).empty());
}

TEST_F(AnlikTest, HealthBeforeStart) {
  const SaglikDurumu s = motor->saglik();
  EXPECT_EQ(s, (SaglikDurumu{"sniff", 0, 0, 0, 0, std::nullopt, std::nullopt}));
}

// After a divert handle fails and the driver stays away, the record still names the mode of the
// handle published last and carries the failure's text.
TEST_F(AnlikTest, HealthAfterADivertHandleFailed) {
  // The limit is set before the start so that the engine opens a divert handle, the mode expected
  // below.
  motor->sekillendirici().limit_ayarla("a", 1000, 0);
  motor->basla();
  ASSERT_TRUE(surucu->alici_bekle(ps::Katman::NETWORK));
  // The opening error is armed before the receive error: in the other order the engine could
  // reopen the handle successfully before the failure was in place, and "driver gone" would not
  // appear.
  surucu->ac_hatasi(ps::Katman::NETWORK, {"driver gone"}, -1);
  surucu->alma_hatasi_ekle(ps::Katman::NETWORK, "receive failed");
  ASSERT_TRUE(surucu->bekle([&] { return motor->hata() == "driver gone"; }));
  const SaglikDurumu s = motor->saglik();
  EXPECT_EQ(s.mod, "divert");
  EXPECT_EQ(s.motor_hatasi, "driver gone");
}

// The tracker's error wins over the scanner's; the scanner's shows when the tracker has none.
TEST_F(AnlikTest, TrackerErrorWinsOverScannerError) {
  bilgi->surec_listesi_bozuk(true);
  motor->surecler().tara(true);
  // Without this check the next comparison would also pass with both errors empty.
  ASSERT_TRUE(motor->surecler().hata().has_value());
  EXPECT_EQ(motor->saglik().izleyici_hatasi, motor->surecler().hata());

  surucu->ac_hatasi(ps::Katman::FLOW, {"flow layer missing"}, -1);
  motor->basla();
  ASSERT_TRUE(surucu->bekle([&] { return motor->izleyici().hata().has_value(); }));
  // The process list is still broken, so this scan renews the scanner's error and both errors
  // exist when the record is read.
  motor->surecler().tara(true);
  EXPECT_EQ(motor->saglik().izleyici_hatasi, "flow layer missing");
}

// Counting and snapshots keep working on a stopped engine, while the lookups answer with empty
// lists.
TEST_F(AnlikTest, ReadsStaySafeAfterStop) {
  motor->basla();
  motor->durdur();
  motor->sayac().ekle(Uygulama(OYUN, "oyun.exe"), true, 5);
  EXPECT_EQ(motor->anlik_durum().size(), 1u);
  EXPECT_EQ(motor->saglik().islenen_paket, 0);
  motor->baglanti_toplama(true);  // does nothing
  EXPECT_TRUE(motor->hizmetler("x").empty());
}

}  // namespace
