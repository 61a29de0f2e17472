#include "norvasta/sistem/windivert_yukle.h"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "norvasta/ceviri.h"
#include "norvasta/platform/sanal_surucu.h"

namespace norvasta::sistem::windivert_yukle {
namespace {

using ceviri::D;
namespace ps = platform::paket_surucusu;
using platform::sanal_surucu::SanalSurucu;

class SurucuKontrolu : public ::testing::Test {
 protected:
  SurucuKontrolu() : surucu_(std::make_shared<SanalSurucu>()) {
    yonetici_kancasi_ayarla([this] { return yonetici_; });
    surucu_kancasi_ayarla([this]() -> std::shared_ptr<ps::PaketSurucusu> {
      ++yukleme_;
      if (yukleme_hatasi_) throw ps::PaketSurucusuHatasi("kutuphane yok", 126);
      return surucu_;
    });
  }
  ~SurucuKontrolu() override {
    yonetici_kancasi_ayarla(nullptr);
    surucu_kancasi_ayarla(nullptr);
  }

  std::shared_ptr<SanalSurucu> surucu_;
  bool yonetici_ = true;
  bool yukleme_hatasi_ = false;
  int yukleme_ = 0;
};

TEST_F(SurucuKontrolu, HazirDenemeAcilisiHicbirSeyeUymazVeKapanir) {
  const Sonuc s = durum();
  EXPECT_TRUE(s.tamam);
  EXPECT_EQ(s.mesaj, D("surucu.hazir", {{"surum", "2.2.2"}}));
  EXPECT_FALSE(s.mesaj.isEmpty());
  const auto acilislar = surucu_->acilislar();
  ASSERT_EQ(acilislar.size(), 1u);
  EXPECT_EQ(acilislar[0].filtre, "false");
  EXPECT_EQ(acilislar[0].katman, ps::Katman::NETWORK);
  EXPECT_EQ(acilislar[0].bayraklar, ps::SNIFF | ps::RECV_ONLY);
  ASSERT_EQ(surucu_->kapanislar().size(), 1u);
  EXPECT_EQ(surucu_->kapanislar()[0].numara, acilislar[0].numara);
  EXPECT_NO_THROW(zorunlu_kontrol());
}

TEST_F(SurucuKontrolu, SurumBildirmeyenBaglayiciSoruIsaretiVerir) {
  surucu_->surum_ayarla(std::nullopt);
  EXPECT_EQ(durum().mesaj, D("surucu.hazir", {{"surum", "?"}}));
}

TEST_F(SurucuKontrolu, YetkiOnceSinanirBaskaHicbirSeyDenenmez) {
  yonetici_ = false;
  yukleme_hatasi_ = true;
  const Sonuc s = durum();
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, yetki_mesaji());
#ifdef _WIN32
  EXPECT_EQ(yetki_mesaji(), D("surucu.yonetici"));
#else
  EXPECT_EQ(yetki_mesaji(), D("surucu.yonetici_linux"));
#endif
  EXPECT_EQ(yukleme_, 0);
  EXPECT_THROW(zorunlu_kontrol(), SurucuHatasi);
}

TEST_F(SurucuKontrolu, YetkiSorusuHataVerirseYetkisizSayilir) {
  yonetici_kancasi_ayarla([]() -> bool { throw std::runtime_error("shell32"); });
  EXPECT_FALSE(yonetici_mi());
  EXPECT_EQ(durum().mesaj, yetki_mesaji());
}

TEST_F(SurucuKontrolu, YuklenemeyenBaglayici) {
  yukleme_hatasi_ = true;
  const Sonuc s = durum();
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("surucu.baglayici_yok", {{"hata", "kutuphane yok"}}));
  EXPECT_EQ(baglayici_var_mi().mesaj, s.mesaj);
}

TEST_F(SurucuKontrolu, AkisKatmaniOlmayanEskiBaglayiciDenemeYapmaz) {
  surucu_->akis_katmani_ayarla(false);
  const Sonuc s = durum();
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("surucu.baglayici_eski"));
  EXPECT_TRUE(surucu_->acilislar().empty());
}

TEST_F(SurucuKontrolu, BaglayiciTamamsaMesajBos) {
  const Sonuc s = baglayici_var_mi();
  EXPECT_TRUE(s.tamam);
  EXPECT_TRUE(s.mesaj.isEmpty());
}

TEST_F(SurucuKontrolu, AcilisVeyaKapanisHatasiYuklenemediDer) {
  surucu_->ac_hatasi(ps::Katman::NETWORK, {"erisim engellendi"}, 1);
  Sonuc s = durum();
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("surucu.yuklenemedi", {{"hata", "erisim engellendi"}}));

  surucu_->kapatma_hatasi("kapanmadi", 1);
  s = durum();
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("surucu.yuklenemedi", {{"hata", "kapanmadi"}}));
  try {
    surucu_->kapatma_hatasi("kapanmadi", 1);
    zorunlu_kontrol();
    ADD_FAILURE();
  } catch (const SurucuHatasi& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), s.mesaj);
  }

  // Every call runs every test again: the machine may have changed in between.
  EXPECT_TRUE(durum().tamam);
}

}  // namespace
}  // namespace norvasta::sistem::windivert_yukle
