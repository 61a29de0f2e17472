#include "norvasta/kota.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/norvasta/cekirdek/test_saati.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::kota {
namespace {

using kurallar::Kural;
using kurallar::KuralHaritasi;
using test::yerel_an;

struct KotaAyari {
  std::int64_t bayt = 1000;
  std::string eylem = "kes";
  std::int64_t uyari = 0;
  std::int64_t yavas = 0;
  std::int64_t indirme = 0;
  std::int64_t yukleme = 0;
  std::string donem = "gunluk";
};

Kural kotali(const std::string& anahtar, const KotaAyari& a) {
  return Kural(anahtar, "C:\\Uygulamalar\\" + anahtar + ".exe", anahtar + " adi", false, a.indirme, a.yukleme, a.bayt,
               a.donem, a.eylem, a.yavas, a.uyari);
}

KuralHaritasi kota_haritasi(std::initializer_list<Kural> kurallar) {
  KuralHaritasi h;
  for (const auto& k : kurallar) h.emplace(k.anahtar, Kural(k));
  return h;
}

class KotaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::saat_dilimi(test::ORTA_AVRUPA);
    dosya = test::yeni_klasor("kota") / "kullanim.json";
    saat.an = yerel_an(2026, 9, 28, 12);
    depo = std::make_unique<kullanim_deposu::KullanimDeposu>(dosya, nullptr, saat);
    denetleyici = std::make_unique<Denetleyici>(*depo, saat);
  }
  // One pass at the clock's time, a second after the previous one.
  Sonuc gec(const KuralHaritasi& kurallar, const Sayaclar& sayaclar,
            const std::optional<EtkinKurallar>& etkin = std::nullopt) {
    saat.an += 1;
    return denetleyici->degerlendir(kurallar, sayaclar, saat.an, etkin);
  }

  std::filesystem::path dosya;
  test::TestSaati saat;
  std::unique_ptr<kullanim_deposu::KullanimDeposu> depo;
  std::unique_ptr<Denetleyici> denetleyici;
};

constexpr Etki ENGEL{true, 0, 0};

TEST(EtkiHesapla, EylemVeSinirlar) {
  const Karar asildi = cekirdek::kullanim::kota_karari(1000, 0, 1000);
  const Karar altinda = cekirdek::kullanim::kota_karari(1000, 0, 999);
  const struct {
    KotaAyari ayar;
    Karar karar;
    Etki beklenen;
  } durumlar[] = {
      {{.eylem = "kes"}, altinda, ETKISIZ},
      {{.eylem = "yavaslat", .yavas = 2000}, altinda, ETKISIZ},
      {{.eylem = "kes", .indirme = 500}, asildi, ENGEL},
      // a slow-down speed of 0 would be no cap at all: 1 byte per second instead
      {{.eylem = "yavaslat", .yavas = 0}, asildi, Etki{false, 1, 1}},
      // never above the user's own limit in a direction
      {{.eylem = "yavaslat", .yavas = 2000, .indirme = 500}, asildi, Etki{false, 500, 2000}},
      {{.eylem = "yavaslat", .yavas = 2000, .indirme = 5000}, asildi, Etki{false, 2000, 2000}},
      {{.eylem = "yavaslat", .yavas = 2000, .indirme = 5000, .yukleme = 100}, asildi, Etki{false, 2000, 100}},
      // A negative stored limit counts as none: the direction is still slowed.
      {{.eylem = "yavaslat", .yavas = 2000, .indirme = -5, .yukleme = -1}, asildi, Etki{false, 2000, 2000}},
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.ayar.eylem + " " + std::to_string(d.ayar.yavas));
    EXPECT_EQ(_etki_hesapla(kotali("a", d.ayar), d.karar), d.beklenen);
  }
  EXPECT_TRUE(ETKISIZ.bos_mu());
  EXPECT_FALSE(ENGEL.bos_mu());
  EXPECT_FALSE((Etki{false, 0, 1}).bos_mu());
}

TEST(KotaDegisim, NeDegisti) {
  const Degisim d{"a", std::nullopt, "a", Etki{false, 10, 10}, ENGEL};
  EXPECT_TRUE(d.engel_degisti());
  EXPECT_TRUE(d.limit_degisti());
  EXPECT_FALSE((Degisim{"a", std::nullopt, "a", ETKISIZ, ENGEL}).limit_degisti());
  EXPECT_FALSE((Degisim{"a", std::nullopt, "a", Etki{false, 1, 2}, Etki{false, 1, 3}}).engel_degisti());
}

TEST_F(KotaTest, BosKurallarBosSonuc) {
  const auto [degisimler, uyarilar] = gec({}, {{"a", 100}});
  EXPECT_TRUE(degisimler.empty());
  EXPECT_TRUE(uyarilar.empty());
}

TEST_F(KotaTest, KotaDolunaBirKezKesilir) {
  const auto kurallar = kota_haritasi({kotali("a", {})});
  EXPECT_TRUE(gec(kurallar, {{"a", 5000}}).degisimler.empty());  // first sight: only the base
  EXPECT_TRUE(gec(kurallar, {{"a", 5999}}).degisimler.empty());
  const auto sonuc = gec(kurallar, {{"a", 6000}});
  ASSERT_EQ(sonuc.degisimler.size(), 1u);
  const Degisim& d = sonuc.degisimler[0];
  EXPECT_EQ(d, (Degisim{"a", "C:\\Uygulamalar\\a.exe", "a adi", ETKISIZ, ENGEL}));
  EXPECT_TRUE(d.engel_degisti());
  EXPECT_FALSE(d.limit_degisti());
  EXPECT_EQ(denetleyici->etki("a"), ENGEL);
  EXPECT_EQ(denetleyici->karar("a"), (Karar{1000, 1000, true, false}));
  // Reported once: the same state gives nothing.
  const auto tekrar = gec(kurallar, {{"a", 6000}});
  EXPECT_TRUE(tekrar.degisimler.empty());
  EXPECT_TRUE(tekrar.uyarilar.empty());
  // The controller never writes the usage file.
  EXPECT_FALSE(std::filesystem::exists(dosya));
}

TEST_F(KotaTest, EylemKestenYavaslataDoner) {
  auto kurallar = kota_haritasi({kotali("a", {})});
  gec(kurallar, {{"a", 0}});
  ASSERT_EQ(gec(kurallar, {{"a", 1000}}).degisimler.size(), 1u);
  kurallar.at("a").kota_eylem = "yavaslat";
  kurallar.at("a").kota_yavas = 300;
  const auto sonuc = gec(kurallar, {{"a", 1000}});
  ASSERT_EQ(sonuc.degisimler.size(), 1u);
  EXPECT_EQ(sonuc.degisimler[0].onceki, ENGEL);
  EXPECT_EQ(sonuc.degisimler[0].yeni, (Etki{false, 300, 300}));
  EXPECT_TRUE(sonuc.degisimler[0].engel_degisti());
  EXPECT_TRUE(sonuc.degisimler[0].limit_degisti());
  // The user's own limit changes the caps while the slow-down holds.
  kurallar.at("a").indirme = 100;
  const auto sinir = gec(kurallar, {{"a", 1000}});
  ASSERT_EQ(sinir.degisimler.size(), 1u);
  EXPECT_EQ(sinir.degisimler[0].yeni, (Etki{false, 100, 300}));
  EXPECT_FALSE(sinir.degisimler[0].engel_degisti());
}

TEST_F(KotaTest, KotaKaldirilincaVeyaArtinincaEtkiKalkar) {
  auto kurallar = kota_haritasi({kotali("a", {}), kotali("b", {})});
  gec(kurallar, {{"a", 0}, {"b", 0}});
  ASSERT_EQ(gec(kurallar, {{"a", 1500}, {"b", 1500}}).degisimler.size(), 2u);
  kurallar.at("a").kota_bayt = 0;
  kurallar.at("b").kota_bayt = 2000;
  const auto sonuc = gec(kurallar, {{"a", 1500}, {"b", 1500}});
  ASSERT_EQ(sonuc.degisimler.size(), 2u);
  EXPECT_EQ(sonuc.degisimler[0], (Degisim{"a", "C:\\Uygulamalar\\a.exe", "a adi", ENGEL, ETKISIZ}));
  EXPECT_EQ(sonuc.degisimler[1].anahtar, "b");
  EXPECT_EQ(sonuc.degisimler[1].yeni, ETKISIZ);
  EXPECT_EQ(denetleyici->karar("a"), std::nullopt);
  EXPECT_EQ(denetleyici->karar("b"), (Karar{1500, 2000, false, false}));
  EXPECT_TRUE(gec(kurallar, {{"a", 1500}, {"b", 1500}}).degisimler.empty());
}

TEST_F(KotaTest, AraligiDisindaEtkisizAmaOlculur) {
  const auto kurallar = kota_haritasi({kotali("a", {.uyari = 50})});
  const EtkinKurallar hicbiri;
  gec(kurallar, {{"a", 0}}, hicbiri);
  // Used up (and past the warning) outside its range: nothing happens, but it is measured.
  const auto disarida = gec(kurallar, {{"a", 1200}}, hicbiri);
  EXPECT_TRUE(disarida.degisimler.empty());
  EXPECT_TRUE(disarida.uyarilar.empty());
  EXPECT_EQ(denetleyici->karar("a"), (Karar{1200, 1000, true, false}));
  // Back inside: reported as a change from no effect.
  const auto iceride = gec(kurallar, {{"a", 1200}}, EtkinKurallar{"a"});
  ASSERT_EQ(iceride.degisimler.size(), 1u);
  EXPECT_EQ(iceride.degisimler[0].onceki, ETKISIZ);
  EXPECT_EQ(iceride.degisimler[0].yeni, ENGEL);
  // Leaving again lifts it once.
  const auto cikis = gec(kurallar, {{"a", 1200}}, hicbiri);
  ASSERT_EQ(cikis.degisimler.size(), 1u);
  EXPECT_EQ(cikis.degisimler[0].yeni, ETKISIZ);
  EXPECT_TRUE(gec(kurallar, {{"a", 1300}}, hicbiri).degisimler.empty());
  EXPECT_EQ(denetleyici->karar("a")->kullanilan, 1300);
}

TEST_F(KotaTest, UyariDonemBasinaBirKez) {
  const auto kurallar = kota_haritasi({kotali("a", {.uyari = 80})});
  gec(kurallar, {{"a", 0}});
  EXPECT_TRUE(gec(kurallar, {{"a", 799}}).uyarilar.empty());
  const auto ilk = gec(kurallar, {{"a", 800}});
  ASSERT_EQ(ilk.uyarilar.size(), 1u);
  EXPECT_EQ(ilk.uyarilar[0].first, "a");
  EXPECT_EQ(ilk.uyarilar[0].second, (Karar{800, 1000, false, true}));
  EXPECT_TRUE(ilk.degisimler.empty());
  EXPECT_TRUE(gec(kurallar, {{"a", 850}}).uyarilar.empty());
  // The next day is a new period: 0 used, and the warning can come again.
  saat.an = yerel_an(2026, 9, 29, 8);
  EXPECT_TRUE(gec(kurallar, {{"a", 850}}).uyarilar.empty());
  EXPECT_EQ(gec(kurallar, {{"a", 1700}}).uyarilar.size(), 1u);
}

TEST_F(KotaTest, EsikVeKotaAyniAndaAsilincaUyariYok) {
  const auto kurallar = kota_haritasi({kotali("a", {.uyari = 80})});
  gec(kurallar, {{"a", 0}});
  const auto sonuc = gec(kurallar, {{"a", 5000}});
  EXPECT_TRUE(sonuc.uyarilar.empty());
  EXPECT_EQ(sonuc.degisimler.size(), 1u);
}

TEST_F(KotaTest, DonemDonunceEtkiKalkar) {
  const auto kurallar = kota_haritasi({kotali("a", {.eylem = "yavaslat", .yavas = 10})});
  gec(kurallar, {{"a", 0}});
  ASSERT_EQ(gec(kurallar, {{"a", 1000}}).degisimler.size(), 1u);
  saat.an = yerel_an(2026, 9, 29, 0, 0, 5);
  const auto sonuc = gec(kurallar, {{"a", 1000}});
  ASSERT_EQ(sonuc.degisimler.size(), 1u);
  EXPECT_EQ(sonuc.degisimler[0].onceki, (Etki{false, 10, 10}));
  EXPECT_EQ(sonuc.degisimler[0].yeni, ETKISIZ);
  EXPECT_TRUE(sonuc.degisimler[0].limit_degisti());
  EXPECT_FALSE(sonuc.degisimler[0].engel_degisti());
}

TEST_F(KotaTest, SayaciOlmayanKayitliToplamlaKarar) {
  // Usage loaded from the file decides the first pass, even without a counter reading.
  test::dosya_yaz(dosya, R"({"tip": "gunluk", "kayitlar": {"a": {"donem": "2026-09-28", "bayt": 1200}}})");
  depo = std::make_unique<kullanim_deposu::KullanimDeposu>(dosya, nullptr, saat);
  denetleyici = std::make_unique<Denetleyici>(*depo, saat);
  const auto kurallar = kota_haritasi({kotali("a", {}), kotali("b", {})});
  const auto sonuc = gec(kurallar, {});
  ASSERT_EQ(sonuc.degisimler.size(), 1u);
  EXPECT_EQ(sonuc.degisimler[0].anahtar, "a");
  EXPECT_EQ(denetleyici->karar("b"), (Karar{0, 1000, false, false}));
  EXPECT_EQ(depo->kullanim().sozluk()["kayitlar"].size(), 1u);  // b was never fed
}

TEST_F(KotaTest, AylikKotaAyBoyuncaSayilir) {
  // A monthly rule in the (daily) book: two days of 600 bytes use up a 1000-byte month.
  const auto kurallar = kota_haritasi({kotali("a", {.uyari = 50, .donem = "aylik"})});
  saat.an = yerel_an(2026, 9, 28, 23, 0);
  gec(kurallar, {{"a", 0}});
  EXPECT_EQ(gec(kurallar, {{"a", 600}}).uyarilar.size(), 1u);
  saat.an = yerel_an(2026, 9, 29, 1, 0);
  const auto ertesi = gec(kurallar, {{"a", 1200}});
  EXPECT_TRUE(ertesi.uyarilar.empty());  // one warning per month, not per day
  ASSERT_EQ(ertesi.degisimler.size(), 1u);
  EXPECT_EQ(ertesi.degisimler[0].yeni, ENGEL);
  EXPECT_EQ(depo->kullanim().sozluk()["kayitlar"]["a"]["donem"], "2026-09");
  EXPECT_EQ(depo->kullanim().toplam("a", saat.an), 1200);  // as the rule dialog reads it
  // October starts a new month.
  saat.an = yerel_an(2026, 10, 1, 0, 0, 1);
  const auto ekim = gec(kurallar, {{"a", 1200}});
  ASSERT_EQ(ekim.degisimler.size(), 1u);
  EXPECT_EQ(ekim.degisimler[0].yeni, ETKISIZ);
  EXPECT_EQ(gec(kurallar, {{"a", 1700}}).uyarilar.size(), 1u);
}

TEST_F(KotaTest, EtkiKararVeUnut) {
  EXPECT_EQ(denetleyici->etki("yok"), ETKISIZ);
  EXPECT_EQ(denetleyici->karar("yok"), std::nullopt);
  denetleyici->unut("yok");
  const auto kurallar = kota_haritasi({kotali("a", {})});
  gec(kurallar, {{"a", 0}});
  gec(kurallar, {{"a", 1000}});
  denetleyici->unut("a");
  EXPECT_EQ(denetleyici->etki("a"), ETKISIZ);
  EXPECT_EQ(denetleyici->karar("a"), std::nullopt);
  EXPECT_EQ(depo->kullanim().toplam("a", saat.an), 1000);  // the usage record stays
  // Rules no longer passed are not visited: their effect stays until unut.
  const auto b = kota_haritasi({kotali("b", {})});
  gec(b, {{"b", 0}});
  gec(b, {{"b", 1000}});
  EXPECT_TRUE(gec({}, {}).degisimler.empty());
  EXPECT_EQ(denetleyici->etki("b"), ENGEL);
}

TEST_F(KotaTest, SaatVerilmezseDenetleyicininSaati) {
  const auto kurallar = kota_haritasi({kotali("a", {})});
  denetleyici->degerlendir(kurallar, {{"a", 0}});
  denetleyici->degerlendir(kurallar, {{"a", 10}});
  EXPECT_EQ(depo->kullanim().toplam("a", saat.an), 10);
  EXPECT_EQ(depo->kullanim().sozluk()["kayitlar"]["a"]["donem"], "2026-09-28");
}

TEST_F(KotaTest, KitabinHatasiCagiranaUlasir) {
  auto kurallar = kota_haritasi({kotali("a", {})});
  kurallar.at("a").kota_donem = "haftalik";
  EXPECT_THROW(gec(kurallar, {{"a", 1}}), std::invalid_argument);
}

}  // namespace
}  // namespace norvasta::kota
