// The program's windows on a real X display, as the user sees them, from one fixed snapshot:
// the engine on the virtual driver with injected traffic, a blocked, a limited, a quota and a
// scheduled rule, and clocks that stand still. The pictures are kept in the build tree (CI keeps
// them as artefacts); each one is checked for its size, dark against light and the Arabic mirror.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/arayuz/ayarlar_penceresi.h"
#include "norvasta/arayuz/bilgi_paneli.h"
#include "norvasta/arayuz/gorsel.h"
#include "norvasta/arayuz/gezinme.h"
#include "norvasta/arayuz/hakkinda.h"
#include "norvasta/arayuz/karsilama.h"
#include "norvasta/arayuz/kisa_etiket.h"
#include "norvasta/arayuz/kural_dialog.h"
#include "norvasta/arayuz/tablo_modeli.h"
#include "norvasta/arayuz/telmirex_tema/bilesenler.h"
#include "norvasta/arayuz/telmirex_tema/tema.h"
#include "norvasta/arayuz/yardim_penceresi.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/cekirdek/zamanlama.h"
#include "norvasta/kurallar.h"
#include "norvasta/platform/sanal_surucu.h"
#include "norvasta/sistem/motor.h"
#include "norvasta/yollar.h"
#include "tests/norvasta/cekirdek/test_saati.h"
#include "tests/norvasta/sistem/sahte_surec_bilgisi.h"
#include "tests/yardimci/arayuz_yardimci.h"
#include "tests/yardimci/gecici_veri.h"

namespace norvasta::test {
namespace {

using arayuz::ana_pencere::AnaPencere;
namespace tm = arayuz::tablo_modeli;
using arayuz::telmirex_tema::tema::RenkSemasi;
using cekirdek::uygulama::Uygulama;
using kurallar::Kural;
using sistem::motor::Motor;

const std::string OYUN = "C:\\Oyunlar\\Oyun\\oyun.exe";
const std::string INDIRICI = "C:\\Programlar\\Indirici\\indirici.exe";
const std::string YEDEK = "C:\\Programlar\\Yedek\\yedekleme.exe";
const std::string SOHBET = "C:\\Programlar\\Sohbet\\sohbet.exe";
const std::string TARAYICI = "C:\\Programlar\\Tarayici\\tarayici.exe";

// The picture's share of pixels of one colour (within 8 per channel: antialiased text and the
// rounded corners are not counted) in the widget's rectangle.
double dolgu_orani(const QImage& resim, const QWidget& kok, const QWidget& w, const QColor& renk) {
  const QRect alan(w.mapTo(&kok, QPoint(0, 0)), w.size());
  int n = 0;
  for (int y = alan.top(); y <= alan.bottom(); ++y) {
    for (int x = alan.left(); x <= alan.right(); ++x) {
      const QColor c = ornek(resim, x, y);
      n += std::abs(c.red() - renk.red()) <= 8 && std::abs(c.green() - renk.green()) <= 8 &&
           std::abs(c.blue() - renk.blue()) <= 8;
    }
  }
  return static_cast<double>(n) / std::max(1, alan.width() * alan.height());
}

bool yakin_renk(const QColor& a, const QColor& b, int pay) {
  return std::abs(a.red() - b.red()) <= pay && std::abs(a.green() - b.green()) <= pay &&
         std::abs(a.blue() - b.blue()) <= pay;
}

// Digits of the two systems in a text.
struct Rakamlar {
  int latin = 0;
  int arap = 0;
};
Rakamlar rakamlar(const QString& s) {
  Rakamlar r;
  for (const QChar c : s) {
    r.latin += c >= u'0' && c <= u'9';
    r.arap += c.unicode() >= 0x0660 && c.unicode() <= 0x0669;
  }
  return r;
}

// Where the state dot and its word stand in one cell of the table's viewport picture.
struct NoktaVeKelime {
  QRect nokta;           // pixels of the dot colour
  int kelime_sol = -1;   // ink of the word: leftmost and rightmost column
  int kelime_sag = -1;
};
NoktaVeKelime nokta_ve_kelime(const QImage& resim, const QRect& hucre_, const QColor& nokta_rengi) {
  NoktaVeKelime s;
  const QRect hucre = hucre_.intersected(resim.rect());
  for (int y = hucre.top(); y <= hucre.bottom(); ++y) {
    for (int x = hucre.left(); x <= hucre.right(); ++x) {
      if (yakin_renk(ornek(resim, x, y), nokta_rengi, 24)) s.nokta = s.nokta.united(QRect(x, y, 1, 1));
    }
  }
  // The word's ink: what differs from the cell's background, away from the dot's soft edge.
  const QColor zemin = ornek(resim, hucre.center().x(), hucre.top() + 1);
  const QRect kenar = s.nokta.adjusted(-3, -3, 3, 3);
  for (int y = hucre.top() + 1; y < hucre.bottom(); ++y) {
    for (int x = hucre.left(); x <= hucre.right(); ++x) {
      if (kenar.contains(x, y) || yakin_renk(ornek(resim, x, y), zemin, 60)) continue;
      if (s.kelime_sol < 0 || x < s.kelime_sol) s.kelime_sol = x;
      s.kelime_sag = std::max(s.kelime_sag, x);
    }
  }
  return s;
}

// The fixed snapshot: rules, traffic and clocks, shared by every picture.
class EkranGoruntusu : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { AnaPencere::duvar_saati_ayarla(nullptr); }

  static void SetUpTestSuite() {
    // A Saturday noon: the chat program's weekday schedule is out of force.
    saat_dilimi(ORTA_AVRUPA);
    auto duvar = std::make_shared<TestSaati>();
    duvar->an = yerel_an(2026, 6, 13, 12, 0);
    AnaPencere::duvar_saati_ayarla(duvar);
    yollar::veri_dizinini_hazirla();
    // The introduction is pictured on its own, not over the window.
    dosya_yaz(yollar::ayarlar_dosyasi(), "{\"karsilama_gosterildi\": true}");
  }

  void SetUp() override {
    depo = std::make_unique<kurallar::KuralDeposu>(yeni_klasor("ekran") / "kurallar.json");
    using yollar::yol_anahtari;
    depo->yaz(Kural(yol_anahtari(OYUN), OYUN, "Oyun", true));
    depo->yaz(Kural(yol_anahtari(INDIRICI), INDIRICI, "Indirici", false, 100 * 1024, 20 * 1024));
    depo->yaz(
        Kural(yol_anahtari(YEDEK), YEDEK, "Yedekleme", false, 0, 0, 2LL << 30, "gunluk", "yavaslat", 50 * 1024, 80));
    depo->yaz(Kural(yol_anahtari(SOHBET), SOHBET, "Sohbet", false, 50 * 1024, 0, 0, "gunluk", "kes", 0, 0,
                    cekirdek::zamanlama::listeye({cekirdek::zamanlama::Aralik(0b0011111, 9 * 60, 17 * 60)})));
    saat = std::make_shared<ElSaati>();
    Motor::Secenekler s;
    s.surucu = std::make_shared<platform::sanal_surucu::SanalSurucu>();
    s.bilgi = std::make_shared<SahteBilgi>();
    s.saat = saat;
    s.tarama_sn = 3600;
    motor = std::make_unique<Motor>(*depo, std::move(s));
  }

  void TearDown() override {
    motor->durdur();
    motor.reset();
  }

  // The main window on the snapshot, refreshed once more so the rates are in.
  std::unique_ptr<AnaPencere> pencere() {
    auto w = std::make_unique<AnaPencere>(*motor);
    w->resize(1180, 700);
    // Traffic over one second of the still clock, so every figure is the same on each run: the
    // counter's first reading of an application only sets its measuring point.
    const auto trafik = [&] {
      for (const auto& [yol, indirme] : {std::pair{TARAYICI, 1'200'000LL}, {INDIRICI, 102'400LL}, {YEDEK, 51'200LL}}) {
        const auto ad = std::filesystem::path(yol).filename().string();
        motor->sayac().ekle(Uygulama(yol, ad), true, indirme);
        motor->sayac().ekle(Uygulama(yol, ad), false, indirme / 8);
      }
    };
    trafik();
    w->tazele(true);
    trafik();
    saat->t = saat->t + 1.0;
    w->tazele(true);
    return w;
  }

  // Grabs, keeps and checks one picture at the widget's size.
  QImage cek(QWidget& w, const char* ad) {
    const QImage resim = yakala(w);
    kaydet(resim, QString::fromLatin1(ad));
    EXPECT_EQ(resim.size(), w.size()) << ad;
    EXPECT_GT(resim.width(), 200) << ad;
    return resim;
  }

  std::unique_ptr<kurallar::KuralDeposu> depo;
  std::shared_ptr<ElSaati> saat;
  std::unique_ptr<Motor> motor;
};

TEST_F(EkranGoruntusu, AnaPencereAcikKoyuVeArapca) {
  sema_ayarla(RenkSemasi::Acik);
  dil_ayarla("en");
  auto acik = pencere();
  const QImage a = cek(*acik, "ana_pencere_acik");
  sema_ayarla(RenkSemasi::Koyu);
  const QImage k = cek(*acik, "ana_pencere_koyu");
  EXPECT_LT(parlaklik(k), parlaklik(a));
  acik.reset();

  sema_ayarla(RenkSemasi::Acik);
  dil_ayarla("ar");
  auto arapca = pencere();
  cek(*arapca, "ana_pencere_arapca");
  // Mirrored: the navigation list stands at the right.
  auto* gezinme = arapca->findChild<arayuz::gezinme::Gezinme*>();
  ASSERT_NE(gezinme, nullptr);
  EXPECT_GT(gezinme->mapTo(arapca.get(), gezinme->rect().center()).x(), arapca->width() / 2);
  arapca.reset();
  dil_ayarla("en");
}

// What the pictures must show, measured in light, dark and Arabic: the primary buttons filled,
// the page list's margins, no horizontal scroll bar at the default size, the state dot beside
// its word, one digit system, and an info panel that fits a long path and its connections.
TEST_F(EkranGoruntusu, OlculenPencere) {
  namespace tema = arayuz::telmirex_tema::tema;
  struct Gorunum {
    const char* ad;
    RenkSemasi sema;
    const char* dil;
  };
  for (const Gorunum& g : {Gorunum{"acik", RenkSemasi::Acik, "en"}, Gorunum{"koyu", RenkSemasi::Koyu, "en"},
                           Gorunum{"arapca", RenkSemasi::Acik, "ar"}}) {
    SCOPED_TRACE(g.ad);
    sema_ayarla(g.sema);
    dil_ayarla(g.dil);
    const bool sagdan = std::string_view(g.dil) == "ar";
    const QColor dolgu = renk(tema::etkin_belirtecler().vurgu_dolgu);
    auto w = pencere();
    const QImage resim = cek(*w, (std::string("olcu_pencere_") + g.ad).c_str());

    // The toolbar's add button is the primary one.
    EXPECT_GT(dolgu_orani(resim, *w, *w->ekle_dugmesi, dolgu), 0.5);

    // The page list keeps 8 px around its rows: the current row's highlight starts 8 px in.
    auto* liste = w->findChild<arayuz::gezinme::Gezinme*>();
    ASSERT_NE(liste, nullptr);
    EXPECT_EQ(liste->viewport()->geometry(), liste->rect().adjusted(8, 8, -8, -8));
    const QRect satir = liste->visualItemRect(liste->item(0)).translated(liste->viewport()->mapTo(w.get(), QPoint()));
    const QRect liste_alani(liste->mapTo(w.get(), QPoint()), liste->size());
    // 8 px of margin, then the row spacing.
    const int icerde = 8 + liste->spacing();
    EXPECT_EQ(satir.top() - liste_alani.top(), icerde);
    const QColor vurgu = liste->palette().color(QPalette::Highlight);
    const int y = satir.center().y();
    for (const int x : {liste_alani.left() + 3, liste_alani.left() + icerde - 2, liste_alani.right() - 3}) {
      EXPECT_FALSE(yakin_renk(ornek(resim, x, y), vurgu, 4)) << x - liste_alani.left();
    }
    EXPECT_TRUE(yakin_renk(ornek(resim, liste_alani.left() + icerde + 2, y), vurgu, 4));

    // The default size with the panel open needs no horizontal scroll bar.
    EXPECT_TRUE(w->panel_kart->isVisible());
    EXPECT_FALSE(w->tablo->horizontalScrollBar()->isVisible()) << w->tablo->viewport()->width() << " "
        << w->tablo->horizontalHeader()->length() << " " << w->tablo->horizontalHeader()->sectionSize(0);

    // Counts in the digits of the rates beside them.
    const QString sayilar = w->ist_kural->deger->text() + w->ozet_etiketi->text();
    const QString hizlar = w->ist_indirme->deger->text();
    EXPECT_GT(rakamlar(sayilar).latin + rakamlar(sayilar).arap, 0);
    if (sagdan) {
      EXPECT_EQ(rakamlar(sayilar + hizlar).latin, 0) << sayilar.toStdString() << hizlar.toStdString();
    } else {
      EXPECT_EQ(rakamlar(sayilar + hizlar).arap, 0);
    }

    // The dot stands at the word's start side, beside it.
    int etkin_satir = -1;
    for (int r = 0; r < w->filtre->rowCount() && etkin_satir < 0; ++r) {
      if (w->filtre->index(r, tm::K_DURUM).data(tm::DURUM_ROLU).toString() == QLatin1String("etkin")) etkin_satir = r;
    }
    ASSERT_GE(etkin_satir, 0);
    const QRect hucre = w->tablo->visualRect(w->filtre->index(etkin_satir, tm::K_DURUM));
    const QImage gorunum = yakala(*w->tablo->viewport());
    const auto renkler = arayuz::gorsel::durum_renkleri();
    const auto nk = nokta_ve_kelime(gorunum, hucre, renkler->at(QStringLiteral("etkin")));
    ASSERT_FALSE(nk.nokta.isEmpty());
    ASSERT_GE(nk.kelime_sol, 0);
    if (sagdan) {
      EXPECT_NEAR(hucre.right() - nk.nokta.right(), 8, 2);
      EXPECT_GT(nk.nokta.left() - nk.kelime_sag, 0);
      EXPECT_LT(nk.nokta.left() - nk.kelime_sag, 16);
    } else {
      EXPECT_NEAR(nk.nokta.left() - hucre.left(), 8, 2);
      EXPECT_GT(nk.kelime_sol - nk.nokta.right(), 0);
      EXPECT_LT(nk.kelime_sol - nk.nokta.right(), 16);
    }

    // The panel on a program with a 308-character path and its connections.
    w->zamanlayici->stop();
    tm::UygulamaSatiri uzun;
    uzun.anahtar = QStringLiteral("uzun");
    uzun.ad = QStringLiteral("oyun.exe");
    uzun.yol = QStringLiteral("C:\\") + QString(300, QLatin1Char('a')) + QStringLiteral("\\oyun.exe");
    ASSERT_EQ(uzun.yol->size(), 312);
    uzun.durum = QStringLiteral("kota");
    uzun.kota_metin = QStringLiteral("2.0 GB / 2.0 GB");
    uzun.kota_yavas = true;
    w->panel->guncelle(uzun, QIcon(), {},
                       {{"TCP", "203.0.113.10:443", "ESTABLISHED"}, {"UDP", "198.51.100.7:53", "TIME_WAIT"}});
    const QImage pano = yakala(*w->panel_kart);
    kaydet(pano, QStringLiteral("olcu_panel_") + QString::fromLatin1(g.ad));
    auto* kaydirma = w->panel->findChild<QScrollArea*>();
    ASSERT_NE(kaydirma, nullptr);
    EXPECT_FALSE(kaydirma->horizontalScrollBar()->isVisible());
    const QRect dugme(w->panel->duzenle->mapTo(kaydirma->viewport(), QPoint()), w->panel->duzenle->size());
    EXPECT_TRUE(w->panel->duzenle->isVisible());
    EXPECT_TRUE(kaydirma->viewport()->rect().contains(dugme)) << dugme.x() << "," << dugme.width();
    auto* yol = static_cast<arayuz::kisa_etiket::KisaEtiket*>(w->panel->yol);
    EXPECT_TRUE(yol->gorunen_metin().contains(QChar(0x2026)));
    EXPECT_LE(yol->width(), kaydirma->viewport()->width());
    EXPECT_TRUE(yol->toolTip().contains(QString(300, QLatin1Char('a'))));
    EXPECT_TRUE(w->panel->kural->text().contains(QStringLiteral("2.0 GB / 2.0 GB")));
    QHeaderView* baslik = w->panel->baglanti_tablosu->horizontalHeader();
    int toplam = 0;
    for (int b = 0; b < 3; ++b) toplam += baslik->sectionSize(b);
    EXPECT_GE(baslik->sectionSize(0), baslik->sectionSizeHint(0));
    EXPECT_GE(baslik->sectionSize(2), baslik->sectionSizeHint(2));
    EXPECT_GE(baslik->sectionSize(2),
              std::min(static_cast<QAbstractItemView*>(w->panel->baglanti_tablosu)->sizeHintForColumn(2),
                       (w->panel->baglanti_tablosu->viewport()->width() - baslik->sectionSize(0)) * 11 / 20));
    EXPECT_LE(toplam, w->panel->baglanti_tablosu->viewport()->width());
    EXPECT_FALSE(w->panel->baglanti_tablosu->horizontalScrollBar()->isVisible());

    // The introduction's primary button.
    arayuz::karsilama::Karsilama k(w.get());
    const QImage giris = cek(k, (std::string("olcu_karsilama_") + g.ad).c_str());
    EXPECT_GT(dolgu_orani(giris, k, *k.ileri, dolgu), 0.5);

    // A path longer than the rule dialog neither widens it nor squeezes its quota controls.
    kurallar::Kural kural = *depo->al(yollar::yol_anahtari(YEDEK));
    arayuz::kural_dialog::KuralDialog kisa(QStringLiteral("Yedekleme"), QString::fromStdString(YEDEK), QIcon(), false,
                                           0, 0, w.get(), kural, 1LL << 30);
    arayuz::kural_dialog::KuralDialog uzun_d(QStringLiteral("Yedekleme"), *uzun.yol, QIcon(), false, 0, 0, w.get(),
                                             kural, 1LL << 30);
    cek(kisa, "olcu_kural_kisa");
    cek(uzun_d, (std::string("olcu_kural_uzun_") + g.ad).c_str());
    EXPECT_EQ(uzun_d.width(), kisa.width());
    EXPECT_EQ(uzun_d.kota_grubu->height(), kisa.kota_grubu->height());
  }
  sema_ayarla(RenkSemasi::Acik);
  dil_ayarla("en");
}

TEST_F(EkranGoruntusu, IkincilPencereler) {
  sema_ayarla(RenkSemasi::Acik);
  dil_ayarla("en");
  auto w = pencere();
  {
    kurallar::Kural k = *depo->al(yollar::yol_anahtari(YEDEK));
    arayuz::kural_dialog::KuralDialog d(QStringLiteral("Yedekleme"), QString::fromStdString(YEDEK), QIcon(), false, 0,
                                        0, w.get(), k, 1LL << 30);
    cek(d, "kural_dialog");
  }
  {
    arayuz::ayarlar_penceresi::AyarlarPenceresi d(*w);
    cek(d, "ayarlar");
  }
  {
    arayuz::yardim_penceresi::YardimPenceresi d(w.get());
    d.resize(900, 640);
    cek(d, "yardim");
  }
  {
    arayuz::hakkinda::HakkindaPenceresi d(w.get());
    cek(d, "hakkinda");
  }
  {
    arayuz::karsilama::Karsilama d(w.get());
    cek(d, "karsilama");
  }
}

}  // namespace
}  // namespace norvasta::test
