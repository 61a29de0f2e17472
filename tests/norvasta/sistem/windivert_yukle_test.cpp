/*
 * Checks how the program decides whether the packet driver can be used, with hooks that replace
 * the privilege question and the driver load. durum() asks for privileges, loads the binding,
 * looks for the flow layer and then makes a trial open and close; the first step that fails
 * supplies the message. zorunlu_kontrol() turns such a failure into an exception. A separate table
 * test covers the mapping from Windows error codes to texts, and a driver with a fixed error code
 * shows where that mapping is applied.
 */
#include "norvasta/sistem/windivert_yukle.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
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
  // The hooks read the flags when they are called, so a test can change them after construction.
  // The load hook counts its calls before it may throw, so failed loads are counted too.
  SurucuKontrolu() : surucu_(std::make_shared<SanalSurucu>()) {
    yonetici_kancasi_ayarla([this] { return yonetici_; });
    surucu_kancasi_ayarla([this]() -> std::shared_ptr<ps::PaketSurucusu> {
      ++yukleme_;
      if (yukleme_hatasi_) throw ps::PaketSurucusuHatasi("kutuphane yok", 126);
      return surucu_;
    });
  }
  // The hooks are global and capture this, so they must be cleared before the fixture goes away; a
  // later call would otherwise reach a destroyed object.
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
  // The filter "false" matches no packet, and the flags ask to watch and receive without taking
  // packets out of the stack, so the trial can't disturb traffic.
  EXPECT_EQ(acilislar[0].filtre, "false");
  EXPECT_EQ(acilislar[0].katman, ps::Katman::NETWORK);
  EXPECT_EQ(acilislar[0].bayraklar, ps::SNIFF | ps::RECV_ONLY);
  ASSERT_EQ(surucu_->kapanislar().size(), 1u);
  // The handle closed has to be the one that was opened; a count alone wouldn't show that.
  EXPECT_EQ(surucu_->kapanislar()[0].numara, acilislar[0].numara);
  EXPECT_NO_THROW(zorunlu_kontrol());
}

TEST_F(SurucuKontrolu, SurumBildirmeyenBaglayiciSoruIsaretiVerir) {
  surucu_->surum_ayarla(std::nullopt);
  EXPECT_EQ(durum().mesaj, D("surucu.hazir", {{"surum", "?"}}));
}

TEST_F(SurucuKontrolu, YetkiOnceSinanirBaskaHicbirSeyDenenmez) {
  yonetici_ = false;
  // A second fault is planted on purpose: if the load came first, its message would appear in
  // place of the one about privileges.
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
  // A privilege question that fails is answered with "no", and the exception doesn't reach the
  // caller of durum().
  yonetici_kancasi_ayarla([]() -> bool { throw std::runtime_error("shell32"); });
  EXPECT_FALSE(yonetici_mi());
  EXPECT_EQ(durum().mesaj, yetki_mesaji());
}

TEST_F(SurucuKontrolu, YuklenemeyenBaglayici) {
  yukleme_hatasi_ = true;
  const Sonuc s = durum();
  EXPECT_FALSE(s.tamam);
#ifdef _WIN32
  EXPECT_EQ(s.mesaj, windows_hatasi(Adim::kutuphane, 126).value());
#else
  // Outside Windows the error's own text is put into a general message, while on Windows code 126
  // selects a text that names the file.
  EXPECT_EQ(s.mesaj, D("surucu.baglayici_yok", {{"hata", "kutuphane yok"}}));
#endif
  // The narrower check of the binding must give the same explanation as the full one.
  EXPECT_EQ(baglayici_var_mi().mesaj, s.mesaj);
}

TEST_F(SurucuKontrolu, AkisKatmaniOlmayanEskiBaglayiciDenemeYapmaz) {
  surucu_->akis_katmani_ayarla(false);
  const Sonuc s = durum();
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("surucu.baglayici_eski"));
  // The check stops at the missing layer, before the trial open, although the NETWORK layer used
  // for the trial isn't the one that is missing.
  EXPECT_TRUE(surucu_->acilislar().empty());
}

TEST_F(SurucuKontrolu, BaglayiciTamamsaMesajBos) {
  const Sonuc s = baglayici_var_mi();
  EXPECT_TRUE(s.tamam);
  // Success has no text here, unlike durum(), which reports the version.
  EXPECT_TRUE(s.mesaj.isEmpty());
}

TEST_F(SurucuKontrolu, AcilisVeyaKapanisHatasiYuklenemediDer) {
  // The last argument makes the fault good for one open. The next durum() call therefore gets past
  // the open and meets the planted close fault.
  surucu_->ac_hatasi(ps::Katman::NETWORK, {"erisim engellendi"}, 1);
  Sonuc s = durum();
  EXPECT_FALSE(s.tamam);
#ifdef _WIN32
  // The stand-in's open fails with code 2, which names the missing driver file there.
  EXPECT_EQ(s.mesaj, windows_hatasi(Adim::acilis, 2).value());
#else
  EXPECT_EQ(s.mesaj, D("surucu.yuklenemedi", {{"hata", "erisim engellendi"}}));
#endif

  surucu_->kapatma_hatasi("kapanmadi", 1);
  s = durum();
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(s.mesaj, D("surucu.yuklenemedi", {{"hata", "kapanmadi"}}));
  try {
    // The previous durum() used up the planted close fault, so it has to be set again for
    // zorunlu_kontrol() to fail.
    surucu_->kapatma_hatasi("kapanmadi", 1);
    zorunlu_kontrol();
    ADD_FAILURE();
  } catch (const SurucuHatasi& e) {
    // The exception carries the same text as the result of durum(), so a caller may show either.
    EXPECT_EQ(QString::fromStdString(e.what()), s.mesaj);
  }

  // Every call runs every test again: the machine may have changed in between.
  EXPECT_TRUE(durum().tamam);
}

// Each Windows error a user can act on has its own text, the file named where one is missing;
// any other code keeps the system's own text.
TEST(SurucuHatalari, WindowsKodunaGoreMetin) {
  const QString kutuphane = D("surucu.dosya_yok", {{"dosya", "WinDivert.dll"}, {"program", "Norvasta.exe"}});
  const QString surucu = D("surucu.dosya_yok", {{"dosya", "WinDivert64.sys"}, {"program", "Norvasta.exe"}});
  // The step and the code decide together: code 2 names the library while loading but the driver
  // file while opening, and 126 has a text of its own just for loading. An empty value means that
  // the caller falls back on the system's text.
  const struct {
    Adim adim;
    int kod;
    std::optional<QString> metin;
  } tablo[] = {
      {Adim::kutuphane, 126, kutuphane},
      {Adim::kutuphane, 2, kutuphane},
      {Adim::acilis, 2, surucu},
      {Adim::acilis, 126, std::nullopt},
      {Adim::acilis, 577, D("surucu.imza", {{"dosya", "WinDivert64.sys"}})},
      {Adim::acilis, 654, D("surucu.eski_yuklu")},
      {Adim::acilis, 1275, D("surucu.engellendi", {{"dosya", "WinDivert64.sys"}})},
      {Adim::acilis, 1753, D("surucu.bfe_kapali")},
      {Adim::acilis, 5, std::nullopt},
      {Adim::kutuphane, 127, std::nullopt},
  };
  for (const auto& t : tablo) {
    SCOPED_TRACE(t.kod);
    EXPECT_EQ(windows_hatasi(t.adim, t.kod), t.metin);
  }
  // With the language files: each text names the missing file and where it belongs.
  const char* kaynak = std::getenv("NORVASTA_KAYNAK");
  // A null pointer must not reach the path constructor, hence the empty text; the next line then
  // leaves the test.
  const auto diller = std::filesystem::path(kaynak != nullptr ? kaynak : "") / "norvasta" / "diller";
  if (kaynak == nullptr || !std::filesystem::is_directory(diller)) return;
  // This directory is global state, so it is set back at the end for the tests that follow.
  ceviri::dizin_ayarla(diller);
  const QString dll = windows_hatasi(Adim::kutuphane, 126).value();
  const QString sys = windows_hatasi(Adim::acilis, 2).value();
  EXPECT_TRUE(dll.contains(u"WinDivert.dll") && dll.contains(u"Norvasta.exe")) << dll.toStdString();
  EXPECT_TRUE(sys.contains(u"WinDivert64.sys") && sys.contains(u"Norvasta.exe")) << sys.toStdString();
  EXPECT_TRUE(windows_hatasi(Adim::acilis, 654).value().contains(u"Restart Windows"));
  EXPECT_TRUE(windows_hatasi(Adim::acilis, 1753).value().contains(u"Base Filtering Engine"));
  ceviri::dizin_ayarla(ceviri::varsayilan_dizin());
}

// A driver whose every open fails with one error code.
class KodluHataSurucusu final : public ps::PaketSurucusu {
 public:
  explicit KodluHataSurucusu(int kod) : kod_(kod) {}
  std::shared_ptr<ps::Tutamak> ac(std::string_view, ps::Katman, std::uint32_t) override {
    throw ps::PaketSurucusuHatasi("sistem metni", kod_);
  }
  // Must be true, or the check would stop at the missing flow layer and never reach the failing
  // open.
  bool akis_katmani_var_mi() const override { return true; }
  std::optional<std::string> surum() const override { return std::nullopt; }

 private:
  int kod_;
};

// The check shows that text where the driver's codes are Windows' own, and the system's text
// elsewhere (there a 2 is ENOENT of another driver).
TEST_F(SurucuKontrolu, EylemeDonukMetinYalnizWindowsKodlarinda) {
  // These are the codes that have their own text for the open step in the table above.
  for (const int kod : {2, 577, 654, 1275, 1753}) {
    SCOPED_TRACE(kod);
    surucu_kancasi_ayarla([kod] { return std::make_shared<KodluHataSurucusu>(kod); });
    const Sonuc s = durum();
    EXPECT_FALSE(s.tamam);
#ifdef _WIN32
    EXPECT_EQ(s.mesaj, windows_hatasi(Adim::acilis, kod).value());
#else
    EXPECT_EQ(s.mesaj, D("surucu.yuklenemedi", {{"hata", "sistem metni"}}));
#endif
  }
  // The same rule for the load step, where the exception comes from the hook itself and no driver
  // object exists.
  surucu_kancasi_ayarla([]() -> std::shared_ptr<ps::PaketSurucusu> {
    throw ps::PaketSurucusuHatasi("kutuphane yok", 126);
  });
#ifdef _WIN32
  EXPECT_EQ(durum().mesaj, windows_hatasi(Adim::kutuphane, 126).value());
#else
  EXPECT_EQ(durum().mesaj, D("surucu.baglayici_yok", {{"hata", "kutuphane yok"}}));
#endif
}

}  // namespace
}  // namespace norvasta::sistem::windivert_yukle
