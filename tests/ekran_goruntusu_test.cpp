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
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "norvasta/arayuz/ana_pencere.h"
#include "norvasta/arayuz/ayarlar_penceresi.h"
#include "norvasta/arayuz/bicim.h"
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
#include "norvasta/ayarlar.h"
#include "norvasta/cekirdek/uygulama.h"
#include "norvasta/cekirdek/zamanlama.h"
#include "norvasta/ceviri.h"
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

// A cell's width as its delegate lays it out: the text, its margins, the icon or the dot.
int hucre_genisligi(QTableView& t, const QModelIndex& i) {
  QStyleOptionViewItem secenek;
  secenek.initFrom(&t);
  secenek.widget = &t;
  secenek.font = t.font();
  const int simge = t.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &t);
  secenek.decorationSize = t.iconSize().isValid() ? t.iconSize() : QSize(simge, simge);
  return t.itemDelegateForIndex(i)->sizeHint(secenek, i).width();
}

// The application table's name column floor over the rows in sight: a name of 20 average
// characters beside the icon (in the names' font: the bold total row is one of the names it
// shows whole), or the longest name when shorter, and the title.
int ad_tabani(QTableView& t) {
  const QAbstractItemModel& m = *t.model();
  int yirmi = 0;
  int en_genis = 0;
  const int son = t.rowAt(t.viewport()->height() - 1);
  for (int r = std::max(0, t.rowAt(0)); r <= (son < 0 ? m.rowCount() - 1 : son); ++r) {
    const QModelIndex i = m.index(r, tm::K_AD);
    const int hucre = hucre_genisligi(t, i);
    en_genis = std::max(en_genis, hucre);
    if (!i.data(Qt::FontRole).isValid()) {
      const QFontMetrics fm(t.font(), t.viewport());
      yirmi = std::max(yirmi, hucre - fm.horizontalAdvance(i.data().toString()) + 20 * fm.averageCharWidth());
    }
  }
  const QHeaderView& b = *t.horizontalHeader();
  return std::max(std::min(yirmi, en_genis), b.sectionSize(tm::K_AD) - baslik_payi(b, tm::K_AD));
}

// No horizontal scroll bar in the application table, or the names down to their floor.
void adlar_tabanda_kayar(QTableView& t) {
  if (t.horizontalScrollBar()->isVisible()) {
    EXPECT_EQ(t.horizontalHeader()->sectionSize(tm::K_AD), ad_tabani(t));
  } else {
    EXPECT_LE(t.horizontalHeader()->length(), t.viewport()->width());
  }
}

// The panel's connection list: every protocol, state word and title whole; the address column,
// which loses its texts' middle, at least its title; a scroll bar only once it is down to that.
void baglantilar_tam(QTableView& b) {
  QHeaderView& bb = *b.horizontalHeader();
  int toplam = 0;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    toplam += bb.sectionSize(k);
    EXPECT_GE(baslik_payi(bb, k), 0);
  }
  if (b.horizontalScrollBar()->isVisible()) {
    EXPECT_EQ(baslik_payi(bb, 1), 0);
  } else {
    EXPECT_LE(toplam, b.viewport()->width());
  }
  for (int r = 0; r < b.model()->rowCount(); ++r) {
    for (const int k : {0, 2}) {
      const QModelIndex i = b.model()->index(r, k);
      SCOPED_TRACE(i.data().toString().toStdString());
      EXPECT_LE(hucre_genisligi(b, i), bb.sectionSize(k));
      EXPECT_LT(QFontMetricsF(b.font(), b.viewport()).horizontalAdvance(i.data().toString()), bb.sectionSize(k));
    }
  }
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
  // ek: more programs and their download bytes per second.
  std::unique_ptr<AnaPencere> pencere(const std::vector<std::pair<std::string, long long>>& ek = {}) {
    auto w = std::make_unique<AnaPencere>(*motor);
    w->resize(1180, 700);
    // Traffic over one second of the still clock, so every figure is the same on each run: the
    // counter's first reading of an application only sets its measuring point.
    std::vector<std::pair<std::string, long long>> hepsi{{TARAYICI, 1'200'000LL}, {INDIRICI, 102'400LL}, {YEDEK, 51'200LL}};
    hepsi.insert(hepsi.end(), ek.begin(), ek.end());
    const auto trafik = [&] {
      for (const auto& [yol, indirme] : hepsi) {
        // The file name, as the program shows it on Windows (these are Windows paths).
        const auto ad = yol.substr(yol.find_last_of('\\') + 1);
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

    // At the default size with the panel open a horizontal scroll bar shows only where the names
    // are down to their floor.
    EXPECT_TRUE(w->panel_kart->isVisible());
    adlar_tabanda_kayar(*w->tablo);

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
    baglantilar_tam(*w->panel->baglanti_tablosu);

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

// At the default size with the panel open, in every language: on the rows a user commonly has
// (every state word, modest figures) every figure, state word and title shows whole; where the
// titles leave the room, the computer's row and a program name of twelve characters show whole
// too and no horizontal scroll bar shows. Rows that then bring each column's widest texts (the
// bold total row's speeds, limits and speeds just below a unit step, a quota pair of the widest
// amounts) show whole at once: the name column gives what the window lacks down to its floor,
// and the figures then scroll. Once they are gone the columns narrow again, and more rows than the view holds bring no horizontal scroll bar either. The panel's
// connection list shows whole protocols, state words and titles. With the panel closed, names
// show whole beside the widest figures.
// One test per language: under Wine all ten in one test outlast its time limit.
class HucrelerOkunur : public EkranGoruntusu, public ::testing::WithParamInterface<const char*> {};

TEST_P(HucrelerOkunur, VarsayilanBoyutta) {
  constexpr double KB = 1024.0, MB = KB * 1024, GB = MB * 1024;
  {
    const char* dil = GetParam();
    sema_ayarla(RenkSemasi::Acik);
    dil_ayarla(dil);
    auto w = pencere();
    w->zamanlayici->stop();
    ASSERT_EQ(w->size(), QSize(1180, 700));

    const auto satir = [](const char* ad, double indirme, double yukleme) {
      tm::UygulamaSatiri s;
      s.anahtar = QString::fromLatin1(ad);
      s.ad = QString::fromLatin1(ad) + QStringLiteral(".exe");
      s.yol = QStringLiteral("C:\\Programlar\\") + s.ad;
      s.indirme_hiz = indirme;
      s.yukleme_hiz = yukleme;
      s.sessiz_sn = 0.0;
      s.kurali_var = true;
      return s;
    };
    const auto kota = [](double kullanilan, double sinir) {
      return ceviri::D("tablo.kota_deger", {{"kullanilan", arayuz::bicim::boyut(kullanilan)},
                                            {"sinir", arayuz::bicim::boyut(sinir)}});
    };
    const auto toplam_satiri = [&](double indirme, double yukleme) {
      tm::UygulamaSatiri s = satir("toplam", indirme, yukleme);
      s.anahtar = tm::TOPLAM_ANAHTAR;
      s.ad = ceviri::D("toplam.ad");
      s.yol = std::nullopt;
      s.kurali_var = false;
      return s;
    };
    // A row at its quota, slowed or cut off; a blocked row; a row off its schedule.
    const auto kotali = [&](tm::UygulamaSatiri s, double kullanilan, double sinir, bool yavaslat) {
      s.kota_metin = kota(kullanilan, sinir);
      s.kota_yuzde = 100.0;
      (yavaslat ? s.kota_yavas : s.kota_engelli) = true;
      return s;
    };
    const auto engelli_satiri = [&](const char* ad) {
      tm::UygulamaSatiri s = satir(ad, 0, 0);
      s.engelli = true;
      return s;
    };
    const auto zamansiz_satiri = [&](const char* ad, qint64 limit) {
      tm::UygulamaSatiri s = satir(ad, 0, 0);
      s.zamanlama_disi = true;
      s.indirme_limiti = limit;
      return s;
    };
    // The rows shown now.
    const auto goster = [&](const std::vector<tm::UygulamaSatiri>& satirlar) {
      w->model->guncelle(satirlar);
      w->filtre->yeniden_uygula();
      // The view lays its rows out on a zero timer; the scroll bars that brings, and the fit
      // they cause, take a turn more each.
      for (int tur = 0; tur < 10; ++tur) QCoreApplication::processEvents();
      ASSERT_EQ(w->filtre->rowCount(), static_cast<int>(satirlar.size()));
    };

    QTableView* t = w->tablo;
    QHeaderView* baslik = t->horizontalHeader();
    // Titles whole, the sort arrow's beside its own.
    const auto basliklar_tam = [&] {
      for (int kolon = 0; kolon < baslik->count(); ++kolon) {
        if (!baslik->isSectionHidden(kolon)) {
          EXPECT_GE(baslik_payi(*baslik, kolon), 0) << "column " << kolon << " sorted " << baslik->sortIndicatorSection();
        }
      }
    };
    // Every figure and state word in sight whole; the state codes the rows showed.
    const auto hucreler_tam = [&] {
      QSet<QString> durumlar;
      const int son = t->rowAt(t->viewport()->height() - 1);
      for (int r = std::max(0, t->rowAt(0)); r <= (son < 0 ? w->filtre->rowCount() - 1 : son); ++r) {
        for (const int kolon : {tm::K_IND, tm::K_YUK, tm::K_IND_LIM, tm::K_YUK_LIM, tm::K_KOTA, tm::K_DURUM}) {
          const QModelIndex i = w->filtre->index(r, kolon);
          const QString metin = i.data().toString();
          if (metin.isEmpty()) continue;
          SCOPED_TRACE(metin.toStdString());
          if (kolon == tm::K_DURUM) durumlar.insert(i.data(tm::DURUM_ROLU).toString());
          QFont yazi = t->font();
          if (i.data(Qt::FontRole).isValid()) yazi = i.data(Qt::FontRole).value<QFont>().resolve(t->font());
          const int bolum = baslik->sectionSize(kolon);
          EXPECT_LT(QFontMetricsF(yazi, t->viewport()).horizontalAdvance(metin), bolum);
          // What the cell needs as its delegate lays it out: the text, its margins, the state dot.
          QStyleOptionViewItem secenek;
          secenek.initFrom(t);
          secenek.widget = t;
          secenek.font = t->font();
          secenek.rect = t->visualRect(i);
          EXPECT_LE(t->itemDelegateForIndex(i)->sizeHint(secenek, i).width(), bolum) << "column " << kolon;
        }
      }
      return durumlar;
    };
    const QSet<QString> her_durum{QStringLiteral("engelli"), QStringLiteral("zamanlama"), QStringLiteral("kota"),
                                 QStringLiteral("limitli"), QStringLiteral("etkin")};
    // The computer's row and "explorer.exe" whole, icon and all.
    const auto adlar_tam = [&](const char* ne) {
      SCOPED_TRACE(ne);
      int bulunan = 0;
      for (int r = 0; r < w->filtre->rowCount(); ++r) {
        const QModelIndex i = w->filtre->index(r, tm::K_AD);
        const QString ad = i.data().toString();
        if (ad != ceviri::D("toplam.ad") && ad != QLatin1String("explorer.exe")) continue;
        ++bulunan;
        SCOPED_TRACE(ad.toStdString());
        QStyleOptionViewItem secenek;
        secenek.initFrom(t);
        secenek.widget = t;
        secenek.font = t->font();
        const int simge = t->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, t);
        secenek.decorationSize = t->iconSize().isValid() ? t->iconSize() : QSize(simge, simge);
        EXPECT_LE(t->itemDelegateForIndex(i)->sizeHint(secenek, i).width(), baslik->sectionSize(tm::K_AD));
      }
      EXPECT_EQ(bulunan, 2);
    };
    const auto kaydirma_yok = [&] {
      EXPECT_FALSE(t->horizontalScrollBar()->isVisible())
          << t->viewport()->width() << " " << baslik->length() << " " << baslik->sectionSize(tm::K_AD);
    };
    // The names give what the window lacks; a scroll bar only once they are down to their floor.
    const auto adlar_verir = [&] { adlar_tabanda_kayar(*t); };
    // The languages whose titles leave the names their room at this size beside the panel: in
    // the others the two limit titles alone take 200 px and more.
    const bool ad_payi_var = QStringList{QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("hi"),
                                         QStringLiteral("tr"), QStringLiteral("zh")}
                                 .contains(QString::fromLatin1(dil));
    const bool ingilizce_ya_da_arapca = std::string_view(dil) == "en" || std::string_view(dil) == "ar";

    // The rows a user commonly has: a browser, a limited downloader, a backup slowed at its daily
    // quota, a blocked game, a chat off its schedule, a program just active.
    std::vector<tm::UygulamaSatiri> olagan;
    olagan.push_back(toplam_satiri(1.3 * MB, 165 * KB));
    olagan.push_back(satir("tarayici", 1.2 * MB, 150 * KB));
    auto indirici = satir("indirici", 100 * KB, 12.5 * KB);
    indirici.indirme_limiti = 100 * 1024;
    indirici.yukleme_limiti = 20 * 1024;
    olagan.push_back(indirici);
    olagan.push_back(kotali(satir("yedekleme", 50 * KB, 6.25 * KB), 2 * GB, 2 * GB, true));
    olagan.push_back(engelli_satiri("oyun"));
    olagan.push_back(zamansiz_satiri("sohbet", 50 * 1024));
    olagan.push_back(satir("explorer", 2000, 0));
    goster(olagan);
    cek(*w, (std::string("hucreler_olagan_") + dil).c_str());
    ASSERT_TRUE(w->panel_kart->isVisible());
    basliklar_tam();
    EXPECT_EQ(hucreler_tam(), her_durum);
    adlar_verir();
    if (ad_payi_var) {
      adlar_tam("common rows");
      kaydirma_yok();
    }

    // Rows that hold the widest texts arrive after the fit.
    std::vector<tm::UygulamaSatiri> satirlar;
    satirlar.push_back(toplam_satiri(99.96 * MB, 1023.9 * MB));
    auto sinirli = satir("sinirli", 1023.9 * KB, 99.96 * KB);
    sinirli.indirme_limiti = static_cast<qint64>(99.96 * MB);
    sinirli.yukleme_limiti = static_cast<qint64>(1023.9 * MB);
    satirlar.push_back(sinirli);
    auto sinirli_kb = satir("sinirli_kb", 99.96 * MB, 1023.9 * KB);
    sinirli_kb.indirme_limiti = static_cast<qint64>(1023.9 * KB);
    sinirli_kb.yukleme_limiti = static_cast<qint64>(99.96 * KB);
    satirlar.push_back(sinirli_kb);
    const auto kesik = kotali(satir("kotali", 99.96, 1023.9), 1023.9 * GB, 1023.9 * GB, false);
    satirlar.push_back(kesik);
    satirlar.push_back(kotali(satir("yavaslatilan", 0, 0), 99.96 * GB, 99.96 * MB, true));
    satirlar.push_back(engelli_satiri("engelli"));
    satirlar.push_back(zamansiz_satiri("zamanlama_disi", 1000));
    satirlar.push_back(satir("etkin", 2000, 0));
    goster(satirlar);
    EXPECT_EQ(hucreler_tam(), her_durum);
    cek(*w, (std::string("hucreler_") + dil).c_str());

    // Also once the sort arrow moves to another title.
    basliklar_tam();
    t->sortByColumn(tm::K_IND_LIM, Qt::AscendingOrder);
    basliklar_tam();
    t->sortByColumn(tm::K_IND, Qt::DescendingOrder);
    QCoreApplication::processEvents();
    adlar_verir();
    EXPECT_EQ(hucreler_tam(), her_durum);

    // Narrower windows, down to the smallest: the names keep giving, nothing else is cut, and a
    // scroll bar shows only once the names are down to their floor.
    if (ingilizce_ya_da_arapca) {
      int onceki_ad = baslik->sectionSize(tm::K_AD);
      for (const int genislik : {1100, 1000, 900, 800}) {
        SCOPED_TRACE(genislik);
        w->resize(genislik, 700);
        QCoreApplication::processEvents();
        ASSERT_EQ(w->width(), genislik);
        basliklar_tam();
        hucreler_tam();
        EXPECT_LE(baslik->sectionSize(tm::K_AD), onceki_ad);
        onceki_ad = baslik->sectionSize(tm::K_AD);
        if (t->horizontalScrollBar()->isVisible()) {
          EXPECT_EQ(baslik->sectionSize(tm::K_AD), ad_tabani(*t));
        }
      }
      w->resize(1180, 700);
      QCoreApplication::processEvents();
    }

    // The panel on the quota row, with the addresses of a web, a local and a name server.
    w->panel->guncelle(kesik, QIcon(), {},
                       {{"TCP", "203.0.113.10:443", "ESTABLISHED"}, {"UDP", "10.20.0.2:40001", "TIME_WAIT"},
                        {"UDP", "198.51.100.7:53", "CLOSE_WAIT"}});
    kaydet(yakala(*w->panel_kart), QStringLiteral("hucreler_panel_") + QString::fromLatin1(dil));
    baglantilar_tam(*w->panel->baglanti_tablosu);

    // The widest texts gone, the columns narrow (at the latest at the next fit: the sort arrow's
    // move) and the names have their room again.
    const int kota_genis = baslik->sectionSize(tm::K_KOTA);
    goster(olagan);
    EXPECT_EQ(hucreler_tam(), her_durum);
    t->sortByColumn(tm::K_YUK, Qt::DescendingOrder);
    t->sortByColumn(tm::K_IND, Qt::DescendingOrder);
    QCoreApplication::processEvents();
    EXPECT_LT(baslik->sectionSize(tm::K_KOTA), kota_genis);
    EXPECT_EQ(hucreler_tam(), her_durum);
    adlar_verir();
    if (ad_payi_var) {
      adlar_tam("common rows again");
      kaydirma_yok();
    }

    // More rows than the view holds: the vertical scroll bar takes its room from the columns.
    std::vector<tm::UygulamaSatiri> cok = olagan;
    for (int n = 0; n < 20; ++n) {
      auto s = satir("arac", 1.0 * KB * (n + 1), 0);
      s.anahtar += QString::number(n);
      cok.push_back(s);
    }
    goster(cok);
    ASSERT_TRUE(t->verticalScrollBar()->isVisible());
    // (Where the names are down to their title already, Qt leaves the horizontal scroll bar
    // hidden when the columns overrun the narrowed viewport by a pixel or two.)
    const QSet<QString> ustte = hucreler_tam();
    if (ad_payi_var) adlar_verir();
    if (ingilizce_ya_da_arapca) kaydirma_yok();
    // The rows that scroll into sight are measured before they show.
    t->scrollToBottom();
    for (int tur = 0; tur < 10; ++tur) QCoreApplication::processEvents();
    EXPECT_EQ(hucreler_tam() + ustte, her_durum);
    if (ad_payi_var) adlar_verir();
    if (ingilizce_ya_da_arapca) kaydirma_yok();

    // With the panel closed the window has room for names beside the widest figures.
    w->eylem_panel->setChecked(false);
    QCoreApplication::processEvents();
    ASSERT_FALSE(w->panel_kart->isVisible());
    satirlar.push_back(satir("explorer", 0, 0));
    goster(satirlar);
    cek(*w, (std::string("hucreler_panelsiz_") + dil).c_str());
    kaydirma_yok();
    hucreler_tam();
    adlar_tam("panel closed");
    w->eylem_panel->setChecked(true);  // a preference: the next window opens with the panel again
  }
  dil_ayarla("en");
}

INSTANTIATE_TEST_SUITE_P(Diller, HucrelerOkunur,
                         ::testing::Values("en", "ar", "de", "es", "fr", "hi", "pt", "ru", "tr", "zh"));

// The column fit in one table of cases: each size, the panel open and shut, each unit, each
// language and each sequence of a user's moves at least once. Rows of long and short names and
// the widest figures come through the engine. In every case each text in sight shows whole by
// the view's own font metrics, each title whole, the name column at least its floor (a name of
// 20 average characters, or its longest name when shorter), no horizontal scroll bar where the
// floors fit, and the widths those of a new window of that size (but a column the user dragged,
// which keeps its width).
class KolonSigdirma : public EkranGoruntusu {
 protected:
  enum class Sira { Taze, BolucuSonraBoyut, BirimSonraDil, KolonSonraBoyut };
  struct Durum {
    const char* dil;
    QSize boyut;
    bool panel;
    const char* birim;
    Sira sira;
  };

  static constexpr const char* UZUN = "C:\\Programlar\\Ag\\Gelismis Ag Izleme ve Yedekleme Yardimcisi.exe";
  static constexpr const char* KISA = "C:\\Programlar\\a.exe";

  // A window of the case's language, unit and panel on the snapshot, with a long-named and a
  // short-named program at rates that give the widest figures.
  std::unique_ptr<AnaPencere> kur(const Durum& d, QSize boyut) {
    dil_ayarla(d.dil);
    ayarlar::ayar_yaz("birim", std::string(d.birim));
    ayarlar::ayar_yaz("panel_acik", d.panel);
    auto w = pencere({{UZUN, 104'815'616LL}, {KISA, 1'048'473LL}});
    w->zamanlayici->stop();
    w->resize(boyut);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    oturt();
    return w;
  }
  // The view lays its rows out on a zero timer; the scroll bars that brings, and the fit they
  // cause, take a turn more each.
  static void oturt() {
    for (int tur = 0; tur < 10; ++tur) QCoreApplication::processEvents();
  }

  // Where a section's end edge stands in its header's viewport (a left-to-right header).
  static QPoint kenar(const QHeaderView& b, int bolum) {
    return {b.sectionViewportPosition(bolum) + b.sectionSize(bolum) - 1, b.height() / 2};
  }
  // Drags the section's edge dx pixels, as a user does.
  static void surukle(QHeaderView& b, int bolum, int dx) {
    const QPoint basla = kenar(b, bolum);
    QTest::mousePress(b.viewport(), Qt::LeftButton, {}, basla);
    for (int x = 10; x <= dx; x += 10) QTest::mouseMove(b.viewport(), basla + QPoint(x, 0));
    QTest::mouseRelease(b.viewport(), Qt::LeftButton, {}, basla + QPoint(dx, 0));
    oturt();
  }

  static std::vector<int> genislikler(const AnaPencere& w) {
    std::vector<int> g;
    const QHeaderView* b = w.tablo->horizontalHeader();
    for (int k = 0; k < b->count(); ++k) g.push_back(b->isSectionHidden(k) ? -1 : b->sectionSize(k));
    return g;
  }

  // The case's checks on the window as it stands; elle: a column the user dragged, else -1.
  void dogrula(AnaPencere& w, int elle) {
    QTableView& t = *w.tablo;
    QHeaderView& b = *t.horizontalHeader();
    std::vector<int> gerek(static_cast<std::size_t>(b.count()), 0);  // each column's need
    const int son = t.rowAt(t.viewport()->height() - 1);
    int uzun_bulundu = 0;
    for (int r = std::max(0, t.rowAt(0)); r <= (son < 0 ? w.filtre->rowCount() - 1 : son); ++r) {
      uzun_bulundu += w.filtre->index(r, tm::K_AD).data().toString().startsWith(QLatin1String("Gelismis"));
      for (int k = 0; k < b.count(); ++k) {
        if (b.isSectionHidden(k) || k == tm::K_YOL || k == tm::K_AD) continue;
        const QModelIndex i = w.filtre->index(r, k);
        const QString metin = i.data().toString();
        if (metin.isEmpty()) continue;
        SCOPED_TRACE(metin.toStdString());
        const int hucre = hucre_genisligi(t, i);
        QFont yazi = t.font();
        if (i.data(Qt::FontRole).isValid()) yazi = i.data(Qt::FontRole).value<QFont>().resolve(t.font());
        EXPECT_LT(QFontMetricsF(yazi, t.viewport()).horizontalAdvance(metin), b.sectionSize(k)) << "column " << k;
        EXPECT_LE(hucre, b.sectionSize(k)) << "column " << k;
        gerek[static_cast<std::size_t>(k)] = std::max(gerek[static_cast<std::size_t>(k)], hucre);
      }
    }
    EXPECT_GE(uzun_bulundu, 1);
    const int taban = ad_tabani(t);
    int taban_toplami = 0;
    for (int k = 0; k < b.count(); ++k) {
      if (b.isSectionHidden(k)) continue;
      SCOPED_TRACE(k);
      // The title whole, beside the sort arrow where it stands.
      EXPECT_GE(baslik_payi(b, k), 0);
      const int basligi = b.sectionSize(k) - baslik_payi(b, k);
      if (k == tm::K_AD) {
        EXPECT_GE(b.sectionSize(k), taban);
        taban_toplami += taban;
      } else if (k == elle) {
        taban_toplami += b.sectionSize(k);
      } else {
        taban_toplami += std::max(gerek[static_cast<std::size_t>(k)], basligi);
      }
    }
    if (taban_toplami <= t.viewport()->width()) {
      EXPECT_FALSE(t.horizontalScrollBar()->isVisible()) << taban_toplami << " " << t.viewport()->width();
      EXPECT_LE(b.length(), t.viewport()->width());
    }
    // The toolbar keeps Settings in sight.
    EXPECT_TRUE(w.ayar_dugmesi->isVisible());
  }
};

TEST_F(KolonSigdirma, HerDurumdaSigar) {
  using S = Sira;
  const QSize kucuk(1024, 640), varsayilan(1180, 700), orta(1366, 768), buyuk(1920, 1080);
  const Durum durumlar[] = {
      {"en", varsayilan, true, "b", S::Taze},
      {"ar", kucuk, true, "kb", S::BolucuSonraBoyut},
      {"de", varsayilan, true, "mbit", S::Taze},
      {"es", orta, false, "kb", S::KolonSonraBoyut},
      {"fr", buyuk, true, "mbit", S::BolucuSonraBoyut},
      {"hi", kucuk, false, "b", S::BirimSonraDil},
      {"pt", orta, true, "b", S::BirimSonraDil},
      {"ru", varsayilan, true, "kb", S::KolonSonraBoyut},
      {"tr", buyuk, false, "kb", S::Taze},
      {"zh", orta, true, "mbit", S::Taze},
      {"en", buyuk, true, "kb", S::BolucuSonraBoyut},
  };
  sema_ayarla(RenkSemasi::Acik);
  for (const Durum& d : durumlar) {
    SCOPED_TRACE(std::string(d.dil) + " " + std::to_string(d.boyut.width()) + " panel " + (d.panel ? "open " : "shut ") +
                 d.birim + " sequence " + std::to_string(static_cast<int>(d.sira)));
    int elle = -1;
    int elle_genislik = 0;
    std::unique_ptr<AnaPencere> w;
    switch (d.sira) {
      case S::Taze:
        w = kur(d, d.boyut);
        break;
      case S::BolucuSonraBoyut: {
        // Dragged at the default size, then the window takes the case's size.
        w = kur(d, QSize(1180, 700));
        QWidget* tutamak = w->yatay_bolucu->handle(1);
        ASSERT_NE(tutamak, nullptr);
        // In the window's coordinates: the handle moves with the drag.
        const QPoint orta_nokta = tutamak->mapTo(w.get(), tutamak->rect().center());
        const int once = w->panel_kart->width();
        const int yon = w->isRightToLeft() ? 1 : -1;
        const auto yerinde = [&](int dx) { return tutamak->mapFrom(w.get(), orta_nokta + QPoint(yon * dx, 0)); };
        QTest::mousePress(tutamak, Qt::LeftButton, {}, yerinde(0));
        for (int dx = 10; dx <= 120; dx += 10) QTest::mouseMove(tutamak, yerinde(dx));
        QTest::mouseRelease(tutamak, Qt::LeftButton, {}, yerinde(120));
        oturt();
        // The drag moved the splitter (by its steps, give or take the handle's own width).
        EXPECT_GT(w->panel_kart->width(), once);
        dogrula(*w, -1);
        const int panel_once = w->panel_kart->width();
        w->resize(d.boyut);
        oturt();
        // The table takes what the window gains.
        EXPECT_EQ(w->panel_kart->width(), panel_once);
        break;
      }
      case S::BirimSonraDil: {
        // A unit change in the previous language, then the language change's new window.
        Durum once = d;
        once.dil = "en";
        once.birim = "mbit";
        w = kur(once, d.boyut);
        w->_birimi_degistir(QString::fromLatin1(d.birim));
        oturt();
        dogrula(*w, -1);
        w.reset();
        w = kur(d, d.boyut);
        break;
      }
      case S::KolonSonraBoyut: {
        // The download column dragged 60 px wider by its title's edge at the default size.
        w = kur(d, QSize(1180, 700));
        QHeaderView* b = w->tablo->horizontalHeader();
        elle = tm::K_IND;
        elle_genislik = b->sectionSize(elle) + 60;
        surukle(*b, elle, 60);
        ASSERT_EQ(b->sectionSize(elle), elle_genislik);
        w->resize(d.boyut);
        oturt();
        EXPECT_EQ(b->sectionSize(elle), elle_genislik);
        break;
      }
    }
    ASSERT_EQ(w->size(), d.boyut);
    ASSERT_EQ(w->panel_kart->isVisible(), d.panel);
    dogrula(*w, elle);
    // Also once the sort arrow moves, and back.
    w->tablo->sortByColumn(tm::K_KOTA, Qt::AscendingOrder);
    oturt();
    dogrula(*w, elle);
    w->tablo->sortByColumn(tm::K_IND, Qt::DescendingOrder);
    oturt();
    const std::vector<int> sonra = genislikler(*w);
    cek(*w, (std::string("kolonlar_") + d.dil + "_" + std::to_string(d.boyut.width()) + (d.panel ? "_panel" : "")).c_str());
    if (elle < 0 && d.sira != S::BolucuSonraBoyut) {
      // As a new window of that size (after a splitter drag the table has other room).
      w.reset();
      auto taze = kur(d, d.boyut);
      EXPECT_EQ(sonra, genislikler(*taze));
    }
  }
  dil_ayarla("en");
}

// A width the user drags stays until a double-click on a header's edge or the header menu's
// reset gives it back to the fit; the connection list's columns keep a dragged width too.
TEST_F(KolonSigdirma, SurukleneniGeriAl) {
  sema_ayarla(RenkSemasi::Acik);
  auto w = kur({"en", QSize(1366, 768), true, "kb", Sira::Taze}, QSize(1366, 768));
  QHeaderView* b = w->tablo->horizontalHeader();
  const std::vector<int> uydurulan = genislikler(*w);
  const int genis = b->sectionSize(tm::K_YUK) + 50;
  surukle(*b, tm::K_YUK, 50);
  EXPECT_EQ(b->sectionSize(tm::K_YUK), genis);
  EXPECT_TRUE(w->tablo->elle_genislik_var());
  dogrula(*w, tm::K_YUK);
  QTest::mouseDClick(b->viewport(), Qt::LeftButton, {}, kenar(*b, tm::K_YUK));
  oturt();
  EXPECT_EQ(genislikler(*w), uydurulan);
  EXPECT_FALSE(w->tablo->elle_genislik_var());

  // Dragged again, then reset from the header's menu.
  surukle(*b, tm::K_KOTA, 40);
  ASSERT_TRUE(w->tablo->elle_genislik_var());
  bool secildi = false;
  QTimer::singleShot(0, w.get(), [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    auto* sifirla = menu->findChild<QAction*>(QStringLiteral("genislikleri_sifirla"));
    ASSERT_NE(sifirla, nullptr);
    EXPECT_TRUE(sifirla->isEnabled());
    secildi = true;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(sifirla).center());
  });
  w->_kolon_menusu(QPoint(10, 10));
  oturt();
  EXPECT_TRUE(secildi);
  EXPECT_EQ(genislikler(*w), uydurulan);

  // The connection list: the protocol column dragged wider keeps its width as the panel narrows.
  w->panel->guncelle(w->model->satir(QString::fromStdString(yollar::yol_anahtari(YEDEK))), QIcon(), {},
                     {{"TCP", "203.0.113.10:443", "ESTABLISHED"}});
  oturt();
  QHeaderView* bb = w->panel->baglanti_tablosu->horizontalHeader();
  const int protokol = bb->sectionSize(0) + 30;
  surukle(*bb, 0, 30);
  EXPECT_EQ(bb->sectionSize(0), protokol);
  w->resize(1180, 700);
  oturt();
  EXPECT_EQ(bb->sectionSize(0), protokol);
  dil_ayarla("en");
}

// Every language at the default size with the panel open, kept as pictures to look at.
TEST_F(KolonSigdirma, HerDilVarsayilanBoyutta) {
  sema_ayarla(RenkSemasi::Acik);
  for (const char* dil : {"en", "ar", "de", "es", "fr", "hi", "pt", "ru", "tr", "zh"}) {
    SCOPED_TRACE(dil);
    auto w = kur({dil, QSize(1180, 700), true, "oto", Sira::Taze}, QSize(1180, 700));
    w->panel->guncelle(w->model->satir(QString::fromStdString(yollar::yol_anahtari(YEDEK))), QIcon(), {},
                       {{"TCP", "203.0.113.10:443", "ESTABLISHED"}, {"UDP", "10.20.0.2:40001", "TIME_WAIT"},
                        {"TCP", "198.51.100.7:80", "CLOSE_WAIT"}});
    oturt();
    cek(*w, (std::string("kolonlar_varsayilan_") + dil).c_str());
    dogrula(*w, -1);
    baglantilar_tam(*w->panel->baglanti_tablosu);
  }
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
