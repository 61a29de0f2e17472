// The start-up sequence in-process, with injected parts where a real window, driver or engine
// would block the test or touch the machine.
#include "norvasta/main.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <csignal>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include "norvasta/ayarlar.h"
#include "norvasta/ceviri.h"
#include "norvasta/json_dosyasi.h"
#include "norvasta/kurallar.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/sistem/windivert_yukle.h"
#include "norvasta/yollar.h"
#include "tests/yardimci/gecici_veri.h"

namespace {

using norvasta::ceviri::D;
using norvasta::main::KurulumIslemleri;
using norvasta::main::MotorParcasi;
using norvasta::main::Parcalar;
using norvasta::platform::tek_ornek::Sonuc;
using norvasta::test::dosya_oku;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace yollar = norvasta::yollar;

std::string gunluk_metni() { return dosya_oku(yollar::gunluk_dosyasi()); }

// What the log gained since construction.
class GunlukIzi {
 public:
  GunlukIzi() : once_(gunluk_metni().size()) {}
  std::string yeni() const { return gunluk_metni().substr(once_); }

 private:
  std::size_t once_;
};

// ---- installer and version flags

struct KurulumKaydi {
  std::vector<std::string> cagrilar;
  bool kur_sonuc = true;
  bool kaldir_sonuc = true;
  int silinen = 0;
  KurulumIslemleri islemler() {
    return {[this] {
              cagrilar.push_back("kur");
              return kur_sonuc;
            },
            [this] {
              cagrilar.push_back("kaldir");
              return kaldir_sonuc;
            },
            [this] {
              cagrilar.push_back("temizle");
              return silinen;
            },
            [this](std::error_code&) {
              cagrilar.push_back("kilit");
              return kilit;
            }};
  }
  Sonuc kilit = Sonuc::alindi;
};

struct BayrakDurumu {
  std::vector<std::string> argv;
  bool basarili;
  std::optional<int> kod;
  std::vector<std::string> cagrilar;
  std::vector<std::string> satirlar;  // log lines in this order; empty: nothing logged
};

TEST(KurulumKomutu, CikisKoduMatrisi) {
  const std::vector<BayrakDurumu> durumlar = {
      {{"p", "--surum"}, true, 0, {}, {}},
      {{"p", "--surum", "--baslangici-kur"}, true, 0, {}, {}},
      {{"p", "--kurallari-temizle", "x", "--surum"}, true, 0, {}, {}},
      {{"p", "--baslangici-kur"},
       true,
       0,
       {"kur"},
       {"kurulum komutu=--baslangici-kur sonuc=tamam", "cikis sebep=kurulum"}},
      {{"p", "--baslangici-kur"},
       false,
       1,
       {"kur"},
       {"kurulum komutu=--baslangici-kur sonuc=olmadi", "cikis sebep=kurulum"}},
      {{"p", "--baslangici-kaldir"}, true, 0, {"kaldir"}, {"kurulum komutu=--baslangici-kaldir sonuc=tamam"}},
      {{"p", "--baslangici-kaldir"}, false, 1, {"kaldir"}, {"kurulum komutu=--baslangici-kaldir sonuc=olmadi"}},
      // A failing clean-up still succeeds: it only counts fewer rules.
      {{"p", "--kurallari-temizle", "--baslangici-kur"},
       false,
       0,
       {"kilit", "temizle"},
       {"kurulum kural temizligi sayi=3", "kurulum komutu=--kurallari-temizle sonuc=tamam", "cikis sebep=kurulum"}},
      {{"p", "-platform", "offscreen", "--baslangici-kaldir", "--baslangici-kur"}, true, 0, {"kaldir"}, {}},
      {{"p"}, true, std::nullopt, {}, {}},
      {{"p", "--BASLANGICI-KUR", "--baslangici-kur=1", "-platform", "offscreen"}, true, std::nullopt, {}, {}},
      {{"--baslangici-kur"}, true, std::nullopt, {}, {}},
      {{}, true, std::nullopt, {}, {}},
  };
  for (const auto& d : durumlar) {
    const std::string ad = ::testing::PrintToString(d.argv) + (d.basarili ? " ok" : " fail");
    KurulumKaydi kayit;
    kayit.kur_sonuc = kayit.kaldir_sonuc = d.basarili;
    kayit.silinen = 3;
    const GunlukIzi iz;
    ::testing::internal::CaptureStdout();
    const auto kod = norvasta::main::kurulum_komutu(d.argv, kayit.islemler());
    const std::string cikti = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(kod, d.kod) << ad;
    EXPECT_EQ(kayit.cagrilar, d.cagrilar) << ad;
    const bool surum = std::find(d.argv.begin() + (d.argv.empty() ? 0 : 1), d.argv.end(), "--surum") != d.argv.end();
    EXPECT_EQ(cikti, surum ? "1.0.4\n" : "") << ad;
    const std::string yeni = iz.yeni();
    if (!kod || surum) {
      EXPECT_EQ(yeni, "") << ad;
    }
    std::size_t konum = 0;
    for (const auto& satir : d.satirlar) {
      const auto bulunan = yeni.find(" I " + satir + "\r\n", konum);
      EXPECT_NE(bulunan, std::string::npos) << ad << ": " << satir;
      konum = bulunan == std::string::npos ? konum : bulunan;
    }
  }
}

// Beside a running copy the clean-up changes nothing, says so and has its own exit code; a lock
// that cannot be taken at all is a failure, with nothing changed either.
TEST(KurulumKomutu, CalisanKopyaVarkenTemizlemez) {
  for (const auto& [kilit, kod, satir] : {std::tuple{Sonuc::baskasinda, norvasta::main::CALISIRKEN_TEMIZLENMEZ, "calisiyor"},
                                         std::tuple{Sonuc::klasor_acik, 1, "olmadi"}}) {
    KurulumKaydi kayit;
    kayit.kilit = kilit;
    const GunlukIzi iz;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(norvasta::main::kurulum_komutu({"p", "--kurallari-temizle"}, kayit.islemler()), kod);
    const std::string hata = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(kayit.cagrilar, ElementsAre("kilit"));  // nothing cleaned
    EXPECT_THAT(iz.yeni(), HasSubstr(std::string(" I kurulum komutu=--kurallari-temizle sonuc=") + satir + "\r\n"));
    EXPECT_THAT(iz.yeni(), HasSubstr(" I cikis sebep=kurulum\r\n"));
    if (kilit == Sonuc::baskasinda) {
      EXPECT_THAT(hata, HasSubstr((D("main.temizlik_calisiyor", {{"ad", "Norvasta"}}) + QLatin1Char('\n')).toStdString()));
    }
  }
  EXPECT_EQ(norvasta::main::CALISIRKEN_TEMIZLENMEZ, 3);
}

TEST(KurulumKomutu, SayiSifirTamam) {
  KurulumKaydi kayit;
  const GunlukIzi iz;
  EXPECT_EQ(norvasta::main::kurulum_komutu({"p", "--kurallari-temizle"}, kayit.islemler()), 0);
  EXPECT_THAT(iz.yeni(), HasSubstr("kurulum kural temizligi sayi=0\r\n"));
  EXPECT_TRUE(std::filesystem::exists(yollar::veri_dizini()));
}

// ---- the start-up sequence

// Names, sizes and times of everything in a folder ("-" when it is missing): to tell that
// nothing was written.
std::vector<std::string> klasor_izi(const std::filesystem::path& d) {
  std::error_code ec;
  if (!std::filesystem::exists(d, ec)) return {"-"};
  const auto zamani = [](const std::filesystem::path& y) {
    return std::to_string(std::filesystem::last_write_time(y).time_since_epoch().count());
  };
  std::vector<std::string> iz;
  std::string kendi = zamani(d);
#ifndef _WIN32
  struct stat st {};
  ::lstat(d.c_str(), &st);
  kendi += " " + std::to_string(st.st_uid);  // a change of owner writes nothing
#endif
  iz.push_back(kendi);
  for (const auto& g : std::filesystem::recursive_directory_iterator(d)) {
    const auto boyut = g.is_regular_file() ? g.file_size() : 0;
    iz.push_back(g.path().string() + " " + std::to_string(boyut) + " " + zamani(g.path()));
  }
  std::sort(iz.begin(), iz.end());
  return iz;
}

#ifndef _WIN32

// This process alone sees the folder read-only, so that even root cannot write it: a private
// mount namespace with a read-only bind mount over it. False without the rights for that.
bool salt_okunur_yap(const std::filesystem::path& d) {
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount(d.c_str(), d.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  return ::mount(nullptr, d.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}
#endif

struct SahteMotor : MotorParcasi {
  std::vector<std::string>* olaylar;
  bool durdur_atar = false;
  explicit SahteMotor(std::vector<std::string>* o) : olaylar(o) {}
  void anahtarlari_ayarla(bool limitler, bool engeller) override {
    olaylar->push_back(std::string("anahtarlar ") + (limitler ? "1" : "0") + (engeller ? "1" : "0"));
  }
  void basla() override { olaylar->push_back("basla"); }
  void durdur() override {
    olaylar->push_back("durdur");
    if (durdur_atar) throw std::runtime_error("durdur");
  }
};

struct Kutu {
  QString baslik, mesaj;
  friend bool operator==(const Kutu&, const Kutu&) = default;
};

class Baslangic : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    yollar::veri_dizinini_hazirla();
    std::filesystem::remove(yollar::kurallar_dosyasi());
    std::filesystem::remove_all(std::filesystem::path(yollar::kurallar_dosyasi()).concat(".bozuk"));
    std::filesystem::remove(yollar::ayarlar_dosyasi());
    p = norvasta::main::varsayilan_parcalar();
    p.kurulum = kurulum.islemler();
    p.dil = [this](QCoreApplication& a) { olaylar.push_back("dil " + a.applicationName().toStdString()); };
    p.tema = [this](QCoreApplication&) { olaylar.push_back("tema"); };
    p.ikon = [this](QCoreApplication&) { olaylar.push_back("ikon"); };
    p.hata_goster = [this](const QString& b, const QString& m) {
      olaylar.push_back("kutu");
      kutular.push_back({b, m});
    };
    norvasta::main::kilit_klasoru_ayarla(norvasta::test::yeni_klasor("calisma") / "Norvasta");
    p.yonetici_mi = [this] {
      olaylar.push_back("yetki");
      return yetkili;
    };
    p.tek_ornek = [this](std::error_code& hata) {
      olaylar.push_back("kilit");
      hata = kilit_hatasi;
      return kilit;
    };
    p.surucu_durumu = [this] {
      olaylar.push_back("surucu");
      return surucu;
    };
    p.motor = [this](std::shared_ptr<norvasta::kurallar::KuralDeposu> d) {
      depo = d;
      olaylar.push_back("motor");
      auto m = std::make_unique<SahteMotor>(&olaylar);
      m->durdur_atar = durdur_atar;
      return m;
    };
    p.ana_pencere = [this](QCoreApplication&, MotorParcasi&) -> QObject* {
      olaylar.push_back("pencere");
      pencere = new QObject;
      return pencere;
    };
    p.dongu = [this](QCoreApplication& a) {
      EXPECT_EQ(a.property("ana_pencere").value<QObject*>(), pencere);
      olaylar.push_back("dongu");
      if (dongu_atar) throw std::runtime_error("dongu");
      return dongu_sonucu;
    };
  }

  int calistir(std::vector<std::string> argumanlar = {"norvasta"}) {
    std::vector<char*> argv;
    for (auto& a : argumanlar) argv.push_back(a.data());
    argv.push_back(nullptr);
    return norvasta::main::calistir(static_cast<int>(argumanlar.size()), argv.data(), p);
  }

  Parcalar p;
  KurulumKaydi kurulum;
  std::vector<std::string> olaylar;
  std::vector<Kutu> kutular;
  bool yetkili = true;
  Sonuc kilit = Sonuc::alindi;
  std::error_code kilit_hatasi;
  norvasta::sistem::Sonuc surucu{true, QStringLiteral("hazir")};
  std::shared_ptr<norvasta::kurallar::KuralDeposu> depo;
  QObject* pencere = nullptr;
  bool dongu_atar = false;
  bool durdur_atar = false;
  int dongu_sonucu = 0;
  const GunlukIzi iz;
};

const QString AD = QStringLiteral("Norvasta");
QString baslatilamadi() { return D("main.baslatilamadi", {{"ad", "Norvasta"}}); }

TEST_F(Baslangic, AdimlarSirasiylaVeDonguSonucu) {
  dongu_sonucu = 7;
  EXPECT_EQ(calistir({"norvasta", "-platform", "offscreen", "--bilinmeyen"}), 7);
  EXPECT_THAT(olaylar, ElementsAre("dil Norvasta", "tema", "ikon", "yetki", "kilit", "surucu", "motor", "anahtarlar 11",
                                   "basla", "pencere", "dongu", "durdur"));
  EXPECT_TRUE(kutular.empty());
  EXPECT_THAT(iz.yeni(), HasSubstr(" I acilis surum=1.0.4 dil=" + norvasta::ceviri::aktif_dil() + "\r\n"));
  ASSERT_TRUE(depo);
  EXPECT_EQ(depo->dosya(), yollar::kurallar_dosyasi());
  EXPECT_TRUE(std::filesystem::exists(yollar::cokme_dosyasi()));
  EXPECT_TRUE(kurulum.cagrilar.empty());
}

TEST_F(Baslangic, BayrakUygulamaNesnesiOlusmadanBiter) {
  EXPECT_EQ(calistir({"norvasta", "--baslangici-kur"}), 0);
  kurulum.kur_sonuc = false;
  EXPECT_EQ(calistir({"norvasta", "--baslangici-kur"}), 1);
  EXPECT_TRUE(olaylar.empty());
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST_F(Baslangic, IkinciOrnekReddedilir) {
  // The lock of another instance.
  ASSERT_EQ(norvasta::platform::tek_ornek::kilitle("Global\\Norvasta", norvasta::main::kilit_klasoru()),
            Sonuc::alindi);
  p.tek_ornek = norvasta::main::tek_ornek_kilidi;
  EXPECT_EQ(calistir(), 1);
  EXPECT_THAT(olaylar, ElementsAre("dil Norvasta", "tema", "ikon", "yetki", "kutu"));
  EXPECT_THAT(kutular, ElementsAre(Kutu{AD, D("main.zaten_calisiyor", {{"ad", "Norvasta"}})}));
  const std::string yeni = iz.yeni();
  EXPECT_THAT(yeni, HasSubstr(" I cikis sebep=tek_ornek\r\n"));
  EXPECT_THAT(yeni, Not(HasSubstr("acilis")));
}

// Without the lock a second copy could run beside the first: every other outcome than "taken"
// and "held by another" stops start-up with its reason, before the data folder is touched.
TEST_F(Baslangic, AlinamayanKilitKutuylaDurdurur) {
  struct Hal {
    Sonuc sonuc;
    std::error_code hata;
    QString neden;
  };
  const std::vector<Hal> haller = {
      {Sonuc::olusturulamadi, std::make_error_code(std::errc::no_space_on_device),
       D("main.kilit_alinamadi.hata", {{"hata", std::make_error_code(std::errc::no_space_on_device).message()}})},
      {Sonuc::klasor_degil, {}, D("main.kilit_alinamadi.klasor_degil")},
      {Sonuc::klasor_baskasinin, {}, D("main.kilit_alinamadi.baskasinin")},
      {Sonuc::klasor_acik, {}, D("main.kilit_alinamadi.acik")},
      {Sonuc::dosya_degil, {}, D("main.kilit_alinamadi.dosya_degil")},
  };
  std::filesystem::remove_all(yollar::veri_dizini());
  for (const auto& h : haller) {
    olaylar.clear();
    kutular.clear();
    kilit = h.sonuc;
    kilit_hatasi = h.hata;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(calistir(), 1);
    const std::string hata = ::testing::internal::GetCapturedStderr();
#ifdef _WIN32
    const std::string yol = "Global\\Norvasta";
#else
    const std::string yol = norvasta::main::kilit_klasoru().string();
#endif
    const QString mesaj = D("main.kilit_alinamadi", {{"ad", "Norvasta"}, {"yol", yol}, {"neden", h.neden}});
    EXPECT_THAT(kutular, ElementsAre(Kutu{baslatilamadi(), mesaj})) << h.neden.toStdString();
    EXPECT_THAT(hata, HasSubstr((baslatilamadi() + QStringLiteral(": ") + mesaj).toStdString()));
    EXPECT_THAT(olaylar, ElementsAre("dil Norvasta", "tema", "ikon", "yetki", "kilit", "kutu"));
    EXPECT_FALSE(std::filesystem::exists(yollar::veri_dizini())) << h.neden.toStdString();
  }
}

TEST_F(Baslangic, SurucuHazirDegilse1VeMesaji) {
  surucu = {false, QStringLiteral("yonetici degil: C:\\gizli")};
  norvasta::test::dosya_yaz(yollar::kurallar_dosyasi(), "bozuk");
  EXPECT_EQ(calistir(), 1);
  EXPECT_THAT(olaylar, ElementsAre("dil Norvasta", "tema", "ikon", "yetki", "kilit", "surucu", "kutu"));
  EXPECT_THAT(kutular, ElementsAre(Kutu{baslatilamadi(), surucu.mesaj}));
  const std::string yeni = iz.yeni();
  EXPECT_THAT(yeni, HasSubstr(" I acilis surum=1.0.4"));
  EXPECT_THAT(yeni, HasSubstr(" E surucu hazir degil\r\n"));
  EXPECT_THAT(yeni, Not(HasSubstr("gizli")));
  // The rules file is never touched.
  EXPECT_EQ(dosya_oku(yollar::kurallar_dosyasi()), "bozuk");
}

#ifndef _WIN32
// The data folder's owner and mode checks of the Linux body.
// A data folder planted by another user (or, without root, one anyone may write).
TEST_F(Baslangic, GuvenilmeyenVeriDizinindeHicbirSeyYazilmaz) {
  const auto& d = yollar::veri_dizini();
  std::filesystem::remove_all(d);
  std::filesystem::create_directory(d);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);  // another user's folder
  } else {
    ASSERT_EQ(::chmod(d.c_str(), 0777), 0);
  }
  p.tek_ornek = norvasta::main::tek_ornek_kilidi;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(calistir(), 1);
  const std::string hata = ::testing::internal::GetCapturedStderr();
  const QString mesaj = D("main.veri_dizini_guvensiz", {{"yol", d.string()}});
  EXPECT_THAT(kutular, ElementsAre(Kutu{baslatilamadi(), mesaj}));
  EXPECT_THAT(hata, HasSubstr((baslatilamadi() + QStringLiteral(": ") + mesaj + QLatin1Char('\n')).toStdString()));
  EXPECT_THAT(olaylar, ElementsAre("dil Norvasta", "tema", "ikon", "yetki", "kutu"));
  EXPECT_TRUE(std::filesystem::is_empty(d));  // no log, crash report or data file
}

// A link or a file in the data folder's place belongs to no other user: its box says what it is.
TEST_F(Baslangic, BaglantiYaDaDosyaOlanVeriDiziniKendiMetniyle) {
  const auto d = yollar::veri_dizini();
  const auto hedef = norvasta::test::yeni_klasor("hedef");
  ASSERT_EQ(::chmod(hedef.c_str(), 0755), 0);
  struct Hal {
    const char* ad;
    std::function<void()> hazirla;
  };
  const std::vector<Hal> haller = {
      {"a link to a fit folder", [&] { std::filesystem::create_directory_symlink(hedef, d); }},
      {"a file", [&] { norvasta::test::dosya_yaz(d, "x"); }},
  };
  for (const auto& h : haller) {
    kutular.clear();
    std::filesystem::remove_all(d);
    h.hazirla();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(calistir(), 1) << h.ad;
    ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(kutular, ElementsAre(Kutu{baslatilamadi(), D("main.veri_dizini_klasor_degil", {{"yol", d.string()}})}))
        << h.ad;
    EXPECT_TRUE(std::filesystem::is_empty(hedef)) << h.ad;
  }
  std::filesystem::remove(d);
}

// A request to end while a start-up box runs its loop closes the box; the run then ends there,
// before the engine is built, with the exit logged once.
TEST_F(Baslangic, KutudayikenGelenSinyalMotoruBaslatmaz) {
  norvasta::test::dosya_yaz(yollar::kurallar_dosyasi(), "{bozuk");
  p.hata_goster = [this](const QString& b, const QString& m) {
    olaylar.push_back("kutu");
    kutular.push_back({b, m});
    // The box's own loop, as a modal box runs it; it would end by itself only after 20 s.
    QEventLoop dongu;
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer::singleShot(20000, &dongu, [&dongu] {
      ADD_FAILURE() << "the signal did not end the box";
      dongu.quit();
    });
    dongu.exec();
  };
  EXPECT_EQ(calistir(), 0);
  EXPECT_THAT(olaylar, ElementsAre("dil Norvasta", "tema", "ikon", "yetki", "kilit", "surucu", "kutu"));
  EXPECT_THAT(iz.yeni(), HasSubstr(" I cikis sebep=sinyal\r\n"));
  EXPECT_EQ(depo, nullptr);
}

// A request to end while any start-up box is up ends the run at once with the exit code a
// request gives with the window up (0): that box only, no later one, no engine.
TEST_F(Baslangic, HerKutudaSinyalTekKutuVeSifir) {
  struct Hal {
    const char* ad;
    std::function<void()> hazirla;
  };
  const std::vector<Hal> haller = {
      {"rights", [this] { yetkili = false; }},
      {"another instance", [this] { kilit = Sonuc::baskasinda; }},
      {"lock refused", [this] { kilit = Sonuc::klasor_acik; }},
      {"driver", [this] { surucu = {false, QStringLiteral("yok")}; }},
      {"damaged rules", [] { norvasta::test::dosya_yaz(yollar::kurallar_dosyasi(), "{bozuk"); }},
      {"damaged rules that cannot be set aside",
       [] {
         norvasta::test::dosya_yaz(yollar::kurallar_dosyasi(), "{bozuk");
         yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi a) {
           if (a == yollar::YazmaAdimi::kenara) throw std::system_error(EBUSY, std::generic_category(), "deneme");
         });
       }},
  };
  for (const int sinyal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const auto& h : haller) {
      SCOPED_TRACE(std::string(h.ad) + " signal " + std::to_string(sinyal));
      SetUp();
      olaylar.clear();
      kutular.clear();
      yetkili = true;
      kilit = Sonuc::alindi;
      surucu = {true, QStringLiteral("hazir")};
      depo.reset();
      h.hazirla();
      p.hata_goster = [this, sinyal](const QString& b, const QString& m) {
        olaylar.push_back("kutu");
        kutular.push_back({b, m});
        QEventLoop dongu;
        QTimer::singleShot(0, [sinyal] { ::raise(sinyal); });
        QTimer::singleShot(20000, &dongu, [&dongu] {
          ADD_FAILURE() << "the signal did not end the box";
          dongu.quit();
        });
        dongu.exec();
      };
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(calistir(), 0);
      ::testing::internal::GetCapturedStderr();
      yollar::yazma_kancasi_ayarla(nullptr);
      EXPECT_EQ(std::count(olaylar.begin(), olaylar.end(), "kutu"), 1);
      EXPECT_THAT(olaylar, Not(::testing::Contains("motor")));
      EXPECT_EQ(depo, nullptr);
    }
  }
}

// A parent anyone may write: whoever can, could swap the data folder between check and open.
TEST_F(Baslangic, HerkesinYazabildigiUstKlasorReddedilir) {
  const auto& kok = norvasta::test::gecici_kok();
  ASSERT_EQ(::chmod(kok.c_str(), 0777), 0);
  const auto once = klasor_izi(yollar::veri_dizini());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(calistir(), 1);
  ::testing::internal::GetCapturedStderr();
  ::chmod(kok.c_str(), 0700);
  EXPECT_THAT(kutular,
              ElementsAre(Kutu{baslatilamadi(), D("main.veri_dizini_guvensiz", {{"yol", yollar::veri_dizini().string()}})}));
  EXPECT_THAT(olaylar, Not(::testing::Contains("motor")));
  EXPECT_EQ(klasor_izi(yollar::veri_dizini()), once);
}
#endif

// Without root the rights box is the first and only one, and the data folder stays as it was,
// whatever state it is in (root's own folder included).
TEST_F(Baslangic, YetkisizTekKutuVeVeriDizininiDegistirmez) {
  const auto& d = yollar::veri_dizini();
  struct Hal {
    const char* ad;
    std::function<void()> hazirla;
  };
  const std::vector<Hal> haller = {
      {"yok", [&] { std::filesystem::remove_all(d); }},
      {"bos", [&] {
         std::filesystem::remove_all(d);
         yollar::veri_dizinini_hazirla();
       }},
      {"dolu", [&] {
         yollar::veri_dizinini_hazirla();
         norvasta::test::dosya_yaz(yollar::kurallar_dosyasi(), "{bozuk");
       }},
      {"baskasinin", [&] {
         yollar::veri_dizinini_hazirla();
#ifndef _WIN32
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
         }
#endif
       }},
  };
  yetkili = false;
  for (const auto& h : haller) {
    olaylar.clear();
    kutular.clear();
    h.hazirla();
    const auto once = klasor_izi(d);
    EXPECT_EQ(calistir(), 1) << h.ad;
    EXPECT_THAT(olaylar, ElementsAre("dil Norvasta", "tema", "ikon", "yetki", "kutu")) << h.ad;
    EXPECT_THAT(kutular, ElementsAre(Kutu{baslatilamadi(), norvasta::sistem::windivert_yukle::yetki_mesaji()})) << h.ad;
    EXPECT_EQ(klasor_izi(d), once) << h.ad;
#ifndef _WIN32
    if (::geteuid() == 0) ::chown(d.c_str(), 0, 0);
#endif
  }
#ifndef _WIN32
  EXPECT_THAT(norvasta::sistem::windivert_yukle::yetki_mesaji().toStdString(), Not(HasSubstr("administrator")));
#endif
}

#ifndef _WIN32
// Read-only folders through a private mount namespace (Linux).
// The first instance holds the lock; the data folder has become read-only since. The second
// start stops at the lock, before the engine that would take down the first one's kernel rules.
TEST_F(Baslangic, SaltOkunurVeriDizinindeIkinciOrnekIlkineDokunmaz) {
  ASSERT_EQ(norvasta::platform::tek_ornek::kilitle("Global\\Norvasta", norvasta::main::kilit_klasoru()),
            Sonuc::alindi);
  if (!salt_okunur_yap(yollar::veri_dizini())) GTEST_SKIP() << "needs root and a mount namespace";
  p.tek_ornek = norvasta::main::tek_ornek_kilidi;
  EXPECT_EQ(calistir(), 1);
  EXPECT_THAT(kutular, ElementsAre(Kutu{AD, D("main.zaten_calisiyor", {{"ad", "Norvasta"}})}));
  EXPECT_THAT(olaylar, ElementsAre("dil Norvasta", "tema", "ikon", "yetki", "kutu"));
}

// A killed run kept the host's accounting value beside the lock, one record for the machine: the
// next start puts it back whatever its data folder. The setting belongs to the network
// namespace: this process gets one of its own.
TEST_F(Baslangic, OldurulenCalismaninHesapAyariBaskaVeriKlasoruylaGeriGelir) {
  if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "needs root and a network namespace";
  const std::filesystem::path ayar = "/proc/sys/net/netfilter/nf_conntrack_acct";
  if (!std::filesystem::exists(ayar)) GTEST_SKIP() << "no connection tracker here";
  std::ofstream(ayar) << "1\n";  // as the killed run left it
  const auto kayit = norvasta::main::kilit_klasoru() / "baglanti_hesabi.onceki";
  // The lock's folder as the killed run's lock made it.
  ASSERT_EQ(::mkdir(kayit.parent_path().c_str(), 0700), 0);
  norvasta::test::dosya_yaz(kayit, "0\n");
  ASSERT_NE(kayit.parent_path(), yollar::veri_dizini());
  EXPECT_EQ(calistir(), 0);
  std::string deger;
  std::ifstream(ayar) >> deger;
  EXPECT_EQ(deger, "0");
  EXPECT_FALSE(std::filesystem::exists(kayit));
}

// A data folder that cannot be written, or made: a box and exit code 1 before the engine.
TEST_F(Baslangic, YazilamayanVeyaOlusturulamayanVeriDizinindeKutuVe1) {
  const auto& d = yollar::veri_dizini();
  for (const bool var : {true, false}) {
    olaylar.clear();
    kutular.clear();
    const pid_t cocuk = ::fork();
    ASSERT_GE(cocuk, 0);
    if (cocuk == 0) {
      // Each case in its own process: a mount namespace cannot be left again.
      if (!var) std::filesystem::remove_all(d);
      if (!salt_okunur_yap(var ? d : norvasta::test::gecici_kok())) ::_exit(77);
      ::testing::internal::CaptureStderr();
      const int kod = calistir();
      ::testing::internal::GetCapturedStderr();
      const QString mesaj = D("main.veri_dizini_yazilamiyor",
                              {{"yol", d.string()}, {"hata", std::generic_category().message(EROFS)}});
      const bool dogru = kod == 1 && kutular == std::vector<Kutu>{{baslatilamadi(), mesaj}} &&
                         olaylar == std::vector<std::string>{"dil Norvasta", "tema", "ikon", "yetki", "kilit", "kutu"};
      ::_exit(dogru ? 0 : 1);
    }
    int durum = 0;
    ASSERT_EQ(::waitpid(cocuk, &durum, 0), cocuk);
    ASSERT_TRUE(WIFEXITED(durum));
    if (WEXITSTATUS(durum) == 77) GTEST_SKIP() << "needs root and a mount namespace";
    EXPECT_EQ(WEXITSTATUS(durum), 0) << (var ? "read-only folder" : "folder cannot be made");
  }
}
#endif

TEST_F(Baslangic, BozukKurallarDosyasiYedeklenirVeBosDepoylaAcilir) {
  norvasta::test::dosya_yaz(yollar::kurallar_dosyasi(), "{bozuk");
  EXPECT_EQ(calistir(), 0);
  ASSERT_EQ(kutular.size(), 1u);
  EXPECT_EQ(kutular[0].baslik, AD);
  // In the window's language, not in the store's own words.
  const auto yedek = std::filesystem::path(yollar::kurallar_dosyasi()).concat(".bozuk");
  EXPECT_EQ(kutular[0].mesaj,
            D("main.kurallar_bozuk", {{"yol", yedek.string()}, {"neden", D("main.kurallar_bozuk.json")}}));
  EXPECT_EQ(dosya_oku(yedek), "{bozuk");
  ASSERT_TRUE(depo);
  EXPECT_TRUE(depo->hepsi().empty());
  EXPECT_THAT(iz.yeni(), HasSubstr(" W kurallar dosyasi bozuk, yedeklendi ek=.bozuk\r\n"));
  EXPECT_THAT(olaylar, ::testing::Contains("durdur"));
}

TEST_F(Baslangic, CokBuyukKurallarDosyasiKendiNedeniyleKutuda) {
  norvasta::test::dosya_yaz(yollar::kurallar_dosyasi(), "{}" + std::string(norvasta::json_dosyasi::EN_BUYUK_VERI - 1, ' '));
  EXPECT_EQ(calistir(), 0);
  ASSERT_EQ(kutular.size(), 1u);
  const auto yedek = std::filesystem::path(yollar::kurallar_dosyasi()).concat(".bozuk");
  EXPECT_EQ(kutular[0].mesaj,
            D("main.kurallar_bozuk", {{"yol", yedek.string()}, {"neden", D("main.kurallar_bozuk.cok_buyuk")}}));
  EXPECT_TRUE(std::filesystem::exists(yedek));
}

TEST_F(Baslangic, YedeklenemeyenBozukDosyaIkiKutuVe1) {
  norvasta::test::dosya_yaz(yollar::kurallar_dosyasi(), "{bozuk");
  // A move that fails: the file stays where it is.
  const auto engel = std::filesystem::path(yollar::kurallar_dosyasi()).concat(".bozuk");
  yollar::yazma_kancasi_ayarla([](yollar::YazmaAdimi a) {
    if (a == yollar::YazmaAdimi::kenara) throw std::system_error(EBUSY, std::generic_category(), "deneme");
  });
  EXPECT_EQ(calistir(), 1);
  yollar::yazma_kancasi_ayarla(nullptr);
  ASSERT_EQ(kutular.size(), 2u);
  EXPECT_EQ(kutular[0].baslik, AD);
  EXPECT_EQ(kutular[1].baslik, baslatilamadi());
  // Neither box says the file was set aside.
  const QString metin =
      D("main.kurallar_bozuk.yedeklenemedi", {{"yol", engel.string()}, {"neden", D("main.kurallar_bozuk.json")}});
  EXPECT_EQ(kutular[0].mesaj, metin);
  EXPECT_EQ(kutular[1].mesaj, metin);
  EXPECT_THAT(olaylar, Not(::testing::Contains("motor")));
  const std::string yeni = iz.yeni();
  // One line, and it does not claim the file was set aside.
  const std::string satir = " W kurallar dosyasi bozuk, yedeklenemedi\r\n";
  const auto ilk = yeni.find(satir);
  ASSERT_NE(ilk, std::string::npos) << yeni;
  EXPECT_EQ(yeni.find("kurallar dosyasi bozuk", ilk + satir.size()), std::string::npos);
  std::filesystem::remove_all(engel);
}

TEST_F(Baslangic, AnaAnahtarlarTercihlerdenOkunur) {
  struct Durum {
    std::string dosya;
    std::string beklenen;
  };
  const std::vector<Durum> durumlar = {
      {"{\r\n  \"limitler_acik\": false\r\n}", "anahtarlar 01"},
      {"{\r\n  \"limitler_acik\": 0,\r\n  \"engeller_acik\": \"\"\r\n}", "anahtarlar 00"},
      {"{\r\n  \"engeller_acik\": []\r\n}", "anahtarlar 10"},
      {"{\r\n  \"limitler_acik\": \"false\"\r\n}", "anahtarlar 11"},
      {"okunamaz", "anahtarlar 11"},
      {"", "anahtarlar 11"},
  };
  for (const auto& d : durumlar) {
    olaylar.clear();
    if (d.dosya.empty()) {
      std::filesystem::remove(yollar::ayarlar_dosyasi());
    } else {
      norvasta::test::dosya_yaz(yollar::ayarlar_dosyasi(), d.dosya);
    }
    EXPECT_EQ(calistir(), 0);
    EXPECT_THAT(olaylar, ::testing::Contains(d.beklenen)) << d.dosya;
  }
}

TEST_F(Baslangic, DonguHatayylaBitseDeMotorDurdurulurVeKod1) {
  dongu_atar = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(calistir(), 1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("std::runtime_error: dongu"));
  EXPECT_EQ(olaylar.back(), "durdur");
  EXPECT_THAT(iz.yeni(), HasSubstr(" E yakalanmamis istisna nereden=ana tur=std::runtime_error\r\n"));
}

TEST_F(Baslangic, DurdurHatasiDonguSonucununYerineGecer) {
  durdur_atar = true;
  dongu_sonucu = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(calistir(), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(olaylar.back(), "durdur");
}

TEST_F(Baslangic, BaskaTurHataAnaKancayla1) {
  p.kural_deposu = []() -> std::shared_ptr<norvasta::kurallar::KuralDeposu> {
    throw std::system_error(5, std::generic_category(), "/gizli");
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(calistir(), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(kutular.empty());
  const std::string yeni = iz.yeni();
  EXPECT_THAT(yeni, HasSubstr(" E yakalanmamis istisna nereden=ana tur=std::system_error\r\n"));
  EXPECT_THAT(yeni, HasSubstr("std::system_error kod=5\r\n"));
  EXPECT_THAT(yeni, Not(HasSubstr("gizli")));
}

TEST_F(Baslangic, VarsayilanPencereYokkenDonguHemenBiter) {
  p.ana_pencere = norvasta::main::varsayilan_parcalar().ana_pencere;
  p.dongu = norvasta::main::varsayilan_parcalar().dongu;
#ifdef NORVASTA_PENCERELI
  // With widgets the default builds the main window, which needs the real engine: a stand-in is
  // refused, and the engine is still stopped.
  const GunlukIzi iz;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(calistir(), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(iz.yeni(), HasSubstr(" E yakalanmamis istisna nereden=ana tur=std::logic_error\r\n"));
#else
  EXPECT_EQ(calistir(), 0);
#endif
  EXPECT_EQ(olaylar.back(), "durdur");
}

TEST(VarsayilanParcalar, MotorGercekMotorunAnahtarlariniAyarlar) {
  yollar::veri_dizinini_hazirla();
  auto depo = std::make_shared<norvasta::kurallar::KuralDeposu>(norvasta::test::yeni_klasor("motor") / "k.json");
  const auto m = norvasta::main::varsayilan_parcalar().motor(depo);
  ASSERT_NE(m->motor(), nullptr);
  EXPECT_EQ(&m->motor()->kurallar(), depo.get());
  m->anahtarlari_ayarla(false, true);
  EXPECT_FALSE(m->motor()->limitler_acik());
  EXPECT_TRUE(m->motor()->engeller_acik());
  m->anahtarlari_ayarla(true, false);
  EXPECT_TRUE(m->motor()->limitler_acik());
  EXPECT_FALSE(m->motor()->engeller_acik());
}

TEST(HataGoster, UygulamaYokkenStandartHataya) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  ::testing::internal::CaptureStderr();
  norvasta::main::hata_goster(QStringLiteral("Baslik"), QStringLiteral("Mesaj ü"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Baslik: Mesaj \xc3\xbc\n");
}

TEST(TekOrnek, KilitSonuclari) {
  const auto klasor = norvasta::test::yeni_klasor("kilit") / "Norvasta";
  using norvasta::platform::tek_ornek::kilitle;
  EXPECT_EQ(kilitle("Global\\Deneme", klasor), Sonuc::alindi);
  EXPECT_EQ(kilitle("Global\\Deneme", klasor), Sonuc::baskasinda);
  EXPECT_EQ(kilitle("Global\\Baska", klasor), Sonuc::alindi);
}

#ifndef _WIN32
// The Linux body's lock folder (Windows: named mutexes, no folder). It must be a real folder of
// the running user that only that user may use, below parents no one else may change, and hold
// the lock as a regular file; anything else fails closed with its reason and creates nothing.
TEST(TekOrnek, KlasorHalleri) {
  using norvasta::platform::tek_ornek::kilitle;
  const auto kok = norvasta::test::yeni_klasor("kilit-halleri");
  const auto dosya = [](const std::filesystem::path& p) { norvasta::test::dosya_yaz(p, "x"); };
  struct Hal {
    const char* ad;
    std::function<void(const std::filesystem::path& k)> hazirla;  // k: the lock folder
    Sonuc beklenen;
  };
  const std::vector<Hal> haller = {
      {"missing: made owner-only and taken", [](const auto&) {}, Sonuc::alindi},
      {"ours, holding the saved accounting value",
       [&](const auto& k) {
         std::filesystem::create_directory(k);
         ::chmod(k.c_str(), 0700);
         dosya(k / "baglanti_hesabi.onceki");
       },
       Sonuc::alindi},
      {"a file", [&](const auto& k) { dosya(k); }, Sonuc::klasor_degil},
      {"a link to a fit folder",
       [&](const auto& k) {
         std::filesystem::create_directory(k.string() + "-hedef");
         ::chmod((k.string() + "-hedef").c_str(), 0700);
         std::filesystem::create_directory_symlink(k.string() + "-hedef", k);
       },
       Sonuc::klasor_degil},
      {"a file on its path",
       [&](const auto& k) {
         std::filesystem::remove(k.parent_path());
         dosya(k.parent_path());
       },
       Sonuc::klasor_degil},
      {"mode 0777",
       [](const auto& k) {
         std::filesystem::create_directory(k);
         ::chmod(k.c_str(), 0777);
       },
       Sonuc::klasor_acik},
      {"mode 0755",
       [](const auto& k) {
         std::filesystem::create_directory(k);
         ::chmod(k.c_str(), 0755);
       },
       Sonuc::klasor_acik},
      {"a parent others may change",
       [](const auto& k) {
         std::filesystem::create_directories(k);
         ::chmod(k.c_str(), 0700);
         ::chmod(k.parent_path().c_str(), 0777);
       },
       Sonuc::klasor_acik},
      {"the lock file a link",
       [](const auto& k) {
         std::filesystem::create_directory(k);
         ::chmod(k.c_str(), 0700);
         std::filesystem::create_symlink(k / "hedef", k / "Global_Norvasta.kilit");
       },
       Sonuc::dosya_degil},
      {"the lock file a FIFO",
       [](const auto& k) {
         std::filesystem::create_directory(k);
         ::chmod(k.c_str(), 0700);
         ::mkfifo((k / "Global_Norvasta.kilit").c_str(), 0600);
       },
       Sonuc::dosya_degil},
      {"the lock file a folder",
       [](const auto& k) {
         std::filesystem::create_directories(k / "Global_Norvasta.kilit");
         ::chmod(k.c_str(), 0700);
       },
       Sonuc::dosya_degil},
  };
  int sira = 0;
  for (const auto& h : haller) {
    const auto ust = kok / std::to_string(sira++);
    std::filesystem::create_directory(ust);
    const auto k = ust / "Norvasta";
    h.hazirla(k);
    std::error_code hata;
    EXPECT_EQ(kilitle("Global\\Norvasta", k, &hata), h.beklenen) << h.ad;
    if (h.beklenen == Sonuc::alindi) {
      struct stat st {};
      ASSERT_EQ(::lstat(k.c_str(), &st), 0) << h.ad;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << h.ad;
      EXPECT_EQ(st.st_mode & 07777, 0700u) << h.ad;
      EXPECT_EQ(kilitle("Global\\Norvasta", k), Sonuc::baskasinda) << h.ad;
    } else {
      EXPECT_FALSE(std::filesystem::exists(k / "hedef")) << h.ad;
      EXPECT_FALSE(std::filesystem::exists(k.string() + "-hedef/Global_Norvasta.kilit")) << h.ad;
    }
    ::chmod(ust.c_str(), 0700);
  }
  // Another user's folder (needs root to make one).
  if (::geteuid() == 0) {
    const auto k = kok / "baskasinin";
    std::filesystem::create_directory(k);
    ::chmod(k.c_str(), 0700);
    ASSERT_EQ(::chown(k.c_str(), 65534, 65534), 0);
    EXPECT_EQ(kilitle("Global\\Norvasta", k), Sonuc::klasor_baskasinin);
    EXPECT_FALSE(std::filesystem::exists(k / "Global_Norvasta.kilit"));
  }
  // A parent that does not exist is never made: a system error.
  std::error_code hata;
  EXPECT_EQ(kilitle("Global\\Norvasta", kok / "yok" / "alt", &hata), Sonuc::olusturulamadi);
  EXPECT_EQ(hata, std::make_error_code(std::errc::no_such_file_or_directory));
}

// The real lock in a folder that fails: the box names why, and the data folder stays untouched.
TEST_F(Baslangic, GuvenilmeyenKilitKlasoruGercekKilitle) {
  const auto k = norvasta::test::yeni_klasor("kilit-acik") / "Norvasta";
  std::filesystem::create_directory(k);
  ASSERT_EQ(::chmod(k.c_str(), 0777), 0);
  norvasta::main::kilit_klasoru_ayarla(k);
  p.tek_ornek = norvasta::main::tek_ornek_kilidi;
  std::filesystem::remove_all(yollar::veri_dizini());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(calistir(), 1);
  ::testing::internal::GetCapturedStderr();
  const QString mesaj = D("main.kilit_alinamadi",
                          {{"ad", "Norvasta"}, {"yol", k.string()}, {"neden", D("main.kilit_alinamadi.acik")}});
  EXPECT_THAT(kutular, ElementsAre(Kutu{baslatilamadi(), mesaj}));
  EXPECT_FALSE(std::filesystem::exists(yollar::veri_dizini()));
  EXPECT_TRUE(std::filesystem::is_empty(k));
}
#endif

}  // namespace
