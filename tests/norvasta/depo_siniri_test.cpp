// Every store against its one figure: the largest file it writes loads back whole, a write past
// it is refused before anything changes, and damaged files set aside in a row keep a copy each.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "norvasta/ayarlar.h"
#include "norvasta/cekirdek/zamanlama.h"
#include "norvasta/gunluk.h"
#include "norvasta/json_dosyasi.h"
#include "norvasta/kullanim_deposu.h"
#include "norvasta/kurallar.h"
#include "norvasta/profiller.h"
#include "norvasta/sistem/guvenlik_duvari.h"
#include "norvasta/sistem/guvenlik_duvari_ic.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/cekirdek/test_saati.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta {
namespace {

namespace fs = std::filesystem;
using kurallar::Kural;
using kurallar::KuralDeposu;
using kurallar::KuralHaritasi;

std::uintmax_t boy(const fs::path& p) { return fs::file_size(p); }

// One store: writes a file whose only free part is `n` bytes long (a name, a key, a value) and
// answers whether the write went through; reads back the length of that part.
struct Depo {
  const char* ad;
  std::uintmax_t sinir;
  fs::path dosya;
  std::function<bool(std::size_t n)> yaz;
  std::function<std::size_t()> okunan;
};

// A padding that brings the file to exactly the figure: the store's own output for a pad of 1
// gives the fixed part.
void sinirda_dener(Depo& d) {
  SCOPED_TRACE(d.ad);
  ASSERT_TRUE(d.yaz(1));
  const std::size_t n = static_cast<std::size_t>(d.sinir - boy(d.dosya) + 1);
  ASSERT_TRUE(d.yaz(n));
  EXPECT_EQ(boy(d.dosya), d.sinir);
  EXPECT_EQ(d.okunan(), n);  // the whole file loads
  // Refused before anything is touched: the file is not even rewritten.
  const auto zaman = fs::last_write_time(d.dosya);
  EXPECT_FALSE(d.yaz(n + 1));
  EXPECT_EQ(boy(d.dosya), d.sinir);
  EXPECT_EQ(fs::last_write_time(d.dosya), zaman);
}

class DepoSiniri : public ::testing::Test {
 protected:
  void SetUp() override { klasor = test::yeni_klasor("sinir"); }
  fs::path klasor;
};

// The rules file at its own figure, the one whose loss shows a box at start.
TEST_F(DepoSiniri, KurallarDosyasiSinirinda) {
  const auto kural = [](std::size_t n) { return Kural("/x/a", "/x/a", std::string(n, 'a'), false, 5); };
  const fs::path kural_dosyasi = klasor / "kurallar.json";
  KuralDeposu kural_deposu(kural_dosyasi);
  Depo kurallar_{"kurallar", kurallar::EN_BUYUK_DOSYA, kural_dosyasi,
                 [&](std::size_t n) {
                   try {
                     kural_deposu.yaz(kural(n));
                     return true;
                   } catch (const yollar::DosyaCokBuyuk& e) {
                     EXPECT_EQ(e.sinir(), kurallar::EN_BUYUK_DOSYA);
                     EXPECT_EQ(kural_deposu.al("/x/a")->ad.size() + 1, n);
                     return false;
                   }
                 },
                 [&] { return KuralDeposu(kural_dosyasi).al("/x/a")->ad.size(); }};
  sinirda_dener(kurallar_);
}

// The other stores take one figure each for load and writes alike; here a smaller one of their
// seam (the full-size pass of each costs as much as the rules file's), and the preferences' own.
TEST_F(DepoSiniri, DigerDepolarSinirinda) {
  constexpr std::uintmax_t KUCUK = std::uintmax_t{1} << 20;
  const auto kural = [](std::size_t n) { return Kural("/x/a", "/x/a", std::string(n, 'a'), false, 5); };

  // Profiles: a refused save answers false with EFBIG, the table as the file.
  const fs::path profil_dosyasi = klasor / "profiller.json";
  profiller::ProfilDeposu profil_deposu(profil_dosyasi, KUCUK);
  Depo profiller_{"profiller", KUCUK, profil_dosyasi,
                  [&](std::size_t n) {
                    KuralHaritasi h;
                    h.emplace("/x/a", kural(n));
                    std::error_code hata;
                    const bool tamam = profil_deposu.yaz("p", h, &hata);
                    if (!tamam) {
                      EXPECT_EQ(hata, std::errc::file_too_large);
                      EXPECT_EQ(profil_deposu.al("p")["/x/a"]["ad"].get<std::string>().size() + 1, n);
                    }
                    return tamam;
                  },
                  [&] {
                    return profiller::ProfilDeposu(profil_dosyasi, KUCUK).al("p")["/x/a"]["ad"].get<std::string>().size();
                  }};
  sinirda_dener(profiller_);

  // Usage: one record whose key is the padding; a save past the figure writes nothing.
  const fs::path kullanim_dosyasi = klasor / "kullanim.json";
  test::TestSaati duvar;
  kullanim_deposu::KullanimDeposu kd(kullanim_dosyasi, nullptr, duvar, KUCUK);
  Depo kullanim{"kullanim", KUCUK, kullanim_dosyasi,
                [&](std::size_t n) {
                  kd.kullanim().sifirla();
                  kd.kullanim().guncelle(std::string(n, 'k'), 0);
                  kd.kullanim().guncelle(std::string(n, 'k'), 7);
                  return kd.kaydet(true);
                },
                [&] {
                  const kullanim_deposu::KullanimDeposu okunan(kullanim_dosyasi, nullptr, duvar, KUCUK);
                  const auto veri = okunan.kullanim().sozluk();
                  EXPECT_EQ(veri["kayitlar"].begin().value()["bayt"], 7);
                  return veri["kayitlar"].begin().key().size();
                }};
  sinirda_dener(kullanim);

  // Preferences: a value as the padding; a write past the figure throws and changes nothing.
  Depo tercihler{"ayarlar", ayarlar::EN_BUYUK_DOSYA, yollar::ayarlar_dosyasi(),
                 [](std::size_t n) {
                   try {
                     ayarlar::ayar_yaz("dil", std::string(n, 'd'));
                     return true;
                   } catch (const yollar::DosyaCokBuyuk&) {
                     return false;
                   }
                 },
                 [] { return ayarlar::ayarlari_oku()["dil"].get<std::string>().size(); }};
  sinirda_dener(tercihler);
}

// The block table: a table of exactly its figure, in the program's own layout, reads whole; a
// block that would take it past the figure is refused and the table stays as it was.
TEST_F(DepoSiniri, EngelTablosuSinirda) {
  constexpr std::uintmax_t KUCUK = std::uintmax_t{1} << 20;
  sistem::guvenlik_duvari::depo_ayarla(sistem::guvenlik_duvari::Depo::tablo);
  sistem::guvenlik_duvari::tablo::sinir_ayarla(KUCUK);
  const fs::path tablo = sistem::guvenlik_duvari::tablo::dosya();
  const std::string ad = sistem::guvenlik_duvari::kural_adi("/x/eski");
  const auto belge = [&ad](std::size_t n) {
    json_dosyasi::Json k = json_dosyasi::Json::object();
    k["ad"] = ad;
    k["yon"] = "out";
    k["program"] = std::string(n, 'p');
    k["etkin"] = true;
    json_dosyasi::Json b = json_dosyasi::Json::object();
    b["kurallar"] = json_dosyasi::Json::array({k});
    return json_dosyasi::metne_cevir(b);
  };
  const std::size_t n = static_cast<std::size_t>(KUCUK - belge(1).size() + 1);
  const std::string tam = belge(n);
  ASSERT_EQ(tam.size(), KUCUK);
  fs::create_directories(tablo.parent_path());
  test::dosya_yaz(tablo, tam);
  EXPECT_EQ(sistem::guvenlik_duvari::bizim_kurallarimiz(), std::vector<std::string>{ad});
  const auto program = klasor / "yeni";
  test::dosya_yaz(program, "");
  const auto zaman = fs::last_write_time(tablo);
  const auto s = sistem::guvenlik_duvari::engelle(program.string());
  EXPECT_FALSE(s.tamam);
  EXPECT_EQ(boy(tablo), KUCUK);
  EXPECT_EQ(fs::last_write_time(tablo), zaman);
  sistem::guvenlik_duvari::tablo::sinir_ayarla(std::nullopt);
  sistem::guvenlik_duvari::depo_ayarla(std::nullopt);
}

// A second damaged file goes beside the first copy, never over it, and the log names each copy
// by the end its name adds.
TEST_F(DepoSiniri, IkiBozukDosyaIkiKopyaBirakir) {
  gunluk::g();
  const auto gunluk_basi = test::dosya_oku(yollar::gunluk_dosyasi()).size();
  const std::string ilk = "{bir", ikinci = "[iki";

  const fs::path kural_dosyasi = klasor / "kurallar.json";
  for (const auto& [icerik, ek] : {std::pair{ilk, ".bozuk"}, std::pair{ikinci, ".bozuk.2"}}) {
    test::dosya_yaz(kural_dosyasi, icerik);
    try {
      KuralDeposu d(kural_dosyasi);
      ADD_FAILURE() << "no error";
    } catch (const kurallar::KuralDosyasiBozuk& e) {
      EXPECT_TRUE(e.yedeklendi());
      EXPECT_EQ(e.ek(), ek);
      EXPECT_EQ(e.yedek(), fs::path(kural_dosyasi.string() + ek));
    }
  }

  const fs::path profil_dosyasi = klasor / "profiller.json";
  for (const std::string& icerik : {ilk, ikinci}) {
    test::dosya_yaz(profil_dosyasi, icerik);
    profiller::ProfilDeposu d(profil_dosyasi);
  }

  const fs::path kullanim_dosyasi = klasor / "kullanim.json";
  for (const std::string& icerik : {ilk, ikinci}) {
    test::dosya_yaz(kullanim_dosyasi, icerik);
    kullanim_deposu::KullanimDeposu d(kullanim_dosyasi);
    EXPECT_TRUE(d.kaydet(true));  // set aside at the first save
  }

  for (const fs::path& dosya : {kural_dosyasi, profil_dosyasi, kullanim_dosyasi}) {
    EXPECT_EQ(test::dosya_oku(dosya.string() + ".bozuk"), ilk) << dosya;
    EXPECT_EQ(test::dosya_oku(dosya.string() + ".bozuk.2"), ikinci) << dosya;
  }
  const std::string satirlar = test::dosya_oku(yollar::gunluk_dosyasi()).substr(gunluk_basi);
  for (const char* satir : {"profil dosyasi yedeklendi ek=.bozuk\r\n", "profil dosyasi yedeklendi ek=.bozuk.2\r\n",
                            "kullanim dosyasi yedeklendi ek=.bozuk\r\n", "kullanim dosyasi yedeklendi ek=.bozuk.2\r\n"}) {
    EXPECT_NE(satirlar.find(satir), std::string::npos) << satir << satirlar;
  }
  EXPECT_EQ(satirlar.find(klasor.string()), std::string::npos);  // no path
}

}  // namespace
}  // namespace norvasta
